"""A generated program in the assembler's .vcs form, cut into blocks.

Each block starts with a marker line: "; -- call NAME [NOTE]" starts one
call (the shrinker may drop it: it loads its own registers and leaves
nothing behind but globals), "; -- fixed" starts lines that stay (function
heads and ends, the error handler, the heartbeat). A call's note "probe"
marks a call made with arguments the command may refuse by ending the
program with an argument error: the generator puts such calls last
("setup" and "pass" mark calls it makes besides the rows it draws). The
header's comment lines come first; "; run: KEY=VALUE ..." there sets how the
runner runs the program (sigterm-after=SECONDS sends a termination signal
then; input=1 clicks and types on its display), "; reach: end" or
"; reach: call N" how far a kept program must get (its end, or past call N).
"""
import re
from dataclasses import dataclass, field

CALL_MARK = "; -- call "
FIXED_MARK = "; -- fixed"
RUN_MARK = "; run:"
REACH_MARK = "; reach:"
PROBE = "probe"


@dataclass
class Block:
    kind: str          # "call" or "fixed"
    name: str          # the command a call block calls
    lines: list
    note: str = ""     # "probe", "setup", "pass" (see generate.py), or ""


@dataclass
class Program:
    header: list = field(default_factory=list)   # comment lines, without ";"
    blocks: list = field(default_factory=list)

    def calls(self):
        return [i for i, b in enumerate(self.blocks) if b.kind == "call"]

    def without(self, dropped):
        """A copy without the blocks whose indexes are in dropped."""
        return Program(list(self.header), [b for i, b in enumerate(self.blocks) if i not in dropped])

    def run_options(self):
        options = {}
        for line in self.header:
            if line.startswith(RUN_MARK[2:]):
                for item in line.split(":", 1)[1].split():
                    key, _, value = item.partition("=")
                    options[key] = value
        return options

    def reach(self):
        """How far the program must get: ("end", 0) or ("call", N)."""
        for line in self.header:
            if line.startswith(REACH_MARK[2:]):
                m = re.match(r"call (\d+)$", line.split(":", 1)[1].strip())
                return ("call", int(m.group(1))) if m else ("end", 0)
        return ("end", 0)

    def with_reach(self, reach):
        kind, n = reach
        header = [h for h in self.header if not h.startswith(REACH_MARK[2:])]
        header.append("reach: " + ("end" if kind == "end" else "call %d" % n))
        return Program(header, list(self.blocks))

    def main_calls(self):
        """The call blocks of the main function, numbered as the calls of the
        whole program are (1 = the first call block)."""
        out, number = [], 0
        in_main = True
        for b in self.blocks:
            if b.kind == "fixed" and any(re.match(r"\s+\.function ", line) for line in b.lines):
                in_main = False
            if b.kind == "call":
                number += 1
                if in_main:
                    out.append((number, b))
        return out

    def call_at_line(self, line_number):
        """The number of the call block (1 = first) holding the rendered
        program's line line_number (1-based), and the block; (0, None) when
        no call block holds it."""
        line, number = len(self.header), 0
        for b in self.blocks:
            line += 1 + len(b.lines)
            if b.kind == "call":
                number += 1
            if line >= line_number:
                return (number, b) if b.kind == "call" else (0, None)
        return (0, None)

    def render(self):
        out = ["; " + line if line else ";" for line in self.header]
        for b in self.blocks:
            if b.kind == "call":
                out.append(CALL_MARK + b.name + (" " + b.note if b.note else ""))
            else:
                out.append(FIXED_MARK)
            out += b.lines
        return "\n".join(out) + "\n"


def parse(text):
    program = Program()
    lines = text.splitlines()
    i = 0
    while i < len(lines) and lines[i].startswith(";") and not lines[i].lstrip().startswith("; --"):
        program.header.append(lines[i][1:].strip())
        i += 1
    current = None
    for line in lines[i:]:
        stripped = line.strip()
        if stripped.startswith(CALL_MARK.strip()):
            name, _, note = stripped[len(CALL_MARK.strip()):].strip().partition(" ")
            current = Block("call", name, [], note.strip())
            program.blocks.append(current)
        elif stripped == FIXED_MARK:
            current = Block("fixed", "", [])
            program.blocks.append(current)
        else:
            if current is None:
                current = Block("fixed", "", [])
                program.blocks.append(current)
            current.lines.append(line)
    return program
