#!/bin/sh
# Builds the benchmarks (make bench) and prints every row with its figure
# against the target bench/targets gives it, and whether it meets it.
#
#   sh bench/check.sh                  every row, 5 rounds
#   REPS=7 FILTER='BM_Iff|BM_Mask' CORE=5 MIN_TIME=0.2 sh bench/check.sh
#
# A benchmark process for each row, pinned to one processor (CORE, else the
# one least busy at the start), runs the row: with a peer in REPS rounds of
# row and peer after a warm-up run of both, judged on the median of the
# per-round ratios (row and peer on one clock: processor time, unless the
# targets mark the pair wall); its own figures from the row's runs in those
# rounds, or from REPS repetitions. Figures whose rounds spread more than
# 1.5 times read "unsteady, run again" (bench/check_targets.py tells the
# details). FILTER is a
# --benchmark_filter regex for the rows (their peers come along; a leading -
# leaves out the rows it matches), MIN_TIME
# the seconds a run lasts at least (Google Benchmark's 0.5 by default),
# OUT keeps the figures as JSON. Rows that need an X server get a private Xvfb
# when DISPLAY is not set; sound goes to ALSA's null device as in the
# tests. Exit status 1 when a target is missed or unsteady.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
workdir=$(mktemp -d /tmp/vcbench-check.XXXXXX)
cleanup() {
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$workdir/display" 2>"$workdir/xvfb.log" &
    xvfb_pid=$!
    i=0
    while [ ! -s "$workdir/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    [ -s "$workdir/display" ] && DISPLAY=":$(cat "$workdir/display")" && export DISPLAY
fi
ALSA_CONFIG_PATH="$here/tests/fixtures/alsa/asound.conf"
VC_ALSA_CAPTURE="$workdir/alsa-capture"
export ALSA_CONFIG_PATH VC_ALSA_CAPTURE

make -C "$here" bench BENCH_ARGS=--benchmark_list_tests=true >"$workdir/bench.log" 2>&1 || {
    tail -n 30 "$workdir/bench.log" >&2
    exit 2
}
set -- --reps "${REPS:-5}" --log "$workdir/bench.log"
[ -n "${FILTER:-}" ] && set -- "$@" "--filter=$FILTER"
[ -n "${CORE:-}" ] && set -- "$@" --core "$CORE"
[ -n "${MIN_TIME:-}" ] && set -- "$@" --min-time "$MIN_TIME"
[ -n "${OUT:-}" ] && set -- "$@" --out "$OUT"
status=0
python3 "$here/bench/check_targets.py" "$here/bench/targets" "$here/build-bench/bench/vc_bench" "$@" || status=$?
if [ "$status" -gt 1 ]; then
    tail -n 30 "$workdir/bench.log" >&2
fi
exit "$status"
