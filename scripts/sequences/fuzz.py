#!/usr/bin/env python3
"""The command-sequence fuzzer: random programs of the player's commands run
on the sanitizer player, a verdict for each, failures confirmed, shrunk and
remembered.

  fuzz.py [--build build-test] [--out build-fuzz] [--player P] [--release R]
          [--seconds 60] [--jobs 1] [--family NAME] [--focus-weight 0.5]
          [--seed N] [--time-limit 90] [--term-limit 1] [--no-shrink] [--list]

Each worker has its own Xvfb. Program n focuses on a family (--family, or
one drawn with the weight of its rows, so that every row is drawn about as
often as any other): --focus-weight of its calls come from that family,
the rest from all rows.

A program's verdict: clean (it reached its end), early (it ended before its
end: the verdict says at which call and why; the generator's own mistakes
end programs so), or a failure (sanitizer, crash, hang, sigterm). Every run
prints how many programs reached their end.

A failure of a signature not seen before is written to
OUT/findings/sequences/<signature>/ (original.vcs, report.txt) and handed to
the shrinker, which runs beside the workers with an Xvfb of its own: it runs
the program again (a failure that does not come back in three runs is
"not reproduced"; a termination signal that only the sanitizer player is
too slow for, where the Release player --release ends in time, is "sanitizer
cost"), then shrinks it to the fewest calls that fail the same way
(shrunk.vcs, shrunk-report.txt). Faults listed in known.py and work the
script asked for are counted, not shrunk.

OUT/findings/sequences/index.json remembers every signature across runs:
its first program, how often it came, its state (new, shrinking, shrunk,
not reproduced, sanitizer cost, known, asked for, kept). A later run counts
a signature it knows and neither shrinks it again nor writes over its
folder; a signature left "new" by a run that ended is shrunk by the next.

Status: 0, or 1 when the run found a fault of a new signature (confirmed, or
not yet checked when the run ended) or a program failed to run. The player
and tools are copied to OUT/sequences-tools/ first, so a build during the
run changes nothing. A shrunk program whose fault is mended goes into
fuzz/sequences/ as a regression case (keep.py; `make test` replays them
all: replay.py).
"""
import argparse
import hashlib
import json
import os
import queue
import random
import shutil
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import families  # noqa: E402
import known  # noqa: E402
import rows  # noqa: E402
from generate import new_generator  # noqa: E402
from program import parse  # noqa: E402
from run import Tools, XServer, make_data_files, run_program  # noqa: E402
from shrink import shrink, tidy  # noqa: E402
from verdict import CRASH, EARLY, HANG, SANITIZER, SIGTERM  # noqa: E402

NEW, SHRINKING, SHRUNK, NOT_REPRODUCED, SANITIZER_COST, KNOWN, ASKED_FOR, KEPT = (
    "new", "shrinking", "shrunk", "not reproduced", "sanitizer cost", "known", "asked for", "kept")
FAULT_STATES = (NEW, SHRINKING, SHRUNK)
CONFIRM_RUNS = 3
SHRINK_GRACE = 120  # seconds a shrink may go on after the workers stopped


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


