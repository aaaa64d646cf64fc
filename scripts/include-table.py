#!/usr/bin/env python3
"""Prints how the top folders of src/ include each other and fails when two
folders include each other both ways without a line in the "pairs" block of
docs/architecture.md that says why.

  python3 scripts/include-table.py [SOURCE_ROOT]

core counts as three folders (core/vm, core/startup and the rest). The largest
cycle is counted over files, a .cpp with its own header as one."""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layer_rules import FOLDERS, folder, project_includes, unnamed_pairs  # noqa: E402

def unit(path):
    return re.sub(r"\.(h|cpp|c|inc)$", "", path)


def includes(src):
    found = collections.defaultdict(list)
    for rel, _, header in project_includes(src):
        found[rel].append(header)
    return found


def components(nodes, edges):
    """Strongly connected components (iterative Tarjan)."""
    index, low, on, stack, out = {}, {}, set(), [], []
    for root in nodes:
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = len(index)
        stack.append(root); on.add(root)
        while work:
            v, it = work[-1]
            for w in it:
                if w not in index:
                    index[w] = low[w] = len(index)
                    stack.append(w); on.add(w)
                    work.append((w, iter(sorted(edges.get(w, ())))))
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[v])
                if low[v] == index[v]:
                    comp = []
                    while True:
                        w = stack.pop(); on.discard(w); comp.append(w)
                        if w == v:
                            break
                    out.append(comp)
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = includes(os.path.join(root, "src"))
    count = collections.Counter()
    for f, headers in found.items():
        if f == "main.cpp":
            continue
        for h in headers:
            if folder(f) != folder(h):
                count[(folder(f), folder(h))] += 1
    names = [f for f in FOLDERS if any(f in p for p in count)]
    names += sorted({f for p in count for f in p} - set(names))
    width = max([len(n) for n in names] + [6])
    print("includes from the row's folder to the column's")
    print(" " * width, " ".join(f"{n.split('/')[-1][:7]:>7}" for n in names))
    for a in names:
        print(f"{a:<{width}}", " ".join(f"{count.get((a, b), 0) or '.':>7}" for b in names))
    both = sorted((a, b) for a in names for b in names
                  if a < b and count.get((a, b)) and count.get((b, a)))
    print(f"\nfolders that include each other both ways: {len(both)}")
    for a, b in both:
        print(f"  {a} <-> {b}: {count[(a, b)]} / {count[(b, a)]}")
    startup = sorted({f for f, hs in found.items() if folder(f) != "core/startup" and f != "main.cpp"
                      and any(folder(h) == "core/startup" for h in hs)})
    print(f"files outside core/startup and main.cpp that include it: {len(startup)}")
    edges = collections.defaultdict(set)
    for f, headers in found.items():
        for h in headers:
            if unit(f) != unit(h):
                edges[unit(f)].add(unit(h))
    nodes = sorted(set(edges) | {h for hs in edges.values() for h in hs})
    largest = max(components(nodes, edges), key=len, default=[])
    print(f"largest cycle of files: {len(largest) if len(largest) > 1 else 0}")
    unnamed = unnamed_pairs(both, root)
    bad = False
    for a, b in unnamed:
        print(f"include-table: {a} and {b} include each other; one direction must go "
              f"(see `python3 scripts/include-table.py` and docs/architecture.md)", file=sys.stderr)
        bad = True
    for f in startup:
        print(f"include-table: src/{f} includes core/startup, which only main.cpp may", file=sys.stderr)
        bad = True
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
