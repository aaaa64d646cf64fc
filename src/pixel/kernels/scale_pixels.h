// The one resampler behind every resize: a colour rectangle with its
// optional 1-bit mask and 8-bit alpha plane, by nearest neighbour (16.16
// column steps, a single-precision row accumulator) or bilinear from two
// position tables. The kernel allocates nothing; the caller hands it the
// tables.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// Zero-filled by the caller, then filled.
struct vcScaleJob {
    const void* srcPixels;      // first pixel of the source area; null: mask and alpha only
    void* dstPixels;            // first destination pixel
    const uint8_t* srcMaskRow;  // mask row of the area's top line, or null
    uint8_t* dstMask;
    const uint8_t* srcAlpha;    // alpha byte of the area's first pixel, or null
    uint8_t* dstAlpha;
    int32_t srcX;               // only the bit offset of the area in the mask rows
    int32_t srcY;               // not read
    int32_t srcWidth, srcHeight;
    int32_t dstWidth, dstHeight;
    int32_t srcRowLength, dstRowLength;  // pixels
    int32_t srcMaskRowBytes, dstMaskRowBytes;
    int32_t srcAlphaRowBytes, dstAlphaRowBytes;
    int32_t smooth;             // nonzero: bilinear
    vcPixelFormat format;       // of both arrays
    int32_t bytesPerPixel;      // 2, 3 or 4
    // Scratch of at least dstWidth + 1 and dstHeight + 1 entries, contents
    // overwritten. 64-bit so that sides above 32767 cannot overflow.
    int64_t* tableX;
    int64_t* tableY;
};

// Nearest neighbour (smooth 0) serves 2- and 4-byte pixels only; another
// size scales nothing, not even the planes. Smooth scaling serves every
// size, but 3-byte colour rows stay unwritten there. A mask is produced
// only when both mask pointers are given, an alpha plane only when both
// alpha pointers are; an empty source or destination writes nothing.
void ScalePixels(const vcScaleJob* job);

// The planes alone by nearest neighbour; the scales are source pixels per
// destination pixel, single-precision values.
void ScaleMaskNearest(const vcScaleJob* job, double xScale, double yScale);
void ScalePlane8Nearest(const vcScaleJob* job, double xScale, double yScale);
