"""The command-sequence fuzzer's parts (scripts/sequences/) on small tables:
how a row's reference line becomes arguments, which family a row lands in
(a new row is drawn without anyone listing it), the programs the generator
writes, the shrinker on a known cause, and the verdicts read from reports.

Usage: sequences_test.py SOURCE_DIR
"""
import contextlib
import os
import random
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "scripts", "sequences"))
import families  # noqa: E402
import generate  # noqa: E402
import known  # noqa: E402
import program  # noqa: E402
import rows  # noqa: E402
import shrink  # noqa: E402
import verdict  # noqa: E402

ROWS = "\n".join([
    "command\tbrush\tCreateBrush\tid, width, height[, colour = 0[, options]]\tautomatic id when id is Nil\t1218\t"
    "alphachannel, display",
    "command\tbrush\tFreeBrush\tid\t\t1174\t",
    "command\tdraw\tBox\tx, y, width, height[, colour][, options or roundlevel[, angle]]\t\t\tshape options",
    "command\ttext\tTextOut\tx, y, text[, options] or x, y, text[, align[, wordwrap]]\t\t\talign, the X keys",
    "command\ttext\tX\t\t\t\tcolor",
    "command\tdos\tReadChr\tfile, encoding = the default encoding\tthe character code\t1179\t",
    "command\tdos\tFileSize\tfile\tsize\t1045\t",
    "command\tdos\tUseCarriageReturn\tflag (number, non-zero = on)\t\t\t",
    "command\tbrush\tSetAlphaIntensity\tlevel (-1 to 255, or a percentage)\t\t1055\t",
    "command\tgraphics\tCreateClipRegion\tid, #BOX, x, y, width, height\tautomatic id when id is Nil\t1215\t",
    "command\tsound\tMixSample\tid, frames, rate, format, then pairs of (sample id, options table)\t\t1178\t",
    "command\tevent\tInstallEventHandler\ttable[, userdata]\t\t1185\tonkeydown, closewindow",
    "command\tevent\tSetInterval\tid, function, ms[, userdata]\tautomatic id when id is Nil\t1194\t",
    "command\tmoveobject\tMoveBrush\tid, x1, y1, x2, y2[, options or speed[, effect[, ...]]]\t\t1174\tspeed, async",
    "command\tevent\tWaitEvent\t\t\t\t",
    "command\tevent\tCheckEvent\t\t\t\t",
    "command\tevent\tWaitLeftMouse\t\t\t\t",
    "command\tsystem\tFileRequest\ttitle\t\t\t",
    "command\tnetwork\tOpenConnection\tid, host, port\t\t\t",
    "command\tnewlib\tFrobnicate\tid, width\t\t\t",
    "constant\tgraphics\tBOX\t1",
    "constant\tgraphics\tCENTER\t-100000",
    "keys\tshape options\twidth, height, rotate",
    "error\t1174\tERR_FINDBRUSH\tCould not find brush %d!",
    "error\t1179\tERR_FINDFILE\tCould not find file handle %d!",
    "error\t1045\tERR_FILEEXIST\tFile \"%s\" does not exist!",
    "error\t1178\tERR_FINDSAMPLE\tCould not find sample %d!",
    "error\t1194\tERR_FINDINTERVAL\tCould not find interval function %d!",
]) + "\n"
TABLE = rows.parse_rows(ROWS)


def args_of(name, form=0):
    return [(a.name, a.kind, a.optional) for a in TABLE.command(name).forms[form]]


class RowsTest(unittest.TestCase):
    def test_arguments_from_reference_lines(self):
        cases = [
            ("CreateBrush", 0, [("id", "id", False), ("width", "number", False), ("height", "number", False),
                                ("colour", "number", True), ("options", "table", True)]),
            ("TextOut", 1, [("x", "number", False), ("y", "number", False), ("text", "string", False),
                            ("align", "number", True), ("wordwrap", "number", True)]),
            # "file" names a handle where the row fails with "Could not find file handle".
            ("ReadChr", 0, [("file", "id", False), ("encoding", "number", True)]),
            ("FileSize", 0, [("file", "string", False)]),
            # The "=" inside the explanation is no default.
            ("UseCarriageReturn", 0, [("flag", "number", False)]),
            ("SetAlphaIntensity", 0, [("level", "number", False)]),
            ("CreateClipRegion", 0, [("id", "id", False), ("#BOX", "const", False), ("x", "number", False),
                                     ("y", "number", False), ("width", "number", False),
                                     ("height", "number", False)]),
            ("MixSample", 0, [("id", "id", False), ("frames", "number", False), ("rate", "number", False),
                              ("format", "number", False), ("then pairs of", "pairs", True)]),
            ("SetInterval", 0, [("id", "id", False), ("function", "function", False), ("ms", "number", False),
                                ("userdata", "number", True)]),
        ]
        for name, form, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(args_of(name, form), expected)
        self.assertEqual(len(TABLE.command("TextOut").forms), 2)
        self.assertEqual(TABLE.command("MoveBrush").forms[0][5].choices, ["table", "number"])

    def test_option_keys_resolve_phrases_and_other_rows(self):
        self.assertEqual(TABLE.command("Box").options, ["width", "height", "rotate"])
        self.assertEqual(TABLE.command("TextOut").options, ["align", "color"])

    def test_object_kind_from_errors_or_name(self):
        self.assertEqual(TABLE.command("FreeBrush").kind, "brush")
        self.assertEqual(TABLE.command("CreateBrush").kind, "brush")
        self.assertEqual(TABLE.command("ReadChr").kind, "file")
        self.assertEqual(TABLE.command("Frobnicate").kind, "")


