"""What a run of a program came to, read from its end and its standard error.

Verdicts: clean; sanitizer (a report of ASan, LeakSanitizer or UBSan);
crash (a signal, or a sanitizer's report of one); hang (the time limit
passed, and the termination signal then ended the run); sigterm (a
termination signal did not end the run within its limit). A failing
verdict carries a signature: the kind of report and the first frames of
the project's code in it (for a hang, of the main thread's stack), so that
a shrunk program can be held to "fails the same way".
"""
import re
import signal
from dataclasses import dataclass, field

CLEAN, SANITIZER, CRASH, HANG, SIGTERM = "clean", "sanitizer", "crash", "hang", "sigterm"
FAILING = (SANITIZER, CRASH, HANG, SIGTERM)
FRAMES = 3

ASAN = re.compile(r"ERROR: AddressSanitizer: ([\w-]+)")
LEAK = re.compile(r"ERROR: LeakSanitizer: detected memory leaks")
UBSAN = re.compile(r"runtime error: ([a-z][a-z -]*?)(?: of| \d|:|'|$)", re.M)
RSS = re.compile(r"AddressSanitizer: hard rss limit exhausted")
SANITIZER_FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (.+?) (/\S+?):(\d+)", re.M)
GDB_FRAME = re.compile(r"^#\d+\s+(?:0x[0-9a-f]+ in )?(\S+) \(.*?\)(?: at (\S+):(\d+))?", re.M)
# Frames that say where the sanitizer or libc was, not where our code went wrong.
NOT_OURS = re.compile(r"^(?:__asan|__interceptor|__sanitizer|__lsan|__ubsan|operator new|operator delete|malloc|"
                      r"calloc|realloc|free|memcpy|memmove|memset|strlen|__libc|abort|raise|std::|__gnu_cxx|"
                      r"__cxa|pthread_|start_thread|clone|poll|__poll|select|nanosleep|clock_nanosleep|syscall|"
                      r"futex|__futex|read|write|epoll_wait)")
CRASH_KINDS = ("SEGV", "BUS", "FPE", "ILL", "stack-overflow", "ABRT")


@dataclass
class Verdict:
    verdict: str
    kind: str = ""
    frames: tuple = ()
    completed: bool = False   # the program printed "done"
    seconds: float = 0.0
    detail: str = ""          # the report, or the stacks of a hang
    script_error: str = ""    # the error that ended the script before "done"
    last_call: str = ""       # the last command the trace shows called
    errors: dict = field(default_factory=dict)  # failing command -> count, from the error handler's lines

    @property
    def failing(self):
        return self.verdict in FAILING

    def signature(self):
        return (self.verdict, self.kind, self.frames)

    def describe(self):
        if not self.failing:
            return self.verdict
        where = " < ".join(self.frames) if self.frames else "?"
        if self.verdict in (HANG, SIGTERM) and self.last_call:
            where += " (last call %s)" % self.last_call
        return "%s %s in %s" % (self.verdict, self.kind, where)


def project_frames(text, pattern, source_marker="/src/"):
    """The first FRAMES function names of our code in a stack (frames with a
    source file under src/, or any named frame when none has one)."""
    names = []
    fallback = []
    for m in pattern.finditer(text):
        name = re.sub(r"\(.*", "", m.group(1)).strip()
        if NOT_OURS.match(name):
            continue
        path = m.group(2) or ""
        if source_marker in path:
            names.append(name)
        elif name and name != "??":
            fallback.append(name)
        if len(names) == FRAMES:
            break
    return tuple(names or fallback[:FRAMES])


def first_report(stderr):
    """The first sanitizer report: the text from its ERROR line on."""
    for pattern in (ASAN, LEAK, RSS):
        m = pattern.search(stderr)
        if m:
            return stderr[stderr.rfind("\n", 0, m.start()) + 1:]
    m = re.search(r"^.*runtime error:", stderr, re.M)
    return stderr[m.start():] if m else ""


