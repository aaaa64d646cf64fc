#!/bin/sh
# Runs the demo applet of a build folder (make run). The demo opens a
# window, so without an X server this says so in one line and exits with 1.
#
#   sh scripts/run-demo.sh [BUILD [PLAYER OPTIONS...]]
build=${1:-build}
[ $# -gt 0 ] && shift
if command -v xdpyinfo >/dev/null 2>&1 && ! xdpyinfo >/dev/null 2>&1; then
    echo "The demo needs an X server, and none answers at DISPLAY=${DISPLAY:-(not set)}: run it on a desktop, or try xvfb-run make run." >&2
    exit 1
fi
exec "$build/vellacort" "$build/examples/demo/demo.vca" "$@"
