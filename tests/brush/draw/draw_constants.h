// Form styles, fill styles and colours as the draw tests give them to the
// draw commands.
#pragma once

namespace drawtest {

enum { ANTIALIAS = 16, SHADOW = 32, EDGE = 64, FILLNONE = 0, FILLCOLOR = 1, FILLGRADIENT = 2, FILLTEXTURE = 3 };
// Doubles: script numbers.
inline constexpr double RED = 0xFF0000, GREEN = 0x00FF00, WHITE = 0xFFFFFF;

}  // namespace drawtest
