/*
 * Draws an image through an affine matrix by walking the destination and looking up where each
 * pixel comes from. TransformPixels bounds the transformed rectangle, inverts the matrix and, row
 * by row, lets NarrowSpan cut the columns once for each source axis. DrawSpan gives 4-byte colour
 * to the span kernels where it can, then walks the same columns with a Sampler for what remains:
 * 2-byte colour, masked smooth colour, mask and alpha. The job block is shared by all these steps
 * and only read; which planes get written follows from which of its pointers are null.
 */
#include "pixel/kernels/transform_pixels.h"

#include <algorithm>
#include <cmath>

#include "pixel/kernels/pixel_convert.h"
#include "pixel/kernels/pixel_work.h"
#include "pixel/kernels/transform_spans.h"

namespace {

using pixel_work::ByteAt;
using pixel_work::MaskBit;
using pixel_work::SetMaskBit;
using transform_spans::ClampToInt;

// Source position of destination point (X, Y): sx = p X + q Y + r,
// sy = s X + t Y + u.
struct Inverse {
    // p and s are the source steps for one column, q and t those for one row, r and u the source
    // position of the destination origin.
    double p, q, r, s, t, u;
};

// NaN fails this test as well as the infinities, so one call covers overflow and undefined
// quotients.
bool Finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Sets bits x0 .. x1 of a mask row.
void SetMaskRun(uint8_t* row, int64_t x0, int64_t x1) {
    while (x0 <= x1 && (x0 & 7)) SetMaskBit(row, x0++, true);
    // Here x0 is a multiple of 8, so whole bytes can be stored. For columns 3 to 20 the first loop
    // sets 3 to 7, this one writes the byte of 8 to 15, and the last sets 16 to 20.
    for (; x0 + 7 <= x1; x0 += 8) row[x0 >> 3] = 0xFF;
    while (x0 <= x1) SetMaskBit(row, x0++, true);
}

// Narrows [L, R] to the destination columns whose centres map inside the
// source along one source axis: o is the row's offset, k the step per
// column, n the source side. False when the row has no such columns.
bool NarrowSpan(double k, double o, double n, double minX, double maxX, double* L, double* R) {
    double lo, hi;
    // Steps this close to zero count as constant, which keeps the divisions below from blowing up.
    if (k > 1e-10) {
        // A column's centre is X + 0.5, hence the - 0.5. With k = 0.5 and o = -1, lo is ceil(1.5)
        // = 2: centre 2.5 maps to 0.25, while centre 1.5 would map to -0.25.
        lo = std::ceil(-o / k + 1e-10 - 0.5);
        hi = std::ceil((n - o) / k - 1e-10 - 0.5);
    } else if (k < -1e-10) {
        // With a negative step the row runs through the source backwards, so the far edge n gives
        // the low column and edge 0 the high one.
        lo = std::ceil((n - o) / k + 1e-10 - 0.5);
        hi = std::ceil(-o / k - 1e-10 - 0.5);
    } else {
        // The source coordinate does not change along the row.
        if (!(o >= 0 && o < n)) return false;
        // These are the limits L and R started from, so the range stays as it is.
        lo = minX;
        hi = maxX;
    }
    *L = std::max(*L, lo);
    *R = std::min(*R, hi);
    // True does not mean that columns are left: the caller still has to compare L with R after
    // both axes.
    return true;
}

// Draws single pixels for DrawSpan. The destination planes are tested for null here, the source
// sides must be at least 1 because positions are clamped to side - 1.
struct Sampler {
    const vcTransformJob* job;
    bool colour;  // the colour is drawn here (not by a span kernel)
    int64_t bpp;

    // The row pointer addresses whole bytes, so the rectangle's offset within them is added to the
    // bit column here.
    bool MaskAt(int64_t x, int64_t y) const {
        return MaskBit(ByteAt(job->srcMask, job->srcMaskRowSize, 0, y), x + job->srcX);
    }
    const uint8_t* PixelAt(int64_t x, int64_t y) const {
        return static_cast<const uint8_t*>(job->srcPixels) + (y * job->srcRowLength + x) * bpp;
    }

