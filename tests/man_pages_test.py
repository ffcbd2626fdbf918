#!/usr/bin/env python3
"""Each program's manual names exactly the flags its --help names.

Usage: man_pages_test.py PROGRAM MANPAGE [PROGRAM MANPAGE ...]
"""
import re
import subprocess
import sys

FLAG = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def help_flags(program):
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        sys.exit(f"{program} --help exited {run.returncode}: {run.stderr}")
    return set(FLAG.findall(run.stdout))


def page_flags(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # roff writes a minus as \- and sets fonts with \fB...\fR.
    text = text.replace("\\-", "-")
    text = re.sub(r"\\f[BIRP]", "", text)
    return set(FLAG.findall(text))


def main(args):
    if not args or len(args) % 2:
        sys.exit(__doc__)
    failed = False
    for program, page in zip(args[::2], args[1::2]):
        told, written = help_flags(program), page_flags(page)
        for flag in sorted(told - written):
            print(f"{page}: lacks {flag}, which {program} --help names")
            failed = True
        for flag in sorted(written - told):
            print(f"{page}: names {flag}, which {program} --help does not")
            failed = True
        if not told:
            print(f"{program} --help names no flag at all")
            failed = True
    if failed:
        sys.exit(1)
    print("manual pages match --help")


if __name__ == "__main__":
    main(sys.argv[1:])
