"""Delta debugging over a program's call blocks (in the main function and
in the handlers alike): the fewest calls that still fail the same way.

`fails(program)` answers whether a candidate fails as the original did;
each answer costs a run of the player, so answers are remembered and the
search stops after `budget` runs or `seconds`, keeping the smallest
program found.
"""
import re
import time

from program import RUN_MARK, Block, Program


def shrink(program, fails, budget=400, seconds=None, log=lambda message: None):
    """seconds: a time after which no more runs start (each run of a hang
    takes the whole time limit)."""
    calls = program.calls()
    answers = {}
    runs = [0]
    deadline = time.monotonic() + seconds if seconds else None

    def candidate(kept):
        kept = set(kept)
        return program.without({i for i in calls if i not in kept})

    def test(kept):
        key = frozenset(kept)
        if key not in answers:
            if runs[0] >= budget or (deadline and time.monotonic() > deadline):
                return False
            runs[0] += 1
            answers[key] = fails(candidate(kept))
        return answers[key]

    kept = list(calls)
    granularity = 2
    while len(kept) >= 2 and runs[0] < budget and not (deadline and time.monotonic() > deadline):
        chunks = split(kept, granularity)
        reduced = False
        # A single chunk that fails alone, then everything but one chunk.
        for chunk in chunks:
            if test(chunk):
                kept, granularity, reduced = chunk, 2, True
                break
        if not reduced:
            for chunk in chunks:
                rest = [i for i in kept if i not in chunk]
                if rest and test(rest):
                    kept, granularity, reduced = rest, max(granularity - 1, 2), True
                    break
        if reduced:
            log("shrink: %d calls (%d runs)" % (len(kept), runs[0]))
            continue
        if granularity >= len(kept):
            break
        granularity = min(len(kept), granularity * 2)
    if len(kept) == 1 and test([]):
        kept = []
    return candidate(kept), runs[0]


def split(items, parts):
    size, extra = divmod(len(items), parts)
    chunks, start = [], 0
    for i in range(parts):
        end = start + size + (1 if i < extra else 0)
        if end > start:
            chunks.append(items[start:end])
        start = end
    return chunks


def tidy(program, fails):
    """Drops what the calls left no longer need: the termination signal of
    the header, and the first values of globals no call reads; each only
    where the program still fails without it."""
    header = [h for h in program.header if not h.startswith(RUN_MARK[2:])]
    if header != program.header:
        candidate = Program(header, program.blocks)
        if fails(candidate):
            program = candidate
    read = {g for b in program.blocks if b.kind == "call" for line in b.lines
            for g in re.findall(r'GETGLOBAL R\d+ K"(a_\w+)"', line)}
    first = program.blocks[0]
    lines, skip = [], False
    for i, line in enumerate(first.lines):
        if skip:
            skip = False
            continue
        m = re.match(r'\s*LOADK R0 K1$', line)
        if m and i + 1 < len(first.lines):
            g = re.search(r'SETGLOBAL R0 K"(a_\w+)"', first.lines[i + 1])
            if g and g.group(1) not in read:
                skip = True
                continue
        lines.append(line)
    if lines != first.lines:
        candidate = Program(program.header, [Block(first.kind, first.name, lines)] + program.blocks[1:])
        if fails(candidate):
            program = candidate
    return program