    void Nearest(int64_t X, int64_t Y, double sx, double sy) const {
        const int64_t xs = ClampToInt(sx, 0.0, job->srcWidth - 1), ys = ClampToInt(sy, 0.0, job->srcHeight - 1);
        if (job->dstMask) {
            uint8_t* row = ByteAt(job->dstMask, job->dstMaskRowSize, 0, Y);
            // Without a source mask the bit is set only if there is no source alpha either; with
            // alpha the coverage belongs in the alpha plane.
            SetMaskBit(row, X, job->srcMask ? MaskAt(xs, ys) : !job->srcAlpha);
        }
        // A source mask takes precedence: when both planes exist, nearest sampling carries over
        // the mask and leaves alpha alone.
        if (job->srcAlpha && job->dstAlpha && !job->srcMask)
            *ByteAt(job->dstAlpha, job->dstAlphaRowSize, X, Y) = *ByteAt(job->srcAlpha, job->srcAlphaRowSize, xs, ys);
        if (colour) {
            uint8_t* dst = static_cast<uint8_t*>(job->dstPixels) + (Y * job->dstRowLength + X) * bpp;
            std::copy_n(PixelAt(xs, ys), bpp, dst);
        }
    }

    void Smooth(int64_t X, int64_t Y, double sx, double sy) const {
        const int32_t w = job->srcWidth, h = job->srcHeight;
        const int32_t ix = ClampToInt(sx, -2.0, w + 1.0), iy = ClampToInt(sy, -2.0, h + 1.0);
        const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
        // The four neighbours are ordered top left, top right, bottom left, bottom right. Clamping
        // repeats the border: with w = 4 and sx = 3.25 both columns are 3, so the edge pixel
        // blends with itself.
        const int64_t xs[4] = {std::clamp(ix, 0, w - 1), std::clamp(ix + 1, 0, w - 1), std::clamp(ix, 0, w - 1),
                               std::clamp(ix + 1, 0, w - 1)};
        const int64_t ys[4] = {std::clamp(iy, 0, h - 1), std::clamp(iy, 0, h - 1), std::clamp(iy + 1, 0, h - 1),
                               std::clamp(iy + 1, 0, h - 1)};
        vcPixelChannels px[4] = {};
        uint8_t alpha[4] = {};
        bool hidden[4] = {};
        int firstShown = -1;
        for (int i = 0; i < 4; ++i) {
            // Alpha takes precedence here: when it exists the mask hides no sample, and hidden
            // stays false for all four.
            if (job->srcAlpha)
                alpha[i] = *ByteAt(job->srcAlpha, job->srcAlphaRowSize, xs[i], ys[i]);
            else if (job->srcMask && !MaskAt(xs[i], ys[i]))
                hidden[i] = true;
            if (!hidden[i] && colour) ReadPixelRGBA(PixelAt(xs[i], ys[i]), job->format, &px[i]);
            if (!hidden[i] && firstShown < 0) firstShown = i;
        }
        uint8_t* maskRow = job->dstMask ? ByteAt(job->dstMask, job->dstMaskRowSize, 0, Y) : nullptr;
        if (!job->srcAlpha) {
            // All four samples are masked out, so the colour is left unwritten and only the mask
            // bit is cleared.
            if (firstShown < 0) {
                if (maskRow) SetMaskBit(maskRow, X, false);
                return;
            }
            // Hidden samples borrow a visible colour so that whatever lies under the mask does not
            // bleed into the edge.
            for (int i = 0; i < 4; ++i)
                if (hidden[i]) px[i] = px[firstShown];
        }
        auto blend = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
            // The 0.5 makes the truncating conversion round to nearest. For 10, 20, 30, 40 with fx
            // = 0.5 and fy = 0.25, top is 15, bottom 35, v is 20.5 and the result 20.
            const double ofx = 1.0 - fx, ofy = 1.0 - fy;
            const double top = ofx * a + fx * b, bottom = ofx * c + fx * d;
            const double v = ofy * top + fy * bottom + 0.5;
            return uint8_t(v > 255.0 ? 255.0 : v);
        };
        if (colour) {
            const vcPixelChannels out = {blend(px[0].red, px[1].red, px[2].red, px[3].red),
                                         blend(px[0].green, px[1].green, px[2].green, px[3].green),
                                         blend(px[0].blue, px[1].blue, px[2].blue, px[3].blue),
                                         blend(px[0].alpha, px[1].alpha, px[2].alpha, px[3].alpha)};
            WritePixelRGBA(static_cast<uint8_t*>(job->dstPixels) + (Y * job->dstRowLength + X) * bpp, job->format,
                           &out);
        }
        // A single bit cannot be blended, so it comes from the one source pixel that Nearest would
        // pick.
        if (job->srcMask) {
            if (maskRow)
                SetMaskBit(maskRow, X,
                           MaskAt(ClampToInt(sx, 0.0, w - 1), ClampToInt(sy, 0.0, h - 1)));
        } else if (job->srcAlpha) {
            if (job->dstAlpha) *ByteAt(job->dstAlpha, job->dstAlphaRowSize, X, Y) = blend(alpha[0], alpha[1], alpha[2], alpha[3]);
        } else if (maskRow) {
            SetMaskBit(maskRow, X, true);
        }
    }
};

