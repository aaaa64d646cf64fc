/*
 * Mixes a colour, a texture or a second buffer into 16- and 32-bit pixels, with each kernel
 * written once as a template and instantiated for Work16 and Work32 at the end. A kernel first
 * turns away empty rectangles and missing planes it cannot do without, then finds the row starts
 * and decides pixel by pixel whether to keep, set or blend. Native 32-bit rows that need only
 * plain coverage or one level go to the loops of blend_row.h, so a change to the blend rule has to
 * be made in both places. Jobs are only read; pixels and destination alpha are updated in place.
 */
#include "pixel/kernels/alpha_blend.h"

#include <algorithm>
#include <type_traits>

#include "pixel/kernels/blend_row.h"
#include "pixel/kernels/pixel_work.h"

using namespace pixel_work;

namespace {

// Modes 2 and 3 at coverage a > 0: over destination alpha 0, and at full
// coverage, the pixel is set and D takes the scaled coverage; else s is
// blended in and D moves towards a (the product may be negative, the shift
// is arithmetic). Full coverage is opaque: a blend by 255 would keep 1/256
// of what lay below, so a fill over its own shadow would not reach its colour.
template <typename W>
void CoverWithAlpha(vcPixelFormat format, typename W::Pixel* d, uint8_t* D, uint32_t s, int64_t a, int64_t level) {
    // The old D picks the branch, so it is tested before anything is written. On the blend path
    // below, a = 64 over D = 200 gives (-136 * 64) >> 8 = -34, so D becomes 166 at level 255 and
    // 166 * 128 / 255 = 83 at level 128.
    if (*D == 0 || a == 255) {
        *D = static_cast<uint8_t>(a * level / 255);
        *d = static_cast<typename W::Pixel>(s);
        return;
    }
    *d = BlendPixel<W>(format, *d, s, a);
    *D = static_cast<uint8_t>(((((a - *D) * a) >> 8) + *D) * level / 255);
}

// Each row takes one of three routes: mode 3 walks the 16-bit coverage plane, mode 1 in the native
// 32-bit layout is handed over whole, and the rest runs the per-pixel switch.
template <typename W>
void BltAlpha(const vcBltAlphaJob* job) {
    using P = typename W::Pixel;
    const int32_t mode = job->mode;
    if (job->width < 1 || job->height < 1) return;
    // Mode 3 does not read source alpha and the other modes do not read coverage, so a job is
    // refused only for a plane it would dereference. The next test adds the destination plane,
    // which CoverWithAlpha both reads and writes.
    if (mode == 3 ? !job->coverage : !job->srcAlpha) return;
    if ((mode == 2 || mode == 3) && !job->dstAlpha) return;
    const vcPixelFormat format = job->format;
    const uint32_t color = static_cast<P>(job->color);
    const bool textured = job->texture && mode != 3;
    const int64_t level = job->level;
    for (int64_t j = 0; j < job->height; ++j) {
        // 64-bit row numbers keep products of row and row size, such as the one for cov below,
        // from overflowing 32 bits.
        const int64_t sy = job->srcY + j, dy = job->dstY + j;
        P* d = At<P>(job->dstPixels, job->dstRowLength, job->dstX, dy);
        const P* tex = textured ? At<P>(job->texture, job->textureRowLength, job->srcX, sy) : nullptr;
        uint8_t* D = job->dstAlpha && (mode == 2 || mode == 3)
                         ? ByteAt(job->dstAlpha, job->dstAlphaRowSize, job->dstX, dy) : nullptr;
        if (mode == 3) {
            const uint16_t* cov = job->coverage + (sy * job->coverageRowSize + job->srcX);
            for (int64_t i = 0; i < job->width; ++i) {
                // Coverage of 300 becomes 255 here and so takes the opaque branch; unclamped it
                // would blend with a weight above the 8-bit range.
                const int64_t t = std::min<int64_t>(cov[i], 255);
                if (t != 0) CoverWithAlpha<W>(format, &d[i], &D[i], color, t, level);
            }
            continue;
        }
        const uint8_t* A = ByteAt(job->srcAlpha, job->srcAlphaRowSize, job->srcX, sy);
        if constexpr (std::is_same_v<W, Work32>) {
            // Only mode 1 follows the row loop's rule exactly: mode 4 rescales its levels and mode
            // 2 also updates D. With tex null the loop falls back to the colour.
            if (mode == 1 && format == W::kNative) {
                BlendRowNative32(d, tex, color, A, job->width);
                continue;
            }
        }
        for (int64_t i = 0; i < job->width; ++i) {
            const uint32_t s = tex ? tex[i] : color;
            const int a = A[i];
            switch (mode) {
            case 1:
                if (a == 255) d[i] = static_cast<P>(s);
                else if (a != 0) d[i] = BlendPixel<W>(format, d[i], s, a);
                break;
            case 4:
                // Full coverage needs its own test, since 64 * 4 = 256 masks to 0 and would leave
                // the pixel alone. Below it, 32 becomes 128 and 63 becomes 252.
                if (a == 64) {
                    d[i] = static_cast<P>(s);
                } else {
                    const int b = (a * 4) & 0xFC;
                    if (b != 0) d[i] = BlendPixel<W>(format, d[i], s, b);
                }
                break;
            case 2:
                if (a != 0) CoverWithAlpha<W>(format, &d[i], &D[i], s, a, level);
                break;
            default:
                if (a != 0) d[i] = static_cast<P>(s);
                break;
            }
        }
    }
}

template <typename W>
void BlendAlphaPlane(const vcPixelRoutineJob* job) {
    using P = typename W::Pixel;
    if (job->width < 1 || job->height < 1 || !job->firstPlane) return;
    const vcPixelFormat format = job->format;
    for (int64_t j = 0; j < job->height; ++j) {
        const P* s = At<P>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY + j);
        P* d = At<P>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY + j);
        // The plane has an origin of its own and a row size in bytes, while the pixel rows are
        // measured in pixels.
        const uint8_t* A = ByteAt(job->firstPlane, job->firstPlaneRowSize, job->planeX, job->planeY + j);
        if constexpr (std::is_same_v<W, Work32>) {
            if (format == W::kNative) {
                // The 0 is the colour argument, which the loop reads only when the source row is
                // null.
                BlendRowNative32(d, s, 0, A, job->width);
                continue;
            }
        }
        for (int64_t i = 0; i < job->width; ++i) {
            if (A[i] == 255) d[i] = s[i];
            else if (A[i] != 0) d[i] = BlendPixel<W>(format, d[i], s[i], A[i]);
        }
    }
}

