#!/usr/bin/env python3
"""Lists the literal keys of Txt("...") calls in the game's sources as C++.

    tools/text_keys.py OUT.cpp SOURCE...
"""
import re
import sys

CALL = re.compile(r'\bTxt\(\s*"([^"\\]+)"\s*\)')

out, sources = sys.argv[1], sys.argv[2:]
keys = set()
for path in sources:
    with open(path, encoding="utf-8") as f:
        keys.update(CALL.findall(f.read()))
body = "".join('        "%s",\n' % k for k in sorted(keys))
text = ('// Made by tools/text_keys.py from the sources; do not edit.\n'
        '#include "core/TextKeys.h"\n\n'
        'const std::vector<const char*>& UsedTextKeys() {\n'
        '    static const std::vector<const char*> kKeys = {\n' + body + '    };\n    return kKeys;\n}\n')
try:
    with open(out, encoding="utf-8") as f:
        if f.read() == text:
            sys.exit(0)
except OSError:
    pass
with open(out, "w", encoding="utf-8") as f:
    f.write(text)
