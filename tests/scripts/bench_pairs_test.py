"""The pair timing of bench/pairs.py and bench/check_targets.py on a fake
clock: a row twice as slow as its peer reads 2.0 whatever load the machine
has, as long as most rounds see one load for both of their runs (a load
that drifts within a round moves it by the drift of one round at most),
and as long as both sides are read on one clock. Figures whose rounds
disagree get no verdict; compare.py's round count follows the length of
its runs.

Usage: bench_pairs_test.py SOURCE_DIR
"""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "bench"))
import check_targets  # noqa: E402
import compare  # noqa: E402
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
    time is its work times the load and its thread's processor time the
    work. A row with a manual time sets the whole process's processor
    time (the work) as its time, its own thread doing a third of it."""

    def __init__(self, machine, row, peer):
        self.machine = machine
        self.names = {row: ROW, peer: PEER}
        self.long = set()

    def runs(self, name, repetitions=1):
        real = self.machine.run(self.names[name])
        work = WORK[self.names[name]]
        if "/manual_time" in name:
            return [{"iterations": 1, "real": work, "cpu": work / 3, "counters": {}}]
        return [{"iterations": 1, "real": real, "cpu": work, "counters": {}}]


class ScriptedServer:
    """Answers each name's runs with its next processor time from a list
    (the wall time alike), noting whether the name ran as a long row."""

    def __init__(self, times):
        self.times = {name: list(values) for name, values in times.items()}
        self.long = set()
        self.calls = []

    def runs(self, name, repetitions=1):
        self.calls.append((name, name in self.long))
        out = []
        for _ in range(repetitions):
            t = self.times[name].pop(0)
            out.append({"iterations": 1, "real": t, "cpu": t, "counters": {}})
        return out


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
        # Time is row / peer, speed peer / row. A pair marked wall is read
        # by the wall clock on both sides; every other pair by processor
        # time on both sides, whatever clock each side's name reports by
        # (a manual time being the process's processor time), so a row with
        # a manual time beside a plain peer is not set against the peer's
        # wall time.
        cases = [
            ("BM_Row/real_time", "BM_Peer/real_time", "time", True, 2.0),
            ("BM_Row/real_time", "BM_Peer", "speed", True, 0.5),
            ("BM_Row", "BM_Peer", "time", True, 2.0),
            ("BM_Row", "BM_Peer", "time", False, 2.0),
            ("BM_Row/real_time", "BM_Peer/real_time", "time", False, 2.0),
            ("BM_Row", "BM_Peer/manual_time", "time", False, 2.0),
            ("BM_Row/manual_time", "BM_Peer", "time", False, 2.0),
            ("BM_Row/manual_time", "BM_Peer", "speed", False, 0.5),
            ("BM_Row/manual_time", "BM_Peer/manual_time", "time", False, 2.0),
        ]
        for row, peer, measure, wall, expected in cases:
            for name, load in LOADS.items():
                with self.subTest(row=row, peer=peer, wall=wall, load=name):
                    machine = FakeMachine(load)
                    figures = check_targets.paired_figures(FakeServer(machine, row, peer), row, peer, measure, 9,
                                                           wall=wall)
                    self.assertEqual(len(figures), 9)
                    self.assertEqual(pairs.spread(figures)[1], expected)
                    # A warm-up run of each, then the rounds.
                    self.assertEqual(machine.order[:2], [ROW, PEER])
                    self.assertEqual(len(machine.order), 20)

    def test_own_figures_come_from_the_rounds_of_a_row_with_a_peer(self):
        # A row with a peer and an own figure runs only in its rounds.
        row, peer = "BM_Row/manual_time", "BM_Peer/manual_time"
        targets = [check_targets.Target(row, None, "ns", "<=", 1e12),
                   check_targets.Target(row, peer, "time", "<=", 3.0)]
        machine = FakeMachine(lambda machine: 1)
        table = check_targets.Table()
        check_targets.check_row(FakeServer(machine, row, peer), table, row, targets, {row, peer}, 5)
        self.assertEqual(machine.order.count(ROW), 6)
        self.assertEqual([line["measure"] for line in table.report], ["time", "ns"])
        self.assertEqual(table.report[0]["figures"], [2.0, 2.0, 2.0])
        self.assertEqual(table.report[1]["figures"], [2e9, 2e9, 2e9])

    def test_rounds_that_disagree_get_no_verdict(self):
        # A figure whose rounds spread more than 1.5 times (max / min) reads
        # "unsteady, run again" instead of ok or MISSED, whether its median
        # meets the target or not; it counts against the run like a miss.
        cases = [
            # row times after the warm-up, peer times, target, result
            ([2.0, 2.0, 2.0, 2.0, 2.0], [1.0] * 5, 3.0, "ok"),
            ([2.0, 2.0, 2.0, 2.0, 2.0], [1.0] * 5, 1.5, "MISSED"),
            ([2.0, 2.0, 2.9, 2.0, 2.0], [1.0] * 5, 3.0, "ok"),
            ([2.0, 2.0, 3.1, 2.0, 2.0], [1.0] * 5, 3.0, "unsteady, run again"),
            ([2.0, 2.0, 3.1, 2.0, 2.0], [1.0] * 5, 1.5, "unsteady, run again"),
            ([2.0, 2.0, 2.0, 2.0, 2.0], [1.0, 1.0, 0.5, 1.0, 1.0], 3.0, "unsteady, run again"),
        ]
        for mine, theirs, limit, result in cases:
            with self.subTest(mine=mine, theirs=theirs, limit=limit):
                server = ScriptedServer({"BM_Row": [2.0] + mine, "BM_Peer": [1.0] + theirs})
                table = check_targets.Table()
                target = check_targets.Target("BM_Row", "BM_Peer", "time", "<=", limit)
                check_targets.check_row(server, table, "BM_Row", [target], {"BM_Row", "BM_Peer"}, 5)
                self.assertEqual(table.report[0]["result"], result)
                self.assertEqual(table.unsteady, 1 if result.startswith("unsteady") else 0)
                self.assertEqual(table.missed, 1 if result == "MISSED" else 0)
        # A row's own figures alike.
        server = ScriptedServer({"BM_Row": [1e-6, 1e-6, 2e-6, 1e-6, 1e-6]})
        table = check_targets.Table()
        check_targets.check_row(server, table, "BM_Row", [check_targets.Target("BM_Row", None, "ns", "<=", 5e3)],
                                {"BM_Row"}, 5)
        self.assertEqual(table.report[0]["result"], "unsteady, run again")

    def test_a_row_marked_once_runs_one_iteration_from_its_first_run(self):
        server = ScriptedServer({"BM_Long": [60.0] * 6, "BM_Peer": [30.0] * 6})
        targets = [check_targets.Target("BM_Long", "BM_Peer", "time", "<=", 3.0, {"once"})]
        check_targets.check_row(server, check_targets.Table(), "BM_Long", targets, {"BM_Long", "BM_Peer"}, 5)
        self.assertTrue(all(long for name, long in server.calls if name == "BM_Long"))
        self.assertFalse(any(long for name, long in server.calls if name == "BM_Peer"))

    def test_targets_name_their_marks(self):
        with tempfile.NamedTemporaryFile("w", suffix=".targets") as f:
            f.write("BM_A  BM_B  time  <=1.2\n"
                    "BM_C  BM_D  time  <=1.3  wall  # comment\n"
                    "BM_E  -     ns    <=50   once\n")
            f.flush()
            targets = check_targets.read_targets(f.name)
        self.assertEqual([t.marks for t in targets], [frozenset(), {"wall"}, {"once"}])
        self.assertEqual(targets[1][:5], ("BM_C", "BM_D", "time", "<=", 1.3))
        for bad in ("BM_A  BM_B  time  <=1.2  fast\n", "BM_E  -  ns  <=50  wall\n"):
            with self.subTest(line=bad), tempfile.NamedTemporaryFile("w", suffix=".targets") as f:
                f.write(bad)
                f.flush()
                with self.assertRaises(SystemExit):
                    check_targets.read_targets(f.name)

    def test_compare_runs_more_rounds_of_short_programs(self):
        class Warm:
            def __init__(self, wall):
                self.wall = wall
        saved = compare.ROUNDS
        try:
            compare.ROUNDS = None
            self.assertEqual(compare.round_count([Warm(0.02), Warm(0.09)]), 21)
            self.assertEqual(compare.round_count([Warm(0.02), Warm(0.1)]), 7)
            compare.ROUNDS = 11
            self.assertEqual(compare.round_count([Warm(0.02)]), 11)
        finally:
            compare.ROUNDS = saved
        # The count is asked of the warm-up runs, then that many rounds run.
        machine = FakeMachine(lambda machine: 1)
        mine, theirs = pairs.interleave(machine.run, [ROW, PEER], lambda warm: 3 if warm == [2.0, 1.0] else 1)
        self.assertEqual((len(mine), len(theirs), len(machine.order)), (3, 3, 8))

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