template <typename W>
void MixPixels(const vcMixRecord* record, int32_t width, int32_t height, int32_t level, vcPixelFormat format,
               int32_t firstRowLength, int32_t secondRowLength, int32_t maskRowSize) {
    using P = typename W::Pixel;
    if (width < 1 || height < 1) return;
    // Level 55 gives a = 200, so p = 100 and q = 200 become 100 + (100 * 200 >> 8) = 178. Level 0
    // gives a = 255, which is still a blend and not a copy: p = 0 and q = 255 become 254.
    const int64_t a = 255 - int64_t(level);
    for (int64_t j = 0; j < height; ++j) {
        const P* p = At<P>(record->first, firstRowLength, 0, j);
        P* q = At<P>(record->second, secondRowLength, 0, j);
        const uint8_t* mask = record->mask ? ByteAt(record->mask, maskRowSize, 0, j) : nullptr;
        if constexpr (std::is_same_v<W, Work32>) {
            // The row loop knows no mask, and its 16-bit lanes hold the sums only for a in 0..255;
            // other rows take the scalar loop.
            if (!mask && format == W::kNative && a >= 0 && a <= 255) {
                MixRowNative32(p, q, 0, q, int32_t(a), width);
                continue;
            }
        }
        for (int64_t i = 0; i < width; ++i) {
            // A clear bit leaves the second buffer's pixel wholly as it was, its alpha byte
            // included.
            if (mask && !MaskBit(mask, record->maskBitOffset + i)) continue;
            // The second buffer's pixel blended into the first's by 255 - level.
            q[i] = BlendPixel<W>(format, p[i], q[i], a);
        }
    }
}

template <typename W>
void BlendRectColor(const vcBlendRectJob* job) {
    using P = typename W::Pixel;
    if (job->width < 1 || job->height < 1) return;
    // Splitting and repacking drops the alpha byte of a 32-bit colour. The result is in the
    // working layout whatever the buffer's format, unlike the ready pixel word BltAlpha takes.
    const uint32_t color = W::Pack(W::Red(job->color), W::Green(job->color), W::Blue(job->color));
    for (int64_t j = 0; j < job->height; ++j) {
        P* d = At<P>(job->pixels, job->rowLength, job->x, job->y + j);
        for (int64_t i = 0; i < job->width; ++i) d[i] = BlendIntoPixel<W>(job->format, d[i], color, job->level);
    }
}

}  // namespace

void BltAlphaPixels16(const vcBltAlphaJob* job) { BltAlpha<Work16>(job); }
void BltAlphaPixels32(const vcBltAlphaJob* job) { BltAlpha<Work32>(job); }
void BlendAlphaPlane16(const vcPixelRoutineJob* job) { BlendAlphaPlane<Work16>(job); }
void BlendAlphaPlane32(const vcPixelRoutineJob* job) { BlendAlphaPlane<Work32>(job); }

void MixPixels32(const vcMixRecord* record, int32_t width, int32_t height, int32_t level, vcPixelFormat format,
                 int32_t firstRowLength, int32_t secondRowLength, int32_t maskRowSize) {
    MixPixels<Work32>(record, width, height, level, format, firstRowLength, secondRowLength, maskRowSize);
}
void MixPixels16(const vcMixRecord* record, int32_t width, int32_t height, int32_t level, vcPixelFormat format,
                 int32_t firstRowLength, int32_t secondRowLength, int32_t maskRowSize) {
    MixPixels<Work16>(record, width, height, level, format, firstRowLength, secondRowLength, maskRowSize);
}

void BlendRectColor32(const vcBlendRectJob* job) { BlendRectColor<Work32>(job); }
void BlendRectColor16(const vcBlendRectJob* job) { BlendRectColor<Work16>(job); }
