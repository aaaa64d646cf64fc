#!/bin/sh
# Whole-process comparison of the release player with CPython and node
# --jitless on the same small programs (bench/compare/*.vcs, *.py, *.js).
# Each program runs RUNS times (3 by default) per interpreter; the best wall
# time counts, so on a busy machine more runs give steadier figures.
#
#   sh bench/compare.sh [BUILD_DIR]     (default: build, made by `make build`)
#   NODE=/path/to/node sh bench/compare.sh   (default: /usr/bin/node)
#
# Prints one line per benchmark: the three times in seconds and how many
# times slower CPython and node are than the player (above 1: player ahead).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
RUNS=${RUNS:-3}
. "$ROOT/bench/compare_common.sh"

python() { /usr/bin/python3 "$@"; }
NODE=${NODE:-/usr/bin/node}
node() { "$NODE" --jitless "$@" 2>/dev/null; }

# name, script, count, player's last line, peers' last line
run() {
    applet "$1" "$2" "$3"
    p=$(best "$4" player "$WORK/$1.vca")
    c=$(best "$5" python "$SRC/$2.py" "$3")
    n=$(best "$5" node "$SRC/$2.js" "$3")
    awk -v name="$1" -v p="$p" -v c="$c" -v n="$n" 'BEGIN {
        printf "%-22s %9s %9s %9s %8.2fx %8.2fx\n", name, p, c, n, c / p, n / p }'
}

echo "player: $BUILD/vellacort; CPython: $(/usr/bin/python3 --version 2>&1); node: $("$NODE" --version) --jitless"
printf "%-22s %9s %9s %9s %9s %9s\n" benchmark player CPython node CPy/pl node/pl
run fib32 fib 0 2178309 2178309
run loop10M loop 0 50000005000000 50000005000000
run table1M table 0 500000500000 500000500000
run command10M command 0 done done
run concat300k concat 300000 done 300000
run concat1M concat 1000000 done 1000000
# Sort of 1 M numbers: the second row less the first is the sort alone.
run sortbuild1M sort 0 2062144408 2062144408
run sort1M sort 1 1983774786 1983774786
