"""The heavy cases, generated from the player's command rows.

Every argument of a row gets a role from its name (the rows' reference
lines, as scripts/sequences/rows.py reads them): an object the set-up makes
big, a number or a string or a table that carries an aspect of heavy work
(a size, a count, repeats, a radius, a long string, a large table, a big
input file, options that scale or shadow, a slow speed), or a plain value
that keeps the call valid. A row gets one case per aspect it takes: those
arguments heavy, the others plain, after the set-up the heavy values need.
A row that blocks by its nature (a wait, a requester) gets the case "wait"
with plain values. What a row cannot be given is listed with the reason
(`sweep.py --list`). OVERRIDES holds what a name does not tell.
"""
import re
from dataclasses import dataclass, field

from generate import Emitter  # scripts/sequences/generate.py

SIDE = 16000               # px of the big pictures
SMALL_SIDE = 64
BIG_COUNT = 100_000_000    # counts and lengths of results
FRAMES = 100_000           # frame counts (of a small picture)
REPEATS = 1_000_000
RADIUS = 2000
STRING_BYTES = 100_000_000
TABLE_ENTRIES = 1_000_000
PATH_POINTS = 100_000
MEM_BYTES = 256 << 20
SLOW_SPEED = 1
CALL_MARK, BACK_MARK = "@@call", "@@back"

ASPECTS = ("object", "size", "count", "frames", "repeat", "radius", "string", "table", "file", "transform",
           "shadow", "speed", "wait", "display", "search", "pattern", "edge", "gradient", "puzzle")
