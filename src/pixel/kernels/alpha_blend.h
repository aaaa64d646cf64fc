// Kernels that mix colours into 16- and 32-bit pixels by a per-pixel or a
// global level. The 16-bit members compute in the 5-6-5 working layout, the
// 32-bit ones in 0x00RRGGBB; other layouts of the same size are converted on
// the way in and out. Blended 32-bit pixels get alpha byte 0.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// A solid colour or a texture drawn through an 8-bit alpha plane (or a
// 16-bit coverage plane) onto a colour buffer. Per pixel, with A the source
// alpha byte, D the destination alpha byte, "set" writing the texture pixel
// (or the colour) unchanged and "blend by a" mixing it into the pixel:
//   1  coverage: a = A; 0 nothing, 255 set, else blend by a.
//   4  65-level coverage: A = 64 set, else a = (A * 4) & 0xFC; 0 nothing,
//      else blend by a.
//   2  coverage with destination alpha: a = A; 0 nothing; D = 0 or a =
//      255: D = a * level / 255 and set; else blend by a and D = (((a - D)
//      * a >> 8) + D) * level / 255.
//   3  16-bit coverage t with destination alpha: t counts as min(t, 255)
//      (summed coverage above 255 is full coverage); 0 nothing; D = 0 or t
//      = 255: D = t * level / 255 and the colour set; else the colour
//      (never the texture) blended by t and D as in mode 2.
//   0 and others: A != 0 sets, A = 0 leaves the pixel.
// A mode whose planes are missing (source alpha for all but 3, destination
// alpha for 2 and 3, coverage for 3) draws nothing.
struct vcBltAlphaJob {
    int32_t srcX, srcY;           // in the source alpha plane, the coverage plane and the texture
    void* dstPixels;
    int32_t dstX, dstY;           // in the destination buffer and its alpha plane
    int32_t dstRowLength;         // pixels
    int32_t width, height;
    const uint8_t* srcAlpha;
    uint8_t* dstAlpha;
    int32_t srcAlphaRowSize;      // bytes
    int32_t dstAlphaRowSize;      // bytes
    vcPixelFormat format;         // of the destination and the texture
    uint32_t color;               // pixel word; 16-bit members: low 16 bits
    int32_t mode;
    int32_t level;                // 0..255, scales what modes 2 and 3 write into D
    const uint16_t* coverage;
    int32_t coverageRowSize;      // 16-bit elements
    const void* texture;          // or null
    int32_t textureRowLength;     // pixels
};
void BltAlphaPixels16(const vcBltAlphaJob* job);
void BltAlphaPixels32(const vcBltAlphaJob* job);

// The job the pixel-routine selector fills for the plane blends (this file
// and plane_blend.h). The first plane is the source's alpha plane and lies
// over the source (planeX, planeY equal srcX, srcY); the second is the
// destination's, addressed at the destination position.
struct vcPixelRoutineJob {
    const void* srcPixels;
    int32_t srcX, srcY;
    int32_t planeX, planeY;
    int32_t srcRowLength;    // pixels
    void* dstPixels;
    int32_t dstX, dstY;
    int32_t dstRowLength;    // pixels
    int32_t width, height;
    const uint8_t* firstPlane;
    const uint8_t* secondPlane;
    int32_t firstPlaneRowSize, secondPlaneRowSize;  // bytes
    vcPixelFormat format;    // of both buffers
};
// Source over destination through the first plane: a = 0 keeps, a = 255
// copies the source pixel unchanged, else blends by a.
void BlendAlphaPlane16(const vcPixelRoutineJob* job);
void BlendAlphaPlane32(const vcPixelRoutineJob* job);

// Cross-fade: every channel of the second buffer becomes p + ((q - p) *
// (255 - level) >> 8) with p from the first buffer and q from the second;
// with a mask only where bit maskBitOffset + i of the mask row is set. Both
// buffers and the mask point at the rectangle's first pixel and row.
struct vcMixRecord {
    const void* first;
    void* second;
    const uint8_t* mask;  // or null
    int32_t maskBitOffset;
};
void MixPixels32(const vcMixRecord* record, int32_t width, int32_t height, int32_t level, vcPixelFormat format,
                 int32_t firstRowLength, int32_t secondRowLength, int32_t maskRowSize);
void MixPixels16(const vcMixRecord* record, int32_t width, int32_t height, int32_t level, vcPixelFormat format,
                 int32_t firstRowLength, int32_t secondRowLength, int32_t maskRowSize);

// Blends one colour into every pixel of the rectangle by the level (0 and
// 255 included: a full fill is the caller's plain fill).
struct vcBlendRectJob {
    void* pixels;
    int32_t x, y;
    int32_t width, height;
    uint32_t color;  // 32-bit: 0xAARRGGBB (alpha unused); 16-bit: a 5-6-5 working word
    int32_t level;
    int32_t rowLength;  // pixels
    vcPixelFormat format;
};
void BlendRectColor32(const vcBlendRectJob* job);
void BlendRectColor16(const vcBlendRectJob* job);
