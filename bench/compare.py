#!/usr/bin/env python3
"""The release player against CPython and node --jitless (run by compare.sh).

Every program runs ROUNDS times (7 by default) per interpreter, the three
interpreters one after another in an order that turns each round, so a load
that comes and goes on the machine falls on all of them alike. For each
figure the minimum and the median of the rounds are printed, and every ratio
is taken between figures of the same rounds.

Whole process: wall time from the start of the program to its end, and the
CPU time it used (user + system, from the kernel's accounting).
In process: the time the program itself measures from its first statement
to its result (the player's GetTimestamp, Python's perf_counter, node's
performance.now), so start-up and shutdown are left out.

The player runs against a private X server started with -noreset, so no
server reset falls into a run, and without a window manager.

    python3 bench/compare.py BUILD_DIR
    ROUNDS=11 IDLE_SECONDS=10 NODE=/path/to/node python3 bench/compare.py build
    SECTIONS=startup,appends python3 bench/compare.py build   (some of
        startup, programs, appends, idle; all by default)
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "bench", "compare")
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
ROUNDS = int(os.environ.get("ROUNDS", "7"))
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", "10"))
SECTIONS = os.environ.get("SECTIONS", "startup,programs,appends,idle").split(",")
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


def build_applet(work, name, script, count=0, display=False):
    """bench/compare/SCRIPT.vcs with @COUNT@ replaced, packed as WORK/NAME.vca."""
    with open(os.path.join(SRC, script + ".vcs")) as f:
        text = f.read().replace("@COUNT@", str(count))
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


def stats(values):
    return min(values), statistics.median(values)


def rounds(commands, env, expected=None):
    """Runs the commands ROUNDS times, interleaved; their runs in the same order."""
    runs = [[] for _ in commands]
    for r in range(ROUNDS):
        order = [(r + k) % len(commands) for k in range(len(commands))]
        for k in order:
            run = Run(commands[k], env)
            if expected is not None and run.result() != expected[k]:
                sys.exit("compare: %s printed %r, expected %r" % (" ".join(commands[k]), run.result(), expected[k]))
            runs[k].append(run)
    return runs


def ratio(peer, own):
    """min and median of peer / own, taken round by round."""
    return stats([p / o for p, o in zip(peer, own)])


def fmt(pair, unit=""):
    return "%.3f%s/%.3f%s" % (pair[0], unit, pair[1], unit)


def startup(work, env):
    print("Start-up: an applet whose main function returns at once, against `python3 -c pass` "
          "(wall and CPU seconds, min/median of %d rounds)" % ROUNDS)
    bare = build_applet(work, "empty", "empty")
    shown = build_applet(work, "emptydisplay", "empty", display=True)
    runs = rounds([player(bare), player(shown), [PYTHON, "-c", "pass"], [NODE, "--jitless", "-e", "0"]], env)
    names = ["player, no display", "player, 640x480 display", "CPython -c pass", "node --jitless -e 0"]
    print("%-26s %15s %15s %15s" % ("", "wall", "CPU", "first instr."))
    for name, rs in zip(names, runs):
        first = fmt(stats([r.inside() for r in rs])) if rs[0].output else "-"
        print("%-26s %15s %15s %15s" % (name, fmt(stats([r.wall for r in rs])), fmt(stats([r.cpu for r in rs])), first))
    print("  first instr.: the player's own clock at the script's first instruction (from its start-up, "
          "without exec and dynamic linking)")
    python = [r.wall for r in runs[2]]
    for name, rs in zip(names[:2], runs[:2]):
        print("  %s / CPython wall: min %.2fx, median %.2fx (target <= 1.00x)" %
              ((name,) + ratio([r.wall for r in rs], python)))
    print("  player CPU of a whole run with its display (bounds the CPU before the first instruction): "
          "min %.1f ms, median %.1f ms (target <= 60 ms)" % tuple(1000 * x for x in stats([r.cpu for r in runs[1]])))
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
    print("Programs: seconds min/median of %d rounds; ratios are the peer's time over the player's "
          "(above 1: the player is faster)" % ROUNDS)
    print("%-12s %-7s %15s %15s %15s %15s %15s" % ("", "", "player", "CPython", "node", "CPython/pl", "node/pl"))
    for name, script, count, mine, theirs in PROGRAMS:
        applet = build_applet(work, name, script, count)
        commands = [player(applet), [PYTHON, os.path.join(SRC, script + ".py"), str(count)],
                    [NODE, "--jitless", os.path.join(SRC, script + ".js"), str(count)]]
        runs = rounds(commands, env, [mine, theirs, theirs])
        for label, pick in (("whole", lambda r: r.wall), ("inside", lambda r: r.inside())):
            times = [[pick(r) for r in rs] for rs in runs]
            print("%-12s %-7s %15s %15s %15s %15s %15s" % (
                name if label == "whole" else "", label, fmt(stats(times[0])), fmt(stats(times[1])),
                fmt(stats(times[2])), fmt(ratio(times[1], times[0]), "x"), fmt(ratio(times[2], times[0]), "x")))
    print()


def appends(work, env):
    print("String appends (s = s .. \"x\"): seconds min/median of %d rounds and microseconds per append "
          "(medians)" % ROUNDS)
    print("%-10s %-7s %15s %15s %10s %10s %15s" % ("", "", "player", "CPython", "pl us", "CPy us", "pl/CPython"))
    per = {}
    for count in (100000, 1000000, 10000000):
        applet = build_applet(work, "concat%d" % count, "concat", count)
        commands = [player(applet), [PYTHON, os.path.join(SRC, "concat.py"), str(count)]]
        runs = rounds(commands, env, ["done", str(count)])
        for label, pick in (("whole", lambda r: r.wall), ("inside", lambda r: r.inside())):
            times = [[pick(r) for r in rs] for rs in runs]
            mine, theirs = statistics.median(times[0]), statistics.median(times[1])
            per[(label, count)] = mine / count
            print("%-10s %-7s %15s %15s %10.3f %10.3f %15s" % (
                "1e%d" % len(str(count)[1:]) if label == "whole" else "", label, fmt(stats(times[0])),
                fmt(stats(times[1])), 1e6 * mine / count, 1e6 * theirs / count,
                fmt(ratio(times[0], times[1]), "x")))
    print("  player time per append, 1e7 over 1e5 (in process): %.2fx (target: flat, <= 1.50x)" %
          (per[("inside", 10000000)] / per[("inside", 100000)]))
    print("  1e7 appends, player over CPython: see the pl/CPython column (target <= 1.50x)")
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
        print("player: %s; CPython: %s; node: %s --jitless; X server %s (Xvfb -noreset, no window manager); "
              "%d rounds" % (os.path.join(BUILD, "vellacort"),
                             subprocess.run([PYTHON, "--version"], capture_output=True, text=True).stdout.strip(),
                             subprocess.run([NODE, "--version"], capture_output=True, text=True).stdout.strip(),
                             server.name, ROUNDS))
        print("load average at the start: %.2f %.2f %.2f on %d CPUs" % (os.getloadavg() + (os.cpu_count(),)))
        print()
        for name, section in (("startup", startup), ("programs", programs), ("appends", appends), ("idle", idle)):
            if name in SECTIONS:
                section(work, env)
        print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
