#!/bin/sh
# Whole-process comparison of the release player with CPython on the string
# library's heavy commands: the same work as applets (bench/compare/*.vcs)
# and as Python programs (bench/compare/*.py, over bytes), timed as
# `make compare` times its programs (bench/compare.py, section "strings").
#
#   sh bench/compare_strings.sh [BUILD_DIR]     (default: build, made by `make build`)
#   ROUNDS=11 CORE=3 sh bench/compare_strings.sh
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
. "$ROOT/bench/compare_common.sh"

SECTIONS=strings /usr/bin/python3 "$ROOT/bench/compare.py" "$BUILD"
