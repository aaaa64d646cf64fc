// The distortion engine: every pixel of a new image is mapped back to a
// point of the source through the formula of a method, and the source is
// sampled there. SolveDistortion works out the method's coefficients and
// the output's size and place; the caller makes and locks the output and
// DistortPixels fills it (nearest pixel, or with the smooth flag an
// elliptical weighted average that follows the local stretching).
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

enum : int32_t {
    DISTORT_PERSPECTIVE = 4,  // four point pairs (u, v, x, y): source point, destination
    DISTORT_ARC = 9,          // arc angle[, rotation[, top radius[, bottom radius]]]
    DISTORT_POLAR = 10,       // [rmax[, rmin[, centre x, y[, start angle[, end angle]]]]]
    DISTORT_BARREL = 12,      // a3, a2, a1, a0[, b3, b2, b1, b0][, x, y]
};

// Source or output: the source lies at (0, 0) of the distortion space, its
// pixel (i, j) covering [i, i + 1) x [j, j + 1).
struct vcDistortImage {
    int32_t width;
    int32_t height;
    void* pixels;       // pixel (0, 0) of a locked bitmap
    int32_t rowLength;  // pixels
};

// Shared by the driver, SolveDistortion and DistortPixels.
struct vcDistortJob {
    int32_t method;         // DISTORT_*
    int32_t argCount;
    const double* args;
    vcDistortImage* source;
    vcDistortImage* target;
    double* coefficients;   // SolveDistortion's (AllocHostMem); DistortPixels releases them
    int32_t outWidth;
    int32_t outHeight;
    int32_t outX;           // the output's left edge in the distortion space
    int32_t outY;
    int32_t smooth;         // nonzero: area resampling
    int32_t error;          // 0 or an error code
    const uint8_t* srcMask;  // 1-bit rows, or null
    uint8_t* dstMask;
    const uint8_t* srcAlpha;  // 8-bit rows, or null
    uint8_t* dstAlpha;
    int32_t srcMaskRowBytes;
    int32_t dstMaskRowBytes;
    int32_t srcAlphaRowBytes;
    int32_t dstAlphaRowBytes;
    int32_t bytesPerPixel;   // of source and output alike
    vcPixelFormat format;    // of source and output alike
};

// Reads method, arguments and the source size; sets the coefficients and
// the output geometry, or sets error (1000, 1055) and leaves them unset
// (nothing stays allocated). A box that is not finite or a side above
// 2^31 - 1 is 1055.
void SolveDistortion(vcDistortJob* job);

// Fills the output (cleared mask or alpha channel included) pixel by pixel;
// error 1000 when the smooth filter cannot be allocated (nothing written).
// Releases the coefficients in every case.
void DistortPixels(vcDistortJob* job);
