// Colours (0xAARRGGBB) and pixel values of the pixel formats. A pixel value
// is the format's bits as if read most significant byte first (format 11:
// 0xBBGGRRAA); a pixel word is the pixel's bytes loaded as one native
// integer, what the kernels take. None of these allocates or fails.
#pragma once

#include <cstdint>

#include "display/bitmap/pixel_format.h"

struct vcBitMapLock;

// 2 for 0-7, 3 for 8-9, 4 for 10-13, else 0.
int32_t GetPixelFormatBytes(vcPixelFormat format);
// 15, 16, 24 or 32; 0 for other codes.
int32_t GetPixelFormatDepth(vcPixelFormat format);

// The pixel value of the colour; alpha enters the 32-bit formats only with
// withAlpha. Fields keep the channels' top bits. Formats above 13 give 0.
uint32_t ColorToPixel(uint32_t color, vcPixelFormat format, int withAlpha);
// The colour of a pixel value: fields shifted to the top of their byte (31
// becomes 248); alpha only from 32-bit formats with withAlpha. The 24-bit
// formats are decoded too; formats above 13 give 0.
uint32_t PixelToColor(uint32_t pixel, vcPixelFormat format, int withAlpha);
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

// A pixel value of `format` as its pixel word (the bytes of 2- and 4-byte
// values exchanged on this host; 3-byte values stay).
uint32_t PixelValueToWord(uint32_t value, vcPixelFormat format);
// ColorToPixel turned into the pixel word the kernels take.
inline uint32_t ColorToPixelWord(uint32_t color, vcPixelFormat format, int withAlpha) {
    return PixelValueToWord(ColorToPixel(color, format, withAlpha), format);
}
