#!/usr/bin/env python3
"""Fails when two top folders of src/ call each other both ways at link level
(an object of one uses a symbol another defines, and back) without a line in
the "pairs" block of docs/architecture.md. Includes alone miss a function
declared in one folder and defined in another.

  python3 scripts/link-pairs.py SOURCE_ROOT OBJECT...

OBJECT: the runtime's object files, as the build names them
(.../src/FOLDER/FILE.cpp.o)."""
import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layer_rules import folder, unnamed_pairs  # noqa: E402

DEFINED = set("TDBRVWui")


def source_folder(obj):
    marker = os.sep + "src" + os.sep
    if marker not in obj:
        return None
    return folder(obj.rsplit(marker, 1)[1].replace(os.sep, "/"))


def symbols(objects):
    """(defined, used): symbol -> folder, and folder -> symbols used, from one nm run."""
    out = subprocess.run(["nm", "-A", "-g", *objects], capture_output=True, text=True, check=True).stdout
    defined, used = {}, collections.defaultdict(set)
    for line in out.splitlines():
        cut = line.find(".o:")
        if cut < 0:
            continue
        where, rest = source_folder(line[:cut + 2]), line[cut + 3:]
        fields = rest.split()
        if where is None or len(fields) < 2:
            continue
        kind, symbol = fields[-2], fields[-1]
        if kind == "U":
            used[where].add(symbol)
        elif kind in DEFINED:
            defined.setdefault(symbol, where)
    return defined, used


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, objects = sys.argv[1], [o for o in sys.argv[2:] if source_folder(o)]
    defined, used = symbols(objects)
    count = collections.Counter()
    for a, names in used.items():
        for s in names:
            b = defined.get(s)
            if b and b != a:
                count[(a, b)] += 1
    both = sorted((a, b) for (a, b) in count if a < b and count.get((b, a)))
    bad = unnamed_pairs(both, root)
    for a, b in both:
        print(f"{a} <-> {b}: {count[(a, b)]} / {count[(b, a)]} symbols")
    for a, b in bad:
        print(f"link-pairs: {a} and {b} call each other; one direction must go, or docs/architecture.md "
              f"names the pair", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
