#!/usr/bin/env python3
"""Every row the generator draws, one call each after its set-up, on the
player: no call may end its program on an argument error the generator
made (a value of the wrong kind, too few or too many arguments for its
row). The calls run in one program, row after row; where a call ends the
program, the next program starts at the row after it.

  rowtable.py BUILD_DIR [--seed N] [--rows NAME,NAME...] [--time-limit S]

Runs on an Xvfb of its own. Prints every early end; status 1 names the rows that ended their program
on an argument error.
"""
import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rows  # noqa: E402
from generate import new_generator  # noqa: E402
from program import Block, Program  # noqa: E402
from run import Tools, XServer, make_data_files, run_program  # noqa: E402
from verdict import ARGUMENT_ERROR  # noqa: E402


def table_program(generator, commands):
    """A program that calls each command once after its set-up; and the row
    (index into commands) of each call."""
    p = Program(header=["row table"])
    generator.setup_rate = 1.0
    # Values at the ends of their ranges ask for work that may last (a
    # filter's radius of 2^31): not what this table looks at.
    generator.values.edge_rate = 0.0
    prologue = generator.prologue_block()
    p.blocks.append(prologue)
    owners, number = {}, 0
    for i, command in enumerate(commands):
        generator.made_kinds = set()
        for block in generator.blocks_for(command, main=True):
            p.blocks.append(block)
            number += 1
            owners[number] = i
    p.blocks.append(Block("fixed", "", ['  GETGLOBAL R0 K"debugprint"', '  LOADK R1 K"done"', "  CALL R0 2 1"]))
    p.blocks += generator.function_blocks(random_calls=False)
    # Waits for a button or a key end on the input the run gets.
    p.header.append("run: input=1")
    prologue.lines += generator.setup_lines(p)
    return p, owners


def check(tools, table, data, display, seed=1, names=None, time_limit=120.0, log=print, keep=None):
    """[(row, command of the call, what ended it)] of the calls that ended
    their program on an argument error; every early end is logged."""
    generator = new_generator(table, seed)
    commands = [c for c in generator.drawn if not names or c.name in names]
    failures, start = [], 0
    while start < len(commands):
        generator = new_generator(table, seed + start)
        p, owners = table_program(generator, commands[start:])
        v = run_program(tools, p, data, display, time_limit=time_limit, term_limit=10)
        if v.completed:
            break
        row = start + owners.get(v.at_call, 0)
        log("rowtable: %s: %s" % (commands[row].name, v.describe()))
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, "%s-%d.vcs" % (commands[row].name, start)), "w") as f:
                f.write(p.render())
        if v.verdict == "early" and ARGUMENT_ERROR.search(v.script_error) and v.reached != "planned":
            failures.append((commands[row].name, v.at_command, v.script_error))
        start = row + 1
    return failures


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rows", help="only these rows (comma-separated)")
    parser.add_argument("--time-limit", type=float, default=120)
    parser.add_argument("--keep", help="a folder that gets the program of every early end")
    options = parser.parse_args(argv[1:])
    tools = Tools.of_build(options.build)
    missing = tools.missing()
    if missing:
        print("rowtable: missing " + " ".join(missing))
        return 1
    table = rows.load(tools.reference)
    # A server of its own: the input the calls get must not reach the
    # windows of other tests.
    server = XServer()
    display = server.ensure()
    try:
        with tempfile.TemporaryDirectory(prefix="vcseq-data-") as data:
            make_data_files(tools, data)
            failures = check(tools, table, data, display, options.seed,
                             set(options.rows.split(",")) if options.rows else None, options.time_limit,
                             keep=options.keep)
    finally:
        server.stop()
    for row, command, error in failures:
        print("rowtable: argument error of the generator: %s (call of %s): %s" % (row, command, error))
    print("rowtable: %d rows ended their program on an argument error" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
