"""Random programs of command calls drawn from the player's rows.

A program: the error handler and a heartbeat interval (so WaitEvent always
returns), a few calls that make objects, then 30 to 200 calls of every kind
with event passes (WaitEvent, CheckEvent) between them, "done", sometimes
End. Calls in the main function run with an error handler (RaiseOnError),
so a failing call goes on to the next; three handler functions (c1, c2,
c3), which the calls hand to intervals, timeouts, event handlers and
buttons, make random calls of their own in the error-code form. Ids come
from a small pool: 1 to 3, now and then 0, -1, a fresh id, Nil (an
automatic id, kept in a global that later calls of its library may pass on).
"""
import math
import random
import re

from families import FAMILIES, OTHER, group, is_maker
from program import Block, Program

DATA_FILES = ["a.png", "b.gif", "a.anim", "a.wav", "t.mod", "v.cdxl", "lines.txt"]
FILES_BY_WORD = [
    (("Brush", "BGPic", "Sprite", "Icon", "Picture", "Pointer", "Image"), ["a.png", "b.gif"]),
    (("Anim",), ["a.anim", "b.gif"]),
    (("Sample", "Sound"), ["a.wav"]),
    (("Music", "Module", "Song"), ["t.mod", "a.wav"]),
    (("Video",), ["v.cdxl", "b.gif"]),
    (("File", "Line", "String", "Read", "Table", "Function", "Directory", "Patch", "MD5", "CRC32"), ["lines.txt"]),
]
OTHER_FILES = ["nosuch.dat", "out1.dat", "sub/out2.dat", "", "."]
TEXTS = ["", "a", "Hello", "%s%d%%", "line\nbreak", "\xc3\x84\xc3\xb6\xc3\xbc", "x" * 300, "1", "#?", "*"]
HANDLERS = ["c1", "c2", "c3"]
HEARTBEAT_ID = 9  # outside the pool: no random call clears it

EDGE_INTS = [0, 1, -1, 2, 255, 256, 65535, 65536, 2147483647, -2147483648, 4294967295, 1e9, 0.5, -0.5]
EDGE_FLOATS = ["inf", "-inf", "nan", 1e300, -1e300]


