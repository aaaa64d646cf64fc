# Writes the C++ source that holds the rasteriser module's bytes. Run as a
# script:  cmake -DIN=<module.so> -DOUT=<file.cpp> -P module_image.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
     "// Generated at build time from ${IN}; do not edit.\n#include <cstddef>\n"
     "alignas(64) extern const unsigned char vcCoverageModuleImage[${size}] = {\n${bytes}\n};\n"
     "extern const size_t vcCoverageModuleImageSize = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
