#!/usr/bin/env python3
"""Replays the command-sequence fuzzer's kept programs: every .vcs file of
the folder runs on the build's player as the fuzzer ran it (the header's
"; run:" options included) and must end clean: no sanitizer report, no
crash, the end within the time limit and, after a termination signal,
within the termination limit. The limits are generous, since CTest runs
this beside other tests; the check is that the end comes.

  replay.py BUILD_DIR [FOLDER (default: fuzz/sequences)]

Runs on the X server of DISPLAY, or on an Xvfb of its own without one.
Status 1 names each program that did not end clean.
"""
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


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    tools = Tools.of_build(argv[1])
    folder = argv[2] if len(argv) > 2 else os.path.join(SOURCE, "fuzz", "sequences")
    missing = tools.missing()
    if missing:
        print("replay: missing " + " ".join(missing))
        return 1
    kept = sorted(f for f in os.listdir(folder) if f.endswith(".vcs"))
    server = None
    display = os.environ.get("DISPLAY")
    if not display:
        server = XServer()
        display = server.ensure()
    failed = []
    started = time.monotonic()
    try:
        with tempfile.TemporaryDirectory(prefix="vcseq-data-") as data:
            make_data_files(tools, data)
            for name in kept:
                with open(os.path.join(folder, name)) as f:
                    program = programs.parse(f.read())
                v = run_program(tools, program, data, display, TIME_LIMIT, TERM_LIMIT)
                print("replay: %s %s (%.1f s)" % (name, v.describe(), v.seconds), flush=True)
                if v.failing:
                    print(v.detail[:4000])
                    failed.append(name)
    finally:
        if server:
            server.stop()
    print("replay: %d programs, %d not clean, %.0f s" % (len(kept), len(failed), time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
