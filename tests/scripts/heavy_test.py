"""The heavy sweep's parts (scripts/heavy/) on small tables: which cases a
row's reference line gives (a new row gets its cases without anyone listing
it), the set-up a case needs and the program it runs, the verdicts read
from a run's end, the runner on a stand-in player, and the tables.

Usage: heavy_test.py SOURCE_DIR
"""
import os
import stat
import sys
import tempfile
import textwrap
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else "."
sys.path.insert(0, os.path.join(SOURCE, "scripts", "sequences"))
sys.path.insert(0, os.path.join(SOURCE, "scripts", "heavy"))
import cases  # noqa: E402
import outcome  # noqa: E402
import rows  # noqa: E402
import sweep  # noqa: E402
import sweep_run  # noqa: E402
from run import Tools  # noqa: E402

ROWS = "\n".join([
    "command\tbrush\tCreateBrush\tid, width, height[, colour = 0[, options]]\tautomatic id when id is Nil\t1218\t"
    "alphachannel",
    "command\tbrush\tSepiaToneBrush\tid, level\t\t1174\t",
    "command\tbrush\tBlurBrush\tid[, radius = 0[, sigma = radius / 3]]\t\t1174\t",
    "command\tbrush\tContrastBrush\tid, raise[, repeat = 1]\t\t1174\t",
    "command\tbrush\tDisplayBrush\tid, x, y[, options]\t\t1174\tdisplay options",
    "command\tbrush\tCopyBrush\tsource, dest[, options]\t\t1174\thardware",
    "command\tbrush\tLoadBrush\tid, file[, transparent colour or options]\tautomatic id when id is Nil\t1174\t",
    "command\tlayers\tRotateLayer\tlayer, angle[, smooth = 0]\t\t\t",
    "command\tstring\tRepeatStr\ts, n\t\t\t",
    "command\tstring\tFindStr\ts, sub, casesensitive = True, start = 0[, enc]\t\t\t",
    "command\tdraw\tCls\t[colour]\t\t\t",
    "command\tsystem\tSort\tt[, function]\t\t\t",
    "command\tsystem\tWaitTimer\tid, milliseconds[, reset = True]\t\t1181\t",
    "command\tsystem\tFileRequest\ttitle\t\t\t",
    "command\tsystem\tGetProgramInfo\t\t\t\t",
    "command\tsystem\tSetWBIcon\tany\t\t\t",
    "command\tmath\tSin\tx (radians)\t\t\t",
    "command\tnewlib\tFrobnicate\tid, width\t\t\t",
    "command\tnewlib\tTwiddle\tflag\t\t\t",
    "constant\tgraphics\tLINEAR\t2",
    "keys\tdisplay options\twidth, height, rotate, smoothscale, shadow, shadowradius, border, bordersize",
    "error\t1174\tERR_FINDBRUSH\tCould not find brush %d!",
    "error\t1181\tERR_FINDTIMER\tCould not find timer %d!",
]) + "\n"
TABLE = rows.parse_rows(ROWS)
CASES, LEFT_OUT = cases.build(TABLE, "/data")


def case(key):
    found = [c for c in CASES if c.key == key]
    return found[0] if found else None


