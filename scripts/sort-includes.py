#!/usr/bin/env python3
"""Sorts the include blocks of the project's C++ files with clang-format,
touching no other line: each run of #include lines (a blank line or any
other line ends a run) is sorted on its own, the file's own header first,
then <...> before "...", each alphabetically (.clang-format says how).

  python3 scripts/sort-includes.py [--check] [PATH...]   (default: src tests bench tools fuzz examples)

--check only lists the files whose blocks are out of order (exit status 1)."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layer_rules import SUFFIXES  # noqa: E402

ROOTS = ["src", "tests", "bench", "tools", "fuzz", "examples"]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]')


def files(paths):
    for p in paths:
        if os.path.isfile(p):
            yield p
            continue
        for d, dirs, names in os.walk(p):
            dirs.sort()
            for n in sorted(names):
                if n.endswith(SUFFIXES):
                    yield os.path.join(d, n)


def include_ranges(lines):
    """1-based first:last line ranges of the runs of include lines."""
    ranges, start = [], None
    for i, line in enumerate(lines, 1):
        if INCLUDE.match(line):
            if start is None:
                start = i
        elif start is not None:
            ranges.append((start, i - 1))
            start = None
    if start is not None:
        ranges.append((start, len(lines)))
    return ranges


def sorted_text(path, text):
    ranges = include_ranges(text.split("\n"))
    if not ranges:
        return text
    args = ["clang-format", "--style=file", f"--assume-filename={path}"]
    args += [f"--lines={a}:{b}" for a, b in ranges]
    return subprocess.run(args, input=text, capture_output=True, text=True, check=True).stdout


def main():
    check = "--check" in sys.argv[1:]
    paths = [a for a in sys.argv[1:] if a != "--check"] or [r for r in ROOTS if os.path.isdir(r)]
    out_of_order = 0
    for path in files(paths):
        with open(path, errors="surrogateescape") as fh:
            text = fh.read()
        new = sorted_text(path, text)
        if new == text:
            continue
        out_of_order += 1
        if check:
            print(path)
        else:
            with open(path, "w", errors="surrogateescape") as fh:
                fh.write(new)
    if check and out_of_order:
        print(f"{out_of_order} files have include blocks out of order: python3 scripts/sort-includes.py",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
