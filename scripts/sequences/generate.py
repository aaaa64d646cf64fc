"""Random programs of command calls drawn from the player's rows.

A program: the error handler and a heartbeat interval (so WaitEvent always
returns), a few calls that make objects, then 30 to 200 calls with event
passes (WaitEvent, CheckEvent) between them, up to two probes, "done",
sometimes End. Rows are drawn evenly (each row as often as any other,
whatever the size of its family); a program's focus family gives a share
of its calls. Before the first call that looks up an object of a kind, a
call that makes one usually comes (its set-up). Calls in the main function
run with an error handler (RaiseOnError), so a failing call goes on to the
next; three handler functions (c1, c2, c3), which the calls hand to
intervals, timeouts, event handlers and buttons, make random calls of their
own in the error-code form. Ids come from a small pool: 1 to 3, now and
then 0, -1, a fresh id, an id that is no whole number, Nil (an automatic
id, kept in a global that later calls of its kind may pass on).

What could end or stall a program is drawn so that it does not: waits get
short times, and a program with a wait for a button, a key, a sound or a
song position gets input on its display and a termination signal as its
planned end; programs it starts are /bin/true, a short sleep or a missing
one; the network is its own server, clients and UDP object on the loopback
(a short network timeout); the serial port is the runner's pseudo-terminal;
the error switches move between handlers and ignoring errors, never to
"end at the next error"; End and Error say they are planned.
"""
import math
import random
import re

from families import group, is_maker
from program import PROBE, Block, Program
from values import BIG_SIZE, BIG_STRING, HANDLERS, NET_GLOBALS, TTY, Values, auto_global

# Kept for the callers that read them here.
from values import DATA_FILES, EDGE_FLOATS, EDGE_INTS, TEXTS  # noqa: F401

HEARTBEAT_ID = 9  # outside the pool: no random call clears it
SETUP = "setup"   # a call that makes what the next one looks up
PASS = "pass"     # an event pass, or the End after "done": the program's frame, not a drawn row
# Waits that end on input, a sound's end or a song position, which a run
# may never bring: the program gets input and a termination signal.
UNBOUNDED_WAIT = re.compile(r"^(?:Wait(?:Left|Right|Mid)Mouse|WaitKeyDown|While\w+|InKeyStr|WaitSampleEnd|"
                            r"WaitSongPosition|WaitPatternPosition)$")
SWITCHES = ("RaiseOnError", "ExitOnError", "End", "Error")
# Kinds of object the prologue makes for the calls that need them.
MADE_BY_PROLOGUE = {"serial", "server", "udpobject", "connection"}
PLANNED_END = "planned end"
PLANNED_ERROR = "planned error"


