# Shared by the whole-process comparison scripts (sourced, not run): the
# release player and the tools, applets built from bench/compare/*.vcs into
# a temporary folder, and the best wall time of a few runs.
#
# Set before sourcing: ROOT (the repository), BUILD (the player's build
# folder), RUNS. Needs: PEERS, the Debian packages of the peers measured.

SRC=$ROOT/bench/compare

# The peers come from Debian packages, for the comparison only.
need=""
for p in $PEERS; do
    case $p in
        python3) [ -x /usr/bin/python3 ] || need="$need python3" ;;
        nodejs) [ -x /usr/bin/node ] || need="$need nodejs" ;;
    esac
done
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
