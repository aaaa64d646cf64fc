#!/usr/bin/env python3
"""The release player against CPython and node --jitless (run by compare.sh).

This process and every program it starts are pinned to one processor (CORE,
else the one least busy at the start); the X server is not. Every program
runs once to warm up, then round after round, the interpreters of a round
one after another in an order turned by one each round, so a load that
comes and goes falls on all of them alike: 21 rounds where every program
of a comparison ran its warm-up in under 100 ms (a short run feels a load
that comes and goes most), 7 otherwise, or ROUNDS for all. Ratios are
taken inside each round and given as min/median/max; absolute figures as
the median of the rounds. Targets are judged on the median. The load average is printed
at the start and at the end.

Whole process: wall time from the start of the program to its end, and the
CPU time it used (user + system, from the kernel's accounting).
In process: the time the program itself measures from its first statement
to its result (the player's GetTimestamp, Python's perf_counter, node's
performance.now), so start-up and shutdown are left out.

The player runs against a private X server started with -noreset, so no
server reset falls into a run, and without a window manager.

    python3 bench/compare.py BUILD_DIR
    ROUNDS=11 IDLE_SECONDS=10 CORE=3 NODE=/path/to/node python3 bench/compare.py build
    SECTIONS=startup,appends python3 bench/compare.py build   (some of
        startup, programs, appends, lines, strings, idle; all but strings
        by default, which bench/compare_strings.sh runs)
"""
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pairs  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "bench", "compare")
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
ROUNDS = int(os.environ["ROUNDS"]) if os.environ.get("ROUNDS") else None
SHORT_ROUNDS, LONG_ROUNDS = 21, 7
SHORT_RUN = 0.1  # wall seconds: a warm-up run shorter than this is a short run
ROUNDS_TEXT = ("%d rounds" % ROUNDS if ROUNDS else
               "%d rounds, %d where a run takes 100 ms or more" % (SHORT_ROUNDS, LONG_ROUNDS))
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", "10"))
SECTIONS = os.environ.get("SECTIONS", "startup,programs,appends,lines,idle").split(",")
PYTHON = "/usr/bin/python3"
NODE = os.environ.get("NODE", "/usr/bin/node")


class Run:
    """One finished process: wall and CPU seconds, output."""

    def __init__(self, command, env):
        start = time.perf_counter()
        p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        self.output = p.stdout.read().decode(errors="replace").split()
        _, status, usage = os.wait4(p.pid, 0)
        self.wall = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        p.stdout.close()
        self.cpu = usage.ru_utime + usage.ru_stime
        if p.returncode != 0:
            sys.exit("compare: %s ended with %d" % (" ".join(command), p.returncode))

    def inside(self):
        """The in-process seconds the program printed last."""
        return float(self.output[-1])

    def result(self):
        return self.output[-2] if len(self.output) > 1 else None

    def last(self):
        """What the program printed last (programs that time nothing)."""
        return self.output[-1] if self.output else None