class CasesTest(unittest.TestCase):
    def test_cases_per_row_and_aspect(self):
        table = [
            # key, the call as shown, what the set-up makes
            ("SepiaToneBrush/object", "SepiaToneBrush(big brush 1, 50)", ["brush"]),
            ("BlurBrush/object", "BlurBrush(big brush 1)", ["brush"]),
            ("BlurBrush/radius", "BlurBrush(brush 1, %d, %d)" % (cases.RADIUS, cases.RADIUS), ["brush"]),
            ("ContrastBrush/repeat", "ContrastBrush(brush 1, 50, %d)" % cases.REPEATS, ["brush"]),
            # A row that makes the object names a new id; its sizes are the heavy part.
            ("CreateBrush/size", "CreateBrush(5 (new), %d, %d)" % (cases.SIDE, cases.SIDE), []),
            ("CopyBrush/object", "CopyBrush(big brush 1, 5 (new))", ["brush"]),
            ("LoadBrush/file", "LoadBrush(5 (new), big.png)", []),
            ("DisplayBrush/transform", "DisplayBrush(brush 1, 0, 0, {width = %d, height = %d, rotate = 33, "
             "smoothscale = 1})" % (cases.SIDE, cases.SIDE), ["brush"]),
            ("DisplayBrush/shadow", "DisplayBrush(brush 1, 0, 0, {shadow = 1, shadowradius = %d, border = 1, "
             "bordersize = %d})" % (cases.RADIUS, cases.RADIUS), ["brush", "layers"]),
            ("RotateLayer/object", "RotateLayer(big layer 1, 33)", ["layer"]),
            ("RepeatStr/string", "RepeatStr(100 MB string, 8)", ["s_big"]),
            ("RepeatStr/count", "RepeatStr('heavy', %d)" % cases.BIG_COUNT, []),
            ("Sort/table", "Sort(%d-entry table)" % cases.TABLE_ENTRIES, ["t_big"]),
            # A wait gets plain arguments that keep it waiting.
            ("WaitTimer/wait", "WaitTimer(timer 1, 10000000)", ["timer"]),
            ("FileRequest/wait", "FileRequest('heavy')", []),
            # Cases of a state the set-up makes: the search that is slow
            # without case, a command that works on the whole display.
            ("FindStr/search", "FindStr(a 1 MB string of 'a', 1000 'A' and 'b', False)", ["s_a"]),
            ("FindStr/string", "FindStr(100 MB string, 'ab')", ["s_big"]),
            ("Cls/display", "Cls()", ["display-big"]),
            # A new row with a size gets its case.
            ("Frobnicate/size", "Frobnicate(1, %d)" % cases.SIDE, []),
        ]
        for key, shown, needs in table:
            with self.subTest(key=key):
                c = case(key)
                self.assertIsNotNone(c, key)
                self.assertEqual(c.shown, shown)
                self.assertEqual(c.needs, needs)
        self.assertIsNone(case("WaitTimer/object"), "a wait is timed as a wait only")

    def test_every_row_has_cases_or_a_reason(self):
        made = {c.row for c in CASES}
        for command in TABLE.commands:
            self.assertTrue((command.name in made) != (command.name in LEFT_OUT), command.name)
        reasons = {name: reason for name, (_, reason) in LEFT_OUT.items()}
        self.assertEqual(reasons["GetProgramInfo"], "takes no arguments")
        self.assertEqual(reasons["SetWBIcon"], "does nothing on this platform")
        self.assertIn("scalar arithmetic", reasons["Sin"])
        self.assertEqual(reasons["Twiddle"], "no argument makes work (flag)")

    def test_setup_makes_what_a_need_builds_on_first(self):
        made = cases.setups("/data")
        self.assertEqual(cases.order_needs(["layer"], made), ["brush", "layers", "layer"])
        self.assertEqual(cases.order_needs(["layer", "brush"], made), ["brush", "layers", "layer"])
        for name, (needs, _) in made.items():
            for need in needs:
                self.assertIn(need, made, name)

    def test_the_program_marks_the_call_after_the_setup(self):
        c = case("RotateLayer/object")
        text = cases.program(c, {"LINEAR": 2})
        lines = text.splitlines()
        marks = [i for i, line in enumerate(lines) if cases.CALL_MARK in line or cases.BACK_MARK in line]
        call = lines.index('  GETGLOBAL R0 K"rotatelayer"')
        setup = [lines.index(line) for line in lines if 'K"creategradientbrush"' in line or 'K"enablelayers"' in line]
        self.assertEqual(len(marks), 2)
        self.assertTrue(max(setup) < marks[0] < call < marks[1], text)
        # The set-up's constants are resolved.
        self.assertIn("  LOADK R4 K2", text)

    def test_loops_keep_their_registers_below_the_call(self):
        a = cases.Assembler({})
        path = a.path_loop(1, 10)
        call = [line for line in path if "CALL" in line][0]
        self.assertEqual(call, "  CALL R5 4 1")
        self.assertIn("  FORLOOP R0 @L1", path)
        filled = a.table_loop("t", 10, 65)
        self.assertEqual(filled[-1], '  SETGLOBAL R0 K"t"')
        self.assertIn("  LOADK R2 K9", filled)


