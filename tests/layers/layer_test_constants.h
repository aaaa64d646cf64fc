// Values the layer tests share: the plain colours their brushes are made
// of and the script's #LAYER type code.
#pragma once

#include <cstdint>

namespace brushtest {

inline constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF;
inline constexpr int32_t LAYER = 22;

}  // namespace brushtest
