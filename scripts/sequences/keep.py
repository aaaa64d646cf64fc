#!/usr/bin/env python3
"""Keeps a shrunk program as a regression case, once its fault is mended:

  keep.py FINDING/shrunk.vcs NAME "what it found" [--build build-test]

runs the program on the build's player first: it must end clean now, and
reach its end or at least get past the call the finding ended in (the "at
call N" of the finding's shrunk-report.txt). Then it writes
fuzz/sequences/NAME.vcs with the note as its first line (the program's own
header, its seed and run options, follows) and a "; reach:" line saying how
far the replay must get, and marks the finding kept in the findings index.
It refuses a NAME that is already kept. `make test` replays every kept
program (replay.py).
"""
import argparse
import json
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program as programs  # noqa: E402
from replay import judge_kept  # noqa: E402
from run import SOURCE, Tools, XServer, make_data_files, run_program  # noqa: E402


def finding_call(path):
    """The call the finding's shrunk program ended in, from its report; 0
    when the report does not say."""
    report = os.path.join(os.path.dirname(os.path.abspath(path)), "shrunk-report.txt")
    if not os.path.exists(report):
        return 0
    with open(report) as f:
        m = re.search(r"^at call (\d+)", f.read(), re.M)
    return int(m.group(1)) if m else 0


def mark_kept(path, target):
    """Marks the finding whose folder holds path as kept, in the index above."""
    folder = os.path.dirname(os.path.abspath(path))
    index = os.path.join(os.path.dirname(folder), "index.json")
    if not os.path.exists(index):
        return
    with open(index) as f:
        entries = json.load(f)
    sid = os.path.basename(folder)
    if sid in entries:
        entries[sid]["state"] = "kept"
        entries[sid]["kept"] = target
        with open(index + ".new", "w") as f:
            json.dump(entries, f, indent=1, sort_keys=True)
        os.replace(index + ".new", index)


def run_now(tools, program):
    server = None
    display = os.environ.get("DISPLAY")
    if not display:
        server = XServer()
        display = server.ensure()
    try:
        with tempfile.TemporaryDirectory(prefix="vcseq-data-") as data:
            make_data_files(tools, data)
            return run_program(tools, program, data, display, 120, 10)
    finally:
        if server:
            server.stop()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("name")
    parser.add_argument("note")
    parser.add_argument("--build", default=os.path.join(SOURCE, "build-test"))
    parser.add_argument("--folder", default=os.path.join(SOURCE, "fuzz", "sequences"))
    options = parser.parse_args(argv[1:])
    target = os.path.join(options.folder, options.name + ".vcs")
    if os.path.exists(target):
        print("keep: %s is kept already; choose another name" % target)
        return 1
    with open(options.program) as f:
        p = programs.parse(f.read())
    p.header = ["found: " + options.note] + [h for h in p.header if not h.startswith(("found:", "reach:"))]
    tools = Tools.of_build(options.build)
    missing = tools.missing()
    if missing:
        print("keep: build these first: " + " ".join(missing))
        return 1
    v = run_now(tools, p)
    if v.reached:
        reach = ("end", 0)
    else:
        reach = ("call", finding_call(options.program))
    wrong = judge_kept(v, p.with_reach(reach))
    if wrong:
        print("keep: the program does not end clean now: %s" % wrong)
        return 1
    p = p.with_reach(reach)
    with open(target, "w") as f:
        f.write(p.render())
    mark_kept(options.program, target)
    print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
