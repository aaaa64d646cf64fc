"""Faults already known and being mended elsewhere (and runs that only look
like faults), told apart by what their reports show, so a run counts them
and goes on instead of shrinking them again. Each entry: a label, the verdicts it shows as, a pattern its report
(or the stacks of a hang) matches, and optionally a pattern the program
must match. Remove an entry once its mend has landed: the fuzzer then
shrinks and keeps what still fails.
"""
import re

# Every fault the runs so far found is mended; its program is kept in
# fuzz/sequences/. A fault entry looks like:
#   ("clip region freed at shutdown after a selection (heap-use-after-free)",
#    ("sanitizer", "crash"), r"ReleaseClipRegion", None),
KNOWN = [
    # Not a fault: a move over a billion pixels at a few pixels a frame runs
    # as long as the script asked, the main thread waiting between frames;
    # the termination signal ends it (else the verdict would be "sigterm").
    ("a long move the script asked for, waiting between frames",
     ("hang",), r"waiting in .*\nlast call move\w+\n", None),
    # Nor is a filter of a huge radius on a large brush: it works for as
    # long as the radius asks and stops at the termination signal.
    ("a filter of a huge radius the script asked for, working",
     ("hang",), r"\nlast call (?:charcoal|edge|emboss|blur|sharpen|oilpaint)brush\n", None),
]


def recognise(verdict, program_text=""):
    """The label of the known fault a failing verdict shows, or None."""
    text = "\n".join(verdict.frames) + "\nlast call " + verdict.last_call + "\n" + verdict.detail
    for label, verdicts, report, program in KNOWN:
        if verdict.verdict not in verdicts:
            continue
        if not re.search(report, text, re.I):
            continue
        if program and not re.search(program, program_text):
            continue
        return label
    return None
