# Shared by the whole-process comparison scripts (sourced, not run): the
# peers installed and the release player and its tools built.
#
# Set before sourcing: ROOT (the repository), BUILD (the player's build
# folder).

# The peers come from Debian packages, for the comparison only.
sh "$ROOT/scripts/setup.sh" compare

if [ ! -x "$BUILD/vellacort" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target vellacort vcasm vcapplet >/dev/null
