#!/bin/sh
# The release player against CPython and node --jitless on the same small
# programs (bench/compare/*.vcs, *.py, *.js): start-up, whole-process and
# in-process times, string appends, reading a file line by line and an idle
# display. Pinned to one processor (CORE, else the least busy one), a
# warm-up run, then interleaved rounds (21 where the runs take under
# 100 ms, else 7; ROUNDS sets one count for all); ratios min/median/max of
# the rounds, targets judged on the median, the load average beside;
# against a private X server that does not reset.
# bench/compare.py tells the details.
#
#   sh bench/compare.sh [BUILD_DIR]     (default: build, made by `make build`)
#   ROUNDS=11 IDLE_SECONDS=0 CORE=3 NODE=/path/to/node sh bench/compare.sh
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
. "$ROOT/bench/compare_common.sh"

/usr/bin/python3 "$ROOT/bench/compare.py" "$BUILD"
