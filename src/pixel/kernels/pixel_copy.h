// Kernels that move or set pixels without mixing them: rectangle copies,
// copies through a 1-bit mask, rectangle fills and fills through a mask.
// Values are copied or stored as given, in the buffer's own layout; callers
// clip the rectangles to every buffer.
#pragma once

#include <cstdint>

struct vcRectCopyJob {
    const void* srcPixels;
    void* dstPixels;
    int32_t srcX, srcY;
    int32_t dstX, dstY;
    int32_t width, height;
    int32_t srcRowLength, dstRowLength;  // pixels
};
// Copies width x height pixels; overlapping rectangles of one buffer are
// copied as if through a temporary copy.
void CopyPixelRect32(const vcRectCopyJob* job);
void CopyPixelRect16(const vcRectCopyJob* job);

// The mask lies over the source: pixel (srcX + i, srcY + j) is copied when
// bit srcX + i of mask row srcY + j is set.
struct vcMaskedBlitJob {
    const void* srcPixels;
    void* dstPixels;
    const uint8_t* mask;
    int32_t srcX, srcY;
    int32_t dstX, dstY;
    int32_t width, height;
    int32_t srcRowLength;  // pixels
    int32_t maskRowSize;   // bytes
    int32_t dstRowLength;  // pixels
};
void BlitMasked32(const vcMaskedBlitJob* job);
void BlitMasked16(const vcMaskedBlitJob* job);

// A copy of the under rectangle with the masked blit on top, in one pass:
// pixel (dstX + i, dstY + j) takes source pixel (srcX + i, srcY + j) where
// its mask bit is set, else under pixel (underX + i, underY + j). The
// destination overlaps neither source.
struct vcMaskedOverJob {
    vcMaskedBlitJob blit;
    const void* underPixels;
    int32_t underX, underY;
    int32_t underRowLength;  // pixels
};
void BlitMaskedOver32(const vcMaskedOverJob* job);
void BlitMaskedOver16(const vcMaskedOverJob* job);

// Stores the value into every pixel of the rectangle (16-bit: low 16 bits).
void FillRect32(void* pixels, int32_t rowLength, int32_t x, int32_t y, int32_t width, int32_t height,
                uint32_t value);
void FillRect16(void* pixels, int32_t rowLength, int32_t x, int32_t y, int32_t width, int32_t height,
                uint32_t value);

// Stores the value into pixel (x + i, y + j) where bit maskX + i of mask row
// maskY + j is set.
struct vcMaskedFillJob {
    const uint8_t* mask;
    void* pixels;
    int32_t maskX, maskY;
    int32_t x, y;
    int32_t width, height;
    int32_t maskRowSize;  // bytes
    int32_t rowLength;    // pixels
    uint32_t value;       // 16-bit member: low 16 bits
};
void FillMaskedColor32(const vcMaskedFillJob* job);
void FillMaskedColor16(const vcMaskedFillJob* job);
