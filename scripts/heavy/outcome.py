"""What a heavy case came to, from the run's end (sweep_run.Run).

Outcomes, in the order the table gives them:
  before       the call returned within the second: nothing to time
  refused      it answered an error within the second (the arguments were
               refused; what the error says is kept)
  fast         it ended within the bound after the signal (1 s)
  slow         within the slow bound (3 s)
  late         later, but by itself
  last-resort  the player ended itself (exit status 128 + the signal)
  killed       still running at the kill limit: SIGKILL
  crash        another signal, or a sanitizer's report
  set-up       the call never started: its set-up failed or ran too long
"""
import re
import signal
from dataclasses import dataclass

import verdict as sequences_verdict  # scripts/sequences/verdict.py

BEFORE, REFUSED, FAST, SLOW, LATE, LAST_RESORT, KILLED, CRASH, SETUP = (
    "before", "refused", "fast", "slow", "late", "last-resort", "killed", "crash", "set-up")
OUTCOMES = (BEFORE, REFUSED, FAST, SLOW, LATE, LAST_RESORT, KILLED, CRASH, SETUP)
# Outcomes that break the promise that a signal ends every command in time.
BROKEN = (SLOW, LATE, LAST_RESORT, KILLED, CRASH)

ERROR_LINE = re.compile(r"^E\s+(-?\d+)\s*(.*)$")


@dataclass
class Outcome:
    outcome: str
    seconds: float = 0.0     # after the signal (the call's own time for "before")
    note: str = ""           # the error the call or its set-up answered, the last-resort line, ...

    def describe(self):
        text = self.outcome
        if self.outcome != SETUP:
            text += " %.2f s" % self.seconds
        return text + (": " + self.note if self.note else "")


def errors(stdout, mark):
    """The error handler's lines ("E code message") before and after the call's marker."""
    before, after, seen = [], [], False
    for line in stdout.splitlines():
        line = line.strip()
        if line == mark:
            seen = True
            continue
        m = ERROR_LINE.match(line)
        if m:
            (after if seen else before).append("%s %s" % (m.group(1), m.group(2).strip()))
    return before, after


def last_line(text):
    lines = [line.strip() for line in text.strip().splitlines() if line.strip()]
    return lines[-1][:200] if lines else ""


def judge(run, mark="@@call", bound=1.0, slow_bound=3.0):
    setup_errors, call_errors = errors(run.stdout, mark)
    found = sequences_verdict.from_sanitizer(run.stderr)
    if found:
        return Outcome(CRASH, run.after_signal, "%s in %s" % (found[1], " < ".join(found[2]) or "?"))
    if not run.started:
        if setup_errors:
            note = "set-up failed: " + setup_errors[0]
        elif run.signalled:
            note = "set-up ran past its limit"
        else:
            note = "ended before the call: " + (last_line(run.stderr) or "exit status %d" % run.status)
        return Outcome(SETUP, 0.0, note)
    if run.back_before_signal and not run.killed:
        if call_errors:
            return Outcome(REFUSED, run.call_seconds, "answered " + call_errors[0])
        return Outcome(BEFORE, run.call_seconds, "")
    if run.killed:
        return Outcome(KILLED, run.after_signal, "")
    terminated = (signal.SIGTERM, signal.SIGKILL)
    if run.status == 128 + signal.SIGTERM:
        return Outcome(LAST_RESORT, run.after_signal, last_line(run.stderr))
    if run.status < 0 and -run.status not in terminated:
        return Outcome(CRASH, run.after_signal, "signal %d" % -run.status)
    note = "went on after the signal" if run.went_on else ""
    if not run.signalled:
        # The call ended the program itself (an error that ends it, End).
        return Outcome(BEFORE, run.call_seconds, last_line(run.stderr) or "the program ended in the call")
    if run.status >= 0 and not note:
        note = "exit status %d" % run.status
    if run.after_signal <= bound:
        return Outcome(FAST, run.after_signal, note)
    if run.after_signal <= slow_bound:
        return Outcome(SLOW, run.after_signal, note)
    return Outcome(LATE, run.after_signal, note)