class Generator:
    def __init__(self, table, rng, focus=None, focus_weight=0.5):
        self.table = table
        self.rng = rng
        self.groups = group(table.commands)
        self.focus = focus if focus in self.groups else None
        self.focus_weight = focus_weight
        members = {id(c) for cs in self.groups.values() for c in cs}
        self.drawn = [c for c in table.commands if id(c) in members]
        self.makers = [c for c in self.drawn if is_maker(c)]
        self.makers_by_kind = {}
        for c in self.makers:
            if c.kind and c.forms and c.forms[0] and c.forms[0][0].kind == "id":
                self.makers_by_kind.setdefault(c.kind, []).append(c)
        auto_kinds = {c.kind for c in table.commands if c.automatic_id and c.kind}
        self.values = Values(table, rng, auto_kinds)
        self.made_kinds = set()
        self.setup_rate = 0.8

    @property
    def made(self):
        """The odd argument kinds made so far, with their counts."""
        return self.values.made

    # --- choosing commands ---------------------------------------------------

    def pick_command(self, makers_only=False):
        rng = self.rng
        if makers_only:
            focus = [c for c in self.groups.get(self.focus, []) if is_maker(c)]
            if focus and rng.random() < self.focus_weight:
                return rng.choice(focus)
            return rng.choice(self.makers or self.drawn)
        if self.focus and rng.random() < self.focus_weight:
            return rng.choice(self.groups[self.focus])
        return rng.choice(self.drawn)

    # --- the program --------------------------------------------------------------

    def program(self, seed_note=""):
        rng = self.rng
        p = Program(header=["sequence program" + (" " + seed_note if seed_note else "")])
        run = {}
        if rng.random() < 0.15:
            run["sigterm-after"] = "%.2f" % rng.uniform(0.3, 4.0)
        if rng.random() < 0.1:
            run["input"] = "1"
        self.made_kinds = set()
        prologue = self.prologue_block()
        p.blocks.append(prologue)
        for _ in range(rng.randint(3, 12)):
            blocks = self.blocks_for(self.pick_command(makers_only=True), main=True)
            for b in blocks:
                b.note = SETUP
            p.blocks += blocks
        for _ in range(rng.randint(30, 200)):
            roll = rng.random()
            if roll < 0.08:
                p.blocks.append(self.event_pass("WaitEvent", main=True))
            elif roll < 0.12:
                p.blocks.append(self.event_pass("CheckEvent", main=True))
            else:
                p.blocks += self.blocks_for(self.pick_command(), main=True)
        for _ in range(rng.choice([0, 0, 1, 1, 1, 2])):
            command = self.pick_command()
            if command.name not in SWITCHES and not UNBOUNDED_WAIT.match(command.name):
                p.blocks.append(self.call_block(command, main=True, probe=True))
        p.blocks.append(Block("fixed", "", ['  GETGLOBAL R0 K"debugprint"', '  LOADK R1 K"done"', "  CALL R0 2 1"]))
        if rng.random() < 0.3:
            p.blocks.append(Block("call", "End", ['  GETGLOBAL R0 K"end"', "  CALL R0 1 1"], PASS))
        p.blocks += self.function_blocks()
        if any(b.kind == "call" and UNBOUNDED_WAIT.match(b.name) for b in p.blocks):
            run["input"] = "1"
            if "sigterm-after" not in run:
                run["sigterm-after"] = "%.2f" % rng.uniform(3.0, 8.0)
        if run:
            p.header.append("run: " + " ".join("%s=%s" % item for item in sorted(run.items())))
        prologue.lines += self.setup_lines(p)
        return p

    def prologue_block(self):
        """The main function's head: the error handlers, the handler
        functions in globals, the heartbeat."""
        return Block("fixed", "", [
            '.function main source="program.vcs"',
            "  CLOSURE R0 __err", '  SETGLOBAL R0 K"err1"', "  CLOSURE R0 __err2", '  SETGLOBAL R0 K"err2"',
            '  GETGLOBAL R0 K"raiseonerror"', '  GETGLOBAL R1 K"err1"', "  CALL R0 2 1",
            *[line for h in HANDLERS + ["tick", "netc", "netd", "shut"]
              for line in ("  CLOSURE R0 " + h, '  SETGLOBAL R0 K"%s"' % h)],
            '  GETGLOBAL R0 K"setinterval"', "  LOADK R1 K%d" % HEARTBEAT_ID, '  GETGLOBAL R2 K"tick"',
            "  LOADK R3 K20", "  CALL R0 4 1"])

    def function_blocks(self, random_calls=True):
        """The main function's end and the functions inside it: the error
        handlers, the heartbeat, the network's handlers, the closing
        handler, and c1 to c3 with random calls (or none)."""
        rng = self.rng
        blocks = [Block("fixed", "", [
            "  RETURN R0 1",
            *error_handler("__err", "E"), *error_handler("__err2", "E"),
            "  .function tick params=1", "    RETURN R0 1", "  .end",
            *network_handler("netc", "clientid"), *network_handler("netd", "id"), *closing_handler()])]
        for h in HANDLERS:
            blocks.append(Block("fixed", "", ["  .function %s params=1" % h]))
            for _ in range(rng.randint(1, 5) if random_calls else 0):
                if rng.random() < 0.1:
                    blocks.append(self.event_pass("CheckEvent", main=False))
                else:
                    blocks += self.blocks_for(self.pick_command(), main=False)
            blocks.append(Block("fixed", "", ["    RETURN R0 1", "  .end"]))
        blocks.append(Block("fixed", "", [".end"]))
        return blocks

    def setup_lines(self, p):
        """What the calls drawn need before they run: the string of a
        megabyte, the network's own server, client and UDP object, the
        serial port on the pseudo-terminal; and a first value for every
        global that keeps an automatic id (a Nil there would end the
        program on a type error)."""
        needs = self.values.needs
        lines = []
        if BIG_STRING in needs:
            lines += ['  GETGLOBAL R0 K"repeatstr"', '  LOADK R1 K"x"', "  LOADK R2 K%d" % BIG_SIZE, "  CALL R0 3 2",
                      '  SETGLOBAL R0 K"%s"' % BIG_STRING]
        if "network" in needs:
            server, udp = self.constant("NETWORKSERVER", 115), self.constant("NETWORKUDP", 117)
            lines += call_lines("setnetworktimeout", ["K200"])
            lines += call_lines("createserver", ["K1", "K0", 'K"127.0.0.1"'])
            lines += call_lines("getlocalport", ["K1", "K%d" % server], keep=NET_GLOBALS["port"])
            lines += call_lines("createudpobject", ["K1", "K0", 'K"127.0.0.1"'])
            lines += call_lines("getlocalport", ["K1", "K%d" % udp], keep=NET_GLOBALS["udp"])
            for scheme, name in (("http", NET_GLOBALS["url"]), ("ftp", NET_GLOBALS["ftp"])):
                lines += ['  LOADK R0 K"%s://127.0.0.1:"' % scheme, '  GETGLOBAL R1 K"%s"' % NET_GLOBALS["port"],
                          '  LOADK R2 K"/f"', "  CONCAT R0 R0 R2", '  SETGLOBAL R0 K"%s"' % name]
            lines += ['  GETGLOBAL R0 K"openconnection"', "  LOADK R1 K1", '  LOADK R2 K"127.0.0.1"',
                      '  GETGLOBAL R3 K"%s"' % NET_GLOBALS["port"], "  CALL R0 4 1"]
            if self.rng.random() < 0.7:
                lines += ['  GETGLOBAL R0 K"installeventhandler"', "  NEWTABLE R1 0 0"]
                for key, handler in (("onconnect", "netc"), ("onreceivedata", "netd"), ("ondisconnect", "netd")):
                    lines += ['  LOADK R2 K"%s"' % key, '  GETGLOBAL R3 K"%s"' % handler, "  SETTABLE R1 R2 R3"]
                lines += ["  CALL R0 2 1"]
        if "pointer" in needs:
            lines += call_lines("allocmem", ["K90", "K64"])
            lines += call_lines("getmempointer", ["K90"], keep="memptr")
        if "serial" in needs:
            lines += call_lines("openserialport", ["K1", 'K"%s"' % TTY])
        kept = sorted({g for b in p.blocks for line in b.lines for g in re.findall(r'K"(a_\w+)"', line)})
        for g in kept:
            lines += ["  LOADK R0 K1", '  SETGLOBAL R0 K"%s"' % g]
        return lines

    def constant(self, name, default):
        for values in self.table.constants.values():
            if name in values:
                return values[name]
        return default

    def event_pass(self, name, main):
        base, indent = (0, "  ") if main else (1, "    ")
        op = "CALL" if main else "CALLERR"
        return Block("call", name, [indent + ".line", indent + 'GETGLOBAL R%d K"%s"' % (base, name.lower()),
                                    indent + "%s R%d 1 1" % (op, base)], PASS)

    # --- one call -----------------------------------------------------------------

    def blocks_for(self, command, main):
        """A drawn row's blocks: its set-up (in the main function, before the
        first call that looks up an object of a kind none made yet) and its
        call."""
        blocks = []
        kind = command.kind
        if (main and kind and command.looks_up and kind not in self.made_kinds and kind in self.makers_by_kind and
                kind not in MADE_BY_PROLOGUE):
            self.made_kinds.add(kind)
            if self.rng.random() < self.setup_rate:
                maker = self.rng.choice(self.makers_by_kind[kind])
                setup = self.call_block(maker, main=True)
                setup.note = SETUP
                blocks.append(setup)
        if main and kind and is_maker(command):
            self.made_kinds.add(kind)
        blocks.append(self.call_block(command, main))
        return blocks

    def handler_names(self):
        needs = self.values.needs
        return HANDLERS + (["shut"] if "network" in needs or "serial" in needs else [])

    def call_block(self, command, main, probe=False):
        """R(base) = the command, its arguments above it; in a handler R0 holds
        the handler's argument, so everything moves up one."""
        rng = self.rng
        base, indent = (0, "  ") if main else (1, "    ")
        op = "CALL" if main else "CALLERR"
        if command.name in SWITCHES:
            return Block("call", command.name, [indent + ".line"] + self.switch_lines(command.name, base, indent, op))
        form = rng.choice(command.forms)
        values = self.values.arguments(command, form, probe, self.handler_names())
        # Errors name the line of the .vcs file the call stands on.
        lines = [indent + ".line"]
        if command.name == "Run" and rng.random() < 0.5:
            # A run whose end a handler hears of.
            lines += [indent + line for line in call_lines(
                "installeventhandler", [], base=base, op=op, table=[("runfinished", rng.choice(HANDLERS))])]
        emit = Emitter(indent, base + 1 + len(values), op)
        lines.append(indent + 'GETGLOBAL R%d K"%s"' % (base, command.name.lower()))
        for i, value in enumerate(values):
            lines += emit.load(base + 1 + i, value)
        keep = main and command.automatic_id and command.kind and values and values[0] == ("nil",) and not probe
        results = 2 if keep else 1
        lines.append(indent + "%s R%d %d %d" % (op, base, len(values) + 1, results))
        if keep:
            lines.append(indent + 'SETGLOBAL R%d K"%s"' % (base, auto_global(command, rng.randint(1, 2))))
        return Block("call", command.name, lines, PROBE if probe else "")

    def switch_lines(self, name, base, indent, op):
        """The error switches, End and Error, drawn so that the program goes
        on or ends where it says: a handler or "ignore errors" after each
        switch, End after printing that it is planned, Error with a message
        that says so."""
        rng = self.rng
        r = base

        def call(command, *args):
            out = [indent + 'GETGLOBAL R%d K"%s"' % (r, command)]
            for i, a in enumerate(args):
                out.append(indent + ("GETGLOBAL R%d K\"%s\"" % (r + 1 + i, a[1:]) if a.startswith("@") else
                                     "LOADK R%d %s" % (r + 1 + i, a)))
            return out + [indent + "%s R%d %d 1" % ("CALL" if command in ("end", "error") else op, r, len(args) + 1)]

        if name == "End":
            return call("debugprint", 'K"%s"' % PLANNED_END) + call("end", "K%d" % rng.choice([0, 0, 1, 3]))
        if name == "Error":
            return call("error", 'K"%s"' % PLANNED_ERROR)
        if name == "RaiseOnError":
            choice = rng.randrange(3)
            if choice == 0:
                return call("raiseonerror", "@err2")
            if choice == 1:
                return call("raiseonerror", "@err1")
            return call("raiseonerror", "Knil") + call("exitonerror", "K0")
        if rng.random() < 0.5:
            return call("exitonerror", "K0")
        return call("exitonerror", "K1") + call("raiseonerror", "@" + rng.choice(["err1", "err2"]))