def from_sanitizer(stderr):
    """(verdict, kind, frames) of a sanitizer report in stderr, or None."""
    m = RSS.search(stderr)
    if m:
        return (SANITIZER, "rss-limit", ())
    m = ASAN.search(stderr)
    if m:
        kind = m.group(1)
        report = stderr[m.start():]
        if kind == "requested":  # "requested allocation size ... exceeds maximum supported size"
            kind = "allocation-size-too-big"
        verdict = CRASH if kind in CRASH_KINDS or "deadly signal" in stderr[:m.start() + 200] else SANITIZER
        return (verdict, kind, project_frames(report, SANITIZER_FRAME))
    m = LEAK.search(stderr)
    if m:
        report = stderr[m.start():]
        return (SANITIZER, "leak", project_frames(report, SANITIZER_FRAME))
    m = UBSAN.search(stderr)
    if m:
        report = stderr[stderr.rfind("\n", 0, m.start()) + 1:]
        return (SANITIZER, "ubsan " + m.group(1).strip(), project_frames(report, SANITIZER_FRAME) or
                ubsan_location(report))
    return None


def ubsan_location(report):
    m = re.search(r"(/\S+?/src/\S+?):(\d+):\d+: runtime error", report)
    return (m.group(1).split("/src/")[-1],) if m else ()


def main_thread_frames(stacks):
    """The main thread's frames in gdb's "thread apply all bt" output; without
    them, whether the main thread spins or waits (and on what)."""
    parts = re.split(r"^Thread ", stacks, flags=re.M)
    for part in parts:
        if re.match(r"1 \(", part):
            frames = project_frames(part, GDB_FRAME)
            if frames:
                return frames
    m = re.search(r"^main \d+ state (\S+) cpu (\d+)% wait (\S+)", stacks, re.M)
    if m:
        return ("spinning",) if int(m.group(2)) >= 50 else ("waiting in " + m.group(3),)
    return ()


def script_lines(stdout):
    """The error handler's lines ("E code message") by failing command, and
    whether "done" came."""
    errors = {}
    for line in stdout.splitlines():
        if line.startswith("E "):
            parts = line.split(" ", 2)
            message = parts[2] if len(parts) > 2 else ""
            errors[message[:60]] = errors.get(message[:60], 0) + 1
    return errors, any(line.strip() == "done" for line in stdout.splitlines())


TRACE = re.compile(r"^Now calling (\S+?)\(\)", re.M)


def last_call(stdout):
    """The command the player's trace (-DEBUGOUTPUT) names last."""
    calls = TRACE.findall(stdout[-200000:])
    return calls[-1] if calls else ""


def judge(status, signal_number, stdout, stderr, timed_out, term_ignored, stacks="", seconds=0.0, terminated=False):
    """terminated: the run was sent a termination signal, which the player
    passes on to itself once it has shut down."""
    errors, completed = script_lines(stdout)
    v = Verdict(CLEAN, completed=completed, seconds=seconds, errors=errors, last_call=last_call(stdout))
    found = from_sanitizer(stderr)
    if found:
        v.verdict, v.kind, v.frames = found
        v.detail = first_report(stderr)[:20000]
    elif term_ignored:
        v.verdict, v.kind, v.frames, v.detail = SIGTERM, "not ended", main_thread_frames(stacks), stacks[:20000]
    elif timed_out:
        v.verdict, v.kind, v.frames, v.detail = HANG, "time limit", main_thread_frames(stacks), stacks[:20000]
    elif signal_number and not (terminated and signal_number in (signal.SIGTERM, signal.SIGKILL)):
        v.verdict, v.kind, v.detail = CRASH, "signal %d" % signal_number, stderr[-4000:]
    if not completed and v.verdict == CLEAN:
        tail = [line for line in stderr.strip().splitlines() if line.strip()]
        v.script_error = tail[-1][:200] if tail else "exit status %s" % status
    return v
