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


# A line clang-format would leave as it stands: one space after #include,
# two before a trailing comment, within the column limit.
PLAIN = re.compile(r'^#include ([<"][^<>"]+[>"])(  // .*)?$')
MAIN_SUFFIXES = (".c", ".cc", ".cpp", ".cxx")


def stem(name):
    return os.path.splitext(os.path.basename(name))[0]


def in_order(path, lines, ranges):
    """True when every run already stands as clang-format would sort it
    (.clang-format: the main header of the first run first, then <...>,
    then "...", each by byte order, no repeats). False means "ask
    clang-format", not "out of order": the model only vouches."""
    file_stem = stem(path)
    if file_stem.endswith("_test"):
        file_stem = file_stem[: -len("_test")]
    main_possible = path.endswith(MAIN_SUFFIXES)
    for n, (a, b) in enumerate(ranges):
        keys = []
        for line in lines[a - 1 : b]:
            m = PLAIN.match(line)
            if not m or len(line) > 120:
                return False
            name = m.group(1)
            if n == 0 and main_possible and not keys and name[0] == '"' and \
                    stem(name[1:-1]).lower() == file_stem.lower():
                keys.append((0, name))
            else:
                keys.append((1 if name[0] == "<" else 2, name))
        if keys != sorted(keys) or len(set(keys)) != len(keys):
            return False
        # A later line that clang-format would take for the main header.
        if n == 0 and main_possible and any(
                k[0] == 2 and stem(k[1][1:-1]).lower() == file_stem.lower() for k in keys):
            return False
    return True


def sorted_text(path, text):
    lines = text.split("\n")
    ranges = include_ranges(lines)
    if not ranges or in_order(path, lines, ranges):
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
