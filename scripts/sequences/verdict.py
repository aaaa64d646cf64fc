"""What a run of a program came to, read from its end, its exit status and
its standard error.

Verdicts: clean (the program reached its end); early (it ended before its
end with no fault shown: the verdict says at which call and why);
sanitizer (a report of ASan, LeakSanitizer or UBSan, or the exit status the
runner gives each of them when the report cannot be read); crash (a signal,
or a sanitizer's report of one); hang (the time limit passed, and the
termination signal then ended the run); sigterm (a termination signal did
not end the run within its limit). A failing verdict carries a signature:
the kind of report and the first frames of the project's code in it (for a
hang, of the main thread's stack), so that a shrunk program can be held to
"fails the same way".

A program reaches its end when it prints "done", when the termination
signal its header asks for ends it, or when it ends where it planned to: a
drawn End (after printing "planned end"), a drawn Error ("planned error"),
or an argument error at a call marked as a probe.
"""
import re
import signal
from dataclasses import dataclass, field

CLEAN, EARLY, SANITIZER, CRASH, HANG, SIGTERM = "clean", "early", "sanitizer", "crash", "hang", "sigterm"
FAILING = (SANITIZER, CRASH, HANG, SIGTERM)
FRAMES = 3
# Exit statuses the runner gives the sanitizers (run.environment): a
# report too long or too broken to read still fails the run.
SANITIZER_STATUS = {86: "asan", 87: "ubsan", 88: "leak"}
PLANNED_END = "planned end"
PLANNED_ERROR = "planned error"

