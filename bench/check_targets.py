#!/usr/bin/env python3
"""Sets every benchmark row of a Google Benchmark JSON file beside its target
from bench/targets: the best and the median of the repetitions, and whether
the median meets the target. Exit status 1 when a target is missed.

Usage: check_targets.py TARGETS RESULTS.json
"""
import fnmatch
import json
import statistics
import sys


def read_targets(path):
    targets = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) != 4 or line[3][:2] not in ("<=", ">="):
                sys.exit(f"{path}:{number}: expected: row peer measure <=N|>=N")
            row, peer, measure, target = line
            targets.append((row, None if peer == "-" else peer, measure, target[:2], float(target[2:])))
    return targets


def read_runs(path):
    """Per row name: its repetitions (dicts) in the order they ran."""
    with open(path) as f:
        data = json.load(f)
    runs, order, failed = {}, [], {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"]
        if name not in runs:
            runs[name] = []
            order.append(name)
        if b.get("error_occurred"):
            failed[name] = b.get("error_message", "failed")
        else:
            runs[name].append(b)
    return runs, order, failed


def wall_clock(name):
    return "/real_time" in name or "/manual_time" in name


def seconds(run, wall):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return (run["real_time"] if wall else run["cpu_time"]) * scale


def figures(measure, row_runs, peer_runs, wall):
    """The row's figure per repetition; for ratios, min against min and
    median against median (repetitions of two rows are not paired)."""
    if measure in ("time", "speed"):
        rows = [seconds(r, wall) for r in row_runs]
        peers = [seconds(r, wall) for r in peer_runs]
        best_row, best_peer = min(rows), min(peers)
        med_row, med_peer = statistics.median(rows), statistics.median(peers)
        if measure == "time":
            return best_row / best_peer, med_row / med_peer
        return best_peer / best_row, med_peer / med_row
    if measure == "ns":
        values = [seconds(r, wall) * 1e9 for r in row_runs]
    else:
        values = [r[measure] for r in row_runs if measure in r]
        if not values:
            return None
    return values, statistics.median(values)


def main():
    targets = read_targets(sys.argv[1])
    runs, order, failed = read_runs(sys.argv[2])
    missed = 0
    header = f"{'row':<52} {'peer':<40} {'measure':<22} {'target':>8} {'best':>9} {'median':>9}  result"
    print(header)
    print("-" * len(header))
    for name in order:
        matching = [t for t in targets if fnmatch.fnmatchcase(name, t[0])]
        if name in failed:
            print(f"{name:<52} {'':<40} {'':<22} {'':>8} {'':>9} {'':>9}  skipped: {failed[name]}")
            missed += 1 if matching else 0
            continue
        if not matching:
            print(f"{name:<52} {'-':<40} {'-':<22} {'-':>8} {'':>9} {'':>9}  no target")
            continue
        for row, peer, measure, sense, limit in matching:
            explicit = row == name
            peer_runs = runs.get(peer) if peer else None
            if peer and not peer_runs:
                print(f"{name:<52} {peer:<40} {measure:<22} {sense}{limit:<6g} {'':>9} {'':>9}  MISSED: peer not run")
                missed += 1
                continue
            wall = wall_clock(name) or (peer is not None and wall_clock(peer))
            got = figures(measure, runs[name], peer_runs, wall)
            if got is None:
                # A pattern names rows that lack this counter (a set-up row).
                if explicit:
                    print(f"{name:<52} {'-':<40} {measure:<22} {sense}{limit:<6g} {'':>9} {'':>9}  MISSED: no {measure}")
                    missed += 1
                continue
            best, median = got
            if isinstance(best, list):
                best = min(best) if sense == "<=" else max(best)
            ok = median <= limit if sense == "<=" else median >= limit
            missed += 0 if ok else 1
            print(f"{name:<52} {peer or '-':<40} {measure:<22} {sense}{limit:<6g} {best:>9.3g} {median:>9.3g}  "
                  f"{'ok' if ok else 'MISSED'}")
    for row, peer, measure, sense, limit in targets:
        if not any(fnmatch.fnmatchcase(name, row) for name in order):
            print(f"{row:<52} {peer or '-':<40} {measure:<22} {sense}{limit:<6g} {'':>9} {'':>9}  not run")
    print(f"\n{missed} target(s) missed" if missed else "\nevery target met")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
