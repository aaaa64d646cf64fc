#!/usr/bin/env python3
"""Runs the benchmark rows and sets each beside its target from bench/targets
(bench/check.sh runs it after building).

A benchmark process (vc_bench --serve) of its own for each row, pinned to
one processor, runs the row and its peers on request. A row with a peer is
timed in pairs after a warm-up run of both (bench/pairs.py): row, peer;
peer, row; ... REPS rounds, and its figure is the median of the per-round
ratios, with the min and max beside it. Both sides of a pair are timed
on one clock: processor time, unless the targets mark the pair `wall`
(its point is waiting). A row's own figures (ns, fps, counters) come from
its runs in its first pairing, or from REPS repetitions in a row when it
has no peer. Targets are judged on the median, unless the figures spread
more than 1.5 times (max / min): such a line reads "unsteady, run again"
instead of ok or MISSED. A row marked `once` (a minute of sound an
iteration) runs one iteration a run; so does any other row whose
iterations turn out to take more than ten seconds each, after its first
run. Exit status 1 when a target is missed or unsteady.

Usage: check_targets.py TARGETS VC_BENCH [--reps N] [--filter REGEX]
                        [--core N] [--min-time SECONDS] [--out FILE.json]
                        [--log FILE]
"""
import argparse
import collections
import fnmatch
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pairs  # noqa: E402

PAIRED = ("time", "speed")
MARKS = ("wall", "once")
LONG_ITERATION = 10.0  # wall seconds an iteration takes in a long row
SHORT_RUN = "0.001"    # minimum time of a long row's runs: one iteration
UNSTEADY = 1.5         # max / min of a figure's rounds beyond which no verdict is given


# One line of the targets: row pattern, peer (None), measure, sense, limit
# and its marks (a set of MARKS).
Target = collections.namedtuple("Target", "row peer measure sense limit marks", defaults=(frozenset(),))


def read_targets(path):
    targets = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) not in (4, 5) or line[3][:2] not in ("<=", ">="):
                sys.exit(f"{path}:{number}: expected: row peer measure <=N|>=N [marks]")
            row, peer, measure, target = line[:4]
            marks = frozenset(line[4].split(",")) if len(line) == 5 else frozenset()
            if not marks <= set(MARKS):
                sys.exit(f"{path}:{number}: marks are {', '.join(MARKS)}")
            if (peer != "-") != (measure in PAIRED):
                sys.exit(f"{path}:{number}: time and speed need a peer, the other measures none")
            if "wall" in marks and peer == "-":
                sys.exit(f"{path}:{number}: wall marks a pair")
            targets.append(Target(row, None if peer == "-" else peer, measure, target[:2], float(target[2:]), marks))
    return targets


def list_rows(program, pattern):
    args = [program, "--benchmark_list_tests=true"]
    if pattern:
        args.append("--benchmark_filter=" + pattern)
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return [line for line in out.splitlines() if line.startswith("BM_")]


class Server:
    """vc_bench --serve: one row at a time by name, in one process (a new
    one after a row ended it)."""

    def __init__(self, program, core, log, min_time=None):
        self.command = [program, "--serve"]
        if min_time:
            self.command.append(f"--benchmark_min_time={min_time}")
        if core is not None:
            self.command = ["taskset", "-c", str(core)] + self.command
        self.log = log
        self.long = set()
        self.start()

    def start(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, text=True, bufsize=1)

    def runs(self, name, repetitions=1):
        # A row whose iterations take long (a minute of sound each) is run
        # one iteration at a time (from the start when the targets mark it,
        # else after its first run): the iterations Google Benchmark adds to
        # fill its minimum time would take minutes. A manual time (the
        # process's processor time) can be a small part of the wall time,
        # so even its first run would take many.
        min_time = SHORT_RUN if name in self.long else "-"
        started = time.monotonic()
        try:
            self.process.stdin.write(f"{repetitions} {min_time} {name}\n")
            self.process.stdin.flush()
            answer = self.process.stdout.readline()
        except BrokenPipeError:
            answer = ""
        if not answer:
            status = self.process.wait()
            self.start()
            raise Failed(f"{name} ended the benchmark program ({status})")
        runs = json.loads(answer)["runs"]
        if not runs:
            raise Failed(f"{name} not run")
        for run in runs:
            if "error" in run:
                raise Failed(f"{name}: {run['error']}")
        if (time.monotonic() - started) / sum(run["iterations"] for run in runs) > LONG_ITERATION:
            self.long.add(name)
        return runs

    def close(self):
        self.process.stdin.close()
        self.process.wait()