ASAN = re.compile(r"ERROR: AddressSanitizer: ([\w-]+)")
LEAK = re.compile(r"ERROR: LeakSanitizer: detected memory leaks")
UBSAN = re.compile(r"runtime error: ([a-z][a-z -]*?)(?: of| \d|:|'|$)", re.M)
RSS = re.compile(r"AddressSanitizer: hard rss limit exhausted")
# Paths are relative ("../src/...") where ccache's base directory is set.
SANITIZER_FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (.+?) (\S*/\S+?):(\d+)", re.M)
LIBRARY_FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ in (\S+)(?: \(|\s)", re.M)
GDB_FRAME = re.compile(r"^#\d+\s+(?:0x[0-9a-f]+ in )?(\S+) \(.*?\)(?: at (\S+):(\d+))?", re.M)
# Frames that say where the sanitizer or libc was, not where our code went wrong.
NOT_OURS = re.compile(r"^(?:__asan|__interceptor|__sanitizer|__lsan|__ubsan|operator new|operator delete|malloc|"
                      r"calloc|realloc|free|memcpy|memmove|memset|strlen|__libc|abort|raise|std::|__gnu_cxx|"
                      r"__cxa|pthread_|start_thread|clone|poll|__poll|select|nanosleep|clock_nanosleep|syscall|"
                      r"futex|__futex|read|write|epoll_wait)")
CRASH_KINDS = ("SEGV", "BUS", "FPE", "ILL", "stack-overflow", "ABRT")
# The errors an argument reader raises: they end the program whatever the
# error handler (the generator's own mistakes, or a probe's answer).
ARGUMENT_ERROR = re.compile(r"(?:Number|String|Table|Function|Userdata|String or number) expected in argument \d+|"
                            r"Invalid percent format in (?:table )?argument|Invalid UTF-8 string in argument|"
                            r"expected in table argument|Not enough arguments|Value expected|"
                            r"Invalid key for next table item|Too many arguments for this function|"
                            r"Invalid replacement value|Table field \S+ was not initialized")
SCRIPT_ERROR = re.compile(r"^program\.vcs:(\d+): (.*)$", re.M)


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
    last_trace: str = ""      # its trace line, with its arguments
    errors: dict = field(default_factory=dict)  # failing command -> count, from the error handler's lines
    reached: str = ""         # "end", "signal", "planned", or "" (ended early)
    at_call: int = 0          # where an early end came: the call's number (1 = first call block)
    at_command: str = ""      # and its command
    status: object = None     # the exit status (negative: the signal)

    @property
    def failing(self):
        return self.verdict in FAILING

    def signature(self):
        return (self.verdict, self.kind, self.frames)

    def describe(self):
        if self.verdict == EARLY:
            return "ended early at call %d%s: %s" % (self.at_call, " (%s)" % self.at_command if self.at_command else "",
                                                     self.script_error or "exit status %s" % self.status)
        if not self.failing:
            return self.verdict
        where = " < ".join(self.frames) if self.frames else "?"
        if self.verdict in (HANG, SIGTERM) and self.last_call:
            where += " (last call %s)" % self.last_call
        return "%s %s in %s" % (self.verdict, self.kind, where)

    def gets_to(self, reach):
        """Whether the run got as far as a kept program must: its end, or
        past call N."""
        kind, n = reach
        if self.reached:
            return True
        return kind == "call" and self.at_call > n


def project_frames(text, pattern, source_marker="/src/", fallback_ok=True):
    """The first FRAMES function names of our code in a stack (frames with a
    source file under src/, or any named frame when none has one and
    fallback_ok)."""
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
    return tuple(names or (fallback[:FRAMES] if fallback_ok else ()))


def first_report(stderr):
    """The first sanitizer report: the text from its ERROR line on."""
    for pattern in (ASAN, LEAK, RSS):
        m = pattern.search(stderr)
        if m:
            return stderr[stderr.rfind("\n", 0, m.start()) + 1:]
    m = re.search(r"^.*runtime error:", stderr, re.M)
    return stderr[m.start():] if m else ""


def leak_frames(report):
    """A leak's key: the first frames of our code in its first stack. A stack
    with none (it stops in a library) is keyed on what it shows, marked so,
    and never stands for any other leak."""
    first = re.split(r"\n\s*\n", report.split("\n", 1)[-1].lstrip("\n"), maxsplit=2)
    stack = next((part for part in first if SANITIZER_FRAME.search(part) or LIBRARY_FRAME.search(part)), report)
    ours = project_frames(stack, SANITIZER_FRAME, fallback_ok=False)
    if ours:
        return ours
    names = [n for n in LIBRARY_FRAME.findall(stack) if not NOT_OURS.match(n)]
    return ("no project frame",) + tuple(names[:FRAMES - 1])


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
        return (SANITIZER, "leak", leak_frames(stderr[m.start():]))
    m = UBSAN.search(stderr)
    if m:
        report = stderr[stderr.rfind("\n", 0, m.start()) + 1:]
        return (SANITIZER, "ubsan " + m.group(1).strip(), project_frames(report, SANITIZER_FRAME) or
                ubsan_location(report))
    return None


def ubsan_location(report):
    m = re.search(r"(\S*?/?src/\S+?):(\d+):\d+: runtime error", report)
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
    m = re.search(r"^main \d+ state (\S+) cpu (\d+)% (?:switches \d+ )?wait (\S+)", stacks, re.M)
    if m:
        return ("spinning",) if int(m.group(2)) >= 50 else ("waiting in " + m.group(3),)
    return ()


def script_lines(stdout):
    """The error handler's lines ("E code message") by failing command, and
    whether "done" came."""
    errors = {}
    done = False
    for line in stdout.splitlines():
        if line.startswith("E "):
            parts = line.split(" ", 2)
            message = parts[2] if len(parts) > 2 else ""
            errors[message[:60]] = errors.get(message[:60], 0) + 1
        elif line.rstrip().endswith("done") and (line.strip() == "done" or not line.startswith("Now calling")):
            # Text a call printed without a line end may stand before it.
            done = True
    return errors, done


TRACE = re.compile(r"Now calling (\S+?)\(\)(.*)$", re.M)


def last_call(stdout):
    """The command the player's trace (-DEBUGOUTPUT) names last, and its line."""
    calls = TRACE.findall(stdout[-200000:])
    return (calls[-1][0], "%s()%s" % calls[-1]) if calls else ("", "")


def traced_progress(stdout, program):
    """Where the main function was by the trace: the number of its last call
    the trace shows (its commands matched in order; a handler's call of the
    next command may count it early), or of its first call when the trace
    shows none."""
    expected = program.main_calls()
    if not expected:
        return 0, ""
    at = 0
    for name, _ in TRACE.findall(stdout):
        if at < len(expected) and name == expected[at][1].name.lower():
            at += 1
    number, block = expected[max(at - 1, 0)]
    return number, block.name


def where_it_ended(v, stdout, stderr, program, sigterm_planned):
    """Sets v.reached, and for a run that did not print "done" v.at_call and
    v.at_command: the call it ended in (by the line its error names, else by
    the trace)."""
    if v.completed:
        v.reached = "end"
        return
    message, block = "", None
    if program is not None:
        errors = SCRIPT_ERROR.findall(stderr)
        if errors:
            line, message = errors[-1]
            number, block = program.call_at_line(int(line))
            if number:
                v.at_call, v.at_command = number, block.name
        if not v.at_call:
            v.at_call, v.at_command = traced_progress(stdout, program)
    if re.search(r"%s$" % PLANNED_END, stdout, re.M) or PLANNED_ERROR in v.script_error:
        v.reached = "planned"
    elif block is not None and block.note == "probe" and ARGUMENT_ERROR.search(message):
        v.reached = "planned"
    elif sigterm_planned:
        v.reached = "signal"


def judge(status, signal_number, stdout, stderr, timed_out, term_ignored, stacks="", seconds=0.0, terminated=False,
          program=None, sigterm_planned=False, report=None):
    """terminated: the run was sent a termination signal, which the player
    passes on to itself once it has shut down; sigterm_planned: it was the
    signal the program's header asks for. program: the Program run (for
    where an early end came); report: the sanitizer report read from the
    whole of standard error (else it is looked for in stderr)."""
    errors, completed = script_lines(stdout)
    name, line = last_call(stdout)
    v = Verdict(CLEAN, completed=completed, seconds=seconds, errors=errors, last_call=name, last_trace=line,
                status=status if status is not None else (-signal_number if signal_number else None))
    found = from_sanitizer(report) if report else None
    found = found or from_sanitizer(stderr)
    if found:
        v.verdict, v.kind, v.frames = found
        v.detail = first_report(report or stderr)[:20000]
    elif term_ignored:
        v.verdict, v.kind, v.frames, v.detail = SIGTERM, "not ended", main_thread_frames(stacks), stacks[:20000]
    elif timed_out:
        v.verdict, v.kind, v.frames, v.detail = HANG, "time limit", main_thread_frames(stacks), stacks[:20000]
    elif signal_number and not (terminated and signal_number in (signal.SIGTERM, signal.SIGKILL)):
        v.verdict, v.kind, v.detail = CRASH, "signal %d" % signal_number, stderr[-4000:]
    elif status in SANITIZER_STATUS:
        # The sanitizer said it found something; its report was not there
        # to read.
        v.verdict, v.kind, v.frames = SANITIZER, "%s (exit status %d, no report read)" % (
            SANITIZER_STATUS[status], status), ()
        v.detail = stderr[-4000:]
    if not completed:
        tail = [line for line in stderr.strip().splitlines() if line.strip()]
        v.script_error = tail[-1][:200] if tail else ""
    where_it_ended(v, stdout, stderr, program, sigterm_planned and terminated)
    if v.verdict == CLEAN and not v.reached:
        v.verdict = EARLY
    return v
