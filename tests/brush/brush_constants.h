// Colours, object types and gradient types as the brush tests give them to
// commands and read them back.
#pragma once

#include <cstdint>

namespace brushtest {

// 0x00RRGGBB, as the display's buffers hold them.
inline constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;
// Object types.
inline constexpr int BGPIC = 1, BRUSH = 3, ANIM = 4, TEXTOBJECT = 8, LAYER = 22, SPRITE = 32, VECTORPATH = 49,
                     ICON = 59;
// Gradient types.
inline constexpr int LINEAR = 2, RADIAL = 3;

}  // namespace brushtest
