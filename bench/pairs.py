"""Timing things side by side on a shared machine (bench/check_targets.py
and bench/compare.py use it).

Two figures taken minutes apart see different loads, so a ratio of their
medians can miss in either direction. Here every item runs once to warm up,
then round after round, each round running every item once, the order of a
round turned by one from the last (row, peer; peer, row; ...). A ratio is
taken inside each round, where both figures saw the same load, and the
median of those ratios is the figure judged, with the min and max beside it.
"""
import os
import statistics
import time


def interleave(run, items, rounds):
    """Calls run(item) for every item once (warm-up, not kept), then
    `rounds` rounds; per item, its results in round order. `rounds` may be
    a function of the warm-up results that gives the count."""
    warm = [run(item) for item in items]
    if callable(rounds):
        rounds = rounds(warm)
    results = [[] for _ in items]
    for r in range(rounds):
        for k in range(len(items)):
            i = (r + k) % len(items)
            results[i].append(run(items[i]))
    return results


def ratios(mine, theirs):
    """Round by round, mine / theirs."""
    return [m / t for m, t in zip(mine, theirs)]


def spread(values):
    """(min, median, max)."""
    return min(values), statistics.median(values), max(values)


def meets(value, sense, limit):
    return value <= limit if sense == "<=" else value >= limit


def idlest_core(seconds=0.5):
    """The processor this process may use that was busy least over the
    next `seconds`, from /proc/stat."""
    allowed = os.sched_getaffinity(0)

    def sample():
        idle = {}
        with open("/proc/stat") as f:
            for line in f:
                name, *fields = line.split()
                if not name.startswith("cpu") or name == "cpu":
                    continue
                values = [int(v) for v in fields]
                idle[int(name[3:])] = (values[3] + values[4], sum(values))
        return idle

    before = sample()
    time.sleep(seconds)
    after = sample()

    def busy(cpu):
        idle = after[cpu][0] - before[cpu][0]
        total = after[cpu][1] - before[cpu][1]
        return 1.0 - idle / total if total else 1.0

    return min((cpu for cpu in after if cpu in before and cpu in allowed), key=busy)


def load_text():
    return "load average %.2f %.2f %.2f on %d CPUs" % (os.getloadavg() + (os.cpu_count(),))
