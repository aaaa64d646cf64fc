#include "pixel/quantize/quantize.h"

#include <algorithm>
#include <iterator>

#include "pixel/kernels/pixel_convert.h"
#include "pixel/pixel_format.h"
#include "pixel/quantize/quantize_work.h"

namespace {

using namespace quantize_work;

// Distinct raw pixel values in order of first appearance, with a small
// open-addressed table from value to position.
class DistinctValues {
public:
    explicit DistinctValues(int32_t limit) : limit_(limit) { std::fill(std::begin(slots_), std::end(slots_), -1); }
    // The value's position, added when new; -1 when it would pass the limit.
    int32_t Find(uint32_t value) {
        uint32_t slot = (value * 2654435761u) >> (32 - kSlotBits);
        while (slots_[slot] >= 0) {
            if (values_[slots_[slot]] == value) return slots_[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        if (count_ >= limit_) return -1;
        values_[count_] = value;
        slots_[slot] = int16_t(count_);
        return count_++;
    }
    int32_t Count() const { return count_; }
    uint32_t Value(int32_t i) const { return values_[i]; }

private:
    static constexpr int kSlotBits = 10, kSlots = 1 << kSlotBits;  // at most 256 of 1024 used
    int32_t limit_, count_ = 0;
    int16_t slots_[kSlots];
    uint32_t values_[256];
};

// The raw value of a pixel: 2-byte pixels whole, 3-byte pixels as byte 0 <<
// 16 | byte 1 << 8 | byte 2, 4-byte pixels without their alpha byte.
uint32_t RawValue(const uint8_t* p, int32_t bytes, uint32_t colourBits) {
    if (bytes == 2) return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    if (bytes == 3) return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) & colourBits;
}

// The colour of a raw value (a pixel word for 2 and 4 bytes, which reads
// like a pixel value of the byte-swapped format).
uint32_t RawColor(uint32_t value, const vcQuantizeParams& p) {
    return PixelToColor(value, p.bytesPerPixel == 3 ? p.format : SwapPixelFormatBytes(p.format), 0);
}

// Every colour kept when there are few enough: true when done.
bool QuantizeExactly(vcQuantizeParams* p, int32_t transparentRgb) {
    const int32_t limit = std::min(*p->paletteSize, 256) - (p->reserve ? 1 : 0);
    DistinctValues distinct(std::max(limit, 0));
    const uint32_t colourBits = ColorChannelMask32(p->format);
    uint8_t* out = p->indexMap;
    for (int64_t y = 0; y < p->height; ++y) {
        const uint8_t* px = RowOf(*p, y);
        for (int32_t x = 0; x < p->width; ++x, px += p->bytesPerPixel) {
            const int32_t i = distinct.Find(RawValue(px, p->bytesPerPixel, colourBits));
            if (i < 0) return false;
            *out++ = uint8_t(i);
        }
    }
    const int32_t count = distinct.Count();
    for (int32_t i = 0; i < count; ++i) {
        p->palette[i] = RawColor(distinct.Value(i), *p);
        if (p->transparentIndex < 0 && int32_t(p->palette[i]) == transparentRgb) p->transparentIndex = i;
    }
    // The reserved entry is written black, as the median-cut path does.
    if (p->reserve) p->palette[count] = 0;
    *p->paletteSize = count + (p->reserve ? 1 : 0);
    p->done = 1;
    return true;
}

}  // namespace

void QuantizeColors(vcQuantizeParams* p) {
    p->transparentIndex = -1;
    p->done = 0;
    // Colours compare by red, green and blue only.
    const int32_t transparentRgb = p->transparentColor == -1 ? -1 : p->transparentColor & 0xFFFFFF;
    if (QuantizeExactly(p, transparentRgb)) return;

    const bool extraEntry = transparentRgb >= 0 || p->reserve;
    const int32_t colours = std::clamp(*p->paletteSize, 1, extraEntry ? 255 : 256);
    Work work;
    if (!AllocWork(&work, p->width, colours)) return;
    BuildHistogram(*p, &work, transparentRgb);
    const int32_t boxes = MedianCut(&work, colours);
    ComputeBoxColors(&work, boxes);
    ColorMap& map = *work.colorMap;
    if (transparentRgb >= 0) {
        map.red[boxes] = transparentRgb >> 16, map.green[boxes] = transparentRgb >> 8 & 0xFF;
        map.blue[boxes] = transparentRgb & 0xFF;
    }
    for (auto* row : work.histogram) std::fill(row, row + kRowCells, uint16_t(0));
    if (p->dither)
        DitherPixels(*p, &work, boxes, transparentRgb);
    else
        MapPixels(*p, &work, boxes, transparentRgb);
    const int32_t entries = boxes + (extraEntry ? 1 : 0);
    for (int32_t i = 0; i < entries; ++i)
        p->palette[i] = uint32_t(map.red[i]) << 16 | uint32_t(map.green[i]) << 8 | uint32_t(map.blue[i]);
    if (transparentRgb >= 0) p->transparentIndex = boxes;
    *p->paletteSize = entries;
    p->done = 1;
    FreeWork(&work);
}

int32_t QuantizePixels(const void* pixels, vcPixelFormat format, int32_t bytesPerPixel, int32_t width, int32_t height,
                       int32_t rowLength, uint8_t* indexMap, uint32_t* palette, int32_t* paletteSize,
                       int32_t transparentColor, int32_t reserve, int32_t dither, int32_t* transparentIndex) {
    if (format > PIXFMT_ABGR32 || GetPixelFormatBytes(format) != bytesPerPixel) return 0;
    vcQuantizeParams params{pixels,  format,           bytesPerPixel, std::max(width, 0), std::max(height, 0),
                            rowLength, indexMap,       palette,       paletteSize,        transparentColor,
                            reserve, dither,           0,             -1};
    QuantizeColors(&params);
    if (transparentIndex) *transparentIndex = params.transparentIndex;
    return params.done;
}
