#include "pixel/kernels/scale_pixels.h"

#include <algorithm>
#include <cstring>

#include "pixel/kernels/pixel_convert.h"
#include "pixel/kernels/pixel_work.h"
#include "pixel/kernels/row_kernels.h"
#include "pixel/pixel_format.h"

namespace {

using pixel_work::MaskBit;
using pixel_work::SetMaskBit;

bool Empty(const vcScaleJob* job) {
    return job->srcWidth < 1 || job->srcHeight < 1 || job->dstWidth < 1 || job->dstHeight < 1 || !job->tableX ||
           !job->tableY;
}

float Ratio(int32_t source, int32_t destination) { return float(source) / float(destination); }

// Nearest neighbour: column i reads (i * step) >> 16, the step a 16.16
// value formed in single precision. The float step may round up, so the
// column is kept inside the source.
void FillNearestColumns(const vcScaleJob* job, float xScale) {
    const int64_t step = static_cast<int64_t>(xScale * 65536.0f);
    const int64_t last = job->srcWidth - 1;
    int64_t position = 0;
    for (int32_t i = 0; i < job->dstWidth; ++i, position += step) job->tableX[i] = std::min(position >> 16, last);
}

// Row r reads the truncation of a single-precision sum of the scale, added
// row by row. The rounding errors add up and can carry it past the last row
// (3864 rows to 16235 reaches row 3864), hence the clamp.
void FillNearestRows(const vcScaleJob* job, float yScale) {
    const int64_t last = job->srcHeight - 1;
    float acc = 0.0f;
    for (int32_t r = 0; r < job->dstHeight; ++r) {
        job->tableY[r] = std::min(static_cast<int64_t>(acc), last);
        acc = acc + yScale;
    }
}

// Bits 0..count-1 of dst from source bits offset + (table[i] >> shift).
void ScaleMaskRow(const uint8_t* src, int64_t offset, const int64_t* table, int shift, int32_t count, uint8_t* dst) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t byte = 0;
        for (int k = 0; k < 8; ++k) byte |= uint32_t(MaskBit(src, offset + (table[i + k] >> shift))) << (7 - k);
        dst[i >> 3] = static_cast<uint8_t>(byte);
    }
    for (; i < count; ++i) SetMaskBit(dst, i, MaskBit(src, offset + (table[i] >> shift)));
}

template <typename T>
void NearestColourRows(const vcScaleJob* job) {
    const int32_t width = job->dstWidth;
    const int64_t* tx = job->tableX;
    const T* previous = nullptr;
    for (int32_t r = 0; r < job->dstHeight; ++r) {
        T* dst = pixel_work::At<T>(job->dstPixels, job->dstRowLength, 0, r);
        // An enlarged picture repeats rows: the row already written is the same.
        if (previous && job->tableY[r] == job->tableY[r - 1] && job->dstRowLength >= width) {
            std::memcpy(dst, previous, size_t(width) * sizeof(T));
        } else {
            const T* src = pixel_work::At<T>(job->srcPixels, job->srcRowLength, 0, job->tableY[r]);
            for (int32_t i = 0; i < width; ++i) dst[i] = src[tx[i]];
        }
        previous = dst;
    }
}

// Smooth scaling: position tables of dst + 1 entries from 0 by a 16.16 step
// formed in double precision, each entry at most (src << 16) - 1. A side of
// 1 samples position 0 (no division by zero).
void FillSmoothTable(int64_t* table, int32_t destination, int32_t source) {
    const int64_t limit = (int64_t(source) << 16) - 1;
    const int64_t step =
        destination > 1 ? static_cast<int64_t>(double(source - 1) * 65536.0 / double(destination - 1)) : 0;
    int64_t position = 0;
    for (int64_t i = 0; i <= destination; ++i) {
        position = std::min(position, limit);
        table[i] = position;
        position += step;
    }
}

int32_t Lerp(int32_t a, int32_t b, int32_t f) { return a + (((b - a) * f) >> 16); }

int32_t Bilinear(int32_t tl, int32_t tr, int32_t bl, int32_t br, int32_t fx, int32_t fy) {
    return Lerp(Lerp(tl, tr, fx) & 0xFF, Lerp(bl, br, fx) & 0xFF, fy);
}