class Generator:
    def __init__(self, table, rng, focus=None, focus_weight=0.5):
        self.table = table
        self.rng = rng
        self.groups = group(table.commands)
        self.focus = focus if focus in self.groups else None
        self.focus_weight = focus_weight
        self.constants = {}
        for library, values in table.constants.items():
            for name, value in values.items():
                self.constants.setdefault(name, value)

    # --- choosing commands ---------------------------------------------------

    def pick_command(self, makers_only=False):
        rng = self.rng
        if self.focus and rng.random() < self.focus_weight:
            family = self.focus
        else:
            family = rng.choice([f for f in FAMILIES if f in self.groups and (f != OTHER or rng.random() < 0.3)])
        commands = self.groups[family]
        if makers_only:
            commands = [c for c in commands if is_maker(c)] or [c for cs in self.groups.values() for c in cs
                                                                 if is_maker(c)]
        elif rng.random() < 0.3:
            makers = [c for c in commands if is_maker(c)]
            commands = makers or commands
        return rng.choice(commands)

    # --- the program --------------------------------------------------------------

    def program(self, seed_note=""):
        rng = self.rng
        p = Program(header=["sequence program" + (" " + seed_note if seed_note else "")])
        if rng.random() < 0.15:
            p.header.append("run: sigterm-after=%.2f" % rng.uniform(0.3, 4.0))
        p.blocks.append(Block("fixed", "", [
            '.function main source="program.vcs"',
            '  GETGLOBAL R0 K"raiseonerror"', "  CLOSURE R1 __err", "  CALL R0 2 1",
            *[line for h in HANDLERS + ["tick"] for line in ("  CLOSURE R0 " + h, '  SETGLOBAL R0 K"%s"' % h)],
            '  GETGLOBAL R0 K"setinterval"', "  LOADK R1 K%d" % HEARTBEAT_ID, '  GETGLOBAL R2 K"tick"',
            "  LOADK R3 K20", "  CALL R0 4 1"]))
        for _ in range(rng.randint(3, 12)):
            p.blocks.append(self.call_block(self.pick_command(makers_only=True), main=True))
        for _ in range(rng.randint(30, 200)):
            roll = rng.random()
            if roll < 0.08:
                p.blocks.append(self.event_pass("WaitEvent", main=True))
            elif roll < 0.12:
                p.blocks.append(self.event_pass("CheckEvent", main=True))
            else:
                p.blocks.append(self.call_block(self.pick_command(), main=True))
        p.blocks.append(Block("fixed", "", ['  GETGLOBAL R0 K"debugprint"', '  LOADK R1 K"done"', "  CALL R0 2 1"]))
        if rng.random() < 0.3:
            p.blocks.append(Block("call", "End", ['  GETGLOBAL R0 K"end"', "  CALL R0 1 1"]))
        p.blocks.append(Block("fixed", "", [
            "  RETURN R0 1",
            "  .function __err params=4",
            '    GETGLOBAL R4 K"debugprint"', '    LOADK R5 K"E"', "    MOVE R6 R0", "    MOVE R7 R1",
            "    CALL R4 4 1", "    RETURN R0 1",
            "  .end",
            "  .function tick params=1", "    RETURN R0 1", "  .end"]))
        for h in HANDLERS:
            p.blocks.append(Block("fixed", "", ["  .function %s params=1" % h]))
            for _ in range(rng.randint(1, 5)):
                if rng.random() < 0.1:
                    p.blocks.append(self.event_pass("CheckEvent", main=False))
                else:
                    p.blocks.append(self.call_block(self.pick_command(), main=False))
            p.blocks.append(Block("fixed", "", ["    RETURN R0 1", "  .end"]))
        p.blocks.append(Block("fixed", "", [".end"]))
        # A global that keeps an automatic id holds 1 until a call sets it
        # (a Nil there would end the program on a type error).
        kept = sorted({g for b in p.blocks for line in b.lines for g in re.findall(r'K"(a_\w+)"', line)})
        for g in kept:
            p.blocks[0].lines += ["  LOADK R0 K1", '  SETGLOBAL R0 K"%s"' % g]
        return p

    def event_pass(self, name, main):
        base, indent = (0, "  ") if main else (1, "    ")
        op = "CALL" if main else "CALLERR"
        return Block("call", name, [indent + ".line", indent + 'GETGLOBAL R%d K"%s"' % (base, name.lower()),
                                    indent + "%s R%d 1 1" % (op, base)])

    # --- one call -----------------------------------------------------------------

    def call_block(self, command, main):
        """R(base) = the command, its arguments above it; in a handler R0 holds
        the handler's argument, so everything moves up one."""
        rng = self.rng
        base, indent = (0, "  ") if main else (1, "    ")
        form = rng.choice(command.forms)
        values = self.arguments(command, form)
        emit = Emitter(indent, base + 1 + len(values))
        # Errors name the line of the .vcs file the call stands on.
        lines = [indent + ".line", indent + 'GETGLOBAL R%d K"%s"' % (base, command.name.lower())]
        for i, value in enumerate(values):
            lines += emit.load(base + 1 + i, value)
        keep = main and command.automatic_id and command.kind and values and values[0] == ("nil",)
        results = 2 if keep else 1
        lines.append(indent + "%s R%d %d %d" % ("CALL" if main else "CALLERR", base, len(values) + 1, results))
        if keep:
            lines.append(indent + 'SETGLOBAL R%d K"%s"' % (base, auto_global(command, rng.randint(1, 2))))
        return Block("call", command.name, lines)

    def arguments(self, command, form):
        rng = self.rng
        required = [a for a in form if not a.optional]
        optional = [a for a in form if a.optional]
        chosen = required + optional[:rng.randint(0, len(optional))]
        chosen.sort(key=form.index)
        values = []
        for position, arg in enumerate(chosen):
            kind = rng.choice(arg.choices) if arg.choices else arg.kind
            if arg.choices and kind == "table" and values and position < len(chosen) - 1:
                # "options or speed[, effect]": the table takes the place of
                # what follows.
                values.append(self.value(kind, arg, command, position))
                break
            if arg.count != 1 or kind in ("values", "pairs"):
                for _ in range(rng.randint(0 if arg.optional else 1, arg.count)):
                    if kind == "pairs":
                        values += [self.value("id", arg, command, position), self.value("table", arg, command, position)]
                    else:
                        text = kind != "number" and command.library in ("string", "system") and rng.random() < 0.3
                        values.append(self.value("string" if text else "number", arg, command, position))
            else:
                values.append(self.value(kind, arg, command, position))
        return values

    def value(self, kind, arg, command, position):
        """A value as ("num", x) | ("str", s) | ("nil",) | ("global", name) |
        ("table", [(key, value)...])."""
        rng = self.rng
        if kind == "nil":
            return ("nil",)
        if kind == "const":
            return ("num", self.constants.get(arg.hint, 0))
        if kind == "id":
            return self.id_value(command, position)
        if kind == "function":
            return ("global", rng.choice(HANDLERS + ["tick"]))
        if kind == "handlers":
            keys = [k for k in command.options if k] or ["onmousedown"]
            return ("table", [(("str", k), ("global", rng.choice(HANDLERS)))
                              for k in rng.sample(keys, rng.randint(1, min(3, len(keys))))])
        if kind == "table":
            return self.table_value(command, arg)
        if kind == "string":
            return ("str", self.string_value(command, arg))
        return ("num", self.number_value(command, arg))

    def id_value(self, command, position):
        rng = self.rng
        roll = rng.random()
        if roll < 0.3:
            return ("num", 1)
        if roll < 0.55:
            return ("num", 2)
        if roll < 0.72:
            return ("num", 3)
        if roll < 0.77:
            return ("num", 0)
        if roll < 0.82:
            return ("num", -1)
        if roll < 0.87:
            return ("num", rng.randint(40, 99))
        if roll < 0.95 and position == 0 and command.automatic_id:
            return ("nil",)
        if command.kind:
            return ("global", auto_global(command, rng.randint(1, 2)))
        return ("num", 1)

    def table_value(self, command, arg):
        rng = self.rng
        keys = [k for k in command.options if k]
        if keys and rng.random() < 0.85:
            pairs = []
            for key in rng.sample(keys, rng.randint(1, min(4, len(keys)))):
                pairs.append((("str", key), self.option_value(command, key)))
            return ("table", pairs)
        if rng.random() < 0.3:
            return ("table", [])
        return ("table", [(("num", i), ("num", self.number_value(command, arg))) for i in range(rng.randint(1, 6))])

    def option_value(self, command, key):
        rng = self.rng
        lower = key.lower()
        if lower.startswith("on") or lower.endswith("window") or lower in ("callback", "function"):
            return ("global", rng.choice(HANDLERS))
        if lower in ("colors", "points", "wordwraptable", "customheaders", "formdata", "transform"):
            return ("table", [(("num", i), ("num", self.number_value(command, None))) for i in range(rng.randint(1, 6))])
        if lower in ("name", "title", "text", "file", "loader", "adapter", "font", "icon"):
            return ("str", rng.choice(TEXTS[:4] + DATA_FILES[:1]))
        return ("num", self.number_value(command, None, lower))

    def string_value(self, command, arg):
        rng = self.rng
        lower = arg.name.lower()
        if any(w in lower for w in ("file", "path", "directory", "source", "destination", "name", "url")):
            if "font" in lower or command.library == "text":
                fonts = [v for v in self.table.constants.get("text", {}).values() if isinstance(v, str)]
                if fonts and rng.random() < 0.7:
                    return rng.choice(fonts)
            return self.file_name(command)
        if rng.random() < 0.1:
            strings = [v for v in self.table.constants.get(command.library, {}).values() if isinstance(v, str)]
            if strings:
                return rng.choice(strings)
        return rng.choice(TEXTS)

    def file_name(self, command):
        rng = self.rng
        if rng.random() < 0.7:
            for words, files in FILES_BY_WORD:
                if any(w in command.name for w in words):
                    return rng.choice(files)
        return rng.choice(DATA_FILES + OTHER_FILES)

    def number_value(self, command, arg, lower=None):
        rng = self.rng
        lower = lower if lower is not None else (arg.name.lower() if arg else "")
        hint = arg.hint if arg else ""
        roll = rng.random()
        if roll < 0.02:
            return rng.choice(EDGE_FLOATS)
        if roll < 0.12:
            return rng.choice(EDGE_INTS)
        if "#" in hint or any(w in lower for w in ("mode", "type", "style", "kind", "effect", "format", "flags",
                                                   "action", "direction", "engine", "align", "join", "cap", "encoding",
                                                   "rule", "attribute")):
            if rng.random() < 0.7:
                return self.constant_for(command, hint)
            return rng.randint(-1, 5)
        if any(w in lower for w in ("colour", "color", "pen", "tint")):
            return rng.choice([0, 0xFFFFFF, 0xFF0000, rng.randint(0, 0xFFFFFF), 0xFF00FF00])
        if any(w in lower for w in ("width", "height", "size", "radius", "w1", "w2", "h1", "h2")):
            return rng.choice([1, 2, 16, 32, 64, 100, 320, rng.randint(1, 400)])
        if lower in ("x", "y", "dx", "dy", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "srcx", "srcy") or \
                lower.startswith(("x ", "y ", "dest", "destination x", "destination y", "centre")):
            return rng.choice([0, 10, 50, 100, 200, rng.randint(-20, 640), self.constants.get("CENTER", 0)])
        if "speed" in lower:
            # Pixels per step, or the speed constants (-1 .. -4): 1 would
            # make most runs slow, not wrong.
            return rng.choice([-1, -2, -3, -4, 5, 10, 20, 50])
        if any(w in lower for w in ("ms", "delay", "time", "duration", "timeout", "milliseconds")):
            return rng.choice([1, 5, 10, 20, 50, 100, 250])
        if any(w in lower for w in ("level", "volume", "transparency", "intensity", "ratio")):
            return rng.choice([0, 32, 64, 128, 255] + (["50%"] if "percent" in hint or "%" in hint else []))
        if any(w in lower for w in ("angle", "degrees", "rotate")):
            return rng.choice([0, 45, 90, 180, 359, -30])
        if any(w in lower for w in ("frame", "count", "times", "pos", "index", "n", "num", "frames")):
            return rng.choice([0, 1, 2, 3, 5, 10, -1])
        if any(w in lower for w in ("smooth", "flag", "hardware", "async", "wait", "on", "enable", "exact",
                                    "hidden", "invert", "dither")):
            return rng.choice([0, 1])
        return rng.choice([0, 1, 2, 3, 10, 100, rng.randint(-5, 1000)])

    def constant_for(self, command, hint):
        """A constant the hint names, else one of the command's library."""
        rng = self.rng
        named = hint.split("#", 1)[1].split()[0].strip(",()") if "#" in hint else ""
        prefix = named.split("_")[0] + "_" if "_" in named else named
        library = self.table.constants.get(command.library, {})
        pool = [v for k, v in library.items() if prefix and k.startswith(prefix) and not isinstance(v, str)]
        if not pool:
            pool = [v for v in library.values() if not isinstance(v, str)]
        if not pool:
            return rng.randint(0, 3)
        return rng.choice(pool)


