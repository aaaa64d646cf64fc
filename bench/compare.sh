#!/bin/sh
# Whole-process comparison of the release player with CPython and node
# --jitless on the same small programs (bench/compare/*.vcs, *.py, *.js).
# Each program runs three times per interpreter; the best wall time counts.
#
#   sh bench/compare.sh [BUILD_DIR]     (default: build, made by `make build`)
#
# Prints one line per benchmark: the three times in seconds and how many
# times slower CPython and node are than the player (above 1: player ahead).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
SRC=$ROOT/bench/compare
PYTHON=/usr/bin/python3
NODE=/usr/bin/node
RUNS=3

# The peers come from Debian packages, for this comparison only.
need=""
[ -x "$PYTHON" ] || need="$need python3"
[ -x "$NODE" ] || need="$need nodejs"
if [ -n "$need" ]; then
    SUDO=""
    if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $need
fi

if [ ! -x "$BUILD/vellacort" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target vellacort vcasm vcapplet >/dev/null

WORK=$(mktemp -d /tmp/vccompare.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

# applet NAME SOURCE [COUNT]: assembles a script and packs it.
applet() {
    sed "s/@COUNT@/${3:-0}/" "$2" >"$WORK/$1.vcs"
    "$BUILD/tools/vcasm" "$WORK/$1.vcs" -o "$WORK/$1.vcb"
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

row() {
    awk -v name="$1" -v p="$2" -v c="$3" -v n="$4" 'BEGIN {
        printf "%-22s %9s %9s %9s %8.2fx %8.2fx\n", name, p, c, n, c / p, n / p }'
}

player() { "$BUILD/vellacort" -QUIET -NOCHDIR "$@"; }
python() { "$PYTHON" "$@"; }
node() { "$NODE" --jitless "$@"; }

# name, script, count, player's last line, peers' last line
run() {
    applet "$1" "$SRC/$2.vcs" "$3"
    p=$(best "$4" player "$WORK/$1.vca")
    c=$(best "$5" python "$SRC/$2.py" "$3")
    n=$(best "$5" node "$SRC/$2.js" "$3")
    row "$1" "$p" "$c" "$n"
}

echo "player: $BUILD/vellacort; CPython: $($PYTHON --version 2>&1); node: $($NODE --version) --jitless"
printf "%-22s %9s %9s %9s %9s %9s\n" benchmark player CPython node CPy/pl node/pl
run fib32 fib 0 2178309 2178309
run loop10M loop 0 50000005000000 50000005000000
run table1M table 0 500000500000 500000500000
run command10M command 0 done done
run concat300k concat 300000 done 300000
run concat1M concat 1000000 done 1000000
