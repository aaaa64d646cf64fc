#!/bin/sh
# Real fuzzing: builds every fuzz target with clang and libFuzzer (ASan and
# UBSan) and runs each for FUZZ_SECONDS (default 60) on its seeds in
# fuzz/seeds/<target>/, with fuzz/dicts/<target>.dict where there is one.
# What a run finds new goes to BUILD/corpus/<target>/ (the seeds stay as
# they are; `scripts/fuzz.sh merge` adds the inputs that reach code the
# seeds do not), crashes to BUILD/findings/<target>/, the log to
# BUILD/logs/<target>.log; the last line of each run gives its executions
# and edges.
# The target "sequences" is the command-sequence fuzzer
# (scripts/sequences/fuzz.py): random programs of the player's own commands
# on the sanitizer player of the test build (FUZZ_TEST_BUILD, build-test,
# configured as `make build-test` does and built for the player and its
# tools), each on an Xvfb of its worker with sound on ALSA's null device;
# the Release player (FUZZ_RELEASE_BUILD, build, configured as `make build`
# does) judges whether a termination signal only the sanitizer was too slow
# for came in time. It runs for FUZZ_SECONDS beside the others; a line per
# program goes to BUILD/logs/sequences.log, each failure of a new signature
# to BUILD/findings/sequences/<signature>/ (the program, its report and the
# program shrunk to the fewest calls that fail the same way), and
# BUILD/findings/sequences/index.json remembers every signature across runs
# (a later run counts it and shrinks nothing again). Faults listed in
# scripts/sequences/known.py and work the script asked for are counted, not
# shrunk. A shrunk program whose fault is mended goes into fuzz/sequences/
# with a note of what it found (scripts/sequences/keep.py); `make test`
# replays them all. Its settings: FUZZ_SEQUENCE_JOBS (workers, default 1),
# FUZZ_FAMILY (every program weighted towards one family; default: a family
# drawn with the weight of its rows), FUZZ_FOCUS_WEIGHT (the share of calls
# from that family, default 0.5), FUZZ_SEED (the first program's seed;
# program n has seed + n, so a finding can be made again). A longer run,
# for example an hour on two cores weighted to layers:
#   FUZZ_SECONDS=3600 FUZZ_SEQUENCE_JOBS=2 FUZZ_FAMILY=layers sh scripts/fuzz.sh sequences
# (`python3 scripts/sequences/fuzz.py --list` lists the families and the
# commands left out, with the reason for each).
# The target "heavy" is the heavy-argument sweep (scripts/heavy/sweep.py):
# every command row with heavy arguments after its set-up and a termination
# signal one second into the call, on the release player (FUZZ_HEAVY_BUILD,
# build, configured as `make build` does), FUZZ_HEAVY_JOBS players at once
# (default 1). It runs every case whatever FUZZ_SECONDS says (half an hour
# and more on one worker; FUZZ_HEAVY_ONLY=PATTERN runs the cases whose
# ROW/ASPECT matches); a line per case goes to BUILD/logs/heavy.out,
# the table per library and the cases not ended within a second of the
# signal to BUILD/logs/heavy.md (`make heavy` runs it alone).
# The status is 1 when a target found something new: a libFuzzer target a
# crash, the sequence fuzzer a fault of a new signature.
# Usage: scripts/fuzz.sh [run|merge] [target...]   (no target: every one)
# Settings: FUZZ_SECONDS, FUZZ_BUILD (build-fuzz), FUZZ_JOBS (fuzzers at
# once, default 1), FUZZ_BUILD_JOBS (compile jobs, default 3).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
action=run
case "${1:-}" in run|merge) action=$1; shift ;; esac
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets="$(for f in fuzz/*.cpp; do basename "$f" .cpp; done) sequences heavy"
fi
build_targets=$(for t in $targets; do case $t in sequences|heavy) ;; *) printf 'fuzz_%s ' "$t" ;; esac; done)
if [ -n "$build_targets" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
        -DVC_SANITIZE=ON -DVC_TESTS=OFF -DVC_FUZZ=ON >/dev/null
    # shellcheck disable=SC2086
    nice cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-3}" --target $build_targets
fi
test_build=${FUZZ_TEST_BUILD:-build-test}
case " $targets " in
*" sequences "*)
    [ -f "$test_build/build.ninja" ] || cmake -S . -B "$test_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
        -DVC_SANITIZE=ON -DVC_TESTS=ON -DVC_FUZZ=ON >/dev/null
    nice cmake --build "$test_build" -j "${FUZZ_BUILD_JOBS:-3}" \
        --target vellacort vcasm vcapplet vc_reference vc_sequence_files
    release_build=${FUZZ_RELEASE_BUILD:-build}
    [ -f "$release_build/build.ninja" ] || cmake -S . -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVC_TESTS=OFF >/dev/null
    nice cmake --build "$release_build" -j "${FUZZ_BUILD_JOBS:-3}" --target vellacort
    ;;
