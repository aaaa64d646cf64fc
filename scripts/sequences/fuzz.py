#!/usr/bin/env python3
"""The command-sequence fuzzer: random programs of the player's commands run
on the sanitizer player, a verdict for each, failures shrunk and kept.

  fuzz.py [--build build-test] [--out build-fuzz] [--player P] [--seconds 60]
          [--jobs 1] [--family NAME] [--focus-weight 0.5] [--seed N]
          [--time-limit 90] [--term-limit 1] [--no-shrink] [--list] ...

Each worker has its own Xvfb. Program n focuses on family n in turn (or on
--family): --focus-weight of its calls come from that family, the rest
from all. Results: OUT/logs/sequences.log (a line per program),
OUT/findings/sequences/<signature>/ per new failure (original.vcs and
report.txt; the shrunk program shrunk.vcs and shrunk-report.txt), a
summary on standard output. The player and tools are copied to
OUT/sequences-tools/ first, so a build during the run changes nothing.
Faults listed in known.py are counted, not shrunk. A shrunk program that
shows a mended fault goes into fuzz/sequences/ as a regression case
(`make test` replays them all: replay.py).
"""
import argparse
import hashlib
import json
import os
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import families  # noqa: E402
import known  # noqa: E402
import rows  # noqa: E402
from generate import new_generator  # noqa: E402
from run import Tools, XServer, make_data_files, run_program  # noqa: E402
from shrink import shrink, tidy  # noqa: E402
from verdict import CRASH, HANG, SANITIZER, SIGTERM  # noqa: E402


def same_failure(a, b):
    """Same verdict and kind, and the same top frames (a hang: the same
    command on the main thread's stack, the frame whose name starts with
    Cmd, else the innermost)."""
    if a.verdict != b.verdict or a.kind != b.kind:
        return False
    if a.verdict in (HANG, SIGTERM):
        return command_frame(a) == command_frame(b)
    # A report that lost its frames (ASan's "nested bug") matches by kind.
    return not b.frames or a.frames[:2] == b.frames[:2]


def command_frame(v):
    """Where a run that does not end is: the command the trace shows last,
    else the frame of a command on the main thread's stack."""
    if v.last_call:
        return v.last_call
    for name in v.frames:
        if name.startswith("Cmd"):
            return name
    return v.frames[0] if v.frames else ""


def signature_id(v):
    key = "%s|%s|%s" % (v.verdict, v.kind, command_frame(v) if v.verdict in (HANG, SIGTERM) else v.frames[:2])
    return hashlib.sha1(key.encode()).hexdigest()[:10]


