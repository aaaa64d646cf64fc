"""The command-sequence fuzzer's parts (scripts/sequences/) on small tables:
how a row's reference line becomes arguments, which family a row lands in
(a new row is drawn without anyone listing it), the programs the generator
writes (rows drawn evenly, the argument kinds a careful caller does not
make, the families drawn safely), the shrinker on a known cause, the
verdicts read from reports and ends, what counts as work asked for, and
the replay, the keeping and the campaign against stand-in players.

Usage: sequences_test.py SOURCE_DIR
"""
import collections
import contextlib
import io
import json
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
SEQUENCES = os.path.join(os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "."), "scripts", "sequences")
sys.path.insert(0, SEQUENCES)
import families  # noqa: E402
import fuzz  # noqa: E402
import generate  # noqa: E402
import known  # noqa: E402
import program  # noqa: E402
import replay  # noqa: E402
import rows  # noqa: E402
import run  # noqa: E402
import shrink  # noqa: E402
import values  # noqa: E402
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
    # Rows whose reference lines the generator once read wrong.
    "command\tsystem\tMakeDate\ttable with the fields mday, mon, year, hour, min, sec\tthe date string\t\t",
    "command\tdos\tApplyPatch\tsource file, patch file, destination file (open files)[, progress function]\t\t1179\t",
    "command\tlayers\tSetLayerStyle\tlayer, table[, layer, table ...]\t\t1189\tx, y, width",
    "command\tlayers\tCollision\tmode, ... (#BOX: x1, y1, w1, h1, x2, y2, w2, h2; #LAYER: layer1, layer2; "
    "#SPRITE: sprite1, sprite2 (shown sprites); ...)\t1 when they collide, else 0\t1174\t",
    "command\tvideo\tDumpVideo\tid[, x = 0, y = 0], name[, format = 0]\t\t1449\t",
    "command\tvideo\tOpenVideo\tid, file\tautomatic id when id is Nil\t1449\t",
    "command\ttext\tFreeGlyphCache\tmode [, id]\t\t\t",
    "command\ttransitionfx\tRemoveLayerFX\tlayer[, type, speed, parameter] or layer, options\t\t1078\t",
    "command\tsystem\tNextItem\tt, key = Nil\tthe next key and its value\t\t",
    "command\tsound\tInsertSample\tdestination id, source id, position, frames = 0, options table\t\t1178\t",
    "command\tserial\tReadSerialData\tid, count >= 1, timeout in ms = 0\tdata\t1619\t",
    "command\tsystem\tCompareDates\ta, b\t\t\t",
    "command\tstring\tConvertStr\ts, from, to\t\t\t",
    "command\tstring\tSplitStr\ts, sep\t\t\t",
    "command\tdos\tGetVolumeName\tvolume name\tthe name\t\t",
    "command\tnetwork\tSendUDPData\tid, data[, host, port]\tbytes sent\t1429\t",
    # Rows of the families drawn with care.
    "command\tsystem\tWait\tduration[, unit = #TICKS]\t\t\t",
    "command\tsound\tWaitSampleEnd\tid\t\t1178\t",
    "command\tevent\tWaitKeyDown\tkey[, raw = 0]\t\t1055\t",
    "command\tdos\tExecute\tcommand line[, reset input = 1]\t\t1579\t",
    "command\tdos\tRun\tcommand line[, reset input = 1[, userdata]]\t\t1579\t",
    "command\tnetwork\tCreateServer\tid[, port = 0[, host = \"*\"[, backlog = 32[, protocol]]]]\t"
    "automatic id when id is Nil\t1410\t",
    "command\tnetwork\tCloseConnection\tid\t\t1409\t",
    "command\tnetwork\tSetNetworkTimeout\tmilliseconds >= 0\t\t\t",
    "command\tnetwork\tIsOnline\t\t1 or 0\t\t",
    "command\tserial\tOpenSerialPort\tid, device[, options]\tautomatic id when id is Nil\t1620\tbaudrate",
    "command\tsystem\tRaiseOnError\tfunction or Nil\t\t\t",
    "command\tsystem\tExitOnError\tenable\t\t\t",
    "command\tsystem\tEnd\t[exit code = 0]\t\t\t",
    "command\tsystem\tError\tmessage\t\t1239\t",
    "constant\tnetwork\tNETWORKSERVER\t115",
    "constant\tnetwork\tRECEIVELINE\t2",
    "constant\tsystem\tTICKS\t2",
    "constant\tsystem\tMILLISECONDS\t1",
    "error\t1409\tERR_FINDCLIENT\tCould not find connection %d!",
    "error\t1449\tERR_FINDVIDEO\tCould not find video %d!",
    "error\t1619\tERR_FINDSERIAL\tCould not find serial connection %d!",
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
        # Whole words of the name only: "RemoveLayerFX" names no "move".
        self.assertEqual(TABLE.command("RemoveLayerFX").kind, "")
        self.assertTrue(TABLE.command("FreeBrush").looks_up)
        self.assertFalse(TABLE.command("CreateBrush").looks_up)

    def test_rows_the_generator_once_read_wrong(self):
        """(name, form, [(name, kind, group)]): the group says which bracket
        an optional argument is passed with; () is required."""
        cases = [
            # One table with these fields, not six arguments.
            ("MakeDate", 0, [("table", "table", ())]),
            # "(open files)": three handles, not names.
            ("ApplyPatch", 0, [("source file", "id", ()), ("patch file", "id", ()), ("destination file", "id", ()),
                               ("progress function", "function", (1,))]),
            # "table ..." repeats a table, not numbers.
            ("SetLayerStyle", 0, [("layer", "id", ()), ("table", "table", ()), ("layer", "id", (1,)),
                                  ("table", "table", (1,))]),
            # One form per mode.
            ("Collision", 0, [("#BOX", "const", ()), ("x1", "number", ()), ("y1", "number", ()),
                              ("w1", "number", ()), ("h1", "number", ()), ("x2", "number", ()),
                              ("y2", "number", ()), ("w2", "number", ()), ("h2", "number", ())]),
            ("Collision", 1, [("#LAYER", "const", ()), ("layer1", "id", ()), ("layer2", "id", ())]),
            ("Collision", 2, [("#SPRITE", "const", ()), ("sprite1", "id", ()), ("sprite2", "id", ())]),
            # "[, x, y]" is one bracket.
            ("DumpVideo", 0, [("id", "id", ()), ("x", "number", (1,)), ("y", "number", (1,)),
                              ("name", "string", ()), ("format", "number", (2,))]),
            # A mode other than 0 names the font.
            ("FreeGlyphCache", 0, [("mode", "number", ()), ("id", "id", ())]),
            ("RemoveLayerFX", 1, [("layer", "id", ()), ("options", "table", ())]),
            # A bound is no default.
            ("ReadSerialData", 0, [("id", "id", ()), ("count", "number", ()), ("timeout in ms", "number", ())]),
            # The string arguments whose words once read as numbers.
            ("CompareDates", 0, [("a", "string", ()), ("b", "string", ())]),
            ("ConvertStr", 0, [("s", "string", ()), ("from", "number", ()), ("to", "number", ())]),
            ("SplitStr", 0, [("s", "string", ()), ("sep", "string", ())]),
            ("GetVolumeName", 0, [("volume name", "string", ())]),
            ("WaitKeyDown", 0, [("key", "string", ()), ("raw", "number", (1,))]),
            ("OpenSerialPort", 0, [("id", "id", ()), ("device", "string", ()), ("options", "table", (1,))]),
            # Host and port unless the object is a client: always.
            ("SendUDPData", 0, [("id", "id", ()), ("data", "string", ()), ("host", "string", ()),
                                ("port", "id", ())]),
        ]
        for name, form, expected in cases:
            with self.subTest(name=name, form=form):
                self.assertEqual([(a.name, a.kind, a.group) for a in TABLE.command(name).forms[form]], expected)
        self.assertEqual(TABLE.command("MakeDate").forms[0][0].keys, ["mday", "mon", "year", "hour", "min", "sec"])
        self.assertEqual(len(TABLE.command("Collision").forms), 3)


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
        for name in ("FileRequest", "IsOnline"):
            self.assertTrue(families.left_out(TABLE.command(name)), name)
        for name in ("WaitEvent", "CheckEvent", "CreateBrush"):
            self.assertIsNone(families.left_out(TABLE.command(name)), name)

    def test_the_families_once_left_out_are_drawn(self):
        groups = families.group(TABLE.commands)
        cases = [
            ("waits", ["Wait", "WaitSampleEnd", "WaitKeyDown", "WaitLeftMouse"]),
            ("programs", ["Execute", "Run"]),
            ("network", ["CreateServer", "OpenConnection", "CloseConnection", "SendUDPData", "SetNetworkTimeout"]),
            ("serial", ["OpenSerialPort", "ReadSerialData"]),
            ("errors", ["RaiseOnError", "ExitOnError", "End", "Error"]),
        ]
        for family, names in cases:
            with self.subTest(family=family):
                self.assertEqual(sorted(c.name for c in groups[family]), sorted(names))
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            fuzz.list_families(TABLE)
        left = out.getvalue().split("left out:")[1]
        self.assertEqual(re.findall(r"\.(\w+):", left), ["FileRequest", "IsOnline"])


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
        # A table with a metatable: SetMetaTable in the call's form.
        lines = generate.Emitter("    ", 4, "CALLERR").load(1, ("meta", [], [(("str", "__index"), ("global", "c1"))]))
        self.assertEqual(lines[-4:], ['    GETGLOBAL R5 K"setmetatable"', "    MOVE R6 R1", "    MOVE R7 R4",
                                      "    CALLERR R5 3 1"])

    def test_rows_are_drawn_evenly_whatever_the_size_of_their_family(self):
        lines = ["command\tgraphics\tCreateClipRegion\tid, x\tautomatic id when id is Nil\t\t",
                 "command\tbrush\tCreateBrush\tid, width, height\tautomatic id when id is Nil\t\t"]
        lines += ["command\tbrush\tBrush%d\tid, width\t\t\t" % i for i in range(4)]
        lines += ["command\tnewlib\tOther%d\tx\t\t\t" % i for i in range(60)]
        table = rows.parse_rows("\n".join(lines) + "\n")
        groups = families.group(table.commands)
        counts = collections.Counter()
        for seed in range(300):
            focus = families.weighted_family(groups, random.Random(seed))
            p = generate.new_generator(table, seed, focus).program()
            counts.update(b.name for b in p.blocks if b.kind == "call" and b.note not in ("setup", "pass"))
        drawn = [counts[c.name] for c in table.commands]
        median = sorted(drawn)[len(drawn) // 2]
        self.assertLess(max(drawn), 2 * median, counts.most_common(3))
        self.assertGreater(min(drawn), median / 2, counts.most_common()[-3:])

    def test_argument_kinds_a_careful_caller_does_not_make(self):
        """Each kind is made, and shows in the program as it should; the kinds
        a command may refuse by ending the program come only in probes, the
        main function's last calls."""
        odd_ids = {"Knan", "Kinf", "K-inf", "K1e+300", "K1.5", "K2147483648", "K-2147483649"}

        def loads(block):
            return [line.split()[-1] for line in block.lines if re.match(r"\s*LOADK R\d+ ", line)]

        def first_argument(block):
            return next((line.split()[-1] for line in block.lines if re.match(r"\s*(?:LOADK|GETGLOBAL) R1 ", line)
                         or re.match(r"\s*(?:LOADK|GETGLOBAL) R2 ", line) and block.lines[0].startswith("    ")),
                        "")

        cases = {
            "odd id": lambda p, b: first_argument(b) in odd_ids and TABLE.command(b.name).forms[0][0].kind == "id",
            "nul string": lambda p, b: any("\\x00" in k for k in loads(b)),
            "megabyte string": lambda p, b: 'K"big"' in "\n".join(b.lines) and
            "  LOADK R2 K%d" % values.BIG_SIZE in p.blocks[0].lines,
            "nested table": lambda p, b: 'K"nested"' in loads(b),
            "metatable": lambda p, b: 'K"setmetatable"' in "\n".join(b.lines) and 'K"__index"' in loads(b),
            "wrong type": lambda p, b: b.note == "probe",
            "too few": lambda p, b: b.note == "probe",
            "too many": lambda p, b: b.note == "probe",
            "nil value": lambda p, b: b.note == "probe" and "Knil" in loads(b),
            "invalid utf-8": lambda p, b: b.note == "probe" and any(
                re.search(r"\\x(?:FF|C3\"|ED|C0)", k) for k in loads(b)),
            "non-function handler": lambda p, b: b.note == "probe",
        }
        self.assertEqual(set(cases), set(values.ODD_KINDS))
        found = set()
        for seed in range(600):
            g = generate.new_generator(TABLE, seed)
            p = g.program()
            main = [b for _, b in p.main_calls() if b.note != "pass"]
            probes = [i for i, b in enumerate(main) if b.note == "probe"]
            # Probes come last.
            self.assertEqual(probes, list(range(len(main) - len(probes), len(main))))
            # Bytes that are no UTF-8 and words of a wrong type only in probes.
            for b in main:
                if b.note != "probe":
                    self.assertFalse(any(k in ('K"notanumber"', 'K"extra"', 'K"notatable"', 'K"nofunction"')
                                         for k in loads(b)), b.lines)
            for kind in set(g.made) - found:
                if any(cases[kind](p, b) for b in p.blocks if b.kind == "call"):
                    found.add(kind)
            if found == set(cases):
                break
        self.assertEqual(found, set(cases))

    def test_the_families_once_left_out_are_drawn_safely(self):
        def text_of(block):
            return "\n".join(block.lines)

        cases = [
            # (family, check of each of its blocks, check of the program)
            ("waits", lambda b: b.name != "Wait" or all(
                k in ("K%s" % generate.number(t) for t in values.SHORT_TIMES) for k in re.findall(
                    r"LOADK R[12] (\S+)", text_of(b))[:1]),
             lambda p: not any(generate.UNBOUNDED_WAIT.match(b.name) for b in p.blocks if b.kind == "call") or
             all(k in p.run_options() for k in ("input", "sigterm-after"))),
            ("programs", lambda b: b.name not in ("Execute", "Run") or any(
                'K%s' % generate.quote(c) in text_of(b) for c in values.COMMAND_LINES), lambda p: True),
            ("network", lambda b: b.name != "SetNetworkTimeout" or re.search(r"LOADK R[12] K(?:50|100|200|500|-1)$",
                                                                            text_of(b), re.M),
             lambda p: 'K"setnetworktimeout"' in text_of(p.blocks[0]) and 'K"netport"' in text_of(p.blocks[0])),
            ("serial", lambda b: True, lambda p: 'K"tty0"' in text_of(p.blocks[0])),
            ("errors", lambda b: (b.name != "End" or 'K"planned end"' in text_of(b)) and
             (b.name != "Error" or 'K"planned error"' in text_of(b)) and
             ("Knil" not in text_of(b) or 'K"exitonerror"' in text_of(b)) and
             (not re.search(r'K"exitonerror"\n\s*LOADK R\d K1', text_of(b)) or 'K"raiseonerror"' in text_of(b)),
             lambda p: True),
        ]
        runs = collections.Counter()
        for family, block_ok, program_ok in cases:
            members = {c.name for c in families.group(TABLE.commands)[family]}
            with self.subTest(family=family):
                for seed in range(30):
                    p = generate.new_generator(TABLE, seed, family, 0.9).program()
                    drawn = [b for b in p.blocks
                             if b.kind == "call" and b.name in members and b.note not in ("pass", "probe")]
                    self.assertTrue(drawn)
                    for b in drawn:
                        self.assertTrue(block_ok(b), b.lines)
                    self.assertTrue(program_ok(p), p.header)
                    runs[family] += any('K"runfinished"' in text_of(b) for b in drawn)
        # Run is heard of by a handler now and then.
        self.assertGreater(runs["programs"], 0)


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
        self.assertEqual(verdict.judge(None, 15, "", "", False, False, terminated=True,
                                       sigterm_planned=True).verdict, "clean")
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

    def test_where_a_run_ended(self):
        p = numbered_program(4)
        p.blocks[3].note = program.PROBE
        lines = {number: line for line, number in lines_of_calls(p).items()}

        def error_at(call, message="Number expected in argument 1!"):
            return "program.vcs:%d: %s\n" % (lines[call], message)

        trace = "".join("Now calling c%d() with arguments #1=(NUMBER)1 \n" % i for i in range(2))
        cases = [
            # (what, stdout, stderr, status, planned signal, (verdict, reached, at call))
            ("done", trace + "done\n", "", 0, False, ("clean", "end", 0)),
            ("text before done", "Now calling c0()\nabcdone\n", "", 0, False, ("clean", "end", 0)),
            ("argument error", trace, error_at(2), 1, False, ("early", "", 2)),
            ("argument error of a probe", trace, error_at(3), 1, False, ("clean", "planned", 3)),
            ("other error of a probe", trace, error_at(3, "Out of memory!"), 1, False, ("early", "", 3)),
            ("planned End after text", trace + "xyzplanned end\n", "", 0, False, ("clean", "planned", 2)),
            ("planned Error", trace, "Error: planned error\n", 1, False, ("clean", "planned", 2)),
            ("status 1 at the first call", "", "", 1, False, ("early", "", 1)),
            ("status 0 in the second call", trace, "", 0, False, ("early", "", 2)),
            ("its termination signal", trace, "", None, True, ("clean", "signal", 2)),
            ("a sanitizer's status without a report", trace + "done\n", "", 88, False, ("sanitizer", "end", 0)),
        ]
        for what, stdout, stderr, status, planned, expected in cases:
            with self.subTest(what):
                v = verdict.judge(status, 15 if status is None else 0, stdout, stderr, False, False,
                                  terminated=planned, program=p, sigterm_planned=planned)
                self.assertEqual((v.verdict, v.reached, v.at_call), expected)
                self.assertEqual(v.gets_to(("end", 0)), bool(expected[1]))
        v = verdict.judge(1, 0, trace, error_at(2), False, False, program=p)
        self.assertEqual(v.describe(), "ended early at call 2 (C1): program.vcs:%d: Number expected in argument 1!"
                         % lines[2])
        self.assertTrue(v.gets_to(("call", 1)))
        self.assertFalse(v.gets_to(("call", 2)))

    def test_a_report_is_read_whatever_its_length(self):
        entry = "Direct leak of 24 byte(s) in 1 object(s) allocated from:\n" \
                "    #0 0x7f in malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n" \
                "    #1 0x55 in NewThing ../src/core/thing.cpp:12\n\n"
        report = "==9==ERROR: LeakSanitizer: detected memory leaks\n\n" + entry * ((6 << 20) // len(entry)) + \
            "SUMMARY: AddressSanitizer: 123 byte(s) leaked in 5 allocation(s).\n"
        cases = [("a report longer than what is read back", "x\n" * 10 + report),
                 ("a report after more output than is read back", "line of output\n" * (400000) + report)]
        for what, text in cases:
            with self.subTest(what), tempfile.NamedTemporaryFile("w") as f:
                f.write(text)
                f.flush()
                self.assertGreater(os.path.getsize(f.name), 5 << 20)
                head = run.read_report(f.name)
                self.assertLess(len(head), 2 << 20)
                self.assertTrue(head.startswith("==9==ERROR: LeakSanitizer"))
                self.assertIn("SUMMARY: AddressSanitizer: 123 byte(s)", head)
                v = verdict.judge(0, 0, "done\n", run.read_limited(f.name), False, False, report=head)
                self.assertEqual(v.signature(), ("sanitizer", "leak", ("NewThing",)))

    def test_leaks_are_keyed_on_the_first_frame_of_ours(self):
        def leak(*frames):
            return "==9==ERROR: LeakSanitizer: detected memory leaks\n\nDirect leak of 8 byte(s) in 1 object(s) " \
                   "allocated from:\n" + "".join("    #%d 0x7f in %s\n" % (i, f) for i, f in enumerate(
                       ("malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69",) + frames))

        in_fontconfig = leak("FcPatternCreate (/lib/x86_64-linux-gnu/libfontconfig.so.1+0x1d)")
        in_x11 = leak("_XEnq (/lib/x86_64-linux-gnu/libX11.so.6+0x4b)")
        through_x11 = leak("_XEnq (/lib/x86_64-linux-gnu/libX11.so.6+0x4b)", "XNextEvent (/lib/libX11.so.6+0x1)",
                           "PumpX11Events ../src/display/x11/event_wait.cpp:40",
                           "WaitForEvent ../src/display/events/event_pump.cpp:88")
        keys = {name: verdict.from_sanitizer(text) for name, text in
                (("fontconfig", in_fontconfig), ("x11", in_x11), ("through", through_x11))}
        self.assertEqual(keys["through"], ("sanitizer", "leak", ("PumpX11Events", "WaitForEvent")))
        self.assertEqual(keys["x11"][2][0], "no project frame")
        self.assertNotEqual(keys["fontconfig"], keys["x11"])
        by_kind = [verdict.Verdict(*k) for k in (keys["fontconfig"], keys["x11"])]
        self.assertFalse(fuzz.same_failure(by_kind[0], by_kind[1]))
        self.assertNotEqual(fuzz.signature_id(by_kind[0]), fuzz.signature_id(by_kind[1]))

    def test_sanitizer_options_are_merged_with_the_callers(self):
        env = run.environment(":5", "/tmp/h", {"ASAN_OPTIONS": "strict_string_checks=1:detect_leaks=0",
                                               "UBSAN_OPTIONS": "print_stacktrace=0", "PATH": "/bin"})

        def options(name):
            return dict(item.split("=", 1) for item in env[name].split(":"))

        asan, ubsan, lsan = options("ASAN_OPTIONS"), options("UBSAN_OPTIONS"), options("LSAN_OPTIONS")
        self.assertEqual(asan["strict_string_checks"], "1")
        self.assertEqual((asan["detect_leaks"], asan["exitcode"], asan["fast_unwind_on_malloc"]), ("1", "86", "0"))
        self.assertEqual((ubsan["print_stacktrace"], ubsan["exitcode"]), ("1", "87"))
        self.assertEqual((lsan["exitcode"], lsan["fast_unwind_on_malloc"]), ("88", "0"))
        self.assertTrue(lsan["suppressions"].endswith("suppressions.txt"))
        self.assertEqual(set(verdict.SANITIZER_STATUS), {int(asan["exitcode"]), int(ubsan["exitcode"]),
                                                         int(lsan["exitcode"])})

    def test_the_termination_limit_grows_with_the_block_asked_for(self):
        cases = [
            ("  LOADK R1 K16\n  LOADK R2 K16\n", 1.0),
            # 32768 x 16384 x 4 bytes: 2 GiB, seconds for the sanitizer to free.
            ("  LOADK R1 K32768\n  LOADK R2 K16384\n", 1.0 + 2 * run.FREE_SECONDS_PER_GIB),
            ("  LOADK R1 K4294967295\n  LOADK R2 K4294967295\n", 1.0 + 3 * run.FREE_SECONDS_PER_GIB),
        ]
        for source, limit in cases:
            with self.subTest(source=source):
                self.assertAlmostEqual(run.termination_limit(source, 1.0), limit, places=3)


def lines_of_calls(p):
    """{line of the rendered program: number of the call block holding it}
    for the first line of each call block."""
    out, line, number = {}, len(p.header), 0
    for b in p.blocks:
        line += 1
        if b.kind == "call":
            number += 1
            out[line + 1] = number
        line += len(b.lines)
    return out


def work_verdict(trace, states, stack=""):
    return verdict.judge(None, 15, "Now calling %s\n" % trace, "", True, False, states + stack, terminated=True)


LOCKED = """Thread 1 (Thread 0x7f (LWP 10) "vellacort"):
#0  futex_wait (private=0, expected=2, futex_word=0x5) at ../sysdeps/nptl/futex-internal.h:146
#1  __lll_lock_wait (futex=0x5, private=0) at ./nptl/lowlevellock.c:49
#2  0x00007f in ___pthread_mutex_lock (mutex=0x5) at ./nptl/pthread_mutex_lock.c:93
#3  0x00005 in LockPixels (b=0x6) at ../src/pixel/lock.cpp:20
#4  0x00005 in CmdEdgeBrush (L=0x6) at ../src/brush/filters.cpp:80
"""
WORKING = """Thread 1 (Thread 0x7f (LWP 10) "vellacort"):
#0  0x00005 in ConvolveRows (rows=...) at ../src/pixel/filters/convolve.cpp:120
#1  0x00005 in CmdEdgeBrush (L=0x6) at ../src/brush/filters.cpp:82
"""


class KnownTest(unittest.TestCase):
    def test_work_asked_for_is_told_by_evidence_not_names(self):
        asked = known.ASKED_FOR
        cases = [
            ("a deadlock after a filter of a huge radius", "edgebrush() with arguments #1=(NUMBER)1 "
             "#2=(NUMBER)1e+09 ", "main 10 state S cpu 0% switches 0 wait futex_do_wait\n", LOCKED, None),
            ("a filter of a huge radius working", "edgebrush() with arguments #1=(NUMBER)1 #2=(NUMBER)1e+09 ",
             "main 10 state R cpu 100% switches 2 wait -\n", WORKING, asked),
            ("the same filter, but the main thread waits on its lock while another thread works",
             "edgebrush() with arguments #1=(NUMBER)1 #2=(NUMBER)1e+09 ",
             "main 10 state S cpu 1% switches 3 wait futex_do_wait\nthread 11 state R cpu 100% switches 0 wait -\n",
             LOCKED, None),
            ("a long move waiting between frames (no stack)", "movebrush() with arguments #1=(NUMBER)1 "
             "#2=(NUMBER)0 #3=(NUMBER)0 #4=(NUMBER)1e+09 #5=(NUMBER)0 ",
             "main 10 state S cpu 0% switches 48 wait hrtimer_nanosleep\n", "", asked),
            ("a move of files that waits", 'movefile() with arguments #1=(STRING)"a" #2=(STRING)"b" ',
             "main 10 state S cpu 0% switches 48 wait pipe_read\n", "", None),
            ("a filter of a small radius that does not end", "edgebrush() with arguments #1=(NUMBER)1 "
             "#2=(NUMBER)3 ", "main 10 state R cpu 100% switches 0 wait -\n", WORKING, None),
            ("a large argument, but the main thread in another command", "box() with arguments #1=(NUMBER)1e+09 ",
             "main 10 state R cpu 100% switches 0 wait -\n", WORKING, None),
        ]
        for what, trace, states, stack, expected in cases:
            with self.subTest(what):
                self.assertEqual(known.recognise(work_verdict(trace, states, stack)), expected)
        self.assertFalse(known.is_fault(asked))


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!%s\n%s" % (sys.executable, text))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


STAND_IN = """import os, re, sys, threading
sys.path.insert(0, %r)
import program
MODE = %r
p = program.parse(open(sys.argv[-1]).read())
calls = p.main_calls()

def trace(block, extra=""):
    print("Now calling %%s() with arguments #1=(NUMBER)1 %%s" %% (block.name.lower(), extra), flush=True)

if MODE == "first call":
    trace(calls[0][1])
    sys.exit(1)
if MODE == "deadlock after a filter":
    trace(calls[0][1])
    print("Now calling edgebrush() with arguments #1=(NUMBER)1 #2=(NUMBER)1e+09 ", flush=True)
    threading.Event().wait()
if MODE == "ends at call 3":
    for n, b in calls[:3]:
        trace(b)
    sys.stderr.write("program.vcs:%%d: Number expected in argument 1!\\n" %% [
        line for line in range(1, 10000) if p.call_at_line(line)[0] == 3][0])
    sys.exit(1)
for n, b in calls:
    trace(b)
print("done", flush=True)
if MODE == "leak over 4 MiB":
    entry = "Direct leak of 8 byte(s) in 1 object(s) allocated from:\\n    #0 0x7f in malloc " \\
            "../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\\n    #1 0x55 in NewThing " \\
            "../src/core/thing.cpp:12\\n\\n"
    sys.stderr.write("==9==ERROR: LeakSanitizer: detected memory leaks\\n\\n" + entry * ((5 << 20) // len(entry)) +
                     "SUMMARY: AddressSanitizer: 8 byte(s) leaked in 1 allocation(s).\\n")
if MODE == "crash":
    sys.stderr.write("==9==ERROR: AddressSanitizer: SEGV on unknown address 0x0\\n"
                     "    #0 0x55 in CmdFrobnicate ../src/newlib/frobnicate.cpp:5\\n"
                     "    #1 0x55 in RunNative ../src/core/vm/call.cpp:128\\n")
    sys.exit(86)
"""


class StandIn:
    """A build folder whose player plays a part (MODE of STAND_IN) and whose
    tools copy the program through unchanged: the applet is the program."""

    def __init__(self, folder, mode):
        self.build = os.path.join(folder, "build")
        for sub in ("tools", "tests"):
            os.makedirs(os.path.join(self.build, sub), exist_ok=True)
        with open(os.path.join(folder, "rows.txt"), "w") as f:
            f.write(ROWS)
        write_script(os.path.join(self.build, "vellacort"), STAND_IN % (SEQUENCES, mode))
        write_script(os.path.join(self.build, "tools", "vcasm"),
                     "import shutil, sys\nshutil.copy(sys.argv[1], sys.argv[3])\n")
        write_script(os.path.join(self.build, "tools", "vcapplet"),
                     "import shutil, sys\nshutil.copy(sys.argv[4], sys.argv[2])\n")
        write_script(os.path.join(self.build, "tools", "vc_reference"),
                     "import sys\nopen(sys.argv[2], 'w').write(open(%r).read())\n" % os.path.join(folder, "rows.txt"))
        write_script(os.path.join(self.build, "tests", "vc_sequence_files"), "import os, sys\n")


@contextlib.contextmanager
def quiet_display():
    """No X server is needed by a stand-in: the runner is told of one."""
    kept = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = ":stand-in"
    try:
        with contextlib.redirect_stdout(io.StringIO()) as out:
            yield out
    finally:
        if kept is None:
            del os.environ["DISPLAY"]
        else:
            os.environ["DISPLAY"] = kept


def kept_program(reach="end"):
    p = generate.new_generator(TABLE, 3).program("stand-in")
    p.header = [h for h in p.header if not h.startswith("run:")]
    return p.with_reach(("end", 0) if reach == "end" else ("call", reach))


class ReplayTest(unittest.TestCase):
    def replay(self, mode, p):
        with tempfile.TemporaryDirectory() as folder:
            stand_in = StandIn(folder, mode)
            kept = os.path.join(folder, "kept")
            os.makedirs(kept)
            with open(os.path.join(kept, "a.vcs"), "w") as f:
                f.write(p.render())
            with quiet_display() as out:
                status = replay.main(["replay.py", stand_in.build, kept, "--time-limit", "3", "--term-limit", "2"])
            return status, out.getvalue()

    def test_the_replay_fails_a_player_that_does_not_get_there(self):
        cases = [
            ("first call", "end", 1, "ended early at call 1"),
            ("leak over 4 MiB", "end", 1, "sanitizer leak in NewThing"),
            ("deadlock after a filter", "end", 1, "hang time limit"),
            ("reaches its end", "end", 0, "clean, end"),
            ("ends at call 3", 2, 0, "clean"),
            ("ends at call 3", 3, 1, "it must get to past call 3"),
        ]
        for mode, reach, status, shown in cases:
            with self.subTest(mode=mode, reach=reach):
                got, out = self.replay(mode, kept_program(reach))
                self.assertEqual(got, status, out)
                self.assertIn(shown, out)


class KeepTest(unittest.TestCase):
    def test_keep_checks_the_run_and_never_writes_over_a_kept_program(self):
        with tempfile.TemporaryDirectory() as folder:
            finding = os.path.join(folder, "found", "abc")
            os.makedirs(finding)
            with open(os.path.join(folder, "found", "index.json"), "w") as f:
                json.dump({"abc": {"state": "shrunk", "count": 2}}, f)
            shrunk = os.path.join(finding, "shrunk.vcs")
            p = kept_program()
            p.header = [h for h in p.header if not h.startswith("reach:")]
            with open(shrunk, "w") as f:
                f.write(p.render())
            kept = os.path.join(folder, "kept")
            os.makedirs(kept)
            import keep
            for mode, name, status in (("crash", "a", 1), ("reaches its end", "a", 0), ("reaches its end", "a", 1)):
                with self.subTest(mode=mode):
                    stand_in = StandIn(os.path.join(folder, mode.replace(" ", "-")), mode)
                    with quiet_display():
                        got = keep.main(["keep.py", shrunk, name, "what it found", "--build", stand_in.build,
                                         "--folder", kept])
                    self.assertEqual(got, status)
            with open(os.path.join(kept, "a.vcs")) as f:
                text = f.read()
            self.assertTrue(text.startswith("; found: what it found\n"))
            self.assertEqual(program.parse(text).reach(), ("end", 0))
            with open(os.path.join(folder, "found", "index.json")) as f:
                self.assertEqual(json.load(f)["abc"]["state"], "kept")


class CampaignTest(unittest.TestCase):
    def campaign(self, build, out, seed):
        return subprocess.run([sys.executable, os.path.join(SEQUENCES, "fuzz.py"), "--build", build, "--out", out,
                               "--seconds", "2", "--seed", str(seed), "--time-limit", "5", "--shrink-budget", "8",
                               "--shrink-time-limit", "5"], capture_output=True, text=True, timeout=300)

    def test_a_new_fault_fails_the_run_once_and_is_remembered(self):
        if not shutil.which("Xvfb"):
            self.skipTest("no Xvfb")
        with tempfile.TemporaryDirectory() as folder:
            stand_in = StandIn(folder, "crash")
            out = os.path.join(folder, "out")
            first = self.campaign(stand_in.build, out, 1000)
            self.assertEqual(first.returncode, 1, first.stdout + first.stderr)
            self.assertIn("new faults:", first.stdout)
            with open(os.path.join(out, "findings", "sequences", "index.json")) as f:
                index = json.load(f)
            self.assertEqual(len(index), 1, index)
            (sid, entry), = index.items()
            self.assertEqual(entry["state"], "shrunk")
            original = os.path.join(entry["folder"], "original.vcs")
            with open(original) as f:
                before = f.read()
            self.assertLess(entry["calls"], len(program.parse(before).calls()))
            # A second run counts what the first found, shrinks nothing and
            # writes over nothing; no new fault, so it does not fail.
            second = self.campaign(stand_in.build, out, 5000)
            self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
            self.assertNotIn("shrunk to", second.stdout)
            with open(os.path.join(out, "findings", "sequences", "index.json")) as f:
                again = json.load(f)[sid]
            self.assertGreater(again["count"], entry["count"])
            self.assertEqual(again["first_seed"], entry["first_seed"])
            with open(original) as f:
                self.assertEqual(f.read(), before)
            self.assertRegex(second.stdout, r"programs \d+ reached their end \d+ \(\d+\.\d%\)")


if __name__ == "__main__":
    random.seed(0)
    unittest.main()
