#!/bin/sh
# The layer check finds includes that point up and lets the allowed ones
# through, with the rules of docs/architecture.md, and refuses two folders
# that include each other both ways unless the document names the pair.
# Usage: check_layers_test.sh SOURCE_DIR
set -eu
source_dir=${1:?source folder}
tree=$(mktemp -d /tmp/vc-layers.XXXXXX)
trap 'rm -rf "$tree"' EXIT INT TERM

mkdir -p "$tree/docs" "$tree/src/platform/x11" "$tree/src/core/startup" "$tree/src/core/applet" "$tree/src/pixel"
cp "$source_dir/docs/architecture.md" "$tree/docs/"
printf '#include "libs/system/x.h"\n' >"$tree/src/platform/up.cpp"
printf '#include "core/vm/interp.h"\n' >"$tree/src/platform/x11/vm.cpp"
printf '#include "surface/display.h"\n#include "core/errors/error_codes.h"\n' >"$tree/src/platform/x11/served.cpp"
printf '#include "libs/dos/dos_library.h"\n' >"$tree/src/core/startup/opens.cpp"
printf '#include "libs/dos/packed_stream.h"\n' >"$tree/src/core/applet/reads.cpp"
printf '#include "pixel/pixel_format.h"\n' >"$tree/src/pixel/formats.h"
printf '#include <cstdint>\n\n#include "surface/bitmap.h"\n' >"$tree/src/pixel/locks.h"
# The other ways to name a header: <...> through -I src, a ../ path, and an
# .inc file, which is compiled into whatever includes it.
printf '#include <vector>\n#include <X11/Xlib.h>\n#include <display/x.h>\n' >"$tree/src/platform/angle.cpp"
printf '#include "../surface/bitmap.h"\n' >"$tree/src/pixel/parent.cpp"
printf '#include <cstring>\n#include "scene/rows.h"\n' >"$tree/src/platform/x11/rows.inc"

if out=$(sh "$source_dir/scripts/check-layers.sh" "$tree"); then
    echo "FAIL: the check passed a tree with upward includes"
    exit 1
fi
found=$(printf '%s\n' "$out" | grep ': includes ' | cut -d: -f1,2 | sort)
expected=$(printf '%s\n' src/core/applet/reads.cpp:1 src/pixel/locks.h:3 src/pixel/parent.cpp:1 src/platform/angle.cpp:3 \
    src/platform/up.cpp:1 src/platform/x11/rows.inc:2 src/platform/x11/served.cpp:1)
if [ "$found" != "$expected" ]; then
    printf 'FAIL: reported\n%s\nexpected\n%s\n' "$found" "$expected"
    exit 1
fi
# Within the middle row both directions pass the rules; only a named pair
# may include both ways.
both=$(mktemp -d /tmp/vc-layers.XXXXXX)
trap 'rm -rf "$tree" "$both"' EXIT INT TERM
mkdir -p "$both/docs" "$both/src/media" "$both/src/layers" "$both/src/brush"
cp "$source_dir/docs/architecture.md" "$both/docs/"
printf '#include <layers/b.h>\n' >"$both/src/media/a.cpp"
printf '#include "../media/c.h"\n' >"$both/src/layers/b.h"
if out=$(sh "$source_dir/scripts/check-layers.sh" "$both" 2>&1); then
    echo "FAIL: the check passed two folders that include each other"
    exit 1
fi
case $out in
*"layers and media include each other"*) ;;
*) printf 'FAIL: the check said\n%s\n' "$out"; exit 1 ;;
esac
rm "$both/src/layers/b.h"
printf '#include "brush/d.h"\n' >"$both/src/media/a.cpp"
printf '#include "media/c.h"\n' >"$both/src/brush/d.h"
if ! out=$(sh "$source_dir/scripts/check-layers.sh" "$both" 2>&1); then
    printf 'FAIL: a named pair was refused\n%s\n' "$out"
    exit 1
fi
echo "ok"