ASPECT_NOTES = {
    "object": "the object the row works on is big (a %d px picture, %d MB of sound, a 3 GB file, a path of %d "
              "points, %d MB of memory)" % (SIDE, 400, PATH_POINTS, MEM_BYTES >> 20),
    "size": "sizes of %d px" % SIDE,
    "count": "counts and lengths of %d" % BIG_COUNT,
    "frames": "%d frames" % FRAMES,
    "repeat": "%d repeats" % REPEATS,
    "radius": "radii of %d" % RADIUS,
    "string": "strings of %d MB" % (STRING_BYTES // 1000000),
    "table": "tables of %d entries" % TABLE_ENTRIES,
    "file": "big input files (scripts/heavy/bigfiles.py)",
    "transform": "options that scale to %d px and rotate" % SIDE,
    "shadow": "options with a shadow and a border of radius %d" % RADIUS,
    "speed": "the slowest speed",
    "wait": "plain arguments: the row waits by its nature",
    "display": "the display made %d px square first" % (SIDE // 2),
    "search": "a case-blind search of 1001 bytes in 1 MB",
    "pattern": "a pattern that backtracks over 2400 bytes",
    "edge": "text with an edge style of %d px" % (RADIUS // 4),
    "gradient": "a gradient fill style",
    "puzzle": "the puzzle effect over a %d px part" % SIDE,
}


# --- values ----------------------------------------------------------------------


def num(x):
    return ("num", x)


def text(s):
    return ("str", s)


def glob(name):
    return ("global", name)


def table(pairs):
    return ("table", [(text(k) if isinstance(k, str) else num(k), v) for k, v in pairs])


NIL = ("nil",)


@dataclass
class Plan:
    """One call: its arguments (values), what the set-up must make, and a
    readable form of each argument."""
    values: list = field(default_factory=list)
    needs: list = field(default_factory=list)
    shown: list = field(default_factory=list)

    def add(self, value, shown, *needs):
        self.values.append(value)
        self.shown.append(shown)
        for n in needs:
            if n not in self.needs:
                self.needs.append(n)


@dataclass
class Case:
    library: str
    row: str
    aspect: str
    setup: list      # assembly lines
    call: list       # assembly lines of the call
    shown: str       # the call as a reader would write it
    needs: list

    @property
    def key(self):
        return "%s/%s" % (self.row, self.aspect)


# --- the set-up ------------------------------------------------------------------

# need -> (the needs it builds on, the calls that make it). A call is (name,
# values) or ("=global", name, values) to keep the first result.
def setups(data):
    big_brush = ("CreateGradientBrush", [num(1), num(SIDE), num(SIDE), ("const", "LINEAR"), num(0xFF2000),
                                         num(0x0020FF)])
    return {
        "brush": ([], [big_brush]),
        "brush2": ([], [("CreateGradientBrush", [num(2), num(SIDE), num(SIDE), ("const", "LINEAR"), num(0x00FF00),
                                                 num(0xFF00FF)])]),
        "brush-alpha": ([], [("CreateBrush", [num(1), num(SIDE), num(SIDE), num(0xFF8040),
                                              table([("alphachannel", num(1))])])]),
        "brush-mask": ([], [("CreateBrush", [num(1), num(SIDE), num(SIDE), num(0xFF8040),
                                             table([("mask", num(1))])])]),
        "brush-small": ([], [("CreateBrush", [num(3), num(SMALL_SIDE), num(SMALL_SIDE), num(0xFF8040)])]),
        "bgpic": ([], [("CreateGradientBGPic", [num(1), ("const", "LINEAR"), num(0xFF2000), num(0x0020FF),
                                                num(SIDE), num(SIDE)])]),
        "layers": ([], [("EnableLayers", [])]),
        "layer": (["brush", "layers"], [("DisplayBrush", [num(1), num(0), num(0)])]),
        "layer2": (["layer"], [("DisplayBrush", [num(1), num(10), num(10)])]),
        "anim": (["brush"], [("CreateAnim", [num(1), num(1), num(SIDE // 10), num(SIDE // 10), num(100),
                                              num(10)])]),
        "anim-small": (["brush-small"], [("CreateAnim", [num(1), num(3), num(32), num(32), num(4), num(2)])]),
        "sprite": (["brush"], [("CreateSprite", [num(1), ("const", "BRUSH"), num(1)])]),
        "sprite-shown": (["sprite"], [("DisplaySprite", [num(1), num(0), num(0)])]),
        "textobject": ([], [("SetFont", [text(":::default_sans"), num(400)]),
                            ("CreateTextObject", [num(1), text("Heavy text " * 200),
                                                  table([("wordwrap", num(SIDE))])])]),
        "sample": ([], [("LoadSample", [num(1), text(data + "/big.wav")])]),
        "sample2": ([], [("LoadSample", [num(2), text(data + "/big.wav")])]),
        "sample-playing": (["sample-small"], [("PlaySample", [num(1), num(0)])]),
        "sample-small": ([], [("CreateSample", [num(1), table([(i, num(i % 2 * 100 - 50)) for i in range(64)]),
                                                num(8000)])]),
        "music": ([], [("OpenMusic", [num(1), text(data + "/big.wav")])]),
        "music-playing": ([], [("OpenMusic", [num(1), text(data + "/t.mod")]), ("PlayMusic", [num(1)])]),
        "module": ([], [("LoadModule", [num(1), text(data + "/t.mod")])]),
        "video": ([], [("OpenVideo", [num(1), text(data + "/v.cdxl")])]),
        "file": ([], [("OpenFile", [num(1), text(data + "/big.bin")])]),
        "file-text": ([], [("OpenFile", [num(1), text(data + "/big.txt")])]),
        "file-write": ([], [("OpenFile", [num(1), text("written.dat"), ("const", "MODE_WRITE")])]),
        "file2-write": ([], [("OpenFile", [num(2), text("written2.dat"), ("const", "MODE_WRITE")])]),
        "directory": ([], [("OpenDirectory", [num(1), text(data + "/many")])]),
        "mem": ([], [("AllocMem", [num(1), num(MEM_BYTES)])]),
        "mem2": ([], [("AllocMem", [num(2), num(MEM_BYTES)])]),
        "path": ([], [("StartPath", [num(1)]), ("@path", 1, PATH_POINTS)]),
        "font": ([], [("OpenFont", [num(1), text(":::default_sans"), num(400)])]),
        "display2": ([], [("CreateDisplay", [num(2), table([("width", num(SIDE // 2)), ("height", num(SIDE // 2)),
                                                            ("hidden", num(1))])])]),
        "timer": ([], [("StartTimer", [num(1)])]),
        "clipregion": ([], [("CreateClipRegion", [num(1), ("const", "BOX"), num(0), num(0), num(640), num(480)])]),
        "pointer": (["brush-small"], [("CreatePointer", [num(1), ("const", "BRUSH"), num(3)])]),
        "icon": (["brush"], [("CreateIcon", [num(1), table([(0, table([("image", num(1))]))])])]),
        "move": (["brush"], [("AddMove", [num(1), ("const", "BRUSH"), num(1), num(0), num(0)])]),
        "menu": ([], [("CreateMenu", [num(1), table([(0, table([(0, text("File")), (1, table([(0, table([
            (0, text("Quit")), ("id", text("quit"))]))]))]))])])]),
        "layer-anim": (["anim", "layers"], [("DisplayAnimFrame", [num(1), num(0), num(0), num(1)])]),
        "path2": ([], [("StartPath", [num(2)]), ("LineTo", [num(2), num(10), num(10)])]),
        "font-inbuilt": ([], [("SetFont", [text(":::default_sans"), num(40),
                                           table([("engine", ("const", "FONTENGINE_INBUILT"))])])]),
        "animstream": ([], [("BeginAnimStream", [num(1), text("stream.gif"), num(SIDE), num(SIDE)])]),
        "file-table": (["t_big"], [("OpenFile", [num(2), text("table.dat"), ("const", "MODE_WRITE")]),
                                   ("WriteTable", [num(2), glob("t_big")]), ("CloseFile", [num(2)]),
                                   ("OpenFile", [num(1), text("table.dat")])]),
        "display-big": ([], [("ChangeDisplaySize", [num(SIDE // 2), num(SIDE // 2)])]),
        "doublebuffer": ([], [("BeginDoubleBuffer", [])]),
        "brush-selected": (["brush"], [("SelectBrush", [num(1)])]),
        "clipboard-image": (["brush"], [("SetClipboard", [("const", "CLIPBOARD_IMAGE"), num(1)])]),
        "edge-style": ([], [("SetFont", [text(":::default_sans"), num(200)]),
                            ("SetFormStyle", [("const", "EDGE"), num(0xFF0000), num(RADIUS // 4)])]),
        "fill-gradient": ([], [("SetFillStyle", [("const", "FILLGRADIENT"), ("const", "LINEAR"), num(0xFF0000),
                                                 num(0x0000FF), num(33)])]),
        "compressed": ([], [("CompressFile", [text(data + "/big.txt"), text("compressed.dat")])]),
        "s_a": ([], [("=s_a", "RepeatStr", [text("a"), num(10**6)])]),
        "s_kv": ([], [("=s_kv", "RepeatStr", [text("key = value "), num(200)])]),
        "s_big": ([], [("=s_big", "RepeatStr", [text("ab"), num(STRING_BYTES // 2)])]),
        "s_big2": ([], [("=s_big2", "RepeatStr", [text("ba"), num(STRING_BYTES // 2)])]),
        "t_big": ([], [("@table", "t_big", TABLE_ENTRIES, 65)]),
        "noop": ([], []),
    }


def order_needs(needs, table):
    done = []

    def visit(n):
        if n in done:
            return
        for d in table[n][0]:
            visit(d)
        done.append(n)
    for n in needs:
        visit(n)
    return done


class Assembler:
    """Writes the program: set-up calls, the marked call, the error handler."""

    def __init__(self, constants):
        self.constants = constants
        self.labels = 0

    def resolve(self, value):
        if value[0] == "const":
            return num(self.constants.get(value[1], 0))
        if value[0] == "table":
            return ("table", [(self.resolve(k), self.resolve(v)) for k, v in value[1]])
        return value

    def call(self, name, values, store=None, results=1):
        values = [self.resolve(v) for v in values]
        emit = Emitter("  ", 1 + len(values))
        lines = ["  .line", '  GETGLOBAL R0 K"%s"' % name.lower()]
        for i, value in enumerate(values):
            lines += emit.load(1 + i, value)
        lines.append("  CALL R0 %d %d" % (len(values) + 1, 2 if store else results))
        if store:
            lines.append('  SETGLOBAL R0 K"%s"' % store)
        return lines

    def label(self):
        self.labels += 1
        return "L%d" % self.labels

    def table_loop(self, name, count, value):
        """t[0] ... t[count - 1] = value."""
        here = self.label()
        return ["  NEWTABLE R0 0 0", "  LOADK R1 K0", "  LOADK R2 K%d" % (count - 1), "  LOADK R3 K1",
                "  LOADK R4 K%d" % value,
                "%s:" % here, "  SETTABLE R0 R1 R4", "  FORLOOP R1 @%s" % here,
                '  SETGLOBAL R0 K"%s"' % name]

    def path_loop(self, path_id, points):
        """A zigzag of long lines across the big picture."""
        here = self.label()
        # The loop's registers lie below the call's: a command may use
        # the stack above its arguments.
        return ["  LOADK R0 K0", "  LOADK R1 K%d" % (points - 1), "  LOADK R2 K1",
                "  LOADK R3 K2", "  LOADK R4 K%d" % (SIDE // 2),
                "%s:" % here, '  GETGLOBAL R5 K"lineto"', "  LOADK R6 K%d" % path_id,
                "  MOD R7 R0 R3", "  MUL R7 R7 R4", "  MOD R8 R0 R4",
                "  CALL R5 4 1", "  FORLOOP R0 @%s" % here]

    def setup_lines(self, needs, table):
        lines = []
        for need in order_needs(needs, table):
            for step in table[need][1]:
                if step[0] == "@table":
                    lines += self.table_loop(step[1], step[2], step[3])
                elif step[0] == "@path":
                    lines += self.path_loop(step[1], step[2])
                elif step[0].startswith("="):
                    lines += self.call(step[1], step[2], store=step[0][1:])
                else:
                    lines += self.call(step[0], step[1])
        return lines

    def program(self, case):
        mark = lambda m: ['  GETGLOBAL R0 K"debugprint"', '  LOADK R1 K"%s"' % m, "  CALL R0 2 1"]
        return "\n".join(
            ["; heavy case %s (%s)" % (case.key, case.shown),
             '.function main source="heavy.vcs"',
             '  GETGLOBAL R0 K"raiseonerror"', "  CLOSURE R1 __err", "  CALL R0 2 1",
             "  CLOSURE R0 noop", '  SETGLOBAL R0 K"noop"']
            + case.setup + mark(CALL_MARK) + case.call + mark(BACK_MARK)
            + ["  RETURN R0 1",
               "  .function __err params=4",
               '    GETGLOBAL R4 K"debugprint"', '    LOADK R5 K"E"', "    MOVE R6 R0", "    MOVE R7 R1",
               "    CALL R4 4 1", "    RETURN R0 1",
               "  .end",
               "  .function noop vararg", "    RETURN R0 1", "  .end",
               ".end"]) + "\n"


# --- roles of arguments ------------------------------------------------------------

# Libraries and rows the sweep leaves out, with the reason.
LEAVE_OUT = [
    ("math", r"^(?!RndStrong$)", "scalar arithmetic: no argument makes work"),
    ("network", None, "talks to peers a run does not have"),
    ("serial", None, "needs a serial device"),
    ("arexx", None, "talks to ARexx ports of other programs"),
    (None, r"^(?:RaiseOnError|ExitOnError|End|Error)$", "controls how the script itself ends"),
    (None, r"^AllocMemFromPointer$", "reads memory at any address the script names"),
    (None, r"^(?:OpenURL|ShowNotification)$", "reaches other programs of the desktop"),
]

# Rows that block by their nature: the case "wait" with plain arguments.
WAITS = re.compile(r"^(?:Wait|While)|Request$|^InKeyStr$|^Execute$")

# Kinds of the objects the set-up makes big (the kind a row's errors name).
OBJECT_NEEDS = {
    "brush": "brush", "bgpic": "bgpic", "anim": "anim", "sprite": "sprite", "textobject": "textobject",
    "sample": "sample", "music": "music", "video": "video", "file": "file", "directory": "directory",
    "mem": "mem", "path": "path", "font": "font", "display": "display2", "timer": "timer",
    "clipregion": "clipregion", "pointer": "pointer", "icon": "icon", "move": "move", "menu": "menu",
    "layer": "layer",
}
ID_NAMES = {
    "layer": "layer", "layer1": "layer", "layer2": "layer2", "brush": "brush", "brush id": "brush",
    "brush id or nil": "brush", "texture brush": "brush", "second": "brush2", "second id": "brush2",
    "bgpic id": "bgpic", "anim": "anim", "sprite": "sprite", "video id": "video", "display id": "display2",
    "block": "mem", "source block": "mem", "destination block": "mem2", "list": "move", "stream": "animstream",
}
DESTINATIONS = ("dest", "destination", "destination id", "destination id or nil", "new id", "target id")
SOURCES = ("source", "source id", "object")
FRESH_ID = 5

SIZE_NAMES = ("width", "height", "w", "h")
COUNT_NAMES = ("count", "n", "len", "length", "maximum count", "maximum length", "count >= 1", "size", "items",
               "count or wait flag")
FRAME_NAMES = ("frames",)
REPEAT_NAMES = ("times", "repeat", "times or options")
RADIUS_NAMES = ("radius", "sigma", "radius x", "radius y", "r", "ra", "rb")
PLAIN_STRINGS = {
    "sub": "ab", "search": "ab", "replace": "x", "replacement": "x", "pattern": "%a+", "separator": ",",
    "sep": ",", "trimchar": " ", "format": "%s %d", "title": "heavy", "body": "heavy", "prompt": "?",
    "command line": "sleep 30", "key$": "a", "url": "file:///dev/null", "expression": "1+2",
    "date string": "01-01-2020", "local date string": "01-01-2020", "variable name": "HOME",
    "name": "heavy", "text": "heavy", "ins": "x",
}
# String arguments that name files, and the big file a reader gets.
FILE_NAMES = ("file", "file name", "filename", "source file", "source file name", "patch file", "source",
              "virtual file name", "name", "old name", "path")
OUT_NAMES = ("destination file", "destination file name", "destination", "new name", "destination directory")
TABLE_NAMES = ("t", "table", "colour table", "vertices", "data table", "choices", "table of images from 0",
               "table of path ids", "entry table", "table or 0", "table ...")
READER_FILES = [
    (r"Brush|BGPic|Picture|Icon|Pointer|Sprite|Anim", "big.png"),
    (r"Sample|Sound", "big.wav"),
    (r"Music", "big.wav"),
    (r"Module", "t.mod"),
    (r"Video", "v.cdxl"),
    (r"Lines|Table|Function|ReadLine|String", "big.txt"),
]
READERS = re.compile(r"^(?:Load|Open|Is|Read|FileTo|FileLines|Copy|Compress|Decompress|Apply|Define|Get|"
                     r"MD5|CRC32|Play|Execute|Exists|FileSize|FileAttributes|Move|Directory|Count|Match|"
                     r"PlayAnimDisk)")
MAKER = re.compile(r"^(?:Create|Load|Open|Alloc|Define|Make|Begin|Start|Install|Insert|Grab|BGPicToBrush|"
                   r"ConvertToBrush|GetBrushLink|RGBArrayToBrush|PathToBrush|CopyTextObject)")


def left_out(command):
    for library, pattern, reason in LEAVE_OUT:
        if library and command.library != library:
            continue
        if pattern and not re.search(pattern, command.name):
            continue
        return reason
    forms = command.forms
    if any(a.name.lower() == "any" for f in forms for a in f):
        return "does nothing on this platform"
    return None


def default_of(arg):
    m = re.match(r"\s*(-?\d+(?:\.\d+)?)", arg.hint or "")
    return float(m.group(1)) if m and "." in m.group(1) else int(m.group(1)) if m else None


def plain_number(arg, command, constants):
    """A value that keeps the call valid and cheap."""
    n = arg.name.lower()
    hint = arg.hint or ""
    named = re.search(r"#([A-Z_0-9]+)", hint + " " + arg.name)
    if named and named.group(1) in constants:
        return num(constants[named.group(1)])
    d = default_of(arg)
    if d is not None:
        return num(d)
    if re.search(r"colou?r", n):
        return num(0xFF8040)
    if n in ("x2", "y2", "x3", "y3", "x4", "y4"):
        return num(100)
    if re.match(r"(?:x|y|dx|dy|x1|y1|srcx|srcy|dest x|dest y|destination x|destination y|pos|position|offset|"
                r"start|frame|source offset|destination offset|xc|yc|x offset|y offset|first|last|index)$", n):
        return num(0)
    if re.search(r"level|ratio|transparency|volume|brightness|saturation|intensity|threshold|raise", n):
        return num(50)
    if re.search(r"angle|degrees|rotate|hue", n):
        return num(33)
    if re.search(r"\bms\b|milliseconds|delay|duration|timeout", n):
        return num(10)
    if re.search(r"rate|pitch", n):
        return num(44100)
    if n in SIZE_NAMES or n in RADIUS_NAMES or n in COUNT_NAMES or n in FRAME_NAMES:
        return num(8)
    if n in REPEAT_NAMES:
        return num(1)
    if re.search(r"mode|type|style|format|kind|what|direction|flag|swap|enc|invert|smooth", n):
        return num(0)
    return num(1)


@dataclass
class Role:
    """How one argument takes part: plain value, or heavy under an aspect."""
    plain: tuple
    plain_shown: str
    plain_needs: tuple = ()
    aspect: str = ""
    heavy: tuple = None
    heavy_shown: str = ""
    heavy_needs: tuple = ()


def object_role(command, arg, position, maker):
    n = arg.name.lower()
    if n in DESTINATIONS:
        return Role(num(FRESH_ID), "%d (new)" % FRESH_ID)
    if position == 0 and maker and n in ("id", "id or nil", "brush id or nil"):
        return Role(num(FRESH_ID), "%d (new)" % FRESH_ID)
    need = ID_NAMES.get(n)
    if need is None and (n in ("id", "id or nil", "id or #none", "file", "directory") or n in SOURCES):
        need = OBJECT_NEEDS.get(command.kind)
        if command.library == "layers" and n == "id":
            need = None
    if need is None:
        return Role(num(1), "1")
    value = num(2) if need in ("brush2", "mem2", "layer2") else num(1)
    shown = "%s %d" % (need, value[1])
    if command.name.startswith(("Write", "Flush")) and need == "file":
        need = "file-write"
    elif need == "brush" and "Alpha" in command.name:
        need = "brush-alpha"
    elif need == "brush" and "Mask" in command.name:
        need = "brush-mask"
    elif need == "file" and re.search(r"Line|Chr|String|Table|Function", command.name):
        need = "file-text"
    return Role(value, shown, (need,), "object", value, "big " + shown, (need,))


def reader_file(command):
    for pattern, name in READER_FILES:
        if re.search(pattern, command.name):
            return name
    return "big.bin"


def string_role(command, arg, position, data, first_string):
    n = arg.name.lower()
    files = command.library in ("dos", "sound", "brush", "bgpic", "anim", "video", "icon", "sprite", "graphics",
                                "text", "system", "memblock")
    if n in OUT_NAMES or (n in FILE_NAMES and re.match(r"Save|StringToFile|Write|MakeDirectory|Rename|Delete|"
                                                       r"SetFileAttributes|BeginAnimStream|DumpVideo", command.name)):
        return Role(text("out%d.dat" % position), '"out%d.dat"' % position)
    if n in ("directory", "path") and command.library == "dos":
        return Role(text(data), "data folder", (), "file", text(data + "/many"), "a folder of 20000 files")
    if n in FILE_NAMES and files and not (n in ("name", "source") and command.library in ("text", "system")):
        big = reader_file(command)
        if READERS.search(command.name):
            return Role(text(data + "/" + big), big, (), "file", text(data + "/" + big), big)
        return Role(text(data + "/" + big), big)
    plain = PLAIN_STRINGS.get(n, "heavy")
    if first_string:
        return Role(text(plain), repr(plain), (), "string", glob("s_big"), "%d MB string" % (STRING_BYTES // 10**6),
                    ("s_big",))
    return Role(text(plain), repr(plain))


def number_role(command, arg, constants):
    n = arg.name.lower()
    plain = plain_number(arg, command, constants)
    shown = str(plain[1])
    if n in SIZE_NAMES:
        return Role(plain, shown, (), "size", num(SIDE), str(SIDE))
    if n in FRAME_NAMES or (n == "count" and "Frames" in command.name):
        return Role(plain, shown, (), "frames", num(FRAMES), str(FRAMES))
    if n in COUNT_NAMES and not (n == "size" and command.library not in ("memblock", "string")):
        return Role(plain, shown, (), "count", num(BIG_COUNT), str(BIG_COUNT))
    if n in REPEAT_NAMES or (n == "size" and command.name in ("CreateShadowBrush", "CreateBorderBrush")):
        value = REPEATS if n in REPEAT_NAMES else RADIUS
        return Role(plain, shown, (), "repeat" if n in REPEAT_NAMES else "radius", num(value), str(value))
    if n in RADIUS_NAMES:
        return Role(plain, shown, (), "radius", num(RADIUS), str(RADIUS))
    if n == "speed":
        return Role(plain, shown, (), "speed", num(SLOW_SPEED), str(SLOW_SPEED))
    return Role(plain, shown)


def options_role(command, arg):
    keys = set(command.options)
    plain = table([])
    roles = []
    transform = [(k, num(v)) for k, v in (("width", SIDE), ("height", SIDE), ("rotate", 33), ("smoothscale", 1))
                 if k in keys]
    if len(transform) >= 2:
        roles.append(("transform", table(transform), "{%s}" % ", ".join("%s = %s" % (k, v[1]) for k, v in transform),
                      ()))
    shadow = [(k, num(v)) for k, v in (("shadow", 1), ("shadowradius", RADIUS), ("shadowsize", 64),
                                       ("border", 1), ("bordersize", RADIUS)) if k in keys]
    if len(shadow) >= 2:
        roles.append(("shadow", table(shadow), "{%s}" % ", ".join("%s = %s" % (k, v[1]) for k, v in shadow),
                      ("layers",)))
    if "speed" in keys:
        roles.append(("speed", table([("speed", num(SLOW_SPEED))]), "{speed = %d}" % SLOW_SPEED, ()))
    if "times" in keys:
        roles.append(("repeat", table([("times", num(REPEATS))]), "{times = %d}" % REPEATS, ()))
    return plain, roles


def table_role(command, arg):
    n = arg.name.lower()
    small = table([(0, num(65)), (1, num(66)), (2, num(0))])
    if n in TABLE_NAMES:
        return Role(small, "{65, 66, 0}", (), "table", glob("t_big"), "%d-entry table" % TABLE_ENTRIES, ("t_big",))
    return Role(small, "{65, 66, 0}")


# What a name does not tell, per row: "plain" {argument: (value, shown[,
# needs])} for every case of the row; "heavy" {argument: (aspect, value,
# shown, needs)}; "drop" aspects whose values the row bounds itself; "needs"
# for every case; "skip" with the reason.
def const(name):
    return ("const", name)


QUAD = {"x1": (num(0), "0"), "y1": (num(0), "0"), "x2": (num(SIDE), str(SIDE)), "y2": (num(300), "300"),
        "x3": (num(SIDE - 300), str(SIDE - 300)), "y3": (num(SIDE), str(SIDE)), "x4": (num(200), "200"),
        "y4": (num(SIDE - 100), str(SIDE - 100))}
SHEAR = {"sx": (num(1), "1"), "rx": (num(0.3), "0.3"), "ry": (num(0.2), "0.2"), "sy": (num(1), "1")}
SQUARE = table([(i, num(v)) for i, v in enumerate((0, 0, 600, 0, 600, 600, 0, 600))])
OVERRIDES = {
    "TransformBrush": {"plain": SHEAR},
    "TransformLayer": {"plain": SHEAR},
    "PerspectiveDistortBrush": {"plain": QUAD},
    "ChangeBrushTransparency": {"plain": {"type": (const("MASK"), "#MASK")},
                                "objects": {"id": ("brush-alpha", "brush 1 with alpha")}},
    "GetBrushLink": {"plain": {"type": (const("ANIM"), "#ANIM"), "frame": (num(1), "1")},
                     "objects": {"source": ("anim", "anim 1")}},
    "ConvertToBrush": {"plain": {"type": (const("BGPIC"), "#BGPIC")}, "objects": {"source": ("bgpic", "bgpic 1")}},
    "CreateSprite": {"plain": {"type": (const("BRUSH"), "#BRUSH")}, "objects": {"source": ("brush", "brush 1")},
                     "omit": "..."},
    "MemToTable": {"plain": {"type": (const("BYTE"), "#BYTE")}},
    "TableToMem": {"plain": {"type": (const("BYTE"), "#BYTE")},
                   "heavy": {"table": ("table", glob("t_big"), "%d-entry table" % TABLE_ENTRIES, ("t_big",))}},
    "WriteBytes": {"drop": ["count"]},
    "WriteString": {"drop": ["count"]},
    "CopyFile": {"drop": ["string"], "plain": {"pattern": (NIL, "nil")}},
    "CreateLayer": {"needs": ["layers"]},
    "UndoFX": {"needs": ["layers"]},
    "CopyMem": {"objects": {"source block": ("mem", "mem 1"), "destination block": ("mem2", "mem 2")}},
    "RGBArrayToBrush": {"drop": ["size"]},
    "DeleteFile": {"drop": ["string"]},
    "Run": {"drop": ["string"]},
    "SetFont": {"plain": {"name": (text(":::default_sans"), "':::default_sans'")}, "drop": ["string"],
                "heavy": {"size": ("size", num(SIDE // 4), str(SIDE // 4), ())}},
    "OpenFont": {"plain": {"name": (text(":::default_sans"), "':::default_sans'")}, "drop": ["string"],
                 "heavy": {"size": ("size", num(SIDE // 4), str(SIDE // 4), ())}},
    "AddTextToPath": {"needs": ["font-inbuilt"]},
    "MoveSprite": {"drop": ["shadow"]},
    "WriteAnimFrame": {"plain": {"stream": (num(1), "anim stream 1 (%d px)" % SIDE, ("animstream",))}},
    "InsertSample": {"plain": {"destination id": (num(2), "big sample 2", ("sample2",))}},
    "AppendPath": {"plain": {"destination id": (num(2), "path 2", ("path2",))}},
    "RemoveSprite": {"needs": ["sprite-shown"]},
    "ReadTable": {"plain": {"file": (num(1), "file 1 of a %d-entry table" % TABLE_ENTRIES, ("file-table",))},
                  "aspects": ["object"], "heavy": {"file": ("object", num(1), "file 1 of a %d-entry table" %
                                                            TABLE_ENTRIES, ("file-table",))}},
    "CreateMenu": {"drop": ["table"]},
    "FillMusicBuffer": {"skip": "works only inside a music callback"},
    "FlushMusicBuffer": {"skip": "works only on a music stream fed by a callback"},
    "RasterizeBrush": {"skip": "works only on vector brushes"},
    "LoadPrefs": {"skip": "needs the applet's identity"},
    "SavePrefs": {"skip": "needs the applet's identity"},
    "ReadFunction": {"skip": "reads back a function, whose code is small"},
    "SetLayerName": {"plain": {"position": (num(1), "1")}, "needs": ["layer"]},
    "SetSpriteZPos": {"plain": {"position": (num(1), "1")}, "needs": ["sprite-shown"]},
    "LoadAnimFrame": {"plain": {"file": (text("@DATA/b.gif"), "b.gif"), "frame": (num(1), "1")}, "drop": ["file"]},
    "Polygon": {"plain": {"vertices": (SQUARE, "a square"), "count": (num(4), "4")}, "drop": ["count"],
                "heavy": {"count": ("table", num(TABLE_ENTRIES // 2 - 1), str(TABLE_ENTRIES // 2 - 1), ())}},
    "AddIconImage": {"drop": ["table"]},
    "SetLayerFilter": {"drop": ["table"]},
}
# Cases of a state the set-up makes rather than of an argument: {aspect:
# (needs, {argument: (value, shown)})}.
DISPLAY_STATE = (["display-big"], {})
STATES = {
    "Cls": {"display": DISPLAY_STATE},
    "Flip": {"display": (["display-big", "doublebuffer"], {})},
    "BeginDoubleBuffer": {"display": DISPLAY_STATE},
    "EndDoubleBuffer": {"display": (["display-big", "doublebuffer"], {})},
    "SaveSnapshot": {"display": DISPLAY_STATE},
    "DisableLayers": {"object": (["layer"], {})},
    "FreeLayers": {"object": (["layer"], {})},
    "RemoveLayers": {"object": (["layer"], {})},
    "RemoveSprites": {"object": (["sprite-shown"], {})},
    "EndSelect": {"object": (["brush-selected"], {})},
    "SetClipboard": {"object": (["brush"], {"format": (const("CLIPBOARD_IMAGE"), "#CLIPBOARD_IMAGE"),
                                            "data": (num(1), "big brush 1")})},
    "GetClipboard": {"object": (["clipboard-image"], {})},
    "TextOut": {"edge": (["edge-style"], {"text": (text("Heavy text " * 100), "'Heavy text ...' (1100 bytes)")})},
    "Box": {"gradient": (["fill-gradient"], {"width": (num(SIDE), str(SIDE)), "height": (num(SIDE), str(SIDE))})},
    "DisplayBGPicPartFX": {"puzzle": (["bgpic"], {
        "bgpic id": (num(1), "big bgpic 1"), "width": (num(SIDE), str(SIDE)), "height": (num(SIDE), str(SIDE)),
        "type": (const("PUZZLE"), "#PUZZLE"), "speed": (num(-1), "-1")})},
    "RndStrong": {"count": ([], {"type": (const("STRING"), "#STRING"), "n": (num(2**31 - 1), str(2**31 - 1))})},
    "PadNum": {"count": ([], {"width": (num(BIG_COUNT), str(BIG_COUNT))})},
    "FormatStr": {"string": (["s_big"], {"format": (text("%s"), "'%s'"), "values...": (glob("s_big"),
                                                                                      "100 MB string")})},
}
FILTER_NAMES = ("blur", "charcoal", "contrast", "edge", "emboss", "gamma", "grayscale", "invert", "modulate",
                "monochrome", "oilpaint", "pixelate", "sepiatone", "sharpen", "solarize", "swirl", "tint",
                "waterripple", "xflip", "yflip", "quantize")
ALL_FILTERS = table([(i, table([("name", text(n))])) for i, n in enumerate(FILTER_NAMES)])
STATES.update({
    "SetLayerFilter": {"object": (["layer"], {"layer": (num(1), "big layer 1"),
                                              "table or 0": (ALL_FILTERS, "every filter")})},
    "CreateAnim": {"size": (["brush"], {"brush": (num(1), "big brush 1"), "width": (num(SIDE), str(SIDE)),
                                        "height": (num(SIDE), str(SIDE)), "frames": (num(1), "1"),
                                        "frames per row": (num(1), "1")}),
                   "frames": (["brush"], {"brush": (num(1), "big brush 1"), "width": (num(8), "8"),
                                          "height": (num(8), "8"), "frames": (num(FRAMES), str(FRAMES)),
                                          "frames per row": (num(SIDE // 8), str(SIDE // 8))})},
    "DecompressFile": {"file": (["compressed"], {"source file name": (text("compressed.dat"),
                                                                      "big.txt compressed")})},
    "AddIconImage": {"object": (["icon", "brush2"], {
        "id": (num(1), "big icon 1"), "entry table": (table([("image", num(2))]), "{image = big brush 2}")})},
})
NEEDLE = "A" * 1000 + "b"
for _name in ("FindStr", "CountStr", "ReplaceStr"):
    STATES[_name] = {"search": (["s_a"], {"s": (glob("s_a"), "a 1 MB string of 'a'"),
                                          "sub": (text(NEEDLE), "1000 'A' and 'b'"),
                                          "search": (text(NEEDLE), "1000 'A' and 'b'"),
                                          "casesensitive": (num(0), "False")})}
KEY_VALUES = "(.-)%s*=%s*(.-)%s*;$"
for _name in ("PatternFindStr", "PatternFindStrShort", "PatternFindStrDirect", "PatternReplaceStr"):
    STATES[_name] = {"pattern": (["s_kv"], {"s": (glob("s_kv"), "200 times 'key = value '"),
                                            "pattern": (text(KEY_VALUES), repr(KEY_VALUES))})}

# Frame numbers start at 1 where a row gives no default.
for _name in ("GetAnimFrame", "DisplayAnimFrame", "SelectAnim", "SetAnimFrameDelay"):
    OVERRIDES.setdefault(_name, {}).setdefault("plain", {})["frame"] = (num(1), "1")
OVERRIDES["GetVideoFrame"] = {"plain": {"position": (num(1), "1")}}
OVERRIDES["DisplayVideoFrame"] = {"plain": {"position in ms": (num(1), "1")}, "needs": ["layers"]}
# Rows of the layers library work only with layers on; anim layers play.
for _name in ("DoMove", "SetLayerName", "LayerExists", "SelectBGPic", "Collision", "GetLayerAtPos"):
    OVERRIDES.setdefault(_name, {}).setdefault("needs", []).append("layers")
for _name in ("NextFrame", "ModifyLayerFrames", "PlayLayer", "StopLayer", "PauseLayer", "ResumeLayer", "SeekLayer"):
    OVERRIDES.setdefault(_name, {})["objects"] = {"layer": ("layer-anim", "anim layer 1")}

WAIT_NUMBERS = {"ms": 10**7, "milliseconds": 10**7, "duration": 10**6, "position": 100, "row": 200,
                "timeout in ms": 10**7}


def roles_of(command, form, data, constants):
    maker = bool(MAKER.search(command.name))
    roles = []
    first_string = True
    waits = bool(WAITS.search(command.name))
    for position, arg in enumerate(form):
        kind = arg.kind
        n = arg.name.lower()
        if kind == "number" and (n in PLAIN_STRINGS or command.library == "string" and n in ("a", "b", "value")):
            # Names the row reader takes for numbers ("sub") that are text.
            kind = "string"
        if kind == "id":
            roles.append([object_role(command, arg, position, maker)])
        elif kind == "string":
            role = string_role(command, arg, position, data, first_string)
            if role.aspect == "string":
                first_string = False
            roles.append([role])
        elif kind == "table" and command.options and (n.startswith("options") or n == "table" and
                                                       not any(k for k in TABLE_NAMES if k == n and
                                                               not command.options)):
            plain, option_roles = options_role(command, arg)
            roles.append([Role(plain, "{}", (), a, v, s, nd) for a, v, s, nd in option_roles] or [Role(plain, "{}")])
        elif kind == "table":
            roles.append([table_role(command, arg)])
        elif kind == "function":
            roles.append([Role(glob("noop"), "noop")])
        elif kind == "handlers":
            keys = [k for k in command.options if k.startswith("on")] or ["onmousedown"]
            roles.append([Role(table([(keys[0], glob("noop"))]), "{%s = noop}" % keys[0])])
        elif kind == "const":
            value = constants.get(arg.hint, 0)
            roles.append([Role(num(value), arg.name)])
        elif kind in ("values", "pairs", "nil"):
            if kind == "values" and not arg.optional:
                roles.append([Role(text("heavy"), "'heavy'", (), "string", glob("s_big"), "%d MB string" %
                                   (STRING_BYTES // 10**6), ("s_big",))])
            else:
                roles.append([Role(NIL, "nil")])
        else:
            role = number_role(command, arg, constants)
            if waits and n in WAIT_NUMBERS:
                role = Role(num(WAIT_NUMBERS[n]), str(WAIT_NUMBERS[n]))
            roles.append([role])
    override = OVERRIDES.get(command.name, {})
    for position, arg in enumerate(form):
        n = arg.name.lower()
        if n in override.get("plain", {}) and override["plain"][n][0][0] == "str":
            value = override["plain"][n][0][1].replace("@DATA", data)
            override = dict(override, plain=dict(override["plain"], **{n: (text(value),) + override["plain"][n][1:]}))
        if n in override.get("plain", {}):
            value, shown = override["plain"][n][:2]
            needs = tuple(override["plain"][n][2]) if len(override["plain"][n]) > 2 else ()
            roles[position] = [Role(value, shown, needs, r.aspect, r.heavy, r.heavy_shown, r.heavy_needs)
                               for r in roles[position]]
        if n in override.get("objects", {}):
            need, shown = override["objects"][n]
            roles[position] = [Role(num(1), shown, (need,), "object", num(1), "big " + shown, (need,))]
        if n in override.get("heavy", {}):
            aspect, value, shown, needs = override["heavy"][n]
            base = roles[position][0]
            roles[position] = [r for r in roles[position] if r.aspect and r.aspect != aspect] + [
                Role(base.plain, base.plain_shown, base.plain_needs, aspect, value, shown, tuple(needs))]
    return roles


SMALL_VARIANTS = {"anim": ("anim-small", 1), "brush": ("brush-small", 3)}


def cases_of(command, data, constants):
    """The cases of one row, or ([], reason)."""
    reason = left_out(command)
    if reason:
        return [], reason
    override = OVERRIDES.get(command.name, {})
    if "skip" in override:
        return [], override["skip"]
    form = command.forms[override.get("form", 0)]
    if "omit" in override:
        form = form[:[a.name for a in form].index(override["omit"])]
    roles = roles_of(command, form, data, constants)
    waits = bool(WAITS.search(command.name))
    aspects = [] if waits else [a for a in ASPECTS if any(r.aspect == a for rs in roles for r in rs)]
    if waits:
        aspects = ["wait"]
    aspects += [a for a in override.get("aspects", []) if a not in aspects]
    aspects = [a for a in aspects if a not in override.get("drop", [])]
    states = STATES.get(command.name, {})
    aspects = [a for a in aspects if a not in states] + list(states)
    if not aspects:
        if not form:
            return [], "takes no arguments"
        return [], "no argument makes work (%s)" % ", ".join(a.name for a in form)
    cases = []
    for aspect in aspects:
        if aspect in states:
            cases.append((aspect,) + state_plan(command.name, form, roles, *states[aspect]))
            continue
        last = max([i for i, rs in enumerate(roles) if any(r.aspect == aspect for r in rs)] +
                   [i for i, a in enumerate(form) if not a.optional] + [-1])
        plan = Plan()
        for i in range(last + 1):
            chosen = next((r for r in roles[i] if r.aspect == aspect), None)
            if chosen is not None and aspect != "wait":
                needs = chosen.heavy_needs
                if aspect == "frames" and not override.get("big"):
                    needs = tuple(SMALL_VARIANTS.get(nd, (nd,))[0] for nd in needs)
                plan.add(chosen.heavy, chosen.heavy_shown, *needs)
            else:
                r = roles[i][0]
                value, needs = r.plain, r.plain_needs
                if aspect == "frames" and needs and needs[0] in SMALL_VARIANTS and not override.get("big"):
                    need, ident = SMALL_VARIANTS[needs[0]]
                    value, needs = num(ident), (need,)
                plan.add(value, r.plain_shown, *needs)
        for need in override.get("needs", []):
            if need not in plan.needs:
                plan.needs.insert(0, need)
        shown = "%s(%s)" % (command.name, ", ".join(plan.shown))
        cases.append((aspect, plan, shown))
    return cases, None


def state_plan(name, form, roles, needs, values):
    """A case with plain values but those given, after the given set-up."""
    names = [a.name.lower() for a in form]
    last = max([names.index(n) for n in values if n in names] +
               [i for i, a in enumerate(form) if not a.optional] + [-1])
    plan = Plan()
    for need in needs:
        plan.needs.append(need)
    for i in range(last + 1):
        if names[i] in values:
            value, shown = values[names[i]]
            plan.add(value, shown)
        else:
            r = roles[i][0]
            plan.add(r.plain, r.plain_shown, *r.plain_needs)
    return plan, "%s(%s)" % (name, ", ".join(plan.shown))


def build(table_, data):
    """(cases, left out): every case of every row, and {row: reason}."""
    constants = {}
    for values in table_.constants.values():
        for name, value in values.items():
            constants.setdefault(name, value)
    assembler = Assembler(constants)
    made = setups(data)
    out, skipped = [], {}
    for command in table_.commands:
        found, reason = cases_of(command, data, constants)
        if reason:
            skipped[command.name] = (command.library, reason)
            continue
        for aspect, plan, shown in found:
            setup = assembler.setup_lines(plan.needs, made)
            call = assembler.call(command.name, plan.values)
            out.append(Case(command.library, command.name, aspect, setup, call, shown, list(plan.needs)))
    return out, skipped


def program(case, constants=None):
    return Assembler(constants or {}).program(case)
