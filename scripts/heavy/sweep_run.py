"""Runs one heavy case on the player and measures how it ends.

The program prints a marker line ("@@call") right before the heavy call and
another ("@@back") right after it. The runner reads the player's standard
output as it comes; one second after the first marker (so the signal lands
in the call, not in its set-up) it sends SIGTERM, unless the second marker
came first, and from then on times the end. A run still there after the
kill limit gets SIGKILL (its threads' states, and gdb's stacks when asked,
are kept first). Peak RSS comes from wait4; the files the run left behind
are those that were not in its folder (HOME and TMPDIR inside it) before.
"""
import os
import resource
import selectors
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

import run as sequences_run  # scripts/sequences/run.py

CALL_MARK = "@@call"
BACK_MARK = "@@back"
OUTPUT_KEEP = 1 << 20
READ_SIZE = 1 << 20
MARK_TAIL = 16
OWN_FILES = ("x.vcs", "x.vcb", "x.vca", "stderr.txt")


@dataclass
class Run:
    status: int = 0              # exit status, or minus the signal that ended it
    started: bool = False        # the call's marker came
    back_before_signal: bool = False
    signalled: bool = False
    after_signal: float = 0.0    # seconds from the signal to the end
    call_seconds: float = 0.0    # from the marker to "@@back" or the end
    setup_seconds: float = 0.0
    killed: bool = False
    went_on: bool = False        # "@@back" came after the signal
    peak_rss_mb: float = 0.0
    left: list = field(default_factory=list)
    stdout: str = ""
    stderr: str = ""
    threads: str = ""            # states of the threads before SIGKILL
    stacks: str = ""


def snapshot(folder):
    found = set()
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


def environment(display, folder, sanitizer):
    env = sequences_run.environment(display, os.path.join(folder, "home"))
    env["TMPDIR"] = os.path.join(folder, "tmp")
    # What the sweep times is the end after the signal: the leak check at
    # exit is the fuzzer's business, not part of that end.
    env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"].replace("detect_leaks=1", "detect_leaks=0")
    if not sanitizer:
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            env.pop(name, None)
    return env


def run_source(tools, source, display, signal_after=1.0, kill_after=10.0, setup_limit=180.0,
               memory_bytes=0, sanitizer=False, stacks=False, keep=None, clock=time.monotonic):
    folder = tempfile.mkdtemp(prefix="vcheavy-")
    try:
        for sub in ("home", "tmp"):
            os.makedirs(os.path.join(folder, sub))
        applet, message = sequences_run.build_applet(tools, source, folder)
        if applet is None:
            raise ValueError("the program does not assemble: " + message)
        before = snapshot(folder)
        result = Run()
        err_path = os.path.join(folder, "stderr.txt")
        with open(err_path, "wb") as err:
            process = subprocess.Popen([tools.player, "-QUIET", "-DEBUGDEVICE", "console", applet],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err, cwd=folder,
                                       env=environment(display, folder, sanitizer), start_new_session=True)
        try:
            if memory_bytes:
                # Past the limit an allocation fails as "out of memory"
                # rather than pushing the shared machine into its OOM killer.
                resource.prlimit(process.pid, resource.RLIMIT_AS, (memory_bytes, memory_bytes))
            watch(process, result, signal_after, kill_after, setup_limit, stacks, clock)
        finally:
            if process.returncode is None:
                os.killpg(process.pid, signal.SIGKILL)
                reap(process, result)
            process.stdout.close()
            children = outlived(process.pid)
        result.stderr = sequences_run.read_limited(err_path)
        result.left = left_behind(sorted(snapshot(folder) - before - set(OWN_FILES)), source, result) + children
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(os.path.join(folder, "x.vcs"), keep)
            shutil.copy(err_path, keep)
            with open(os.path.join(keep, "stdout.txt"), "w") as f:
                f.write(result.stdout)
        return result
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def left_behind(new, source, result):
    """The new files but those the set-up writes on purpose, and the call's
    own output when the call ended before the signal."""
    setup, _, call = source.partition(CALL_MARK)
    named = lambda p, text: '"%s"' % os.path.basename(p) in text
    return [p for p in new if not named(p, setup) and not (result.back_before_signal and named(p, call))]


def outlived(group):
    """Processes the player started that are still running after it ended
    (they are ended now): named in the files left behind."""
    try:
        os.killpg(group, 0)
    except ProcessLookupError:
        return []
    os.killpg(group, signal.SIGKILL)
    return ["(processes of the player still running)"]


def reap(process, result):
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
    result.status = process.returncode
    result.peak_rss_mb = usage.ru_maxrss / 1024.0


def watch(process, result, signal_after, kill_after, setup_limit, want_stacks, clock):
    started = clock()
    pidfd = os.pidfd_open(process.pid)
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ, "out")
    selector.register(pidfd, selectors.EVENT_READ, "exit")
    out = bytearray()
    tail = b"\n"   # the end of what came before, so a marker is seen at a line's start across reads
    marked = signalled = None
    deadline = started + setup_limit
    try:
        while True:
            now = clock()
            if now >= deadline:
                # One second into the call, or the set-up past its limit.
                if signalled is None:
                    os.kill(process.pid, signal.SIGTERM)
                    signalled = now
                    result.signalled = True
                    deadline = now + kill_after
                    continue
                result.threads = sequences_run.threads_of(process.pid)
                if want_stacks:
                    result.stacks = sequences_run.gdb_stacks(process.pid)
                os.killpg(process.pid, signal.SIGKILL)
                result.killed = True
                deadline = float("inf")
                continue
            for key, _ in selector.select(timeout=max(0.0, min(deadline - now, 1.0))):
                if key.data == "exit":
                    drain(process.stdout, out)
                    ended = clock()
                    reap(process, result)
                    finish(result, out, started, marked, signalled, ended)
                    return
                chunk = os.read(process.stdout.fileno(), READ_SIZE)
                if not chunk:
                    selector.unregister(process.stdout)
                    continue
                out += chunk
                if len(out) > 2 * OUTPUT_KEEP:
                    del out[:-OUTPUT_KEEP]
                # Markers are found with bytes.find: a run that prints a lot
                # must not wait for the reader.
                seen = tail + chunk
                tail = seen[-MARK_TAIL:]
                if marked is None and b"\n" + CALL_MARK.encode() + b"\n" in seen:
                    marked = clock()
                    result.started = True
                    result.setup_seconds = marked - started
                    deadline = marked + signal_after
                if marked is not None and not result.back_before_signal and not result.went_on and \
                        b"\n" + BACK_MARK.encode() + b"\n" in seen:
                    if signalled is None:
                        result.back_before_signal = True
                        result.call_seconds = clock() - marked
                        # Only the end is left; one that does not come
                        # gets the signal after the set-up's limit.
                        deadline = clock() + setup_limit
                    else:
                        result.went_on = True
    finally:
        selector.close()
        os.close(pidfd)


def drain(stream, out):
    os.set_blocking(stream.fileno(), False)
    try:
        while True:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                return
            out += chunk
    except BlockingIOError:
        return


def finish(result, out, started, marked, signalled, ended):
    result.stdout = out[-OUTPUT_KEEP:].decode("utf-8", "replace")
    if signalled is not None:
        result.after_signal = ended - signalled
    if marked is not None and not result.back_before_signal:
        result.call_seconds = ended - marked
