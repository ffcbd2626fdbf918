#!/usr/bin/env python3
"""Writes a first schema for a data file from its present contents.

Used once when a data file gains its schema; after that the schema is edited by
hand (ranges, units) and is the authority that --check-data holds the data to.
    tools/make_schema.py data/layout.json > data/schema/layout.json
"""
import json
import sys


def infer(v, path=""):
    if isinstance(v, bool):
        return {"type": "bool"}
    if isinstance(v, int):
        node = {"type": "int"}
        if v >= 0:
            node["min"] = 0
        return node
    if isinstance(v, float):
        node = {"type": "number"}
        if v >= 0:
            node["min"] = 0
        return node
    if isinstance(v, str):
        return {"type": "string"}
    if isinstance(v, list):
        node = {"type": "array", "minLen": len(v)}
        if v:
            kinds = [infer(e, path + "[]") for e in v]
            first = merge(kinds)
            if first is not None:
                node["of"] = first
        return node
    if isinstance(v, dict):
        return {"type": "object", "keys": {k: infer(x, path + "." + k) for k, x in v.items()}}
    raise SystemExit("cannot describe %r at %s" % (v, path))


def merge(nodes):
    """One node that every entry matches, or None when the entries differ in kind."""
    types = {n["type"] for n in nodes}
    if types == {"int", "number"}:
        types = {"number"}
        nodes = [dict(n, type="number") for n in nodes]
    if len(types) != 1:
        return None
    t = types.pop()
    out = dict(nodes[0])
    if t in ("int", "number"):
        if all("min" in n for n in nodes):
            out["min"] = 0
        else:
            out.pop("min", None)
    elif t == "array":
        out["minLen"] = min(n["minLen"] for n in nodes)
        ofs = [n["of"] for n in nodes if "of" in n]
        m = merge(ofs) if ofs and len(ofs) == len(nodes) else None
        if m is None:
            out.pop("of", None)
        else:
            out["of"] = m
    elif t == "object":
        keys = [set(n["keys"]) for n in nodes]
        if any(k != keys[0] for k in keys):
            return {"type": "map"}
        out["keys"] = {k: merge([n["keys"][k] for n in nodes]) or {"type": "map"} for k in nodes[0]["keys"]}
    return out


if __name__ == "__main__":
    data = json.load(open(sys.argv[1], encoding="utf-8"))
    json.dump(infer(data), sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")
