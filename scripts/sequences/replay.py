#!/usr/bin/env python3
"""Replays the command-sequence fuzzer's kept programs: every .vcs file of
the folder runs on the build's player as the fuzzer ran it (the header's
"; run:" options included) and must end clean: no sanitizer report (read
whatever its length, and told by the sanitizer's exit status too), no
crash, the end within the time limit and, after a termination signal,
within the termination limit. It must also get as far as its header's
"; reach:" line says: its end ("done", its termination signal, or the End
it plans), or past the call it was kept for. The limits are generous,
since CTest runs this beside other tests; the check is that the end comes.

  replay.py BUILD_DIR [FOLDER (default: fuzz/sequences)] [--time-limit S] [--term-limit S]

Runs on the X server of DISPLAY, or on an Xvfb of its own without one.
The sanitizer options of the environment are kept (the runner adds what it
needs). Status 1 names each program that did not end clean or stopped
early.
"""
import argparse
import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program as programs  # noqa: E402
from run import SOURCE, Tools, XServer, make_data_files, run_program  # noqa: E402

TIME_LIMIT = 120
TERM_LIMIT = 10


def judge_kept(v, program):
    """What is wrong with a kept program's run, or "" when nothing is."""
    if v.failing:
        return v.describe()
    reach = program.reach()
    if not v.gets_to(reach):
        must = "its end" if reach[0] == "end" else "past call %d" % reach[1]
        return "%s; it must get to %s" % (v.describe(), must)
    return ""


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("folder", nargs="?", default=os.path.join(SOURCE, "fuzz", "sequences"))
    parser.add_argument("--time-limit", type=float, default=TIME_LIMIT)
    parser.add_argument("--term-limit", type=float, default=TERM_LIMIT)
    options = parser.parse_args(argv[1:])
    tools = Tools.of_build(options.build)
    missing = tools.missing()
    if missing:
        print("replay: missing " + " ".join(missing))
        return 1
    kept = sorted(f for f in os.listdir(options.folder) if f.endswith(".vcs"))
    server = None
    display = os.environ.get("DISPLAY")
    if not display:
        server = XServer()
        display = server.ensure()
    # Input goes to a server of its own: the clicks and keys must not reach
    # the windows of other tests.
    private = XServer()
    failed = []
    started = time.monotonic()
    try:
        with tempfile.TemporaryDirectory(prefix="vcseq-data-") as data:
            make_data_files(tools, data)
            for name in kept:
                with open(os.path.join(options.folder, name)) as f:
                    program = programs.parse(f.read())
                on = private.ensure() if program.run_options().get("input") == "1" else display
                v = run_program(tools, program, data, on, options.time_limit, options.term_limit)
                wrong = judge_kept(v, program)
                print("replay: %s %s (%.1f s)" % (name, wrong or "clean, %s" % (v.reached or "?"), v.seconds),
                      flush=True)
                if wrong:
                    print(v.detail[:4000] or v.script_error)
                    failed.append(name)
    finally:
        private.stop()
        if server:
            server.stop()
    print("replay: %d programs, %d not clean, %.0f s" % (len(kept), len(failed), time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
