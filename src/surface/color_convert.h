// Colours (0xAARRGGBB) and pixel values of locked bitmaps, colour mixing and
// the adapter's alpha; the conversions between colours, pixel values and
// pixel words of a format are in pixel_format.h. None of these allocates or
// fails.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcBitMapLock;

// The colour 0x00RRGGBB of pixel (x, y) of a locked colour bitmap.
uint32_t ReadLockedPixel(const vcBitMapLock* lock, int32_t x, int32_t y);
// The pixel value at (x, y) of a locked colour bitmap, and the reverse:
// the bytes read or written most significant first, as the formats are
// defined.
uint32_t ReadLockedPixelValue(const vcBitMapLock* lock, int32_t x, int32_t y);
void WriteLockedPixelValue(const vcBitMapLock* lock, int32_t x, int32_t y, uint32_t value);
// Each channel moved from color1 towards color2 by level/256; alpha 0.
uint32_t MixColors(uint32_t color1, uint32_t color2, int32_t level);
// With force, or with an installed adapter that has inverted alpha, the
// alpha byte a becomes 255 - a (0 becomes 255); else the colour unchanged.
uint32_t ConvertColorForAdapter(uint32_t color, int force);