class FamiliesTest(unittest.TestCase):
    def test_every_row_lands_in_a_family_or_is_left_out_with_a_reason(self):
        groups = families.group(TABLE.commands)
        drawn = {c.name for cs in groups.values() for c in cs}
        for c in TABLE.commands:
            self.assertTrue((c.name in drawn) != bool(families.left_out(c)), c.name)
        self.assertIn("Frobnicate", [c.name for c in groups[families.OTHER]])
        self.assertIn("CreateBrush", [c.name for c in groups["brushes"]])
        self.assertIn("CreateClipRegion", [c.name for c in groups["clipregions"]])

    def test_left_out(self):
        for name in ("WaitLeftMouse", "FileRequest", "OpenConnection"):
            self.assertTrue(families.left_out(TABLE.command(name)), name)
        for name in ("WaitEvent", "CheckEvent", "CreateBrush"):
            self.assertIsNone(families.left_out(TABLE.command(name)), name)


class GeneratorTest(unittest.TestCase):
    def test_programs_call_the_rows_and_are_the_same_for_a_seed(self):
        text = generate.new_generator(TABLE, 7, "brushes").program().render()
        self.assertEqual(text, generate.new_generator(TABLE, 7, "brushes").program().render())
        p = program.parse(text)
        names = {b.name for b in p.blocks if b.kind == "call"}
        allowed = {c.name for cs in families.group(TABLE.commands).values() for c in cs} | {"End"}
        self.assertTrue(names <= allowed, names - allowed)
        self.assertIn('  LOADK R1 K%d' % generate.HEARTBEAT_ID, text)
        self.assertIn('K"done"', text)
        # Handlers make their calls in the error-code form.
        self.assertIn("CALLERR", text)

    def test_a_new_row_is_drawn(self):
        seen = set()
        for seed in range(40):
            p = generate.new_generator(TABLE, seed, families.OTHER, 0.9).program()
            seen |= {b.name for b in p.blocks}
        self.assertIn("Frobnicate", seen)

    def test_values_in_assembler_form(self):
        e = generate.Emitter("  ", 5)
        lines = e.load(1, ("table", [(("str", "uselayer"), ("num", 1)), (("str", "t"), ("str", 'a"b\n'))]))
        self.assertEqual(lines, ["  NEWTABLE R1 0 0", '  LOADK R5 K"uselayer"', "  LOADK R6 K1",
                                 "  SETTABLE R1 R5 R6", '  LOADK R5 K"t"', '  LOADK R6 K"a\\"b\\n"',
                                 "  SETTABLE R1 R5 R6"])
        self.assertEqual([generate.number(v) for v in (1.0, 0.5, float("nan"), "inf", "50%")],
                         ["1", "0.5", "nan", "inf", '"50%"'])


def numbered_program(count):
    p = program.Program(["test"], [program.Block("fixed", "", [".function main"])])
    for i in range(count):
        p.blocks.append(program.Block("call", "C%d" % i, ["  ; call %d" % i]))
    p.blocks.append(program.Block("fixed", "", ["  RETURN R0 1", ".end"]))
    return p


class ShrinkTest(unittest.TestCase):
    def test_the_calls_that_fail_together_are_left(self):
        p = numbered_program(60)

        def fails(candidate):
            names = {b.name for b in candidate.blocks}
            return "C13" in names and "C41" in names

        small, runs = shrink.shrink(p, fails)
        self.assertEqual([b.name for b in small.blocks if b.kind == "call"], ["C13", "C41"])
        self.assertEqual(small.blocks[0].lines, [".function main"])
        self.assertLess(runs, 60)

    def test_the_budget_bounds_the_runs(self):
        calls = []
        small, runs = shrink.shrink(numbered_program(30), lambda c: calls.append(1) or False, budget=5)
        self.assertEqual(runs, 5)
        self.assertEqual(len(calls), 5)
        self.assertEqual(len(small.calls()), 30)

    def test_parse_gives_back_what_render_wrote(self):
        p = numbered_program(3)
        p.header.append("run: sigterm-after=1.50")
        again = program.parse(p.render())
        self.assertEqual(again, p)
        self.assertEqual(again.run_options(), {"sigterm-after": "1.50"})


@contextlib.contextmanager
def known_faults(*entries):
    """known.KNOWN as these entries for the time of a with block."""
    kept = list(known.KNOWN)
    known.KNOWN[:] = entries
    try:
        yield
    finally:
        known.KNOWN[:] = kept


