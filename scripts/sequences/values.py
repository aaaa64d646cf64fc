"""The argument values of one call, drawn for its row's argument kinds.

A value: ("num", x) | ("str", s) | ("nil",) | ("global", name) |
("table", [(key, value)...]) | ("meta", [(key, value)...], [(key, value)...])
(a table and its metatable). Numbers are Python numbers or the texts "inf",
"-inf", "nan"; strings are byte strings written as text whose characters
are bytes (latin-1).

Besides the values a row asks for, the generator makes the values a careful
caller would not: ids that are no whole number in range, strings with NUL
bytes or of a megabyte, nested tables and tables with a metatable, and
The kinds that a
command may refuse with an argument error, which ends the program (a wrong
type, too few or too many arguments, Nil where a string, table or function
goes, invalid UTF-8, a non-function as a handler), are made only for the
calls of a program's end that are marked as probes.
"""
import re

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
BIG_STRING = "big"        # the global holding a string of a megabyte
BIG_SIZE = 1 << 20

EDGE_INTS = [0, 1, -1, 2, 255, 256, 65535, 65536, 2147483647, -2147483648, 4294967295, 1e9, 0.5, -0.5]
EDGE_FLOATS = ["inf", "-inf", "nan", 1e300, -1e300]
# Ids no object has: no whole number, or outside 32 bits.
ODD_IDS = ["nan", "inf", "-inf", 1e300, 1.5, 2147483648, -2147483649]
NUL_TEXTS = ["a\x00b", "\x00", "name\x00.png"]
BAD_UTF8 = ["\xff\xfe", "\xc3", "a\xed\xa0\x80b", "\xc0\xaf"]

# Times of the waits and of the network and serial commands: short, and
# none that means "for ever" (a wait the script asked to last is no fault).
SHORT_TIMES = [0, 1, 2, 5, 10, 20, 50, -1, 0.5, "nan", "-inf"]
HOSTS = ["127.0.0.1", "localhost", "::1", "", "*", "127.0.0.1"]
PORTS = [0, 1, 9, 65535, 65536, -1, "nan"]
COMMAND_LINES = ["/bin/true", "sleep 0.1", "nosuchprogram", '"/bin/true" a b', "", '"unclosed', "/bin/sh -c exit"]
KEY_NAMES = ["a", "any", "SPACE", "RETURN", "nokey", ""]  # what the input presses, or no key
TTY = "tty0"              # the runner's pseudo-terminal, in the program's folder
NET_GLOBALS = {"port": "netport", "udp": "udpport", "url": "neturl", "ftp": "netftp"}
REPLIES = ["HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 404 Not Found\r\n\r\n",
           "220 ready\r\n", "line\n", "\x00\xff", "x" * 300]

SKIP = ("skip",)          # an argument the values before it leave out

# Kinds of the values a careful caller does not make. SAFE ones go
# anywhere; PROBE ones only to calls marked as probes.
SAFE_ODD = ("odd id", "nul string", "megabyte string", "nested table", "metatable")
PROBE_ODD = ("wrong type", "too few", "too many", "nil value", "invalid utf-8", "non-function handler")
ODD_KINDS = SAFE_ODD + PROBE_ODD

TIME_WORDS = ("ms", "delay", "time", "duration", "timeout", "milliseconds")
WAITING = re.compile(r"^(?:Wait(?!Event$)\w*|While\w+|InKeyStr|SetNetworkTimeout|ReadSerialData|WriteSerialData|"
                     r"ReceiveData|Execute|Run)$")


def is_event_key(key):
    lower = key.lower()
    return lower.startswith("on") or lower.endswith("window") or lower in ("callback", "function", "runfinished",
                                                                          "fillmusicbuffer", "directorychanged",
                                                                          "vanillakey", "modeswitch",
                                                                          "clipboardchange")