class Failed(Exception):
    pass


def wall_clock(name):
    return "/real_time" in name or "/manual_time" in name


def seconds(run, wall, name=""):
    """A run's time per iteration: by the wall clock, or processor time.
    The manual times the rows set are the whole process's processor time
    (other threads do part of their work); for the rest, the benchmark
    thread's."""
    if wall or "/manual_time" in name:
        return run["real"]
    return run["cpu"]


def paired_figures(server, row, peer, measure, reps, kept=None, wall=False):
    """Per-round ratios of a row and its peer, both by processor time or
    both by the wall clock; the row's runs of the rounds go to `kept` (a
    list) when given."""
    rows = []

    def run(name):
        r = server.runs(name)[0]
        if name == row:
            rows.append(r)
        return seconds(r, wall, name)

    mine, theirs = pairs.interleave(run, [row, peer], reps)
    if kept is not None:
        kept.extend(rows[1:])  # the rounds, not the warm-up
    return pairs.ratios(mine, theirs) if measure == "time" else pairs.ratios(theirs, mine)


def own_figures(runs, name, measure):
    """Per repetition, the row's own figure; a note to print beside it."""
    if measure == "ns":
        return [seconds(r, wall_clock(name), name) * 1e9 for r in runs], ""
    if measure == "ms":
        return [seconds(r, wall_clock(name), name) * 1e3 for r in runs], ""
    values = [r["counters"][measure] for r in runs if r["counters"].get(measure) is not None]
    if measure != "fps" or not values:
        return values, ""
    # A rate counter counts per processor second unless the row runs by the
    # wall clock; frame rates are judged by the wall clock.
    by = "real" if wall_clock(name) else "cpu"
    wall = [r["counters"]["fps"] * r[by] / r["real"] for r in runs]
    processor = [r["counters"]["fps"] * r[by] / r["cpu"] for r in runs]
    return wall, "processor %.3g" % statistics.median(processor)


class Table:
    """The lines printed, what they say, and the targets missed."""

    def __init__(self):
        self.missed = 0
        self.unsteady = 0
        self.report = []

    def line(self, row, peer, measure, target, figures, result):
        if result.startswith("MISSED") or result.startswith("failed"):
            self.missed += 1
        if result.startswith("unsteady"):
            self.unsteady += 1
        shown = "".join(f" {v:>9.3g}" for v in figures) if figures else " " * 30
        print(f"{row:<52} {peer or '-':<40} {measure:<22} {target:>8}{shown}  {result}", flush=True)
        self.report.append({"row": row, "peer": peer, "measure": measure, "target": target,
                            "figures": list(figures), "result": result})


def steady(values):
    """Whether the rounds agree well enough for their median to be judged:
    max / min at most UNSTEADY."""
    low, high = min(values), max(values)
    if low <= 0:
        return low == high
    return high / low <= UNSTEADY


