// Pixel conversion shared by the kernels. Kernels take and return pixel
// words (a pixel's bytes loaded as one native integer, see
// pixel/pixel_format.h); the 32-bit working layout is the word
// 0x00RRGGBB of PIXFMT_NATIVE32 and the 16-bit one the 5-6-5 word of
// PIXFMT_NATIVE16. Kernel conventions: buffers are addressed by their first
// pixel and a row length in pixels; a width or height below 1 touches
// nothing; blends compute d + ((s - d) * a >> 8) per channel (arithmetic
// shift); computed 32-bit pixels get alpha byte 0.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// A working ARGB word in the layout of a 32-bit `format`, alpha position 0;
// the native format (and any non-32-bit code) returns the word unchanged.
uint32_t ArgbToFormat32(vcPixelFormat format, uint32_t pixel);
// The reverse: a 32-bit pixel word as 0x00RRGGBB; the native format (and any
// non-32-bit code) returns the word unchanged, alpha included.
uint32_t FormatToArgb32(vcPixelFormat format, uint32_t pixel);
// A working 5-6-5 word in the layout of a 16-bit `format` (0-7); going to a
// 15-bit layout drops the lowest green bit. Codes above 7: unchanged.
uint32_t Rgb565ToFormat16(vcPixelFormat format, uint32_t pixel);
// The reverse; a 15-bit green field becomes the top five bits of six.
uint32_t Format16ToRgb565(vcPixelFormat format, uint32_t pixel);

// The four channels of one pixel, in this byte order.
struct vcPixelChannels {
    uint8_t red, green, blue, alpha;
};
// Reads the pixel at `pixel` (2 or 4 bytes by format). 16-bit formats leave
// the record's alpha as it was; 24-bit and unknown formats leave the record.
void ReadPixelRGBA(const void* pixel, vcPixelFormat format, vcPixelChannels* record);
// Stores one pixel built from the record; 24-bit and unknown formats store
// nothing.
void WritePixelRGBA(void* pixel, vcPixelFormat format, const vcPixelChannels* record);

// Rectangle copy from working ARGB words into another layout.
struct vcPixelCopyJob {
    const uint32_t* srcPixels;
    void* dstPixels;
    int32_t srcX, srcY;
    int32_t dstX, dstY;
    int32_t width, height;
    int32_t srcRowLength, dstRowLength;  // pixels
    vcPixelFormat dstFormat;
};
// Into a 32-bit layout (alpha dropped unless the destination is native);
// another destination format writes nothing.
void CopyPixels32(const vcPixelCopyJob* job);
// Into a 16-bit layout (0-7); another destination format writes nothing.
void ConvertPixels32To16(const vcPixelCopyJob* job);

// The bits of a 32-bit pixel word that hold colour rather than alpha, for
// comparisons in which the alpha byte must not decide (flood fill, colour keys).
uint32_t ColorChannelMask32(vcPixelFormat format);

// Floor of the square root, exact for every value 0..2^31-1; -1 for a
// negative value.
int32_t IntSqrt(int32_t value);
