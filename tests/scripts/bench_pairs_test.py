"""The pair timing of bench/pairs.py on a fake clock: a row twice as slow as
its peer reads 2.0 whatever load the machine has, as long as most rounds
see one load for both of their runs.

Usage: bench_pairs_test.py SOURCE_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "bench"))
import pairs  # noqa: E402

ROW, PEER = "row", "peer"
WORK = {ROW: 2.0, PEER: 1.0}  # seconds of an idle machine


class FakeMachine:
    """A clock that advances by each run's work times the load at its start;
    `load` gives the slow-down factor from the machine (its clock, the runs
    so far)."""

    def __init__(self, load):
        self.load = load
        self.now = 0.0
        self.order = []

    def run(self, name):
        taken = WORK[name] * self.load(self)
        self.now += taken
        self.order.append(name)
        return taken


def steps(*changes):
    """A load that jumps to each (time, factor) from that time on."""
    def load(machine):
        factor = 1
        for at, value in changes:
            if machine.now >= at:
                factor = value
        return factor
    return load


# Integer factors keep every ratio exact. A round of this machine takes 3 s
# times the load; the changes fall in at most two of nine rounds.
LOADS = {
    "idle": lambda machine: 1,
    "busy from the start": lambda machine: 7,
    "busy after a while": steps((20.0, 4)),
    "busy, then quiet again": steps((10.0, 8), (100.0, 1)),
    "climbing": steps((5.0, 2), (15.0, 3)),
    "a spike": steps((12.5, 16), (13.5, 1)),
}


class PairTimingTest(unittest.TestCase):
    def test_twice_as_slow_reads_two_under_any_load(self):
        for name, load in LOADS.items():
            with self.subTest(load=name):
                machine = FakeMachine(load)
                mine, theirs = pairs.interleave(machine.run, [ROW, PEER], 9)
                self.assertEqual(pairs.spread(pairs.ratios(mine, theirs))[1], 2.0)

    def test_a_load_that_holds_through_each_round_moves_no_ratio(self):
        # The load changes only between rounds of row and peer (a warm-up
        # run and a round are two runs each).
        machine = FakeMachine(lambda machine: 1 + (len(machine.order) // 2) % 5)
        mine, theirs = pairs.interleave(machine.run, [ROW, PEER], 9)
        self.assertEqual(pairs.spread(pairs.ratios(mine, theirs)), (2.0, 2.0, 2.0))

    def test_warm_up_then_rounds_in_turned_order(self):
        machine = FakeMachine(lambda machine: 1)
        mine, theirs = pairs.interleave(machine.run, [ROW, PEER], 4)
        self.assertEqual(machine.order, [ROW, PEER, ROW, PEER, PEER, ROW, ROW, PEER, PEER, ROW])
        self.assertEqual((len(mine), len(theirs)), (4, 4))

    def test_judged_on_the_median(self):
        self.assertEqual(pairs.spread([3.0, 1.0, 1.1, 9.0, 1.2]), (1.0, 1.2, 9.0))
        self.assertTrue(pairs.meets(1.2, "<=", 1.5))
        self.assertFalse(pairs.meets(1.2, ">=", 1.5))


if __name__ == "__main__":
    unittest.main()