// 32-bit layouts: each of the four bytes is a channel.
bool ByteChannels(const vcScaleJob* job) {
    return job->bytesPerPixel == 4 && job->format >= PIXFMT_ARGB32 && job->format <= PIXFMT_ABGR32;
}

// Byte of the alpha channel in a 32-bit pixel.
int AlphaByte(vcPixelFormat format) { return format == PIXFMT_BGRA32 || format == PIXFMT_RGBA32 ? 3 : 0; }

struct SmoothRow {
    const uint8_t* top;     // source row sy (pixels, alpha or mask, by use)
    const uint8_t* bottom;  // row sy + 1, or sy on the last row
    int32_t fy;
};

// Any other layout, pixel by pixel through the channel records; layouts
// without a writer store nothing.
void SmoothGenericRow(const vcScaleJob* job, const SmoothRow& row, int32_t split, uint8_t* dst) {
    const int64_t bpp = job->bytesPerPixel;
    for (int32_t i = 0; i < job->dstWidth; ++i) {
        const int64_t sx = job->tableX[i] >> 16;
        const int32_t fx = int32_t(job->tableX[i] & 0xFFFF);
        const int64_t rx = i < split ? sx + 1 : sx;
        vcPixelChannels tl{}, tr{}, bl{}, br{}, out{};
        ReadPixelRGBA(row.top + sx * bpp, job->format, &tl);
        ReadPixelRGBA(row.top + rx * bpp, job->format, &tr);
        ReadPixelRGBA(row.bottom + sx * bpp, job->format, &bl);
        ReadPixelRGBA(row.bottom + rx * bpp, job->format, &br);
        out.red = uint8_t(Bilinear(tl.red, tr.red, bl.red, br.red, fx, row.fy));
        out.green = uint8_t(Bilinear(tl.green, tr.green, bl.green, br.green, fx, row.fy));
        out.blue = uint8_t(Bilinear(tl.blue, tr.blue, bl.blue, br.blue, fx, row.fy));
        out.alpha = uint8_t(Bilinear(tl.alpha, tr.alpha, bl.alpha, br.alpha, fx, row.fy));
        WritePixelRGBA(dst + i * bpp, job->format, &out);
    }
}

// The alpha plane, interpolated like a channel; in a 32-bit pixel the
// result is its alpha byte too (the records carry the plane's alpha).
void SmoothAlphaRow(const vcScaleJob* job, const SmoothRow& row, int32_t split, uint8_t* dstAlpha, uint8_t* dstPixels) {
    const int alphaByte = ByteChannels(job) ? AlphaByte(job->format) : -1;
    for (int32_t i = 0; i < job->dstWidth; ++i) {
        const int64_t sx = job->tableX[i] >> 16;
        const int64_t rx = i < split ? sx + 1 : sx;
        const int32_t fx = int32_t(job->tableX[i] & 0xFFFF);
        const auto a = uint8_t(Bilinear(row.top[sx], row.top[rx], row.bottom[sx], row.bottom[rx], fx, row.fy));
        dstAlpha[i] = a;
        if (alphaByte >= 0) dstPixels[int64_t(i) * 4 + alphaByte] = a;
    }
}

