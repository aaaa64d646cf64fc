#!/usr/bin/env python3
"""The heavy-argument sweep: every command row with heavy arguments for each
aspect it takes, after the set-up it needs, and a termination signal one
second into the call. It checks that a signal ends every command in time.

  sweep.py [--build build] [--jobs 1] [--only REGEX] [--out build-heavy]
           [--markdown FILE] [--list] [--slice] ...

Each case runs on the player of --build (the tools, vcasm, vcapplet and
vc_reference, come from there too; the small data files of the
command-sequence fuzzer from vc_sequence_files of --build or build-test),
on an Xvfb of its worker, with sound on ALSA's null device, in a folder of
its own (HOME and TMPDIR inside it). Verdicts, by the time from the signal
to the end: before (the call returned within the second), fast (within
--bound, 1 s), slow (within --slow-bound, 3 s), late (later, by itself),
last-resort (the player ended itself with 128 + the signal), killed (still
running after --kill-after seconds: SIGKILL), crash, set-up (the call never
started). Peak RSS and the files a run left behind are kept per case.

Results: OUT/heavy.log (a JSON line per case, added to what earlier runs wrote), a table per library and a
line per case that was not fast on standard output (and in --markdown
FILE). --slice runs the fixed slice that `make test` runs (SLICE below)
and fails when one of its cases is not ended within --bound.
"""
import argparse
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "sequences"))
sys.path.insert(0, HERE)
import bigfiles  # noqa: E402
import cases as heavy_cases  # noqa: E402
import outcome  # noqa: E402
import rows  # noqa: E402
import sweep_run  # noqa: E402
from run import SOURCE, Tools, XServer  # noqa: E402
from verdict import main_thread_frames  # noqa: E402

# The slice `make test` runs on the sanitizer player: cases that give way
# to the signal with a wide margin on the release player, run after run,
# one or a few of each kind (waits, a child program, a loader, a pass over
# a whole file, a long move, a drawing's shadow, a transition), with
# set-ups light enough for the sanitizer.
SLICE = [
    "Wait/wait",
    "WaitTimer/wait",
    "WaitEvent/wait",
    "Execute/wait",
    "LoadBrush/file",
    "CRC32/file",
    "MoveBrush/speed",
    "TextOut/shadow",
    "Box/shadow",
    "ClearScreen/speed",
]


def is_sanitizer_build(player):
    with open(player, "rb") as f:
        return b"__asan_init" in f.read()


def find_data_tool(build):
    for folder in (build, os.path.join(SOURCE, "build-test")):
        path = os.path.join(folder, "tests", "vc_sequence_files")
        if os.access(path, os.X_OK):
            return path
    return None


def make_data(folder, data_tool, chosen):
    """The big files the chosen cases read, and the fuzzer's small ones."""
    text = "\n".join(line for c in chosen for line in c.setup + c.call)
    bigfiles.make(folder, {name for name in bigfiles.FILES if "/" + name in text})
    if data_tool and any(name in text for name in SMALL_FILES):
        subprocess.run([data_tool, folder], check=True)


SMALL_FILES = ("t.mod", "v.cdxl", "b.gif")


def select(all_cases, options):
    chosen = all_cases
    if options.slice:
        keys = set(SLICE)
        chosen = [c for c in chosen if c.key in keys]
    if options.only:
        pattern = re.compile(options.only)
        chosen = [c for c in chosen if pattern.search(c.key)]
    return chosen


