// The two kernels that draw an image through a matrix into new, empty
// buffers: TransformPixels for any invertible affine matrix (nearest or
// bilinear sampling), QuarterTurnPixels for exact quarter turns by plain
// copying. Both take one parameter block.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcTransformJob {
    const void* srcPixels;   // pixel at the source rectangle's top-left corner, or null
    void* dstPixels;         // first destination pixel
    const uint8_t* srcMask;  // first byte of the source rectangle's top row, or null
    uint8_t* dstMask;        // or null
    const uint8_t* srcAlpha; // byte at the source rectangle's top-left corner, or null
    uint8_t* dstAlpha;       // or null
    int32_t srcX;            // added to the column of every source mask bit read
    int32_t srcY;            // already applied to the pointers
    int32_t srcWidth, srcHeight;
    int32_t srcRowLength;    // pixels
    int32_t dstWidth, dstHeight;
    int32_t dstRowLength;    // pixels
    int32_t srcMaskRowSize, dstMaskRowSize;    // bytes
    int32_t srcAlphaRowSize, dstAlphaRowSize;  // bytes
    const double* matrix;    // a, b, c, d, e, f: (x, y) -> (a x + c y + e, b x + d y + f)
    int32_t smooth;          // nonzero: bilinear
    vcPixelFormat format;    // of source and destination
    int32_t bytesPerPixel;   // 2 or 4; other values write no colour
    int32_t quarterTurn;     // 0 here; 1 or 2 for QuarterTurnPixels
};

// Works backwards from every destination pixel the transformed image
// covers (row spans from the inverse matrix) and samples the source there;
// positions are clamped into the source. The destination arrives cleared:
// an alpha plane when the source has one, else a mask (set where the
// source mask is set, or wherever the image lies without one); pixels no
// source position reaches stay unwritten. A matrix without a finite
// inverse draws nothing. Smooth sampling blends all four bytes of 32-bit
// pixels; masked-out samples take the colour of the first visible one,
// and four masked-out samples leave the pixel transparent.
void TransformPixels(const vcTransformJob* job);

// Code 1 turns a quarter counter-clockwise on screen (destination (dx, dy)
// from source (w - 1 - dy, dx)), code 2 clockwise (from (dy, h - 1 - dx));
// the destination is source height wide. Colour, mask (set bits only, into
// a cleared mask) and alpha are copied unchanged.
void QuarterTurnPixels(const vcTransformJob* job);