esac
mkdir -p "$build/logs"
rm -f "$build"/logs/*.new-finding

heavy_build=${FUZZ_HEAVY_BUILD:-build}
case " $targets " in
*" heavy "*)
    cmake -S . -B "$heavy_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF >/dev/null
    nice cmake --build "$heavy_build" -j "${FUZZ_BUILD_JOBS:-3}" --target vellacort vcasm vcapplet vc_reference
    ;;
esac

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS UBSAN_OPTIONS

run_sequences() {
    mkdir -p "$build/logs"
    # shellcheck disable=SC2086
    if ! nice python3 scripts/sequences/fuzz.py --build "$test_build" --out "$build" --seconds "$seconds" \
        --jobs "${FUZZ_SEQUENCE_JOBS:-1}" --release "$release_build/vellacort" ${FUZZ_FAMILY:+--family "$FUZZ_FAMILY"} \
        ${FUZZ_FOCUS_WEIGHT:+--focus-weight "$FUZZ_FOCUS_WEIGHT"} ${FUZZ_SEED:+--seed "$FUZZ_SEED"} \
        >"$build/logs/sequences.out" 2>&1; then
        echo "fuzz: sequences found a new fault or could not run (see $build/logs/sequences.out)"
        touch "$build/logs/sequences.new-finding"
    fi
    grep '^fuzz: sequences [0-9]*s programs\|finding\|new faults\|ended early' "$build/logs/sequences.out" || true
}

run_heavy() {
    mkdir -p "$build/logs"
    # Not niced: what it measures is how soon the player ends.
    python3 scripts/heavy/sweep.py --build "$heavy_build" --out "$build" --jobs "${FUZZ_HEAVY_JOBS:-1}" \
        ${FUZZ_HEAVY_ONLY:+--only "$FUZZ_HEAVY_ONLY"} --markdown "$build/logs/heavy.md" \
        >"$build/logs/heavy.out" 2>&1 || echo "fuzz: heavy stopped (see $build/logs/heavy.out)"
    all=$(sed -n 's/^| all | \([0-9]*\) |.*/\1/p' "$build/logs/heavy.out")
    echo "fuzz: heavy cases ${all:-?} (table: $build/logs/heavy.md)"
}

run_one() {
    t=$1
    if [ "$t" = sequences ]; then
        run_sequences
        return
    fi
    if [ "$t" = heavy ]; then
        run_heavy
        return
    fi
    mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
    dict=""
    [ -f "fuzz/dicts/$t.dict" ] && dict="-dict=fuzz/dicts/$t.dict"
    # shellcheck disable=SC2086
    nice "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=60 -rss_limit_mb=2048 \
        -artifact_prefix="$build/findings/$t/" $dict "$build/corpus/$t" "fuzz/seeds/$t" \
        >"$build/logs/$t.log" 2>&1 || {
        echo "fuzz: $t stopped with a finding (see $build/logs/$t.log)"
        touch "$build/logs/$t.new-finding"
    }
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$build/logs/$t.log" | tail -1 | cut -d' ' -f2)
    echo "fuzz: $t ${seconds}s executions ${execs:-?} edges ${cov:-?}"
}

merge_one() {
    t=$1
    case $t in sequences|heavy) return ;; esac
    mkdir -p "$build/corpus/$t" "$build/findings/$t"
    # The seeds stay; only inputs that reach something they do not are
    # added (findings first, so each is kept when it adds coverage).
    "$build/fuzz/fuzz_$t" -merge=1 "fuzz/seeds/$t" "$build/findings/$t" "$build/corpus/$t" \
        >"$build/logs/$t.merge.log" 2>&1
    echo "fuzz: $t seeds $(ls "fuzz/seeds/$t" | wc -l)"
}

running=0
for t in $targets; do
    if [ "$action" = merge ]; then
        merge_one "$t"
        continue
    fi
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait
if [ "$action" = run ] && ls "$build"/logs/*.new-finding >/dev/null 2>&1; then
    echo "fuzz: new findings: $(cd "$build/logs" && ls ./*.new-finding | sed 's|^\./||; s|\.new-finding$||' | tr '\n' ' ')"
    exit 1
fi