class Values:
    """Draws the values of calls; `made` counts the odd kinds it made and
    `needs` the globals and set-ups the program must provide."""

    def __init__(self, table, rng, auto_kinds=()):
        self.table = table
        self.rng = rng
        self.auto_kinds = set(auto_kinds)
        self.constants = {}
        for library, values in table.constants.items():
            for name, value in values.items():
                self.constants.setdefault(name, value)
        self.made = {}
        self.needs = set()   # "big", "network", "serial"
        self.odd_rate = 0.06
        self.edge_rate = 0.12   # the share of numbers at the edges of their range
        self.handler_names = HANDLERS

    def note(self, kind):
        self.made[kind] = self.made.get(kind, 0) + 1

    # --- one call ---------------------------------------------------------------

    def arguments(self, command, form, probe=False, handler_names=HANDLERS):
        """The values of a call of form; a probe's values have one thing a
        command may refuse."""
        rng = self.rng
        self.handler_names = handler_names
        chosen = self.choose(form)
        values = []
        for position, arg in enumerate(chosen):
            kind = rng.choice(arg.choices) if arg.choices else arg.kind
            if arg.choices and kind == "table" and values and position < len(chosen) - 1:
                # "options or speed[, effect]": the table takes the place of
                # what follows.
                values.append(self.value(kind, arg, command, position, values))
                break
            if arg.count != 1 or kind in ("values", "pairs"):
                # "up to 10 parameters": rows may need more than one of them.
                least = 0 if arg.optional else max(1, arg.count // 2)
                for _ in range(rng.randint(least, arg.count)):
                    if kind == "pairs":
                        values += [self.value("id", arg, command, position, values),
                                   self.value("table", arg, command, position, values)]
                    else:
                        text = kind != "number" and command.library in ("string", "system") and rng.random() < 0.3
                        values.append(self.value("string" if text else "number", arg, command, position, values))
            else:
                values.append(self.value(kind, arg, command, position, values))
            if values and values[-1] is SKIP:
                values.pop()
        if probe:
            values = self.deform(command, chosen, values)
        return values

    def choose(self, form):
        """The arguments passed: the required ones, and optional ones by
        whole brackets (a bracket only after an argument that is passed)."""
        rng = self.rng
        on, chosen, previous_passed = {(): True}, [], True
        for index, arg in enumerate(form):
            # "position, frames = 0, options table", "id[, x, y], name": the
            # arguments are read by position, so what stands before an
            # argument that must come is passed too.
            if not arg.optional or any(not a.optional for a in form[index + 1:]):
                chosen.append(arg)
                previous_passed = True
                continue
            group = arg.group or ("=%d" % index,)
            for depth in range(1, len(group) + 1):
                key = group[:depth]
                if key not in on:
                    on[key] = on[key[:-1]] and previous_passed and rng.random() < 0.5
            passed = on[group]
            if passed:
                chosen.append(arg)
            previous_passed = passed
        return chosen

    def value(self, kind, arg, command, position, before=()):
        rng = self.rng
        special = self.special(command, arg, before)
        if special is not None:
            return special
        if kind == "nil":
            return ("nil",)
        if kind == "const":
            return ("num", self.constants.get(arg.hint, 0))
        if kind == "id":
            return self.id_value(command, position)
        if kind == "function":
            return ("global", rng.choice(self.handler_names + ["tick"]))
        if kind == "handlers":
            keys = [k for k in command.options if k and is_event_key(k)] or ["onmousedown"]
            return ("table", [(("str", k), self.handler_for(k))
                              for k in rng.sample(keys, rng.randint(1, min(3, len(keys))))])
        if kind == "table":
            return self.table_value(command, arg)
        if kind == "string":
            return self.string_value(command, arg)
        if kind == "either":
            return self.string_value(command, arg) if rng.random() < 0.5 else ("num", self.number_value(command, arg))
        return ("num", self.number_value(command, arg))

    def handler_for(self, key):
        lower = key.lower()
        if lower == "onconnect" and "network" in self.needs:
            return ("global", "netc")
        if lower in ("onreceivedata", "ondisconnect", "onreceiveudpdata") and "network" in self.needs:
            return ("global", "netd")
        return ("global", self.rng.choice(self.handler_names))

    # --- what some rows need --------------------------------------------------

    def special(self, command, arg, before):
        """Values the row's own words do not give: hosts and ports of the
        program's own server, its pseudo-terminal, programs to start, short
        times for waits, key names, a key of the table NextItem walks."""
        if arg is None:
            return None
        rng = self.rng
        lower = arg.name.lower()
        name = command.name
        if command.library == "network":
            self.needs.add("network")
            if lower in ("host", "host name", "dotted address or name"):
                return ("str", rng.choice(HOSTS))
            if lower == "port":
                if rng.random() < 0.75:
                    return ("global", NET_GLOBALS["udp" if "UDP" in name else "port"])
                return ("num", rng.choice(PORTS))
            if lower == "url":
                roll = rng.random()
                if roll < 0.7:
                    return ("global", NET_GLOBALS["url"])
                if roll < 0.85:
                    return ("global", NET_GLOBALS["ftp"])
                return ("str", rng.choice(["http://127.0.0.1:9/x", "http://", "ftp://127.0.0.1:1/", "x"]))
            if lower in ("data string", "data"):
                return ("str", rng.choice(REPLIES + TEXTS[:3]))
            if "milliseconds" in lower:
                return ("num", rng.choice([50, 100, 200, 500, -1]))
            if lower == "count or wait flag":
                # A line is received without a count: the function follows.
                if len(before) > 1 and before[1] == ("num", self.constants.get("RECEIVELINE", 2)):
                    return SKIP
                return ("num", rng.choice([0, 1, 4, 64, 8192]))
        if command.library == "serial":
            self.needs.add("serial")
            if lower == "device":
                return ("str", TTY if rng.random() < 0.8 else rng.choice(["/dev/nosuchdevice", "", "t" * 40]))
            if lower == "data":
                return ("str", rng.choice(["AT\r", "hello", "\x00\xff", "x" * 300, ""]))
            if "count" in lower:
                return ("num", rng.choice([1, 2, 16, 64, 0, -1]))
        if name in ("Execute", "Run") and lower == "command line":
            return ("str", rng.choice(COMMAND_LINES))
        if WAITING.match(name) and any(w in lower for w in TIME_WORDS):
            return ("num", rng.choice(SHORT_TIMES))
        if name == "Wait" and lower == "unit":
            return ("num", self.constants.get(rng.choice(["TICKS", "MILLISECONDS", "TICKS"]), 2))
        if name in ("WaitSongPosition", "WaitPatternPosition"):
            return ("num", rng.choice([0, 1, 2, -1]))
        if name == "InKeyStr" and "length" in lower:
            return ("num", rng.choice([1, 2, 3]))
        if lower == "key" and name in ("WaitKeyDown", "IsKeyDown"):
            return ("str", rng.choice(KEY_NAMES))
        if name == "SetClipboard" and lower == "data":
            # A text for the text format, a brush's id for a picture.
            text = before and before[0] == ("num", self.constants.get("CLIPBOARD_TEXT", 1))
            return ("str", rng.choice(TEXTS)) if text else ("num", rng.randint(1, 3))
        if lower in ("replacement", "replace", "replacement string"):
            # "%" starts an escape in a replacement; a bad one ends the
            # program with an error of its own.
            return ("str", rng.choice([t for t in TEXTS if "%" not in t]))
        if lower == "raw" and name == "WaitKeyDown":
            # The input presses keys by their names; a raw state is a key code.
            return ("num", 0)
        if lower == "key" and before and before[-1][0] in ("table", "meta", "global"):
            # NextItem, RawGet, HaveItem: a key the table has, or Nil.
            keys = [k for k, _ in before[-1][1]] if before[-1][0] != "global" else []
            return rng.choice(keys + [("nil",)]) if keys else ("nil",)
        if lower == "pointer" and name != "AllocMemFromPointer":
            self.needs.add("pointer")
            return ("global", "memptr")
        if re.search(r"Quit$", name) and command.library == "event":
            # A click of the input some runs get would end the program.
            return ("num", 0)
        return None

    # --- ids, tables, strings, numbers ------------------------------------------

    def id_value(self, command, position):
        rng = self.rng
        roll = rng.random()
        if roll < 0.3:
            return ("num", 1)
        if roll < 0.55:
            return ("num", 2)
        if roll < 0.7:
            return ("num", 3)
        if roll < 0.74:
            return ("num", 0)
        if roll < 0.78:
            return ("num", -1)
        if roll < 0.82:
            return ("num", rng.randint(40, 99))
        if roll < 0.82 + self.odd_rate:
            self.note("odd id")
            return ("num", rng.choice(ODD_IDS))
        if roll < 0.95 and position == 0 and command.automatic_id:
            return ("nil",)
        if command.kind and command.kind in self.auto_kinds and (command.looks_up or command.automatic_id):
            return ("global", auto_global(command, rng.randint(1, 2)))
        return ("num", 1)

    def table_value(self, command, arg):
        rng = self.rng
        keys = (arg.keys if arg is not None and arg.keys else []) or [k for k in command.options if k]
        roll = rng.random()
        if keys and roll < 0.8:
            pairs = []
            for key in rng.sample(keys, rng.randint(1, min(len(keys), 6 if arg is not None and arg.keys else 4))):
                pairs.append((("str", key), self.option_value(command, key)))
            return self.maybe_odd_table(pairs)
        if roll < 0.85:
            return ("table", [])
        return self.maybe_odd_table([(("num", i), ("num", self.number_value(command, arg)))
                                     for i in range(rng.randint(1, 6))])

    def maybe_odd_table(self, pairs):
        rng = self.rng
        roll = rng.random()
        if roll < 0.04:
            self.note("nested table")
            inner = ("table", [(("num", 1), ("table", [(("str", "x"), ("num", 1))])), (("str", "t"), ("table", []))])
            return ("table", pairs + [(("num", len(pairs) + 1), inner), (("str", "nested"), inner)])
        if roll < 0.08:
            self.note("metatable")
            meta = [(("str", "__index"), ("global", rng.choice(self.handler_names)) if rng.random() < 0.6 else
                     ("table", [(("str", "x"), ("num", 5)), (("str", "width"), ("num", 64))]))]
            if rng.random() < 0.5:
                meta.append((("str", "__newindex"), ("global", rng.choice(self.handler_names))))
            return ("meta", pairs, meta)
        return ("table", pairs)

    def option_value(self, command, key):
        rng = self.rng
        lower = key.lower()
        if is_event_key(lower):
            return self.handler_for(lower)
        if lower == "transform":
            return ("table", [(("num", i), ("num", rng.choice([1, 0, 0.5, -1, 2]))) for i in range(4)])
        if lower in ("points", "wordwraptable", "customheaders", "formdata"):
            return ("table", [(("num", i), ("num", self.number_value(command, None)))
                              for i in range(rng.randint(1, 6))])
        if lower in ("name", "title", "text", "file", "loader", "adapter", "font", "icon", "post", "data",
                     "useragent", "proxy"):
            return ("str", rng.choice(TEXTS[:4] + DATA_FILES[:1]))
        return ("num", self.number_value(command, None, lower))

    def string_value(self, command, arg):
        rng = self.rng
        roll = rng.random()
        if roll < 0.01:
            self.note("megabyte string")
            self.needs.add(BIG_STRING)
            return ("global", BIG_STRING)
        if roll < 0.03:
            self.note("nul string")
            return ("str", rng.choice(NUL_TEXTS))
        lower = arg.name.lower()
        if any(w in lower for w in ("file", "path", "directory", "source", "destination", "name", "url")):
            if "font" in lower or command.library == "text":
                fonts = [v for v in self.table.constants.get("text", {}).values() if isinstance(v, str)]
                if fonts and rng.random() < 0.7:
                    return ("str", rng.choice(fonts))
            return ("str", self.file_name(command))
        if lower in ("format",) and command.library == "string":
            # Conversions that take a number or a text alike.
            return ("str", rng.choice(["%s %s", "%5s|%-3s", "%%", "x", "%s"]))
        if lower in ("sep", "separator"):
            return ("str", rng.choice([",", " ", "", "ab"]))
        if "date" in lower:
            return ("str", rng.choice(["01-Jan-2020 12:00:00", "31-Dec-1999", "", "x"]))
        if rng.random() < 0.1:
            strings = [v for v in self.table.constants.get(command.library, {}).values() if isinstance(v, str)]
            if strings:
                return ("str", rng.choice(strings))
        return ("str", rng.choice(TEXTS))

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
        if roll < self.edge_rate / 6:
            return rng.choice(EDGE_FLOATS)
        if roll < self.edge_rate:
            return rng.choice(EDGE_INTS)
        if "#" in hint or any(w in lower for w in ("mode", "type", "style", "kind", "effect", "format", "flags",
                                                   "action", "direction", "engine", "align", "join", "cap", "encoding",
                                                   "rule", "attribute")):
            if rng.random() < 0.7:
                return self.constant_for(command, hint)
            return rng.randint(-1, 5)
        if any(w in lower for w in ("colour", "color", "pen", "tint")):
            return rng.choice([0, 0xFFFFFF, 0xFF0000, rng.randint(0, 0xFFFFFF), 0xFF00FF00])
        if "radius" in lower or "sigma" in lower:
            # A filter's work grows with the square of its radius: large
            # ones (the edges above) are work the script asks for.
            return rng.choice([0, 1, 2, 3, 5, 8, 16, rng.randint(1, 24)])
        if any(w in lower for w in ("width", "height", "size", "w1", "w2", "h1", "h2")):
            return rng.choice([1, 2, 16, 32, 64, 100, 320, rng.randint(1, 400)])
        if lower in ("x", "y", "dx", "dy", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "srcx", "srcy") or \
                lower.startswith(("x ", "y ", "dest", "destination x", "destination y", "centre")):
            return rng.choice([0, 10, 50, 100, 200, rng.randint(-20, 640), self.constants.get("CENTER", 0)])
        if "speed" in lower:
            # Pixels per step, or the speed constants (-1 .. -4): 1 would
            # make most runs slow, not wrong.
            return rng.choice([-1, -2, -3, -4, 5, 10, 20, 50])
        if any(w in lower for w in TIME_WORDS):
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

    # --- probes ---------------------------------------------------------------

    def deform(self, command, chosen, values):
        """One thing a command may refuse: a wrong type, too few or too many
        arguments, Nil where a string, table or function goes, invalid
        UTF-8, a non-function as a handler."""
        rng = self.rng
        kinds = ["too many", "wrong type", "nil value"]
        if values:
            kinds.append("too few")
        strings = [i for i, v in enumerate(values) if v[0] == "str"]
        if strings:
            kinds.append("invalid utf-8")
        handlers = [i for i, v in enumerate(values) if v[0] == "table" and
                    any(k[0] == "str" and is_event_key(k[1]) for k, _ in v[1])]
        functions = [i for i, v in enumerate(values) if v[0] == "global" and v[1] in self.handler_names + ["tick"]]
        if handlers or functions:
            kinds.append("non-function handler")
        kind = rng.choice(kinds)
        self.note(kind)
        values = list(values)
        if kind == "too many":
            return values + [("num", 1), ("str", "extra"), ("table", [])][:rng.randint(1, 3)]
        if kind == "too few":
            required = sum(1 for a in chosen if not a.optional)
            return values[:max(0, min(len(values), required) - 1)]
        if kind == "invalid utf-8":
            values[rng.choice(strings)] = ("str", rng.choice(BAD_UTF8))
            return values
        if kind == "non-function handler":
            if handlers and (not functions or rng.random() < 0.5):
                i = rng.choice(handlers)
                values[i] = ("table", [(k, ("str", "nofunction") if rng.random() < 0.5 else ("table", []))
                                       for k, _ in values[i][1]])
            else:
                values[rng.choice(functions)] = rng.choice([("num", 5), ("str", "c1"), ("table", [])])
            return values
        if not values:
            return [("table", [])] if kind == "wrong type" else [("nil",)]
        i = rng.randrange(len(values))
        if kind == "nil value":
            values[i] = ("nil",)
            return values
        # A table or a function where a number or string goes, a number or
        # a text where a table or function goes.
        was = values[i][0]
        if was in ("num", "str", "nil"):
            values[i] = rng.choice([("table", [(("num", 1), ("num", 2))]), ("global", "tick"), ("str", "notanumber")])
        else:
            values[i] = rng.choice([("num", 7), ("str", "notatable")])
        return values


def auto_global(command, n):
    """Where a call keeps an automatic id: one of two globals per kind of
    object, so that the id goes back to commands of its own kind."""
    return "a_%s%d" % (command.kind, n)
