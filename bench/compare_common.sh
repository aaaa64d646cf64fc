# Shared by the whole-process comparison scripts (sourced, not run): the
# release player and the tools, applets built from bench/compare/*.vcs into
# a temporary folder, and the best wall time of a few runs.
#
# Set before sourcing: ROOT (the repository), BUILD (the player's build
# folder), RUNS.

SRC=$ROOT/bench/compare

# The peers come from Debian packages, for the comparison only.
sh "$ROOT/scripts/setup.sh" compare

if [ ! -x "$BUILD/vellacort" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target vellacort vcasm vcapplet >/dev/null

WORK=$(mktemp -d /tmp/vccompare.XXXXXX)
trap 'rm -rf "$WORK"' EXIT INT TERM

# applet NAME SCRIPT [COUNT]: assembles bench/compare/SCRIPT.vcs, with
# @COUNT@ replaced by COUNT, and packs it as $WORK/NAME.vca.
applet() {
    sed "s/@COUNT@/${3:-0}/" "$SRC/$2.vcs" >"$WORK/$1.vcs"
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
    while [ "$i" -lt "$RUNS" ]; do
        start=$(now)
        out=$("$@" 2>/dev/null | tail -n 1)
        end=$(now)
        if [ "$out" != "$expected" ]; then
            echo "compare: $* printed '$out', expected '$expected'" >&2
            exit 1
        fi
        ns=$((end - start))
        if [ -z "$bestNs" ] || [ "$ns" -lt "$bestNs" ]; then bestNs=$ns; fi
        i=$((i + 1))
    done
    awk -v ns="$bestNs" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

player() { "$BUILD/vellacort" -QUIET -NOCHDIR "$@"; }
