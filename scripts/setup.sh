#!/bin/sh
# Installs every Debian package the player, its tests and its tools need.
# Safe to run again: it only calls apt-get when something is missing.
#
#   sh scripts/setup.sh           the build, the tests and the tools
#   sh scripts/setup.sh compare   also the interpreters `make compare` measures
set -eu

PACKAGES="
build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev libpixman-1-dev
zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev
libx11-dev libxext-dev libxfixes-dev libxcursor-dev libxxf86vm-dev libxrandr-dev libxss-dev libxi-dev
libasound2 libasound2-dev libasound2-plugins alsa-utils
libgtk2.0-dev libnotify-dev
libopencv-core-dev libopencv-imgproc-dev
xvfb xauth openbox xdotool xclip x11-xserver-utils x11-utils socat locales
python3 python3-pyftpdlib python3-pil tzdata sox netpbm ffmpeg gdb
ttf-bitstream-vera fonts-dejavu-core fonts-dejavu-extra
"
if [ "${1:-}" = compare ]; then PACKAGES="$PACKAGES nodejs"; fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "setup: installing:$missing"
    SUDO=""
    if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# Locales the tests switch between (UTF-8 and ISO 8859-1 file names, LANG tables).
if command -v locale-gen >/dev/null 2>&1 && ! locale -a 2>/dev/null | grep -qi '^de_DE.iso88591$'; then
    SUDO=""
    if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
    for l in "en_US.UTF-8 UTF-8" "de_DE.UTF-8 UTF-8" "de_DE ISO-8859-1" "fr_FR.UTF-8 UTF-8"; do
        grep -qx "$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
    done
    $SUDO locale-gen >/dev/null
fi