class Sweep:
    def __init__(self, options):
        self.options = options
        build = os.path.abspath(options.build)
        tools = Tools.of_build(build)
        if options.player:
            tools.player = os.path.abspath(options.player)
        missing = [p for p in (tools.player, tools.vcasm, tools.vcapplet, tools.reference) if not os.access(p, os.X_OK)]
        if missing:
            sys.exit("sweep.py: build these first: " + " ".join(missing))
        out = os.path.abspath(options.out)
        os.makedirs(out, exist_ok=True)
        # Copies, so that a build while the sweep runs takes nothing away.
        copies = os.path.join(out, "heavy-tools")
        self.tools = Tools(self.copy(tools.player, copies), self.copy(tools.vcasm, copies),
                           self.copy(tools.vcapplet, copies), None, self.copy(tools.reference, copies))
        self.sanitizer = is_sanitizer_build(self.tools.player)
        self.data = os.path.join(out, "heavy-data")
        self.data_tool = find_data_tool(build)
        self.table = rows.load(self.tools.reference)
        self.cases, self.left_out = heavy_cases.build(self.table, self.data)
        self.constants = {}
        for values in self.table.constants.values():
            for name, value in values.items():
                self.constants.setdefault(name, value)
        self.results = []
        self.lock = threading.Lock()
        self.log = open(os.path.join(out, "heavy.log"), "a")
        self.keep = os.path.join(out, "heavy-cases")

    @staticmethod
    def copy(path, folder):
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, os.path.basename(path))
        shutil.copy2(path, target)
        return target

    def missing_files(self, case):
        return [f for f in SMALL_FILES if any(f in line for line in case.setup + case.call)
                and not os.path.exists(os.path.join(self.data, f))]

    def worker(self, work):
        x = XServer()
        try:
            while True:
                try:
                    case = work.get_nowait()
                except queue.Empty:
                    return
                self.one(case, x)
        finally:
            x.stop()

    def one(self, case, x):
        o = self.options
        missing = self.missing_files(case)
        if missing:
            result = None
            verdict = outcome.Outcome(outcome.SETUP, 0.0, "needs %s (vc_sequence_files)" % " ".join(missing))
        else:
            source = heavy_cases.program(case, self.constants)
            keep = os.path.join(self.keep, case.key.replace("/", "."))
            shutil.rmtree(keep, ignore_errors=True)  # nothing of an earlier run's
            try:
                # The sanitizer reserves terabytes of address space; its own
                # RSS limit (run.environment) stands in for ours there.
                memory = 0 if self.sanitizer else o.memory_limit << 20
                result = sweep_run.run_source(self.tools, source, x.ensure(), o.signal_after, o.kill_after,
                                              o.setup_limit, memory, self.sanitizer, o.stacks, keep)
                verdict = outcome.judge(result, heavy_cases.CALL_MARK, o.bound, o.slow_bound)
            except Exception as e:  # a broken case is reported; the sweep goes on
                result = None
                verdict = outcome.Outcome(outcome.SETUP, 0.0, "runner: %r" % e)
            if result and result.stacks:
                with open(os.path.join(keep, "stacks.txt"), "w") as f:
                    f.write(result.threads + "\n" + result.stacks)
            if verdict.outcome in (outcome.BEFORE, outcome.REFUSED, outcome.FAST):
                shutil.rmtree(keep, ignore_errors=True)
        record = {
            "library": case.library, "row": case.row, "aspect": case.aspect, "call": case.shown,
            "outcome": verdict.outcome, "seconds": round(verdict.seconds, 2), "note": verdict.note,
            "setup_seconds": round(result.setup_seconds, 2) if result else 0,
            "peak_rss_mb": round(result.peak_rss_mb) if result else 0,
            "left": result.left if result else [], "threads": result.threads.strip() if result else "",
            "where": where(result.stacks) if result else "",
        }
        with self.lock:
            self.results.append(record)
            self.log.write(json.dumps(record) + "\n")
            self.log.flush()
            print("heavy: %-40s %s (rss %d MB%s)" % (case.key, verdict.describe(), record["peak_rss_mb"],
                                                    ", left " + " ".join(record["left"]) if record["left"] else ""),
                  flush=True)

    def run(self, chosen):
        make_data(self.data, self.data_tool, chosen)
        work = queue.Queue()
        # The slowest set-ups first, so the workers finish together.
        for case in sorted(chosen, key=lambda c: -len(c.needs)):
            work.put(case)
        threads = [threading.Thread(target=self.worker, args=(work,)) for _ in range(max(1, self.options.jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()


def where(stacks):
    """The innermost frames of the main thread of a run that did not end."""
    return " < ".join(main_thread_frames(stacks)[:2]) if stacks else ""


def tables(results, left_out=None):
    """The table per library and the lines of the cases that were not fast."""
    libraries = {}
    for r in results:
        counts = libraries.setdefault(r["library"], {k: 0 for k in outcome.OUTCOMES})
        counts[r["outcome"]] += 1
    columns = ["cases"] + list(outcome.OUTCOMES)
    lines = ["| library | " + " | ".join(columns) + " |", "|---" * (len(columns) + 1) + "|"]
    total = {k: 0 for k in outcome.OUTCOMES}
    for library in sorted(libraries):
        counts = libraries[library]
        for k in outcome.OUTCOMES:
            total[k] += counts[k]
        lines.append("| %s | %d | %s |" % (library, sum(counts.values()),
                                           " | ".join(str(counts[k]) for k in outcome.OUTCOMES)))
    lines.append("| all | %d | %s |" % (sum(total.values()), " | ".join(str(total[k]) for k in outcome.OUTCOMES)))
    order = {k: i for i, k in enumerate(outcome.OUTCOMES)}
    slow = sorted((r for r in results if r["outcome"] in outcome.BROKEN),
                  key=lambda r: (-order[r["outcome"]], -r["seconds"], r["library"], r["row"]))
    detail = ["| case | call | verdict | after the signal | peak RSS | note |", "|---|---|---|---|---|---|"]
    for r in slow:
        detail.append("| %s/%s | `%s` | %s | %.2f s | %d MB | %s |" % (
            r["row"], r["aspect"], r["call"], r["outcome"], r["seconds"], r["peak_rss_mb"],
            "; ".join(x for x in (r["note"], ("in " + r["where"]) if r.get("where") else "",
                                  r["threads"].splitlines()[0] if r["threads"] else "") if x).replace("|", "/")))
    left = [r for r in results if r["left"]]
    files = ["| case | verdict | files left |", "|---|---|---|"] + [
        "| %s/%s | %s | %s |" % (r["row"], r["aspect"], r["outcome"], " ".join(r["left"])) for r in left]
    return lines, detail, files


def report(results, options, seconds):
    lines, detail, files = tables(results)
    text = ["Heavy sweep: %d cases%s (a signal %.1f s into each call; fast <= %.1f s, slow <= %.1f s, "
            "killed after %.0f s)" % (len(results), " in %.0f s" % seconds if seconds is not None else "",
                                      options.signal_after, options.bound, options.slow_bound, options.kill_after),
            ""] + lines
    if len(detail) > 2:
        text += ["", "Cases not ended within %.1f s of the signal:" % options.bound, ""] + detail
    if len(files) > 2:
        text += ["", "Files left behind:", ""] + files
    output = "\n".join(text) + "\n"
    print(output)
    if options.markdown:
        with open(options.markdown, "w") as f:
            f.write(output)


def list_cases(sweep):
    for c in sweep.cases:
        print("%s %s: %s" % (c.library, c.key, c.shown))
    print("aspects:")
    for a in heavy_cases.ASPECTS:
        print("  %s: %s" % (a, heavy_cases.ASPECT_NOTES[a]))
    print("files: " + "; ".join("%s %s" % kv for kv in bigfiles.FILES.items()))
    print("left out:")
    for name, (library, reason) in sweep.left_out.items():
        print("  %s.%s: %s" % (library, name, reason))
    print("%d cases of %d rows; %d rows left out" % (len(sweep.cases), len({c.row for c in sweep.cases}),
                                                     len(sweep.left_out)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--player", help="the player to run (default: BUILD/vellacort)")
    parser.add_argument("--out", default="build-heavy")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--only", help="only the cases whose ROW/ASPECT matches this pattern")
    parser.add_argument("--slice", action="store_true", help="only the fixed slice that make test runs")
    parser.add_argument("--signal-after", type=float, default=1.0)
    parser.add_argument("--bound", type=float, default=1.0)
    parser.add_argument("--slow-bound", type=float, default=3.0)
    parser.add_argument("--kill-after", type=float, default=10.0)
    parser.add_argument("--setup-limit", type=float, default=180.0)
    parser.add_argument("--memory-limit", type=int, default=5120, help="MB of address space per player (0: none)")
    parser.add_argument("--stacks", action="store_true", help="keep gdb's stacks of each killed run")
    parser.add_argument("--markdown", help="write the tables to this file too")
    parser.add_argument("--list", action="store_true", help="list the cases and the rows left out")
    parser.add_argument("--report", nargs="+", metavar="LOG",
                        help="only write the tables of these heavy.log files (a later line of a case wins)")
    options = parser.parse_args()
    if options.report:
        found = {}
        for path in options.report:
            with open(path) as f:
                for line in f:
                    r = json.loads(line)
                    stacks = os.path.join(os.path.dirname(path), "heavy-cases", "%s.%s" % (r["row"], r["aspect"]),
                                          "stacks.txt")
                    if "where" not in r and os.path.exists(stacks):
                        with open(stacks) as s:
                            r["where"] = where(s.read())
                    found[(r["row"], r["aspect"])] = r
        report(list(found.values()), options, None)
        return 0
    sweep = Sweep(options)
    if options.list:
        list_cases(sweep)
        return 0
    chosen = select(sweep.cases, options)
    if options.slice and len(chosen) != len(SLICE):
        found = {c.key for c in chosen}
        print("heavy: the slice names cases that are not made: " + " ".join(k for k in SLICE if k not in found))
        return 1
    started = time.monotonic()
    sweep.run(chosen)
    report(sweep.results, options, time.monotonic() - started)
    if options.slice:
        failed = [r for r in sweep.results if r["outcome"] not in (outcome.BEFORE, outcome.FAST)]
        for r in failed:
            print("heavy: %s/%s not ended within %.1f s: %s %.2f s %s" % (r["row"], r["aspect"], options.bound,
                                                                          r["outcome"], r["seconds"], r["note"]))
        return 1 if failed else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
