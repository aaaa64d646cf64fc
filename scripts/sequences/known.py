"""Faults already known and being mended elsewhere, and runs that only look
like faults, told apart by what their runs show, so a campaign counts them
and goes on instead of shrinking them again.

KNOWN holds the faults: a label, the verdicts it shows as, a pattern its
report (or the stacks of a hang) matches, and optionally a pattern the
program must match. Remove an entry once its mend has landed: the fuzzer
then shrinks and keeps what still fails.

One kind of run is no fault: work the script asked for, still going when
the time limit came and ended by the termination signal. It is told by
evidence, never by the command's name: the last call's arguments ask for
a size that takes long, the main thread moved between two samples a second
apart (it used the processor, or it woke: a thread waiting between frames
switches, a deadlocked one does not), and, where gdb read its stack, the
main thread is in that command and not waiting for a lock.
"""
import re

# Every fault the runs so far found is mended; its program is kept in
# fuzz/sequences/. A fault entry looks like:
#   ("clip region freed at shutdown after a selection (heap-use-after-free)",
#    ("sanitizer", "crash"), r"ReleaseClipRegion", None),
KNOWN = []

ASKED_FOR = "work the script asked for, still going at the time limit"
LARGE = 10000          # a count, distance, size or radius that takes long
LOCK_WAIT = re.compile(r"^#\d+\s+(?:0x[0-9a-f]+ in )?(?:__lll_lock_wait|___?pthread_mutex_lock|"
                       r"pthread_mutex_lock|__pthread_mutex_lock|pthread_rwlock_\w*lock|__pthread_rwlock_\w*lock|"
                       r"___pthread_cond_wait|pthread_cond_wait|__futex_abstimed_wait_common64|std::mutex::lock)\b",
                       re.M)
MAIN_STATE = re.compile(r"^main \d+ state (\S+) cpu (\d+)% switches (\d+) wait (\S+)", re.M)
TRACE_NUMBER = re.compile(r"#\d+=\(NUMBER\)(\S+)")


def asks_for_long_work(trace_line):
    """The traced call's arguments hold a count, distance or size that
    takes long (or one that is no finite number)."""
    for text in TRACE_NUMBER.findall(trace_line):
        try:
            value = float(text)
        except ValueError:
            continue
        if value != value or abs(value) >= LARGE:
            return True
    return False


def main_thread_moved(stacks):
    """The main thread used a share of a core or woke up between the two
    samples taken when the time limit came."""
    m = MAIN_STATE.search(stacks)
    return bool(m) and (int(m.group(2)) > 0 or int(m.group(3)) > 0)


def main_thread_stack(stacks):
    parts = re.split(r"^Thread ", stacks, flags=re.M)
    for part in parts:
        if re.match(r"1 \(", part):
            return part
    return ""


def in_the_command(stack, command):
    """The main thread's stack (when gdb read it) runs the command the trace
    shows last, and no frame above it waits for a lock."""
    if not stack:
        return True
    if not re.search(r"\bCmd%s\b" % re.escape(command), stack, re.I):
        return False
    innermost = stack.split("\n#")[:6]
    return not LOCK_WAIT.search("\n#".join(innermost))


def asked_for_work(verdict):
    if verdict.verdict != "hang" or not verdict.last_call:
        return False
    stacks = verdict.detail
    return (asks_for_long_work(verdict.last_trace) and main_thread_moved(stacks) and
            in_the_command(main_thread_stack(stacks), verdict.last_call))


def recognise(verdict, program_text=""):
    """The label of the known fault (or of the work asked for) a failing
    verdict shows, or None."""
    text = "\n".join(verdict.frames) + "\nlast call " + verdict.last_call + "\n" + verdict.detail
    for label, verdicts, report, program in KNOWN:
        if verdict.verdict not in verdicts:
            continue
        if not re.search(report, text, re.I):
            continue
        if program and not re.search(program, program_text):
            continue
        return label
    if asked_for_work(verdict):
        return ASKED_FOR
    return None


def is_fault(label):
    """Whether a label names a fault (a known one) rather than work asked for."""
    return label is not None and label != ASKED_FOR
