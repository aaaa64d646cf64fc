// Inside the quantiser: reading pixels of every format as 8-bit red, green
// and blue, the working storage of the median-cut path and its steps.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pixel/pixel_format.h"
#include "pixel/quantize/quantize.h"

namespace quantize_work {

// Histogram levels: red >> 3, green >> 2, blue >> 3.
constexpr int32_t kRedLevels = 32, kGreenLevels = 64, kBlueLevels = 32;
constexpr int32_t kRowCells = kGreenLevels * kBlueLevels;

inline int32_t CellOf(uint32_t g, uint32_t b) { return int32_t((g >> 2) * kBlueLevels + (b >> 3)); }

// A box of histogram levels (inclusive bounds), its volume and the number
// of nonzero cells inside.
struct ColorBox {
    int32_t redMin, redMax, greenMin, greenMax, blueMin, blueMax;
    int32_t volume;
    int32_t colorCount;
};

struct ColorMap {
    int32_t count;
    int32_t red[256], green[256], blue[256];
};

// Working storage of the median-cut path. The histogram's 16-bit cells
// count pixels (saturating at 65535), then serve as the inverse-map cache:
// 0 unknown, else palette index + 1.
struct Work {
    ColorMap* colorMap;
    uint16_t* histogram[kRedLevels];
    int32_t* errorLimit;  // 511 entries; errorLimit[255 + e] for e in -255..255
    int16_t* errorRow;    // (width + 2) x 3, cleared
    ColorBox* boxes;
};
// False (nothing left allocated) when memory runs out.
bool AllocWork(Work* work, int64_t width, int32_t colours);
void FreeWork(Work* work);

// Splits the histogram into at most `colours` boxes; their number.
int32_t MedianCut(Work* work, int32_t colours);
// Each box's colour: the count-weighted mean of its cell centres, white for
// an empty box.
void ComputeBoxColors(Work* work, int32_t boxes);
// The inverse-map cell of the levels (r, g, b): filled with its whole
// 4 x 8 x 4 block when still unknown. Palette index + 1.
uint16_t LookUpColor(Work* work, uint32_t r, uint32_t g, uint32_t b);

// The value layout the rows of the pixel table name: a pixel word of format
// f reads like the value of its byte-swapped partner, so the table row of
// that partner applies to the word. 24-bit pixels are read byte by byte.
template <vcPixelFormat kLayout>
inline void ReadRGB(const uint8_t* p, uint32_t* r, uint32_t* g, uint32_t* b) {
    if constexpr (kLayout == PIXFMT_RGB24) {
        *r = p[0], *g = p[1], *b = p[2];
    } else if constexpr (kLayout == PIXFMT_BGR24) {
        *r = p[2], *g = p[1], *b = p[0];
    } else if constexpr (kLayout <= PIXFMT_BGR16_SWAPPED) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        uint32_t v = w;
        if constexpr (kLayout & 2) v = ((v & 0xFF) << 8) | (v >> 8);
        constexpr vcPixelFormat base = kLayout & ~2u;
        uint32_t hi, mid, lo;
        if constexpr (base == PIXFMT_RGB15 || base == PIXFMT_BGR15)
            hi = (v >> 10 & 31) << 3, mid = (v >> 5 & 31) << 3, lo = (v & 31) << 3;
        else
            hi = (v >> 11 & 31) << 3, mid = (v >> 5 & 63) << 2, lo = (v & 31) << 3;
        *g = mid;
        if constexpr (base == PIXFMT_RGB15 || base == PIXFMT_RGB16)
            *r = hi, *b = lo;
        else
            *r = lo, *b = hi;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        if constexpr (kLayout == PIXFMT_ARGB32)
            *r = v >> 16 & 0xFF, *g = v >> 8 & 0xFF, *b = v & 0xFF;
        else if constexpr (kLayout == PIXFMT_BGRA32)
            *r = v >> 8 & 0xFF, *g = v >> 16 & 0xFF, *b = v >> 24;
        else if constexpr (kLayout == PIXFMT_RGBA32)
            *r = v >> 24, *g = v >> 16 & 0xFF, *b = v >> 8 & 0xFF;
        else
            *r = v & 0xFF, *g = v >> 8 & 0xFF, *b = v >> 16 & 0xFF;
    }
}

// Calls f(std::integral_constant<vcPixelFormat, layout>) with the layout
// that reads pixel words of `format`.
template <typename F>
void WithLayout(vcPixelFormat format, F&& f) {
    switch (SwapPixelFormatBytes(format)) {
#define VC_QUANTIZE_LAYOUT(n) \
    case n: f(std::integral_constant<vcPixelFormat, n>{}); break;
        VC_QUANTIZE_LAYOUT(0) VC_QUANTIZE_LAYOUT(1) VC_QUANTIZE_LAYOUT(2) VC_QUANTIZE_LAYOUT(3)
        VC_QUANTIZE_LAYOUT(4) VC_QUANTIZE_LAYOUT(5) VC_QUANTIZE_LAYOUT(6) VC_QUANTIZE_LAYOUT(7)
        VC_QUANTIZE_LAYOUT(8) VC_QUANTIZE_LAYOUT(9) VC_QUANTIZE_LAYOUT(10) VC_QUANTIZE_LAYOUT(11)
        VC_QUANTIZE_LAYOUT(12) VC_QUANTIZE_LAYOUT(13)
#undef VC_QUANTIZE_LAYOUT
    default: break;
    }
}

inline const uint8_t* RowOf(const vcQuantizeParams& p, int64_t y) {
    return static_cast<const uint8_t*>(p.pixels) + y * p.rowLength * p.bytesPerPixel;
}

// Counts every pixel that is not the transparent colour (rgb < 0: none).
void BuildHistogram(const vcQuantizeParams& params, Work* work, int32_t transparentRgb);
// The index map without and with error diffusion; transparent pixels get
// index `boxes`.
void MapPixels(const vcQuantizeParams& params, Work* work, int32_t boxes, int32_t transparentRgb);
void DitherPixels(const vcQuantizeParams& params, Work* work, int32_t boxes, int32_t transparentRgb);

}  // namespace quantize_work
