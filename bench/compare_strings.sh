#!/bin/sh
# Whole-process comparison of the release player with CPython on the string
# library's heavy commands: the same work as applets (bench/compare/*.vcs)
# and as Python programs (bench/compare/*.py, over bytes). Each program runs
# three times; the best wall time counts.
#
#   sh bench/compare_strings.sh [BUILD_DIR]     (default: build, made by `make build`)
#
# Prints one line per benchmark: both times in seconds and how many times
# slower the player is than CPython (below 1: player ahead).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
SRC=$ROOT/bench/compare
PYTHON=/usr/bin/python3
RUNS=3

# The peer comes from Debian's package, for this comparison only.
if [ ! -x "$PYTHON" ]; then
    SUDO=""
    if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends python3
fi

if [ ! -x "$BUILD/vellacort" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target vellacort vcasm vcapplet >/dev/null

WORK=$(mktemp -d /tmp/vccompare.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

applet() {
    "$BUILD/tools/vcasm" "$2" -o "$WORK/$1.vcb"
    "$BUILD/tools/vcapplet" -o "$WORK/$1.vca" --script "$WORK/$1.vcb" >/dev/null
}

now() { date +%s%N; }

# best EXPECTED COMMAND...: the best of RUNS wall times in seconds; every
# run must print EXPECTED as its last line.
best() {
    expected=$1
    shift
    bestNs=""
    i=0
    while [ $i -lt $RUNS ]; do
        start=$(now)
        out=$("$@" 2>/dev/null | tail -n 1)
        end=$(now)
        if [ "$out" != "$expected" ]; then
            echo "compare: $* printed '$out', expected '$expected'" >&2
            exit 1
        fi
        ns=$((end - start))
        if [ -z "$bestNs" ] || [ $ns -lt "$bestNs" ]; then bestNs=$ns; fi
        i=$((i + 1))
    done
    awk -v ns="$bestNs" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# name, script, what both print last
run() {
    applet "$1" "$SRC/$2.vcs"
    p=$(best "$3" "$BUILD/vellacort" -QUIET -NOCHDIR "$WORK/$1.vca")
    c=$(best "$3" "$PYTHON" "$SRC/$2.py")
    awk -v name="$1" -v p="$p" -v c="$c" 'BEGIN { printf "%-28s %9s %9s %8.2fx\n", name, p, c, p / c }'
}

echo "player: $BUILD/vellacort; CPython: $($PYTHON --version 2>&1)"
printf "%-28s %9s %9s %9s\n" benchmark player CPython pl/CPy
run "PatternReplaceStr 1MB" pattern_replace 187245
run "SplitStr 1MB" split 104859
run "FindStr absent 16MB" find -1
