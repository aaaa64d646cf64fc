// Small readers the picture tests share.
#pragma once

#include <cstdint>

#include "surface/bitmap.h"

namespace brushtest {

// The value of an alpha channel at (x, y).
inline uint8_t AlphaAt(const vcBitMap* alpha, int32_t x, int32_t y) {
    const auto* plane = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    return plane[y * QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES) + x];
}

}  // namespace brushtest
