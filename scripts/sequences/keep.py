#!/usr/bin/env python3
"""Keeps a shrunk program as a regression case, once its fault is mended:

  keep.py FINDING/shrunk.vcs NAME "what it found"

writes fuzz/sequences/NAME.vcs with the note as its first line (the
program's own header, its seed and run options, follows), for `make test`
to replay (replay.py).
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program as programs  # noqa: E402
from run import SOURCE  # noqa: E402


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    with open(argv[1]) as f:
        p = programs.parse(f.read())
    p.header = ["found: " + argv[3]] + [h for h in p.header if not h.startswith("found:")]
    target = os.path.join(SOURCE, "fuzz", "sequences", argv[2] + ".vcs")
    with open(target, "w") as f:
        f.write(p.render())
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
