#!/bin/sh
# Takes docs/demo.png, the README's picture of the demo: runs the demo of a
# build folder on a private Xvfb and copies its window's pixels to a PNG.
#
#   sh scripts/demo-screenshot.sh [BUILD [OUT.png]]
set -eu
build=${1:-build}
out=${2:-docs/demo.png}
work=$(mktemp -d)
xvfb=""
player=""
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses: Xvfb picks it and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

"$build/vellacort" -QUIET "$build/examples/demo/demo.vca" -seconds 30 >"$work/player.log" 2>&1 &
player=$!
window=$(timeout 20 xdotool search --sync --name '^Vellacort demo$' | head -n 1)
# Time to draw, and for the sprite to travel a little way in.
sleep 2

mkdir -p "$(dirname "$out")"
/usr/bin/python3 - "$window" "$out" <<'PY'
import re, subprocess, sys
from PIL import ImageGrab
window, out = sys.argv[1], sys.argv[2]
info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
def field(name):
    return int(re.search(name + r":\s+(-?\d+)", info).group(1))
x, y = field("Absolute upper-left X"), field("Absolute upper-left Y")
w, h = field("Width"), field("Height")
ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=None).save(out, optimize=True)
PY
echo "wrote $out"
