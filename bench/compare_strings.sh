#!/bin/sh
# Whole-process comparison of the release player with CPython on the string
# library's heavy commands: the same work as applets (bench/compare/*.vcs)
# and as Python programs (bench/compare/*.py, over bytes). Each program runs
# RUNS times (3 by default); the best wall time counts.
#
#   sh bench/compare_strings.sh [BUILD_DIR]     (default: build, made by `make build`)
#
# Prints one line per benchmark: both times in seconds and how many times
# slower the player is than CPython (below 1: player ahead).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
RUNS=${RUNS:-3}
. "$ROOT/bench/compare_common.sh"
PYTHON=/usr/bin/python3

# name, script, what both print last
run() {
    applet "$1" "$2"
    p=$(best "$3" player "$WORK/$1.vca")
    c=$(best "$3" "$PYTHON" "$SRC/$2.py")
    awk -v name="$1" -v p="$p" -v c="$c" 'BEGIN { printf "%-28s %9s %9s %8.2fx\n", name, p, c, p / c }'
}

echo "player: $BUILD/vellacort; CPython: $($PYTHON --version 2>&1)"
printf "%-28s %9s %9s %9s\n" benchmark player CPython pl/CPy
run "PatternReplaceStr 1MB" pattern_replace 187245
run "SplitStr 1MB" split 104859
run "FindStr absent 16MB" find -1