// Expects 0 <= x0 <= x1 < dstWidth and a row inside the destination; nothing is clipped from here
// on.
void DrawSpan(const vcTransformJob* job, const Inverse& m, int64_t Y, int32_t x0, int32_t x1) {
    const int64_t bpp = job->bytesPerPixel;
    const bool colour = job->srcPixels && job->dstPixels && (bpp == 2 || bpp == 4);
    const double qY = m.q * double(Y), tY = m.t * double(Y);
    // 4-byte colour goes through the span kernels unless masked-out samples
    // change the blend.
    bool spanColour = colour && bpp == 4 && !(job->smooth && job->srcMask);
    if (spanColour) {
        const transform_spans::Span span = {static_cast<const uint32_t*>(job->srcPixels), job->srcRowLength,
                                            job->srcWidth, job->srcHeight, m.p, qY, m.r, m.s, tY, m.u, x0, x1,
                                            static_cast<uint32_t*>(job->dstPixels) + Y * job->dstRowLength};
        const transform_spans::Kernels& kernels = transform_spans::GetTransformSpanKernels();
        (job->smooth ? kernels.smooth32 : kernels.nearest32)(span);
    }
    const Sampler sampler = {job, colour && !spanColour, bpp};
    // This also holds after a span kernel has drawn the colour, which spares opaque images the
    // loop over single pixels.
    if (!sampler.colour && !job->srcMask && !job->srcAlpha) {
        // Nothing to sample: the image covers the span.
        if (job->dstMask) SetMaskRun(ByteAt(job->dstMask, job->dstMaskRowSize, 0, Y), x0, x1);
        return;
    }
    for (int64_t X = x0; X <= x1; ++X) {
        // Evaluated in the same order as the formula in Span, so mask and alpha are sampled at
        // exactly the position the kernel used for the colour.
        const double sx = m.p * double(X) + qY + m.r, sy = m.s * double(X) + tY + m.u;
        if (job->smooth)
            sampler.Smooth(X, Y, sx, sy);
        else
            sampler.Nearest(X, Y, sx, sy);
    }
}

}  // namespace

void TransformPixels(const vcTransformJob* job) {
    const double* mx = job->matrix;
    const int32_t w = job->srcWidth, h = job->srcHeight, W = job->dstWidth, H = job->dstHeight;
    if (!mx || w < 1 || h < 1 || W < 1 || H < 1) return;
    const double a = mx[0], b = mx[1], c = mx[2], d = mx[3], e = mx[4], f = mx[5];
    const double cx[4] = {0, double(w), double(w), 0}, cy[4] = {0, 0, double(h), double(h)};
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    // An affine map keeps the rectangle a parallelogram, so its four mapped corners bound it.
    for (int i = 0; i < 4; ++i) {
        const double x = a * cx[i] + c * cy[i] + e, y = b * cx[i] + d * cy[i] + f;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double det = a * d - b * c;
    // For a = d = 2, e = 10 and the rest 0, det is 4, p is 0.5 and r is -5, so destination x 10
    // goes back to source 0. The quotients are used only after the test below has accepted them.
    const Inverse m = {d / det, -c / det, (c * f - d * e) / det, -b / det, a / det, (b * e - a * f) / det};
    // A squeezed matrix has no inverse: nothing is covered.
    if (det == 0 || !Finite({minX, maxX, minY, maxY, m.p, m.q, m.r, m.s, m.t, m.u})) return;

    // The first row is the one whose centre reaches minY: 2.3 gives ceil(1.8) = 2, with its centre
    // at 2.5.
    const double first = minY < 0 ? 0.0 : std::ceil(minY - 0.5);
    const double last = std::min(std::floor((maxY >= H ? H - 1.0 : maxY) + 0.5), H - 1.0);
    // Compared as doubles: a row number is made only inside 0 .. H - 1.
    for (double rowY = first; rowY <= last; ++rowY) {
        const int64_t Y = int64_t(rowY);
        const double Yc = rowY + 0.5;
        const double ox = m.q * Yc + m.r, oy = m.t * Yc + m.u;
        double L = minX, R = maxX;
        // A column must lie inside the source in both x and y, so the second call narrows what the
        // first one left.
        if (!NarrowSpan(m.p, ox, w, minX, maxX, &L, &R) || !NarrowSpan(m.s, oy, h, minX, maxX, &L, &R)) continue;
        if (L > R) continue;
        const double x0 = L < 0 ? 0.0 : std::ceil(L - 0.5);
        const double x1 = std::min(std::floor((R >= W ? W - 1.0 : R) + 0.5), W - 1.0);
        if (x0 > x1 || x1 < 0) continue;
        DrawSpan(job, m, Y, int32_t(x0), int32_t(x1));
    }
}