def check_row(server, table, name, matching, known, reps):
    """The row's line for each of its targets. A row timed beside a peer
    takes its own figures from the runs of the first pairing, so a row of
    a minute of sound runs REPS times, not twice that."""
    own = None
    if any("once" in t.marks for t in matching):
        server.long.add(name)
    for pattern, peer, measure, sense, limit, marks in sorted(matching, key=lambda t: t[1] is None):
        target = f"{sense}{limit:g}" if sense else "-"
        try:
            if peer:
                if peer not in known:
                    raise Failed(f"peer {peer} not found")
                kept = [] if own is None else None
                values = paired_figures(server, name, peer, measure, reps, kept, "wall" in marks)
                note = "wall clock" if "wall" in marks else ""
                if kept:
                    own = kept
            else:
                if own is None:
                    own = server.runs(name, reps)
                values, note = own_figures(own, name, measure)
                if not values:
                    # A pattern names rows that lack this counter (a set-up row).
                    if pattern == name:
                        table.line(name, peer, measure, target, (), f"MISSED: no {measure}")
                    continue
        except Failed as failure:
            table.line(name, peer, measure, target, (), f"failed: {failure}" if sense else str(failure))
            continue
        figures = pairs.spread(values)
        if not sense:
            result = "no target"
        elif not steady(values):
            result = "unsteady, run again"
        else:
            result = "ok" if pairs.meets(figures[1], sense, limit) else "MISSED"
        table.line(name, peer, measure, target, figures, result + (f" ({note})" if note else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("targets")
    parser.add_argument("program")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--filter", default="")
    parser.add_argument("--core", type=int)
    parser.add_argument("--out")
    parser.add_argument("--log")
    parser.add_argument("--min-time", help="seconds a run of a row lasts at least (--benchmark_min_time)")
    args = parser.parse_args()

    targets = read_targets(args.targets)
    everything = list_rows(args.program, "")
    rows = list_rows(args.program, args.filter) if args.filter else everything
    known = set(everything)
    peers = {t[1] for t in targets if t[1]}
    core = args.core if args.core is not None else pairs.idlest_core()
    print(f"vc_bench on CPU {core}; {pairs.load_text()} at the start")
    print(f"A row with a peer: {args.reps} rounds of row and peer (order turned each round) after a warm-up run "
          f"of both, min/median/max of the per-round ratios; own figures: the row's runs in those rounds, or "
          f"{args.reps} repetitions. "
          f"Pairs by processor time unless marked wall. Targets are judged on the median (not when the "
          f"figures spread more than {UNSTEADY:g}x: unsteady); fps by the wall clock.")
    print()
    header = (f"{'row':<52} {'peer':<40} {'measure':<22} {'target':>8} {'min':>9} {'median':>9} {'max':>9}  "
              f"result")
    print(header)
    print("-" * len(header))

    log = open(args.log, "a") if args.log else None
    table = Table()
    for name in rows:
        matching = [t for t in targets if fnmatch.fnmatchcase(name, t[0])]
        if not matching:
            if name in peers:
                continue
            matching = [Target(name, None, "ms", "", 0.0)]
        # A process of its own for each row and its peers: what a row leaves
        # behind (the heap's shape, the allocator's thresholds) slows no
        # other row.
        server = Server(args.program, core, log, args.min_time)
        try:
            check_row(server, table, name, matching, known, args.reps)
        finally:
            server.close()
    for pattern, peer, measure, sense, limit, _ in targets if not args.filter else []:
        if not any(fnmatch.fnmatchcase(name, pattern) for name in rows):
            print(f"{pattern:<52} {peer or '-':<40} {measure:<22} {sense}{limit:<6g}{' ' * 30}  not run")
    print(f"\n{pairs.load_text()} at the end")
    if table.missed or table.unsteady:
        print(", ".join(text for count, text in ((table.missed, f"{table.missed} target(s) missed"),
                                                  (table.unsteady, f"{table.unsteady} unsteady (run again)"))
                        if count))
    else:
        print("every target met")
    if args.out:
        with open(args.out, "w") as f:
            json.dump(table.report, f, indent=1)
    return 1 if table.missed or table.unsteady else 0


if __name__ == "__main__":
    sys.exit(main())
