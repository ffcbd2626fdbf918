#!/usr/bin/env python3
"""Fails when a layer's library calls into a layer above it.

The include views stop a layer from seeing an upper layer's headers, but the controller's
methods are declared in core and defined across the layers, so a call can still go up
without any include. This reads what each library defines and uses (nm) and names every
symbol a layer uses that only a layer above defines.

Usage: layer_links.py LAYER=LIBRARY ...   (from the bottom layer up)
"""
import subprocess
import sys

# The links that may still go up, each with its reason (none today).
ALLOWED: set = set()


def symbols(library, *flags):
    out = subprocess.run(["nm", "-C", *flags, library], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split(None, 2) if not line.startswith(" ") else ["", *line.split(None, 1)]
        if len(parts) == 3:
            yield parts[1], parts[2]


def main(args):
    layers = [a.split("=", 1) for a in args]
    order = {name: i for i, (name, _) in enumerate(layers)}
    defined = {}
    for name, lib in layers:
        for kind, sym in symbols(lib, "--defined-only"):
            if kind in "TDBR":  # strong definitions (inline and template code is in every user)
                defined.setdefault(sym, name)
    wrong = []
    for name, lib in layers:
        for kind, sym in symbols(lib, "--undefined-only"):
            above = defined.get(sym)
            if above and order[above] > order[name] and (name, above, sym) not in ALLOWED:
                wrong.append(f"{name} uses {sym}, defined in {above}")
    for w in sorted(set(wrong)):
        print("layer links:", w, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