def call_lines(command, args, keep=None, base=0, op="CALL", table=None):
    """A call in the prologue (or at base): args are operand texts (K...);
    table: one table argument of (key, global) pairs; keep: the global that
    gets its result."""
    lines = ['  GETGLOBAL R%d K"%s"' % (base, command)]
    if table is not None:
        lines.append("  NEWTABLE R%d 0 0" % (base + 1))
        for key, value in table:
            lines += ['  LOADK R%d K"%s"' % (base + 2, key), '  GETGLOBAL R%d K"%s"' % (base + 3, value),
                      "  SETTABLE R%d R%d R%d" % (base + 1, base + 2, base + 3)]
        args = ["table"]
    else:
        for i, a in enumerate(args):
            lines.append("  LOADK R%d %s" % (base + 1 + i, a))
    lines.append("  %s R%d %d %d" % (op, base, len(args) + 1, 2 if keep else 1))
    if keep:
        lines.append('  SETGLOBAL R%d K"%s"' % (base, keep))
    return lines


def error_handler(name, mark):
    return ["  .function %s params=4" % name,
            '    GETGLOBAL R4 K"debugprint"', '    LOADK R5 K"%s"' % mark, "    MOVE R6 R0", "    MOVE R7 R1",
            "    CALL R4 4 1", "    RETURN R0 1",
            "  .end"]


