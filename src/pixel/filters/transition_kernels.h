// Kernels the layer transitions step frame by frame and some image effects
// share: pixelating blocks, dissolving a mask or alpha plane by a pattern,
// and rolling rows or columns from displaced positions.
#pragma once

#include <cstdint>

struct vcPixelateJob {
    const void* source;
    void* destination;        // may be the source
    const uint8_t* sourceMask;
    uint8_t* destinationMask;
    const uint8_t* sourceAlpha;
    uint8_t* destinationAlpha;
    int32_t sourceRowLength;  // pixels
    int32_t destinationRowLength;
    int32_t sourceMaskRowSize;  // bytes
    int32_t destinationMaskRowSize;
    int32_t sourceAlphaRowSize;
    int32_t destinationAlphaRowSize;
    int32_t width;
    int32_t height;
    int32_t blockSize;
};
// Every blockSize square (cut at the right and bottom) takes the colour and
// opacity of its top-left source pixel.
void PixelatePixels32(const vcPixelateJob* job);
void PixelatePixels16(const vcPixelateJob* job);

struct vcDissolveJob {
    const uint8_t* source;    // null mask: all bits set
    uint8_t* destination;
    int32_t width;
    int32_t height;
    int32_t sourceRowSize;
    int32_t destinationRowSize;
    const uint8_t* pattern;   // width x height bytes, rows back to back
    int32_t alphaPlanes;      // nonzero: 8-bit planes; 0: 1-bit masks
    int32_t invert;
};
// Pixels whose pattern byte is below the threshold take the source (or,
// inverted, become transparent); the others the reverse.
void DissolvePixels(const vcDissolveJob* job, int32_t threshold);

struct vcRollJob {
    const void* source;
    void* destination;
    const uint8_t* sourceMask;
    uint8_t* destinationMask;
    const uint8_t* sourceAlpha;
    uint8_t* destinationAlpha;
    const double* profile;    // count entries
    int32_t sourceRowLength;
    int32_t destinationRowLength;
    int32_t width;
    int32_t height;
    int32_t sourceMaskRowSize;
    int32_t destinationMaskRowSize;
    int32_t sourceAlphaRowSize;
    int32_t destinationAlphaRowSize;
    int32_t direction;        // 0 rows; else columns
    int32_t count;
    int32_t position;
    int32_t bytesPerPixel;    // 2 or 4
    int32_t linesCopied;      // out
    int32_t firstLine;        // out: -100000 when none
    int32_t endPosition;      // out
};
// The band of a roll at `position`: each of its lines copied from the line
// the cylinder shows there, with the source's mask or alpha plane. Source
// and destination are different pictures.
void RollPixels(vcRollJob* job);
// RollPixels' outputs alone: which lines the band at `position` covers,
// nothing drawn (the pixel pointers are not read).
void PlanRollPixels(vcRollJob* job);
