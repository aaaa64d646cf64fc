"""Faults already known and being mended elsewhere, told apart by what their
reports show, so a run counts them and goes on instead of shrinking them
again. Each entry: a label, the verdicts it shows as, a pattern its report
(or the stacks of a hang) matches, and optionally a pattern the program
must match. Remove an entry once its mend has landed: the fuzzer then
shrinks and keeps what still fails.
"""
import re

KNOWN = [
    ("clip region freed at shutdown after a selection or double buffer (heap-use-after-free)",
     ("sanitizer", "crash"), r"ReleaseClipRegion", None),
    ("second set of video threads on a playing video",
     ("sanitizer", "crash", "hang", "sigterm"), r"video_threads\.cpp|VideoThread|video_thread", None),
    ("main thread spinning in Box, termination signal not honoured",
     ("hang", "sigterm"), r"\bCmdBox\b|\nlast call box\n", None),
    ("kept record found through its automatic id",
     ("sanitizer", "crash"), r"layer_style|SetLayerStyle|CmdCreateClipRegion|CmdCreatePointer", None),
    ("intervals flooding the event loop",
     ("hang", "sigterm"), r".", r'"setinterval"\n(?:\s+\S.*\n){2}\s+LOADK R\d+ K[01]\n'),
    ("ReadSerialData ignoring the termination signal",
     ("hang", "sigterm"), r"ReadSerialData|serial", None),
    ("SetFont with a huge size",
     ("hang", "sigterm", "sanitizer"), r".", r'"(?:setfont|openfont)"\n\s+\S.*\n(?:\s+\S.*\n)?\s+LOADK R\d+ K(?:\d{5,}|inf|1e)'),
    ("ReadLine of a device without end",
     ("hang", "sigterm", "sanitizer"), r"ReadLine", None),
    ("ShowLayer during RemoveLayerFX",
     ("sanitizer", "crash", "hang", "sigterm"), r"RemoveLayerFX|ShowLayer", r'"removelayerfx"'),
    ("SetPitch or CreateMusic with an extreme rate",
     ("sanitizer", "crash", "hang", "sigterm"), r"SetPitch|CreateMusic|Pitch|resample|Resample",
     r'"setpitch"|"createmusic"'),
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