def network_handler(name, field):
    """An event handler of the network: keeps the connection the event names
    where the calls of connections find it, then runs a random handler."""
    return ["  .function %s params=1" % name,
            '    LOADK R2 K"%s"' % field, "    GETTABLE R1 R0 R2", '    SETGLOBAL R1 K"a_connection1"',
            '    GETGLOBAL R1 K"c1"', "    MOVE R2 R0", "    CALL R1 2 1",
            "    RETURN R0 1",
            "  .end"]


def closing_handler():
    """A handler that closes the network's and the serial port's objects
    while they may be in use (a receive's callback, an event)."""
    lines = ["  .function shut params=1"]
    for command, arg in (("closeconnection", "LOADK R2 K1"), ("closeconnection", 'GETGLOBAL R2 K"a_connection1"'),
                         ("closeserver", "LOADK R2 K1"), ("closeudpobject", "LOADK R2 K1"),
                         ("closeserialport", "LOADK R2 K1")):
        lines += ['    GETGLOBAL R1 K"%s"' % command, "    " + arg, "    CALLERR R1 2 1"]
    return lines + ["    RETURN R0 1", "  .end"]


class Emitter:
    """Loads values into registers; tables take temporary registers from
    `free` upwards."""

    def __init__(self, indent, free, op="CALL"):
        self.indent = indent
        self.free = free
        self.op = op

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
        lines = self.table(register, value[1])
        if kind == "meta":
            # The table's metatable, set with SetMetaTable.
            meta, call = self.free, self.free + 1
            self.free += 4
            lines += self.table(meta, value[2])
            lines += [i + 'GETGLOBAL R%d K"setmetatable"' % call, i + "MOVE R%d R%d" % (call + 1, register),
                      i + "MOVE R%d R%d" % (call + 2, meta), i + "%s R%d 3 1" % (self.op, call)]
            self.free -= 4
        return lines

    def table(self, register, pairs):
        i = self.indent
        lines = [i + "NEWTABLE R%d 0 0" % register]
        key_register, value_register = self.free, self.free + 1
        self.free += 2
        for key, item in pairs:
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
