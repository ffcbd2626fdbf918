#!/usr/bin/env python3
"""Sets members of a save file (one line of Base64 of JSON), for test shops and screenshots.

usage: tools/edit_save.py FILE NAME=VALUE ...
VALUE is JSON (5000, true, [1,2]); `fameUnit[N]` stands for that entry of data/tables.json.
"""
import base64, json, os, re, sys

HERE = os.path.dirname(os.path.abspath(__file__))

def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    fame_unit = json.load(open(os.path.join(HERE, "..", "data", "tables.json"), encoding="utf-8"))["scene"]["fameUnit"]
    path = argv[1]
    rec = json.loads(base64.b64decode(open(path).read().strip()).decode("utf-8"))
    for pair in argv[2:]:
        name, _, value = pair.partition("=")
        m = re.fullmatch(r"fameUnit\[(\d+)\]", value)
        rec[name] = fame_unit[int(m.group(1))] if m else json.loads(value)
    text = base64.b64encode(json.dumps(rec, ensure_ascii=False, indent=2).encode("utf-8")).decode("ascii")
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)

if __name__ == "__main__":
    main(sys.argv)