class Campaign:
    def __init__(self, options):
        self.options = options
        tools = Tools.of_build(options.build)
        if options.player:
            tools.player = os.path.abspath(options.player)
        missing = tools.missing()
        if missing:
            sys.exit("fuzz.py: build these first: " + " ".join(missing))
        out = os.path.abspath(options.out)
        # Copies, so that a build while the fuzzer runs takes nothing away.
        self.tools = tools.copy_to(os.path.join(out, "sequences-tools"))
        self.table = rows.load(self.tools.reference)
        self.families = sorted(families.group(self.table.commands))
        self.findings = os.path.join(out, "findings", "sequences")
        self.logs = os.path.join(out, "logs")
        os.makedirs(self.findings, exist_ok=True)
        os.makedirs(self.logs, exist_ok=True)
        self.data = make_data_files(self.tools, os.path.join(out, "sequences-data"))
        self.lock = threading.Lock()
        self.counts = {}
        self.seen = {}        # signature id -> {"label", "count", "shrunk"}
        self.next_program = 0
        self.deadline = time.monotonic() + options.seconds
        self.log = open(os.path.join(self.logs, "sequences.log"), "a")

    def take(self):
        with self.lock:
            if time.monotonic() >= self.deadline:
                return None
            n = self.next_program
            self.next_program += 1
            return n

    def focus_of(self, n):
        return self.options.family or self.families[n % len(self.families)]

    def worker(self, index):
        x = XServer()
        try:
            while True:
                n = self.take()
                if n is None:
                    return
                try:
                    self.one(n, x)
                except Exception as e:  # a broken run is logged; the worker goes on
                    with self.lock:
                        self.counts["error"] = self.counts.get("error", 0) + 1
                        self.log.write(json.dumps({"program": n, "error": repr(e)}) + "\n")
                        self.log.flush()
                    print("fuzz: sequences program %d: %r" % (n, e), flush=True)
        finally:
            x.stop()

    def one(self, n, x):
        seed = self.options.seed + n
        focus = self.focus_of(n)
        program = new_generator(self.table, seed, focus, self.options.focus_weight).program(
            "seed=%d focus=%s" % (seed, focus))
        v = run_program(self.tools, program, self.data, x.ensure(), self.options.time_limit, self.options.term_limit)
        if v.failing and not v.frames and v.verdict in (SANITIZER, CRASH):
            # A report without frames (ASan's "nested bug") is read again.
            again = run_program(self.tools, program, self.data, x.ensure(), self.options.time_limit,
                                self.options.term_limit)
            if again.failing and again.frames:
                v = again
        label = known.recognise(v, program.render()) if v.failing else None
        record = {"seed": seed, "focus": focus, "verdict": v.verdict, "kind": v.kind, "frames": list(v.frames),
                  "completed": v.completed, "seconds": round(v.seconds, 2), "script_error": v.script_error,
                  "known": label}
        with self.lock:
            self.counts[v.verdict] = self.counts.get(v.verdict, 0) + 1
            self.log.write(json.dumps(record) + "\n")
            self.log.flush()
        if not v.failing:
            return
        sid = signature_id(v)
        with self.lock:
            entry = self.seen.setdefault(sid, {"label": label, "count": 0, "shrunk": None, "describe": v.describe()})
            entry["count"] += 1
            first = entry["count"] == 1
        if not first:
            return
        folder = os.path.join(self.findings, sid)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "original.vcs"), "w") as f:
            f.write(program.render())
        with open(os.path.join(folder, "report.txt"), "w") as f:
            f.write("%s\nknown: %s\n\n%s\n" % (v.describe(), label, v.detail))
        print("fuzz: sequences program %d (%s): %s%s" % (n, focus, v.describe(),
                                                         " [known: %s]" % label if label else ""), flush=True)
        if label or self.options.no_shrink:
            return
        small = self.shrink(program, v, x)
        with open(os.path.join(folder, "shrunk.vcs"), "w") as f:
            f.write(small.render())
        again = run_program(self.tools, small, self.data, x.ensure(), self.options.time_limit,
                            self.options.term_limit)
        with open(os.path.join(folder, "shrunk-report.txt"), "w") as f:
            f.write("%s\n\n%s\n" % (again.describe(), again.detail))
        with self.lock:
            entry["shrunk"] = os.path.join(folder, "shrunk.vcs")
            if again.failing and not entry["label"]:
                entry["label"] = known.recognise(again, small.render())
        print("fuzz: sequences %s shrunk to %d calls: %s" % (sid, len(small.calls()), entry["shrunk"]), flush=True)

    def shrink(self, program, original, x):
        # A failure that does not come back in three runs is shrunk with
        # three tries per candidate.
        tries = 1
        again = run_program(self.tools, program, self.data, x.ensure(), self.options.time_limit,
                            self.options.term_limit)
        if not same_failure(again, original):
            tries = 3

        # A candidate of a hang that runs past a shorter limit in the same
        # command hangs too: each such run costs the whole limit.
        limit = min(self.options.time_limit, self.options.shrink_time_limit) \
            if original.verdict in (HANG, SIGTERM) else self.options.time_limit

        def fails(candidate):
            for _ in range(tries):
                v = run_program(self.tools, candidate, self.data, x.ensure(), limit, self.options.term_limit)
                if same_failure(v, original):
                    return True
            return False

        small, _ = shrink(program, fails, budget=self.options.shrink_budget, seconds=self.options.shrink_seconds)
        return tidy(small, fails)

    def summary(self):
        total = sum(self.counts.values())
        parts = " ".join("%s %d" % (k, self.counts.get(k, 0)) for k in ("clean", SANITIZER, CRASH, HANG, SIGTERM))
        print("fuzz: sequences %ds programs %d %s" % (self.options.seconds, total, parts))
        for sid, entry in sorted(self.seen.items()):
            print("fuzz: sequences finding %s x%d %s%s%s" % (
                sid, entry["count"], entry["describe"], " [known: %s]" % entry["label"] if entry["label"] else "",
                " shrunk: %s" % entry["shrunk"] if entry["shrunk"] else ""))


def list_families(table):
    groups = families.group(table.commands)
    for name in families.FAMILIES:
        if name in groups:
            print("%s (%d): %s" % (name, len(groups[name]), " ".join(c.name for c in groups[name])))
    print("left out:")
    for c in table.commands:
        reason = families.left_out(c)
        if reason:
            print("  %s.%s: %s" % (c.library, c.name, reason))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-test")
    parser.add_argument("--out", default="build-fuzz")
    parser.add_argument("--player", help="the player to run (default: BUILD/vellacort)")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--family", choices=families.FAMILIES)
    parser.add_argument("--focus-weight", type=float, default=0.5)
    parser.add_argument("--seed", type=int, default=int(time.time()) % 1000000 * 1000)
    parser.add_argument("--time-limit", type=float, default=90)
    parser.add_argument("--term-limit", type=float, default=1)
    parser.add_argument("--shrink-budget", type=int, default=300, help="most runs to shrink one failure")
    parser.add_argument("--shrink-seconds", type=float, default=600, help="most time to shrink one failure")
    parser.add_argument("--shrink-time-limit", type=float, default=30,
                        help="the time limit of the candidates of a hang")
    parser.add_argument("--no-shrink", action="store_true")
    parser.add_argument("--list", action="store_true", help="list the families and the commands left out")
    options = parser.parse_args()
    if options.list:
        list_families(rows.load(Tools.of_build(options.build).reference))
        return 0
    campaign = Campaign(options)
    threads = [threading.Thread(target=campaign.worker, args=(i,)) for i in range(options.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    campaign.summary()
    return 0


if __name__ == "__main__":
    sys.exit(main())
