#!/bin/sh
# Takes docs/demo-1.png, demo-2.png and demo-3.png, the README's pictures of
# the demo's three scenes: runs the demo of a build folder on a private Xvfb
# and copies its window's pixels to PNG files while each scene is up.
#
#   sh scripts/demo-screenshot.sh [BUILD [OUT-FOLDER]]
set -eu
build=${1:-build}
out=${2:-docs}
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

"$build/vellacort" -QUIET -NOSOUND "$build/examples/demo/demo.vca" >"$work/player.log" 2>&1 &
player=$!
window=$(timeout 20 xdotool search --sync --name '^Vellacort demo$' | head -n 1)

mkdir -p "$out"
# Each scene is on the screen for about seven seconds after its transition:
# the pictures are taken when a pixel of the scene's background shows.
/usr/bin/python3 - "$window" "$out" <<'PY'
import re, subprocess, sys, time
from PIL import ImageGrab
window, out = sys.argv[1], sys.argv[2]
info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout
def field(name):
    return int(re.search(name + r":\s+(-?\d+)", info).group(1))
x, y = field("Absolute upper-left X"), field("Absolute upper-left Y")
w, h = field("Width"), field("Height")
# The bottom left corner of each scene's background, and how long after it
# shows the picture is taken (the layers come a moment after the transition).
scenes = [((0x3C, 0x8C, 0xB4), 2.0), ((0xC8, 0x64, 0x3C), 2.0), ((0x50, 0xB0, 0x88), 2.0)]
for n, (rgb, settle) in enumerate(scenes, 1):
    deadline = time.time() + 40
    while time.time() < deadline:
        shot = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=None)
        seen = shot.getpixel((8, h - 4))[:3]
        if all(abs(a - b) <= 10 for a, b in zip(seen, rgb)):
            break
        time.sleep(0.1)
    time.sleep(settle)
    ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=None).save(f"{out}/demo-{n}.png", optimize=True)
    print(f"wrote {out}/demo-{n}.png")
PY