class Index:
    """The findings of every run: signature -> first program, count, state.
    Written whole (a new file renamed over the old) after each change."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.entries = {}
        if os.path.exists(path):
            with open(path) as f:
                self.entries = json.load(f)

    def save(self):
        with self.lock:
            temporary = self.path + ".new"
            with open(temporary, "w") as f:
                json.dump(self.entries, f, indent=1, sort_keys=True)
            os.replace(temporary, self.path)

    def count(self, sid, describe, make_entry):
        """Counts one more of sid; True when it was not known before (the
        entry make_entry() gives is then stored)."""
        with self.lock:
            entry = self.entries.get(sid)
            if entry is None:
                entry = self.entries[sid] = make_entry()
                entry.setdefault("count", 0)
                entry.setdefault("describe", describe)
            entry["count"] += 1
            fresh = entry["count"] == 1
        self.save()
        return fresh

    def set(self, sid, **fields):
        with self.lock:
            self.entries[sid].update(fields)
        self.save()

    def get(self, sid):
        with self.lock:
            return dict(self.entries.get(sid, {}))

    def waiting(self):
        """The signatures a run left new: the next shrinks them."""
        with self.lock:
            return sorted(sid for sid, e in self.entries.items() if e.get("state") in (NEW, SHRINKING))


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
        self.release = None
        if options.release and os.access(options.release, os.X_OK):
            player = os.path.join(out, "sequences-tools", "vellacort-release")
            shutil.copy2(options.release, player)
            self.release = Tools(player, self.tools.vcasm, self.tools.vcapplet, self.tools.files, self.tools.reference)
        self.table = rows.load(self.tools.reference)
        self.groups = families.group(self.table.commands)
        self.findings = os.path.join(out, "findings", "sequences")
        self.logs = os.path.join(out, "logs")
        os.makedirs(self.findings, exist_ok=True)
        os.makedirs(self.logs, exist_ok=True)
        self.index = Index(os.path.join(self.findings, "index.json"))
        self.data = make_data_files(self.tools, os.path.join(out, "sequences-data"))
        self.lock = threading.Lock()
        self.counts = {}
        self.reached = 0
        self.early_ends = {}      # what ended programs early -> count
        self.this_run = {}        # signature id -> count in this run
        self.new_faults = set()
        self.errors = 0
        self.next_program = 0
        self.deadline = time.monotonic() + options.seconds
        self.shrink_queue = queue.Queue()
        for sid in self.index.waiting():
            self.shrink_queue.put(sid)
        self.log = open(os.path.join(self.logs, "sequences.log"), "a")

    def take(self):
        with self.lock:
            if time.monotonic() >= self.deadline:
                return None
            n = self.next_program
            self.next_program += 1
            return n

    def focus_of(self, n):
        if self.options.family:
            return self.options.family
        return families.weighted_family(self.groups, random.Random(self.options.seed + n))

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
                        self.errors += 1
                        self.counts["error"] = self.counts.get("error", 0) + 1
                        self.log.write(json.dumps({"program": n, "error": repr(e)}) + "\n")
                        self.log.flush()
                    print("fuzz: sequences program %d: %r" % (n, e), flush=True)
        finally:
            x.stop()

    def run(self, tools, program, x, time_limit=None, gdb=True):
        return run_program(tools, program, self.data, x.ensure(), time_limit or self.options.time_limit,
                           self.options.term_limit, gdb=gdb)

    def one(self, n, x):
        seed = self.options.seed + n
        focus = self.focus_of(n)
        program = new_generator(self.table, seed, focus, self.options.focus_weight).program(
            "seed=%d focus=%s" % (seed, focus))
        v = self.run(self.tools, program, x)
        if v.failing and not v.frames and v.verdict in (SANITIZER, CRASH):
            # A report without frames (ASan's "nested bug") is read again.
            again = self.run(self.tools, program, x)
            if again.failing and again.frames:
                v = again
        label = known.recognise(v, program.render()) if v.failing else None
        record = {"seed": seed, "focus": focus, "verdict": v.verdict, "kind": v.kind, "frames": list(v.frames),
                  "reached": v.reached, "at_call": v.at_call, "seconds": round(v.seconds, 2),
                  "script_error": v.script_error, "known": label}
        with self.lock:
            self.counts[v.verdict] = self.counts.get(v.verdict, 0) + 1
            if v.reached:
                self.reached += 1
            if v.verdict == EARLY:
                reason = "%s: %s" % (v.at_command, v.script_error.split(": ", 1)[-1] or "exit status %s" % v.status)
                self.early_ends[reason] = self.early_ends.get(reason, 0) + 1
            self.log.write(json.dumps(record) + "\n")
            self.log.flush()
        if not v.failing:
            return
        sid = signature_id(v)
        folder = os.path.join(self.findings, sid)
        state = KNOWN if known.is_fault(label) else ASKED_FOR if label else NEW

        def make_entry():
            return {"describe": v.describe(), "verdict": v.verdict, "state": state, "label": label,
                    "first_seed": seed, "focus": focus,
                    "folder": folder, "first_seen": time.strftime("%Y-%m-%d %H:%M:%S")}

        fresh = self.index.count(sid, v.describe(), make_entry)
        with self.lock:
            self.this_run[sid] = self.this_run.get(sid, 0) + 1
        if not fresh:
            return
        os.makedirs(folder, exist_ok=True)
        for name, text in (("original.vcs", program.render()),
                           ("report.txt", "%s\nknown: %s\n\n%s\n" % (v.describe(), label, v.detail))):
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                with open(path, "w") as f:
                    f.write(text)
        print("fuzz: sequences program %d (%s): %s%s" % (n, focus, v.describe(),
                                                         " [%s]" % label if label else ""), flush=True)
        if state == NEW:
            with self.lock:
                self.new_faults.add(sid)
            if not self.options.no_shrink:
                self.shrink_queue.put(sid)

    # --- confirming and shrinking, beside the workers ---------------------------

    def shrinker(self, done):
        x = XServer()
        try:
            while True:
                try:
                    sid = self.shrink_queue.get(timeout=1.0)
                except queue.Empty:
                    if done.is_set():
                        return
                    continue
                if time.monotonic() >= self.deadline and done.is_set():
                    return
                try:
                    self.confirm_and_shrink(sid, x)
                except Exception as e:  # the finding stays new for the next run
                    print("fuzz: sequences shrinking %s: %r" % (sid, e), flush=True)
        finally:
            x.stop()

    def confirm_and_shrink(self, sid, x):
        entry = self.index.get(sid)
        folder = entry.get("folder") or os.path.join(self.findings, sid)
        path = os.path.join(folder, "original.vcs")
        if entry.get("state") not in (NEW, SHRINKING) or not os.path.exists(path):
            return
        with open(path) as f:
            program = parse(f.read())
        self.index.set(sid, state=SHRINKING)
        first = None
        repeats = 0
        # A hang shows at the shorter limit too; each run of one costs it.
        hang_limit = min(self.options.time_limit, self.options.shrink_time_limit)
        # Runs that only confirm or shrink need no debugger: a run that
        # does not end is told by the command the trace shows last.
        for _ in range(CONFIRM_RUNS):
            v = self.run(self.tools, program, x, hang_limit if entry.get("verdict") in (HANG, SIGTERM) else None,
                         gdb=False)
            if v.failing and signature_id(v) == sid:
                repeats += 1
                first = first or v
        if first is None:
            self.index.set(sid, state=NOT_REPRODUCED)
            print("fuzz: sequences %s not reproduced in %d runs" % (sid, CONFIRM_RUNS), flush=True)
            return
        if first.verdict == SIGTERM and self.release:
            # The sanitizer frees large blocks far slower than the player
            # does: the Release player judges the termination limit.
            r = self.run(self.release, program, x, gdb=False)
            if not r.failing:
                self.index.set(sid, state=SANITIZER_COST)
                print("fuzz: sequences %s: the Release player ends in time (sanitizer cost)" % sid, flush=True)
                return
        tries = 1 if repeats == CONFIRM_RUNS else 3
        limit = hang_limit if first.verdict in (HANG, SIGTERM) else self.options.time_limit
        # Shrinking goes on for a while after the workers stop, no longer:
        # what it found so far is kept.
        seconds = max(30.0, min(self.options.shrink_seconds, self.deadline + SHRINK_GRACE - time.monotonic()))
        stop = time.monotonic() + seconds

        def fails(candidate):
            for _ in range(tries):
                if time.monotonic() > stop:
                    return False
                if same_failure(self.run(self.tools, candidate, x, limit, gdb=False), first):
                    return True
            return False

        small, _ = shrink(program, fails, budget=self.options.shrink_budget, seconds=seconds)
        small = tidy(small, fails)
        with open(os.path.join(folder, "shrunk.vcs"), "w") as f:
            f.write(small.render())
        again = self.run(self.tools, small, x)
        with open(os.path.join(folder, "shrunk-report.txt"), "w") as f:
            f.write("%s\nat call %d (%s)\n\n%s\n" % (again.describe(), again.at_call, again.at_command,
                                                   again.detail))
        self.index.set(sid, state=SHRUNK, shrunk=os.path.join(folder, "shrunk.vcs"), calls=len(small.calls()),
                       at_call=again.at_call, reproduced="%d of %d" % (repeats, CONFIRM_RUNS))
        print("fuzz: sequences %s shrunk to %d calls: %s" % (sid, len(small.calls()),
                                                            os.path.join(folder, "shrunk.vcs")), flush=True)

    # --- the end --------------------------------------------------------------------

    def summary(self):
        total = sum(v for k, v in self.counts.items() if k != "error")
        parts = " ".join("%s %d" % (k, self.counts.get(k, 0)) for k in ("clean", EARLY, SANITIZER, CRASH, HANG,
                                                                            SIGTERM))
        rate = 100.0 * self.reached / total if total else 0.0
        print("fuzz: sequences %ds programs %d reached their end %d (%.1f%%) %s errors %d" % (
            self.options.seconds, total, self.reached, rate, parts, self.errors))
        for reason, count in sorted(self.early_ends.items(), key=lambda item: -item[1])[:10]:
            print("fuzz: sequences ended early x%d %s" % (count, reason))
        for sid, count in sorted(self.this_run.items()):
            entry = self.index.get(sid)
            print("fuzz: sequences finding %s x%d (x%d in all) %s [%s]%s%s" % (
                sid, count, entry.get("count", 0), entry.get("describe", ""), entry.get("state", ""),
                " %s" % entry["label"] if entry.get("label") else "",
                " shrunk: %s" % entry["shrunk"] if entry.get("shrunk") else ""))
        new = sorted(sid for sid in self.new_faults if self.index.get(sid).get("state") in FAULT_STATES)
        if new:
            print("fuzz: sequences new faults: %s" % " ".join(new))
        return 1 if new or self.errors else 0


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
    parser.add_argument("--release", help="a Release player, which judges a termination signal's limit")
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
    done = threading.Event()
    shrinker = threading.Thread(target=campaign.shrinker, args=(done,))
    shrinker.start()
    threads = [threading.Thread(target=campaign.worker, args=(i,)) for i in range(options.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    done.set()
    shrinker.join()
    return campaign.summary()


if __name__ == "__main__":
    sys.exit(main())