void ScaleSmooth(const vcScaleJob* job) {
    FillSmoothTable(job->tableX, job->dstWidth, job->srcWidth);
    FillSmoothTable(job->tableY, job->dstHeight, job->srcHeight);
    // Columns whose right neighbour exists: a prefix, as positions never fall.
    const int64_t lastColumn = job->srcWidth - 1;
    const int32_t split = int32_t(std::partition_point(job->tableX, job->tableX + job->dstWidth,
                                                       [&](int64_t p) { return (p >> 16) < lastColumn; }) -
                                  job->tableX);
    const bool colour = job->srcPixels && job->dstPixels && GetPixelFormatBytes(job->format) == job->bytesPerPixel;
    const bool alpha = job->srcAlpha && job->dstAlpha;
    const bool mask = job->srcMaskRow && job->dstMask && job->srcX >= 0;
    const int64_t bpp = job->bytesPerPixel;
    const auto* srcPixels = static_cast<const uint8_t*>(job->srcPixels);
    auto* dstPixels = static_cast<uint8_t*>(job->dstPixels);
    if (colour && ByteChannels(job))
        row_kernels::GetRowKernels().smooth32({static_cast<const uint32_t*>(job->srcPixels), job->srcRowLength,
                                               job->srcWidth, job->srcHeight, job->tableX, job->tableY, split, job->dstWidth,
                                               job->dstHeight, static_cast<uint32_t*>(job->dstPixels),
                                               job->dstRowLength});
    for (int32_t r = 0; r < job->dstHeight; ++r) {
        const int64_t sy = job->tableY[r] >> 16;
        const int32_t fy = int32_t(job->tableY[r] & 0xFFFF);
        const int64_t below = sy < job->srcHeight - 1 ? 1 : 0;
        uint8_t* dst = colour ? dstPixels + int64_t(r) * job->dstRowLength * bpp : nullptr;
        if (colour && !ByteChannels(job)) {
            const uint8_t* top = srcPixels + sy * job->srcRowLength * bpp;
            SmoothGenericRow(job, {top, top + below * job->srcRowLength * bpp, fy}, split, dst);
        }
        // The alpha plane after the colour: its values are the pixels' alpha too.
        if (alpha) {
            const uint8_t* top = job->srcAlpha + sy * job->srcAlphaRowBytes;
            SmoothAlphaRow(job, {top, top + below * job->srcAlphaRowBytes, fy}, split,
                           job->dstAlpha + int64_t(r) * job->dstAlphaRowBytes, dst);
        }
        // The mask goes by the integer part of the position.
        if (mask)
            ScaleMaskRow(job->srcMaskRow + sy * job->srcMaskRowBytes, job->srcX, job->tableX, 16, job->dstWidth,
                         job->dstMask + int64_t(r) * job->dstMaskRowBytes);
    }
}

}  // namespace

void ScaleMaskNearest(const vcScaleJob* job, double xScale, double yScale) {
    if (Empty(job) || !job->srcMaskRow || !job->dstMask || job->srcX < 0) return;
    FillNearestColumns(job, float(xScale));
    FillNearestRows(job, float(yScale));
    for (int32_t r = 0; r < job->dstHeight; ++r)
        ScaleMaskRow(job->srcMaskRow + job->tableY[r] * job->srcMaskRowBytes, job->srcX, job->tableX, 0,
                     job->dstWidth, job->dstMask + int64_t(r) * job->dstMaskRowBytes);
}

void ScalePlane8Nearest(const vcScaleJob* job, double xScale, double yScale) {
    if (Empty(job) || !job->srcAlpha || !job->dstAlpha) return;
    FillNearestColumns(job, float(xScale));
    FillNearestRows(job, float(yScale));
    for (int32_t r = 0; r < job->dstHeight; ++r) {
        const uint8_t* src = job->srcAlpha + job->tableY[r] * job->srcAlphaRowBytes;
        uint8_t* dst = job->dstAlpha + int64_t(r) * job->dstAlphaRowBytes;
        for (int32_t i = 0; i < job->dstWidth; ++i) dst[i] = src[job->tableX[i]];
    }
}

void ScalePixels(const vcScaleJob* job) {
    if (Empty(job)) return;
    if (job->srcPixels && job->smooth) return ScaleSmooth(job);
    if (job->srcPixels && job->bytesPerPixel != 2 && job->bytesPerPixel != 4) return;
    const float xScale = Ratio(job->srcWidth, job->dstWidth), yScale = Ratio(job->srcHeight, job->dstHeight);
    ScaleMaskNearest(job, xScale, yScale);
    ScalePlane8Nearest(job, xScale, yScale);
    if (!job->srcPixels || !job->dstPixels) return;
    FillNearestColumns(job, xScale);
    FillNearestRows(job, yScale);
    if (job->bytesPerPixel == 4)
        NearestColourRows<uint32_t>(job);
    else
        NearestColourRows<uint16_t>(job);
}
