// Decoded video frames, three 8-bit planes (Y at full size, U and V at half
// size both ways), into pixels of any format 0 to 13; the 32-bit formats
// get alpha byte 0. The chroma sample of luma pixel (x, y) is (x >> 1,
// y >> 1).
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcYUVConvertJob {
    const uint8_t* const* planes;  // Y, U (Cb), V (Cr)
    const int32_t* planeRowBytes;  // Y, U, V
    void* destination;             // first destination pixel
    int32_t srcWidth, srcHeight;   // luma
    int32_t dstWidth, dstHeight;
    int32_t dstRowLength;          // pixels
    vcPixelFormat format;
    int32_t bytesPerPixel;         // read by YUV420ToRGB32Alt only
};

// One to one (the destination size is not read). Writes only when the
// bytes per pixel fit the format: 2 for 0-7, 3 for 8 and 9, 4 for 10-13.
void YUV420ToRGB32Alt(const vcYUVConvertJob* job);
// Resized to the destination size by nearest neighbour (16.16 column
// steps, a single-precision row accumulator); the format alone decides.
void YUV420ToRGB32(const vcYUVConvertJob* job);
