/*
 * Builds pixel values from the bytes of a locked bitmap, writes them back, and does channel
 * arithmetic on colours. The pixel functions check no coordinates, so callers must first test them
 * against the lock, as ReadMaskOrPixel does.
 */
#include "surface/color_convert.h"

#include "surface/bitmap.h"
#include "surface/display_adapter.h"

uint32_t ReadLockedPixelValue(const vcBitMapLock* lock, int32_t x, int32_t y) {
    const int32_t bytes = GetPixelFormatBytes(lock->format);
    const uint8_t* p = static_cast<const uint8_t*>(lock->pixels) + (int64_t(y) * lock->rowLength + x) * bytes;
    uint32_t value = 0;
    for (int32_t i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

void WriteLockedPixelValue(const vcBitMapLock* lock, int32_t x, int32_t y, uint32_t value) {
    const int32_t bytes = GetPixelFormatBytes(lock->format);
    uint8_t* p = static_cast<uint8_t*>(lock->pixels) + (int64_t(y) * lock->rowLength + x) * bytes;
    for (int32_t i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

uint32_t ReadLockedPixel(const vcBitMapLock* lock, int32_t x, int32_t y) {
    if (GetPixelFormatBytes(lock->format) == 0) return 0;
    return PixelToColor(ReadLockedPixelValue(lock, x, y), lock->format, 0);
}

uint32_t MixColors(uint32_t color1, uint32_t color2, int32_t level) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t a = (color1 >> shift) & 0xFF, b = (color2 >> shift) & 0xFF;
        // Moving from 200 to 100 at level 128 gives 200 - 50 = 150. Level 256 reaches color2
        // exactly; 255 stops just short, taking 0 towards 255 only to 254.
        const int32_t c = a + (((b - a) * level) >> 8);
        result |= (uint32_t(c) & 0xFF) << shift;
    }
    return result;
}

uint32_t ConvertColorForAdapter(uint32_t color, int force) {
    if (!force && !(DisplayAdapterFlags() & DISPLAYADAPTER_INVERTEDALPHA)) return color;
    const uint32_t a = color >> 24;
    // Alpha 0x40 becomes 0xBF, and the colour channels stay untouched.
    return (a == 0 ? 255u : 255u - a) << 24 | (color & 0xFFFFFF);
}

