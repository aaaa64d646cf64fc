#!/usr/bin/env python3
"""What the layer checks share: the top folders of src/, the pairs of folders
docs/architecture.md lets call each other both ways, and every include of a
project header under src/ as the compiler finds it.

  python3 scripts/layer_rules.py SOURCE_ROOT

prints one line per include: src/FILE:LINE:#include "HEADER", with HEADER
relative to src/. Both forms count: "..." (looked up beside the file first)
and <...> naming a top folder of src/ (the build passes -I src). A path with
../ is resolved against the including file. .h, .cpp, .c and .inc files are
read, since an .inc file is compiled into whatever includes it."""
import os
import re
import sys

SUFFIXES = (".h", ".cpp", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
FOLDERS = ["core/vm", "core/startup", "core", "platform", "pixel", "surface", "display",
           "scene", "brush", "layers", "text", "media", "libs", "plugins"]
# Top folders of src/, also when a tree (a test's) lacks some of them.
TOP_FOLDERS = {f.split("/")[0] for f in FOLDERS}


def folder(path):
    """The folder a path under src/ counts for (core counts as three)."""
    for f in FOLDERS:
        if path == f or path.startswith(f + "/"):
            return f
    return path.split("/")[0]


def named_pairs(root):
    """The pairs of the "pairs" block of docs/architecture.md, each sorted."""
    doc = os.path.join(root, "docs", "architecture.md")
    pairs, inside = set(), False
    with open(doc) as fh:
        for line in fh:
            if line.strip() == "```pairs":
                inside = True
            elif inside and line.strip() == "```":
                inside = False
            elif inside and "<->" in line and not line.lstrip().startswith("#"):
                a, b = (s.strip() for s in line.split(":")[0].split("<->"))
                pairs.add(tuple(sorted((a, b))))
    return pairs


def unnamed_pairs(both, root):
    """The two-way pairs of `both` that docs/architecture.md does not name."""
    allowed = named_pairs(root)
    return [p for p in both if p not in allowed]


def resolve(src, rel, quoted, angled):
    """The header's path relative to src/, or None when it is not the project's."""
    here = os.path.dirname(rel)
    if quoted is not None:
        beside = os.path.normpath(os.path.join(here, quoted))
        if quoted.startswith(".") or os.path.exists(os.path.join(src, beside)):
            return beside
        return os.path.normpath(quoted)
    top = angled.split("/")[0]
    if "/" in angled and (top in TOP_FOLDERS or os.path.isdir(os.path.join(src, top))):
        return os.path.normpath(angled)
    return None


def project_includes(src):
    """Yields (file, line number, header), both paths relative to src/."""
    for d, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            rel = os.path.relpath(os.path.join(d, name), src)
            with open(os.path.join(src, rel), errors="replace") as fh:
                for number, line in enumerate(fh, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = resolve(src, rel, m.group(1), m.group(2))
                    if header is not None:
                        yield rel, number, header


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    for rel, number, header in project_includes(os.path.join(root, "src")):
        print(f'src/{rel}:{number}:#include "{header}"')
    return 0


if __name__ == "__main__":
    sys.exit(main())
