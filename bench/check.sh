#!/bin/sh
# Runs the benchmarks (make bench) and prints every row with its figure
# against the target bench/targets gives it, and whether it meets it.
#
#   sh bench/check.sh                  every row, 5 repetitions
#   REPS=3 FILTER='BM_Iff|BM_Mask' CORE=5 sh bench/check.sh
#   SHUFFLE=1 sh bench/check.sh        repetitions in random order
#
# REPS repetitions (the median is judged), FILTER a --benchmark_filter
# regex, CORE pins the run to one processor (taskset), OUT keeps the JSON
# results. SHUFFLE runs every repetition of every row in a random order, to
# show that no row depends on what ran before it; tables keep the fixed
# order, which times a row right beside its peer. Rows that need an X
# server get a private Xvfb when DISPLAY is not set; sound goes to ALSA's
# null device as in the tests. Exit status 1 when a target is missed.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
reps=${REPS:-5}
workdir=$(mktemp -d /tmp/vcbench-check.XXXXXX)
out=${OUT:-$workdir/results.json}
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

args="--benchmark_repetitions=$reps --benchmark_out=$out --benchmark_out_format=json"
[ -n "${SHUFFLE:-}" ] && args="$args --benchmark_enable_random_interleaving=true"
# make reads a $ (as in an anchored filter) as its own: doubled, it stays.
[ -n "${FILTER:-}" ] && args="$args '--benchmark_filter=$(printf '%s' "$FILTER" | sed 's/\$/$$/g')'"
make -C "$here" bench BENCH_ARGS="$args" BENCH_PREFIX="${CORE:+taskset -c $CORE}" >"$workdir/bench.log" 2>&1 || {
    tail -n 30 "$workdir/bench.log" >&2
    exit 2
}
python3 "$here/bench/check_targets.py" "$here/bench/targets" "$out"
