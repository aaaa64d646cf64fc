"""A generated program in the assembler's .vcs form, cut into blocks.

Each block starts with a marker line: "; -- call NAME" starts one call (the
shrinker may drop it: it loads its own registers and leaves nothing behind
but globals), "; -- fixed" starts lines that stay (function heads and
ends, the error handler, the heartbeat). The header's comment lines come
first; "; run: KEY=VALUE ..." there sets how the runner runs the program
(sigterm-after=SECONDS sends a termination signal then).
"""
from dataclasses import dataclass, field

CALL_MARK = "; -- call "
FIXED_MARK = "; -- fixed"
RUN_MARK = "; run:"


@dataclass
class Block:
    kind: str          # "call" or "fixed"
    name: str          # the command a call block calls
    lines: list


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

    def render(self):
        out = ["; " + line if line else ";" for line in self.header]
        for b in self.blocks:
            out.append(CALL_MARK + b.name if b.kind == "call" else FIXED_MARK)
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
            current = Block("call", stripped[len(CALL_MARK.strip()):].strip(), [])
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
