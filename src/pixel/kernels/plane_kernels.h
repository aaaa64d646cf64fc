// Kernels over the two kinds of transparency planes: 1-bit masks (rows of
// bytes, leftmost pixel in bit 7, a set bit visible) and 8-bit planes (one
// byte a pixel, 0 transparent, 255 opaque). Callers clip every rectangle.
#pragma once

#include <cstdint>

// Bit x of mask row y is cleared where (pixel(x, y) AND channelMask) == key
// and set elsewhere; bits beyond the width keep their values.
void ColorKeyToMask32(const void* pixels, uint8_t* mask, int32_t width, int32_t height, int32_t maskRowSize,
                      uint32_t key, int32_t rowLength, uint32_t channelMask);
// The same on 16-bit pixels compared whole with the key's low 16 bits.
void ColorKeyToMask16(const void* pixels, uint8_t* mask, int32_t width, int32_t height, int32_t maskRowSize,
                      uint32_t key, int32_t rowLength);

// Complements rows x rowSize consecutive bytes (a mask's padding bits too).
void InvertPlane8(uint8_t* plane, int32_t rows, int32_t rowSize);
void FillPlane8(uint8_t* plane, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowSize,
                uint32_t value);

// Plane byte (planeX + i, planeY + j) becomes the value's low byte where
// bit maskX + i of mask row maskY + j is set.
struct vcPlaneFillJob {
    const uint8_t* mask;
    int32_t maskX, maskY;
    int32_t maskRowSize;
    uint8_t* plane;
    int32_t planeX, planeY;
    int32_t planeRowSize;
    int32_t width, height;
    uint32_t value;
};
void FillPlane8Masked(const vcPlaneFillJob* job);

// Each of rows x rowSize bytes becomes source * level / 255; source and
// destination may be one plane.
void ScalePlane8(const uint8_t* source, uint8_t* destination, int32_t level, int32_t rowSize, int32_t rows);

// The plane a clipped blit builds for its source. Without an alpha plane the
// destination is a mask whose bit becomes the source mask bit (AND the clip
// mask's bit when one is given); with one it is an 8-bit plane whose byte
// becomes the alpha byte where the source bit is set and 0 elsewhere.
struct vcMaskAreaJob {
    const uint8_t* srcMask;      // read at bit srcX - maskOriginX + i of row srcY - maskOriginY + j
    uint8_t* dstPlane;           // mask or 8-bit plane, at (dstX + i, dstY + j)
    const uint8_t* clipMask;     // or null; mask mode only, at the destination position
    int32_t maskOriginX, maskOriginY;
    int32_t dstX, dstY;
    int32_t srcX, srcY;
    int32_t width, height;
    const uint8_t* alpha;        // or null; read at the destination position
    int32_t dstAlphaRowSize;
    int32_t dstMaskRowSize;      // also the clip mask's
    int32_t srcMaskRowSize;
    int32_t alphaRowSize;
};
void BlitMaskedArea(const vcMaskAreaJob* job);

// The alpha blit's operations on 8-bit planes; s is the source byte, d the
// destination byte: 1 s; 2 255 - s; 3 255; 4 s * value / 255; 6 value (each
// where s != 0, else d); 5 255 - s where s and d are nonzero; 7 s where both
// are nonzero, else 0; 8 255 where s is 255; 9 alpha "over" composition;
// any other a plain copy.
struct vcAlphaBlitJob {
    const uint8_t* srcPlane;
    int32_t srcX, srcY;
    uint8_t* dstPlane;
    int32_t dstX, dstY;
    int32_t width, height;
    int32_t srcRowSize, dstRowSize;
    int32_t operation;
    int32_t value;  // 0..255
};
void AlphaBlitPixels(const vcAlphaBlitJob* job);

// A plane byte of 255 is opaque; the mask bit at (maskX + i, maskY + j)
// follows the mode: 0, 2 set where opaque and clear elsewhere; 1 the reverse;
// 3 toggle where opaque; 5 set where opaque; others keep.
struct vcPlaneMaskRect {
    int32_t planeX, planeY;
    int32_t maskX, maskY;
    int32_t width, height;
};
void CombinePlaneIntoMask(const uint8_t* plane, uint8_t* mask, int32_t planeRowSize, int32_t maskRowSize,
                          int32_t mode, const vcPlaneMaskRect* rect);
