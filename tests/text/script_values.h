// Values as scripts pass them to the text and layer commands, and the
// colours the tests draw with.
#pragma once

#include <cstdint>

namespace texttest {

// Font and form styles.
inline constexpr int NORMAL = 1, BOLD = 2, ITALIC = 4, UNDERLINED = 8, ANTIALIAS = 16, SHADOW = 32, EDGE = 64;
inline constexpr int SHDWSOUTHEAST = 3;
// Special coordinates.
inline constexpr int LEFT = -90000, CENTER = -100000, TOP = -70000, BOTTOM = -60000;
// Object types.
inline constexpr int TEXTOBJECT = 8, LAYER = 22, VECTORPATH = 49;

inline constexpr uint32_t WHITE = 0xFFFFFF, RED = 0xFF0000, BLUE = 0x0000FF, YELLOW = 0xFFFF00, GREY = 0x404040;

}  // namespace texttest
