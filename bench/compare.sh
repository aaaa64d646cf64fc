#!/bin/sh
# The release player against CPython and node --jitless on the same small
# programs (bench/compare/*.vcs, *.py, *.js): start-up, whole-process and
# in-process times, string appends and an idle display. Interleaved rounds
# (ROUNDS, 7 by default), min and median of each figure, against a private
# X server that does not reset; bench/compare.py tells the details.
#
#   sh bench/compare.sh [BUILD_DIR]     (default: build, made by `make build`)
#   ROUNDS=11 IDLE_SECONDS=0 NODE=/path/to/node sh bench/compare.sh
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
RUNS=1
. "$ROOT/bench/compare_common.sh"

/usr/bin/python3 "$ROOT/bench/compare.py" "$BUILD"