def run_of(**fields):
    r = sweep_run.Run(started=True, stdout="@@call\n")
    for key, value in fields.items():
        setattr(r, key, value)
    return r


class OutcomeTest(unittest.TestCase):
    def test_verdicts(self):
        table = [
            # run, outcome, seconds, note
            (run_of(back_before_signal=True, call_seconds=0.3, stdout="@@call\n@@back\n"), outcome.BEFORE, 0.3, ""),
            (run_of(back_before_signal=True, call_seconds=0.1, stdout="@@call\nE 1009 Out of memory!\n@@back\n"),
             outcome.REFUSED, 0.1, "answered 1009 Out of memory!"),
            (run_of(signalled=True, after_signal=0.4, status=-15), outcome.FAST, 0.4, ""),
            (run_of(signalled=True, after_signal=1.0, status=-15), outcome.FAST, 1.0, ""),
            (run_of(signalled=True, after_signal=2.5, status=-15), outcome.SLOW, 2.5, ""),
            (run_of(signalled=True, after_signal=7.0, status=-15), outcome.LATE, 7.0, ""),
            (run_of(signalled=True, after_signal=0.2, status=-15, went_on=True), outcome.FAST, 0.2,
             "went on after the signal"),
            (run_of(signalled=True, after_signal=2.1, status=143, stderr="SepiaToneBrush did not give way\n"),
             outcome.LAST_RESORT, 2.1, "SepiaToneBrush did not give way"),
            (run_of(signalled=True, killed=True, after_signal=10.5, status=-9), outcome.KILLED, 10.5, ""),
            (run_of(signalled=True, after_signal=0.1, status=-11), outcome.CRASH, 0.1, "signal 11"),
            (run_of(signalled=True, after_signal=0.3, status=-15,
                    stderr="==1==ERROR: AddressSanitizer: heap-use-after-free on address\n"
                           "    #0 0x1 in Thing /x/src/a.cpp:3\n"),
             outcome.CRASH, 0.3, "heap-use-after-free in Thing"),
            (run_of(started=False, stdout="E 1174 Could not find brush 1!\n"), outcome.SETUP, 0.0,
             "set-up failed: 1174 Could not find brush 1!"),
            (run_of(started=False, signalled=True, stdout=""), outcome.SETUP, 0.0, "set-up ran past its limit"),
            (run_of(started=False, stdout="", status=1, stderr="Error: bad\n"), outcome.SETUP, 0.0,
             "ended before the call: Error: bad"),
        ]
        for run, expected, seconds, note in table:
            with self.subTest(expected=expected, note=note):
                v = outcome.judge(run)
                self.assertEqual((v.outcome, v.seconds, v.note), (expected, seconds, note))

    def test_bounds_are_settings(self):
        v = outcome.judge(run_of(signalled=True, after_signal=1.5, status=-15), bound=2.0, slow_bound=4.0)
        self.assertEqual(v.outcome, outcome.FAST)


STAND_IN = textwrap.dedent("""\
    #!/usr/bin/env python3
    # A stand-in player: reads what to do from the applet's text.
    import os, signal, sys, time
    how = open(sys.argv[-1]).read().split()
    if "leave" in how:
        open(os.path.join(os.environ["TMPDIR"], "half.tmp"), "w").close()
    if "write-named" in how:
        open("written.dat", "w").close()
    if "spawn" in how:
        import subprocess
        subprocess.Popen(["sleep", "30"])
    if "setup-error" in how:
        print("E 1174 Could not find brush 1!", flush=True)
        sys.exit(0)
    print("@@call", flush=True)
    if "quick" in how:
        print("@@back", flush=True)
        sys.exit(0)
    if "ignore" in how:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    if "last-resort" in how:
        signal.signal(signal.SIGTERM, lambda *a: (sys.stderr.write("Blur did not give way\\n"), os._exit(143)))
    while True:
        signal.pause()
    """)
