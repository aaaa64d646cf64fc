"""The pair timing of bench/pairs.py and bench/check_targets.py on a fake
clock: a row twice as slow as its peer reads 2.0 whatever load the machine
has, as long as most rounds see one load for both of their runs (a load
that drifts within a round moves it by the drift of one round at most).

Usage: bench_pairs_test.py SOURCE_DIR
"""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "bench"))
import check_targets  # noqa: E402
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


def bursts(every, lasting, factor):
    """A load of `factor` for `lasting` seconds out of every `every`."""
    return lambda machine: factor if machine.now % every < lasting else 1


def drift(per_second):
    """A load that grows steadily with the clock."""
    return lambda machine: 1 + per_second * machine.now


# Integer factors keep every ratio exact. A round of this machine takes 3 s
# times the load; the changes fall in at most two of nine rounds.
LOADS = {
    "idle": lambda machine: 1,
    "busy from the start": lambda machine: 7,
    "busy after a while": steps((20.0, 4)),
    "busy, then quiet again": steps((10.0, 8), (100.0, 1)),
    "climbing": steps((5.0, 2), (15.0, 3)),
    "a spike": steps((12.5, 16), (13.5, 1)),
    "short bursts": bursts(17.0, 1.0, 5),
    "bursts of a round": bursts(40.0, 3.0, 3),
}

# Loads that change within a round, and their relative change over the
# first round (3 s times the load): as far as they may move the figure.
DRIFTS = {
    "slowly busier": (drift(0.002), 0.006),
    "busier by the round": (drift(0.02), 0.06),
    "slowly quieter": (lambda machine: 10 / (1 + 0.002 * machine.now), 0.06),
}


class FakeServer:
    """check_targets.Server's answers from a fake machine: a run's wall
    time is its work times the load, its processor time the work alone for
    the row and a third of the wall time for the peer (which waits on
    others)."""

    def __init__(self, machine, row, peer):
        self.machine = machine
        self.names = {row: ROW, peer: PEER}

    def runs(self, name, repetitions=1):
        real = self.machine.run(self.names[name])
        cpu = WORK[ROW] if self.names[name] == ROW else real / 3
        return [{"iterations": 1, "real": real, "cpu": cpu, "counters": {}}]


class PairTimingTest(unittest.TestCase):
    def test_twice_as_slow_reads_two_under_any_load(self):
        for name, load in LOADS.items():
            with self.subTest(load=name):
                machine = FakeMachine(load)
                mine, theirs = pairs.interleave(machine.run, [ROW, PEER], 9)
                self.assertEqual(pairs.spread(pairs.ratios(mine, theirs))[1], 2.0)

    def test_a_load_that_drifts_moves_the_figure_by_its_drift(self):
        for name, (load, tolerance) in DRIFTS.items():
            with self.subTest(load=name):
                machine = FakeMachine(load)
                mine, theirs = pairs.interleave(machine.run, [ROW, PEER], 9)
                low, median, high = pairs.spread(pairs.ratios(mine, theirs))
                self.assertAlmostEqual(median, 2.0, delta=2.0 * tolerance)
                self.assertLessEqual(low, median)
                self.assertLessEqual(median, high)

    def test_check_targets_pairs_a_row_with_its_peer(self):
        # Time is row / peer, speed peer / row; wall-clock rows are judged
        # by wall time, the others by processor time.
        cases = [
            ("BM_Row/real_time", "BM_Peer/real_time", "time", 2.0),
            ("BM_Row/real_time", "BM_Peer", "speed", 0.5),
            ("BM_Row", "BM_Peer/manual_time", "time", 2.0),
        ]
        for row, peer, measure, expected in cases:
            for name, load in LOADS.items():
                with self.subTest(row=row, peer=peer, load=name):
                    machine = FakeMachine(load)
                    figures = check_targets.paired_figures(FakeServer(machine, row, peer), row, peer, measure, 9)
                    self.assertEqual(len(figures), 9)
                    self.assertEqual(pairs.spread(figures)[1], expected)
                    # A warm-up run of each, then the rounds.
                    self.assertEqual(machine.order[:2], [ROW, PEER])
                    self.assertEqual(len(machine.order), 20)

    def test_own_figures_come_from_the_rounds_of_a_row_with_a_peer(self):
        # A row with a peer and an own figure runs only in its rounds.
        row, peer = "BM_Row/manual_time", "BM_Peer/manual_time"
        targets = [(row, None, "ns", "<=", 1e12), (row, peer, "time", "<=", 3.0)]
        machine = FakeMachine(lambda machine: 1)
        table = check_targets.Table()
        check_targets.check_row(FakeServer(machine, row, peer), table, row, targets, {row, peer}, 5)
        self.assertEqual(machine.order.count(ROW), 6)
        self.assertEqual([line["measure"] for line in table.report], ["time", "ns"])
        self.assertEqual(table.report[0]["figures"], [2.0, 2.0, 2.0])
        self.assertEqual(table.report[1]["figures"], [2e9, 2e9, 2e9])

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