def auto_global(command, n):
    """Where a call keeps an automatic id: one of two globals per kind of
    object, so that the id goes back to commands of its own kind."""
    return "a_%s%d" % (command.kind, n)


class Emitter:
    """Loads values into registers; tables take temporary registers from
    `free` upwards."""

    def __init__(self, indent, free):
        self.indent = indent
        self.free = free

    def load(self, register, value):
        i = self.indent
        kind = value[0]
        if kind == "nil":
            return [i + "LOADK R%d Knil" % register]
        if kind == "global":
            return [i + 'GETGLOBAL R%d K"%s"' % (register, value[1])]
        if kind == "str":
            return [i + "LOADK R%d K%s" % (register, quote(value[1]))]
        if kind == "num":
            return [i + "LOADK R%d K%s" % (register, number(value[1]))]
        lines = [i + "NEWTABLE R%d 0 0" % register]
        key_register, value_register = self.free, self.free + 1
        self.free += 2
        for key, item in value[1]:
            lines += self.load(key_register, key)
            lines += self.load(value_register, item)
            lines.append(i + "SETTABLE R%d R%d R%d" % (register, key_register, value_register))
        self.free -= 2
        return lines


def quote(text):
    out = ['"']
    for byte in text.encode("latin-1", "replace") if all(ord(c) < 256 for c in text) else text.encode("utf-8"):
        c = chr(byte)
        if c == '"':
            out.append('\\"')
        elif c == "\\":
            out.append("\\\\")
        elif c == "\n":
            out.append("\\n")
        elif byte < 32 or byte > 126:
            out.append("\\x%02X" % byte)
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def number(value):
    if isinstance(value, str):
        if value.endswith("%"):
            return quote(value)
        return value  # inf, -inf, nan
    if isinstance(value, float):
        if math.isnan(value):
            return "nan"
        if value.is_integer() and abs(value) < 1e15:
            return str(int(value))
        return repr(value)
    return str(value)


def new_generator(table, seed, focus=None, focus_weight=0.5):
    return Generator(table, random.Random(seed), focus, focus_weight)