ASAN = """==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6 at pc 0x5 bp 0x7 sp 0x7
READ of size 8 at 0x61b0000040b0 thread T0
    #0 0x5559e204ca28 in ReleaseClipRegionOfTarget /w/src/scene/bgpic.cpp:338
    #1 0x5559e20524de in ReleaseClipRegion(vcState*, vcClipRegion const*, int) /w/src/scene/bgpic.cpp:350
    #2 0x5559e1b2918a in FreeAllClipRegions(vcState*) /w/src/display/graphics/clip_regions.cpp:106
"""
UBSAN = """/w/src/brush/draw/shape_outline_build.cpp:190:25: runtime error: signed integer overflow: 2147483647 + 200 \
cannot be represented in type 'int'
    #0 0x56020a73b758 in BuildShapeOutline(vcShapeJob*, int) /w/src/brush/draw/shape_outline_build.cpp:190
    #1 0x56020a743428 in RenderShape(vcState*, vcShapeJob*, unsigned int) /w/src/brush/draw/shape_render.cpp:535
"""
LEAK = """==9==ERROR: LeakSanitizer: detected memory leaks
Direct leak of 24 byte(s) in 1 object(s) allocated from:
    #0 0x7f in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69
    #1 0x55 in AllocHostMem(unsigned long, int) /w/src/core/runtime/memory.cpp:80
    #2 0x55 in NewPath /w/src/text/vector/path.cpp:12
"""


class VerdictTest(unittest.TestCase):
    def test_reports(self):
        cases = [
            (ASAN, 1, 0, ("sanitizer", "heap-use-after-free",
                          ("ReleaseClipRegionOfTarget", "ReleaseClipRegion", "FreeAllClipRegions"))),
            (UBSAN, 1, 0, ("sanitizer", "ubsan signed integer overflow", ("BuildShapeOutline", "RenderShape"))),
            (LEAK, 1, 0, ("sanitizer", "leak", ("AllocHostMem", "NewPath"))),
            ("", None, 11, ("crash", "signal 11", ())),
            ("", 0, 0, ("clean", "", ())),
        ]
        for stderr, status, signal_number, expected in cases:
            with self.subTest(expected=expected):
                v = verdict.judge(status, signal_number, "done\n", stderr, False, False)
                self.assertEqual(v.signature(), expected)

    def test_termination_and_hangs(self):
        # The player ends itself with the signal it was sent, once shut down.
        self.assertEqual(verdict.judge(None, 15, "", "", False, False, terminated=True).verdict, "clean")
        self.assertEqual(verdict.judge(None, 15, "", "", False, False).verdict, "crash")
        spinning = "main 10 state R cpu 99% wait -\nthread 11 state S cpu 0% wait futex_do_wait\n"
        v = verdict.judge(None, 15, "", "", True, False, spinning, terminated=True)
        self.assertEqual(v.signature(), ("hang", "time limit", ("spinning",)))
        # The player's trace of command calls names the command it is in.
        v = verdict.judge(None, 15, "Now calling box() with arguments #1=(NUMBER)0\n", "", True, False, spinning,
                          terminated=True)
        self.assertEqual(v.last_call, "box")
        with known_faults(("main thread spinning in Box", ("hang", "sigterm"), r"\nlast call box\n", None)):
            self.assertIn("main thread spinning in Box", known.recognise(v))
        waiting = "main 10 state S cpu 0% wait do_sys_poll\n"
        v = verdict.judge(None, 9, "", "", True, True, waiting, terminated=True)
        self.assertEqual(v.signature(), ("sigterm", "not ended", ("waiting in do_sys_poll",)))

    def test_error_lines_and_the_end(self):
        v = verdict.judge(0, 0, "E 1174 Could not find brush 2!\ndone\n", "", False, False)
        self.assertTrue(v.completed)
        self.assertEqual(v.errors, {"Could not find brush 2!": 1})
        v = verdict.judge(1, 0, "", "program.vcs:12: Function expected in argument 2!\n", False, False)
        self.assertFalse(v.completed)
        self.assertEqual(v.script_error, "program.vcs:12: Function expected in argument 2!")

    def test_known_faults_are_recognised(self):
        v = verdict.judge(1, 0, "", ASAN, False, False)
        with known_faults(("clip region freed at shutdown", ("sanitizer", "crash"), r"ReleaseClipRegion", None),
                          ("huge font", ("hang",), r".", r'"setfont"')):
            self.assertIn("clip region", known.recognise(v))
            self.assertIsNone(known.recognise(verdict.judge(1, 0, "", UBSAN, False, False)))
            # A pattern the program must match as well.
            hang = verdict.judge(None, 15, "", "", True, False, "main 10 state R cpu 99% wait -\n", terminated=True)
            self.assertEqual(known.recognise(hang, 'GETGLOBAL R0 K"setfont"'), "huge font")
            self.assertIsNone(known.recognise(hang, 'GETGLOBAL R0 K"box"'))


if __name__ == "__main__":
    random.seed(0)
    unittest.main()