class XServer:
    """A private Xvfb that does not reset when its last client leaves."""

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                sys.exit("compare: Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def build_applet(work, name, script, count=0, display=False, path=None):
    """bench/compare/SCRIPT.vcs with @COUNT@ replaced (and @FILE@ by path),
    packed as WORK/NAME.vca."""
    with open(os.path.join(SRC, script + ".vcs")) as f:
        text = f.read().replace("@COUNT@", str(count))
    if path is not None:
        text = text.replace("@FILE@", path)
    base = os.path.join(work, name)
    with open(base + ".vcs", "w") as f:
        f.write(text)
    subprocess.run([os.path.join(BUILD, "tools", "vcasm"), base + ".vcs", "-o", base + ".vcb"], check=True)
    description = base + ".txt"
    with open(description, "w") as f:
        f.write("script %s.vcb\n" % name)
        if display:
            f.write('decl display id=1 width=640 height=480 title="compare"\n')
    subprocess.run([os.path.join(BUILD, "tools", "vcapplet"), "-o", base + ".vca", "--describe", description],
                   check=True, stdout=subprocess.DEVNULL)
    return base + ".vca"


def player(applet):
    return [os.path.join(BUILD, "vellacort"), "-QUIET", "-NOCHDIR", applet]


def median(values):
    return statistics.median(values)


def round_count(warm):
    """ROUNDS when set; else SHORT_ROUNDS when every warm-up run took
    under SHORT_RUN, LONG_ROUNDS otherwise."""
    if ROUNDS:
        return ROUNDS
    return SHORT_ROUNDS if max(r.wall for r in warm) < SHORT_RUN else LONG_ROUNDS


def rounds(commands, env, expected=None, result=Run.result):
    """Runs the commands once each to warm up, then round_count rounds,
    each in an order turned by one from the last; their runs in round
    order. `result` picks what a run printed to check against `expected`."""
    def run(k):
        r = Run(commands[k], env)
        if expected is not None and result(r) != expected[k]:
            sys.exit("compare: %s printed %r, expected %r" % (" ".join(commands[k]), result(r), expected[k]))
        return r
    return pairs.interleave(run, list(range(len(commands))), round_count)


def ratio(mine, theirs):
    """min, median and max of mine / theirs, taken round by round."""
    return pairs.spread(pairs.ratios(mine, theirs))


def fmt(triple, unit="x"):
    return "/".join("%.2f%s" % (v, unit) for v in triple)


def verdict(value, sense, limit):
    return "ok" if pairs.meets(value, sense, limit) else "MISSED"


def startup(work, env):
    print("Start-up: an applet whose main function returns at once, against `python3 -c pass` "
          "(wall and CPU seconds, medians of %s)" % ROUNDS_TEXT)
    bare = build_applet(work, "empty", "empty")
    shown = build_applet(work, "emptydisplay", "empty", display=True)
    runs = rounds([player(bare), player(shown), [PYTHON, "-c", "pass"], [NODE, "--jitless", "-e", "0"]], env)
    names = ["player, no display", "player, 640x480 display", "CPython -c pass", "node --jitless -e 0"]
    print("%-26s %10s %10s %13s" % ("", "wall", "CPU", "first instr."))
    for name, rs in zip(names, runs):
        first = "%.4f" % median([r.inside() for r in rs]) if rs[0].output else "-"
        print("%-26s %10.4f %10.4f %13s" % (name, median([r.wall for r in rs]), median([r.cpu for r in rs]), first))
    print("  first instr.: the player's own clock at the script's first instruction (from its start-up, "
          "without exec and dynamic linking)")
    python = [r.wall for r in runs[2]]
    for name, rs in zip(names[:2], runs[:2]):
        figures = ratio([r.wall for r in rs], python)
        print("  %s / CPython wall, min/median/max: %s (target <= 1.00x): %s" %
              (name, fmt(figures), verdict(figures[1], "<=", 1.0)))
    cpu = 1000 * median([r.cpu for r in runs[1]])
    print("  player CPU of a whole run with its display (bounds the CPU before the first instruction): "
          "median %.1f ms (target <= 60 ms): %s" % (cpu, verdict(cpu, "<=", 60)))
    print()


PROGRAMS = [
    # name, script, count, player's result, peers' result
    ("fib32", "fib", 0, "2178309", "2178309"),
    ("loop10M", "loop", 0, "50000005000000", "50000005000000"),
    ("table1M", "table", 0, "500000500000", "500000500000"),
    ("command10M", "command", 0, "done", "done"),
    ("sortbuild1M", "sort", 0, "2062144408", "2062144408"),
    ("sort1M", "sort", 1, "1983774786", "1983774786"),
]


def programs(work, env):
    print("Programs: seconds (medians of %s); ratios min/median/max are the peer's time over the "
          "player's (above 1: the player is faster)" % ROUNDS_TEXT)
    print("%-12s %-7s %8s %8s %8s %20s %20s" % ("", "", "player", "CPython", "node", "CPython/pl", "node/pl"))
    for name, script, count, mine, theirs in PROGRAMS:
        applet = build_applet(work, name, script, count)
        commands = [player(applet), [PYTHON, os.path.join(SRC, script + ".py"), str(count)],
                    [NODE, "--jitless", os.path.join(SRC, script + ".js"), str(count)]]
        runs = rounds(commands, env, [mine, theirs, theirs])
        for label, pick in (("whole", lambda r: r.wall), ("inside", lambda r: r.inside())):
            times = [[pick(r) for r in rs] for rs in runs]
            print("%-12s %-7s %8.3f %8.3f %8.3f %20s %20s" % (
                name if label == "whole" else "", label, median(times[0]), median(times[1]), median(times[2]),
                fmt(ratio(times[1], times[0])), fmt(ratio(times[2], times[0]))))
    print()


def appends(work, env):
    print("String appends (s = s .. \"x\"): seconds and microseconds per append (medians of %s), "
          "player over CPython min/median/max" % ROUNDS_TEXT)
    print("%-10s %-7s %8s %8s %8s %8s %20s" % ("", "", "player", "CPython", "pl us", "CPy us", "pl/CPython"))
    per = {}
    whole = None
    for count in (100000, 1000000, 10000000):
        applet = build_applet(work, "concat%d" % count, "concat", count)
        commands = [player(applet), [PYTHON, os.path.join(SRC, "concat.py"), str(count)]]
        runs = rounds(commands, env, ["done", str(count)])
        for label, pick in (("whole", lambda r: r.wall), ("inside", lambda r: r.inside())):
            times = [[pick(r) for r in rs] for rs in runs]
            mine, theirs = median(times[0]), median(times[1])
            per[(label, count)] = mine / count
            figures = ratio(times[0], times[1])
            if label == "whole":
                whole = figures
            print("%-10s %-7s %8.3f %8.3f %8.3f %8.3f %20s" % (
                "1e%d" % len(str(count)[1:]) if label == "whole" else "", label, mine, theirs,
                1e6 * mine / count, 1e6 * theirs / count, fmt(figures)))
    flat = per[("inside", 10000000)] / per[("inside", 100000)]
    print("  player time per append, 1e7 over 1e5 (in process): %.2fx (target: flat, <= 1.50x): %s" %
          (flat, verdict(flat, "<=", 1.5)))
    print("  1e7 appends, player over CPython (whole process), min/median/max: %s (target <= 1.50x): %s" %
          (fmt(whole), verdict(whole[1], "<=", 1.5)))
    print()


WORDS = ("the player reads a line of text and counts it again window sound picture layer brush "
         "script event").split()


def write_text(path, size):
    """Lines of 2 to 14 words, about `size` bytes, the same every time."""
    pick = random.Random(1)
    lines, total = [], 0
    while total < size:
        line = " ".join(pick.choice(WORDS) for _ in range(pick.randint(2, 14))) + "\n"
        lines.append(line)
        total += len(line)
    with open(path, "w") as f:
        f.write("".join(lines))
    return len(lines)


def lines(work, env):
    print("Reading a text file line by line and counting the lines (ReadLine until Eof; Python's "
          "`for line in f`): seconds (medians of %s), player over CPython min/median/max" % ROUNDS_TEXT)
    print("%-10s %-7s %8s %8s %20s" % ("", "", "player", "CPython", "pl/CPython"))
    verdicts = []
    for megabytes in (1, 20):
        path = os.path.join(work, "text%dmb" % megabytes)
        count = str(write_text(path, megabytes << 20))
        applet = build_applet(work, "lines%d" % megabytes, "lines", path=path)
        runs = rounds([player(applet), [PYTHON, os.path.join(SRC, "lines.py"), path]], env, [count, count])
        for label, pick in (("whole", lambda r: r.wall), ("inside", lambda r: r.inside())):
            times = [[pick(r) for r in rs] for rs in runs]
            figures = ratio(times[0], times[1])
            if label == "whole":
                verdicts.append((megabytes, figures))
            print("%-10s %-7s %8.3f %8.3f %20s" % ("%d MB" % megabytes if label == "whole" else "", label,
                                                  median(times[0]), median(times[1]), fmt(figures)))
    for megabytes, figures in verdicts:
        print("  %d MB, player over CPython (whole process), median %.2fx (target <= 1.50x): %s" %
              (megabytes, figures[1], verdict(figures[1], "<=", 1.5)))
    print()


STRINGS = [
    # name, script, what both print
    ("PatternReplaceStr 1MB", "pattern_replace", "187245"),
    ("SplitStr 1MB", "split", "104859"),
    ("FindStr absent 16MB", "find", "-1"),
]


def strings(work, env):
    print("The string library's heavy commands against the same work in CPython over bytes (whole process): "
          "seconds (medians of %s), player over CPython min/median/max" % ROUNDS_TEXT)
    print("%-24s %8s %8s %20s" % ("", "player", "CPython", "pl/CPython"))
    for name, script, expected in STRINGS:
        applet = build_applet(work, script, script)
        runs = rounds([player(applet), [PYTHON, os.path.join(SRC, script + ".py")]], env, [expected, expected],
                      result=Run.last)
        times = [[r.wall for r in rs] for rs in runs]
        print("%-24s %8.3f %8.3f %20s" % (name, median(times[0]), median(times[1]), fmt(ratio(times[0], times[1]))))
    print()


def cpu_ns(pid):
    """CPU nanoseconds of all threads of the process so far."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that just ended
    return total


def memory_kb(pid):
    """Resident, its peak, anonymous and file-backed KB."""
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key = line.split(":")[0]
            if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile"):
                fields[key] = int(line.split()[1])
    return fields


def idle(work, env):
    if IDLE_SECONDS <= 0:
        return
    applet = build_applet(work, "idle", "idle", display=True)
    p = subprocess.Popen(player(applet), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    time.sleep(1.0)
    before = cpu_ns(p.pid)
    time.sleep(IDLE_SECONDS)
    used = cpu_ns(p.pid) - before
    memory = memory_kb(p.pid)
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=5)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    print("Idle: a 640x480 display waiting for events for %.0f s used %.2f ms of CPU (target <= 10 ms)" %
          (IDLE_SECONDS, used / 1e6))
    print("  resident %d KB (peak %d KB): %d KB anonymous, %d KB mapped from files (target <= 23 MB)" %
          (memory.get("VmRSS", 0), memory.get("VmHWM", 0), memory.get("RssAnon", 0), memory.get("RssFile", 0)))
    print()


def main():
    with tempfile.TemporaryDirectory(prefix="vccompare.") as work, XServer() as server:
        env = dict(os.environ, DISPLAY=server.name)
        # The X server keeps every processor; this process and the programs
        # it starts get one.
        core = int(os.environ["CORE"]) if os.environ.get("CORE") else pairs.idlest_core()
        os.sched_setaffinity(0, {core})
        print("player: %s; CPython: %s; node: %s --jitless; X server %s (Xvfb -noreset, no window manager); "
              "%s after a warm-up run, pinned to CPU %d" % (
                  os.path.join(BUILD, "vellacort"),
                  subprocess.run([PYTHON, "--version"], capture_output=True, text=True).stdout.strip(),
                  subprocess.run([NODE, "--version"], capture_output=True, text=True).stdout.strip(),
                  server.name, ROUNDS_TEXT, core))
        print("%s at the start" % pairs.load_text())
        print()
        for name, section in (("startup", startup), ("programs", programs), ("appends", appends),
                              ("lines", lines), ("strings", strings), ("idle", idle)):
            if name in SECTIONS:
                section(work, env)
        print("%s at the end" % pairs.load_text())


if __name__ == "__main__":
    main()
