#!/bin/sh
# Runs every test of a build folder through CTest, under a private Xvfb
# server with openbox, with sound going to ALSA's file plugin over null.
# Usage: scripts/run-tests.sh BUILD_DIR [ctest arguments...]
set -eu
build=${1:?build folder}
shift
here=$(cd "$(dirname "$0")/.." && pwd)

workdir=$(mktemp -d /tmp/vctest-run.XXXXXX)
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

# A display number nobody uses: Xvfb picks it and writes it to fd 3. Keys
# never repeat: a loaded machine may delay the release of a typed key.
if command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -ardelay 30000 3>"$workdir/display" 2>"$workdir/xvfb.log" &
    xvfb_pid=$!
    i=0
    while [ ! -s "$workdir/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    if [ -s "$workdir/display" ]; then
        DISPLAY=":$(cat "$workdir/display")"
        export DISPLAY
        if command -v openbox >/dev/null 2>&1; then
            openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
            wm_pid=$!
        fi
    else
        echo "run-tests: Xvfb did not start; tests needing a display will skip" >&2
        unset DISPLAY
    fi
else
    unset DISPLAY
fi

# Sound goes to a file through the null device, so tests can read what was played.
ALSA_CONFIG_PATH="$here/tests/fixtures/alsa/asound.conf"
VC_ALSA_CAPTURE="$workdir/alsa-capture"
export ALSA_CONFIG_PATH VC_ALSA_CAPTURE
export VC_TEST_RUN_DIR="$workdir"

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The list of suppressions used would land on the player's standard error,
# which tests compare byte for byte, whenever a known library leak is seen.
LSAN_OPTIONS="suppressions=$here/tests/fixtures/lsan/suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