COPY = "#!/bin/sh\n# a stand-in for the assembler and the packer: copies the text\n" \
       "while [ $# -gt 0 ]; do case $1 in -o) out=$2; shift 2;; --script) shift;; *) in=$1; shift;; esac; done\n" \
       "cp \"$in\" \"$out\"\n"


class RunnerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="heavy-test-")
        paths = []
        for name, body in (("player", STAND_IN), ("vcasm", COPY), ("vcapplet", COPY)):
            path = os.path.join(self.folder, name)
            with open(path, "w") as f:
                f.write(body)
            os.chmod(path, stat.S_IRWXU)
            paths.append(path)
        self.tools = Tools(paths[0], paths[1], paths[2], None, None)

    def tearDown(self):
        import shutil
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_case(self, how):
        return sweep_run.run_source(self.tools, how, ":0", signal_after=0.05, kill_after=0.5, setup_limit=20)

    def test_ends(self):
        table = [
            # what the stand-in does, outcome, exit status
            ("quick", outcome.BEFORE, 0),
            ("wait", outcome.FAST, -15),
            ("last-resort", outcome.LAST_RESORT, 143),
            ("ignore", outcome.KILLED, -9),
            ("setup-error", outcome.SETUP, 0),
        ]
        for how, expected, status in table:
            with self.subTest(how=how):
                r = self.run_case(how)
                self.assertEqual(outcome.judge(r).outcome, expected)
                self.assertEqual(r.status, status)
                self.assertGreater(r.peak_rss_mb, 0)
                if expected == outcome.KILLED:
                    # What a run that did not end was doing is kept.
                    self.assertTrue(r.threads.startswith("main "), r.threads)

    def test_files_left_behind(self):
        self.assertEqual(self.run_case("leave wait").left, ["tmp/half.tmp"])
        self.assertEqual(self.run_case("wait").left, [])
        # A file the set-up names is written on purpose.
        self.assertEqual(self.run_case('write-named K"written.dat" wait').left, [])
        self.assertEqual(self.run_case("write-named wait").left, ["written.dat"])
        # A program the player started and left running is named (and ended).
        self.assertEqual(self.run_case("spawn wait").left, ["(processes of the player still running)"])


class TablesTest(unittest.TestCase):
    def test_counts_per_library_and_the_slow_cases_slowest_first(self):
        def record(library, row, verdict, seconds):
            return {"library": library, "row": row, "aspect": "object", "call": row + "(1)", "outcome": verdict,
                    "seconds": seconds, "note": "", "peak_rss_mb": 10, "left": [], "threads": ""}
        results = [record("brush", "A", outcome.FAST, 0.2), record("brush", "B", outcome.SLOW, 2.0),
                   record("brush", "C", outcome.KILLED, 10.0), record("string", "D", outcome.BEFORE, 0.1),
                   record("brush", "E", outcome.SLOW, 2.5)]
        lines, detail, files = sweep.tables(results)
        self.assertEqual(lines[2], "| brush | 4 | 0 | 0 | 1 | 2 | 0 | 0 | 1 | 0 | 0 |")
        self.assertEqual(lines[3], "| string | 1 | 1 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |")
        self.assertEqual(lines[-1], "| all | 5 | 1 | 0 | 1 | 2 | 0 | 0 | 1 | 0 | 0 |")
        self.assertEqual([d.split(" | ")[0] for d in detail[2:]], ["| C/object", "| E/object", "| B/object"])
        self.assertEqual(len(files), 2)


if __name__ == "__main__":
    unittest.main()
