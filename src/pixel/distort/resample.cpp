/*
 * Turns a fractional source position into one colour, either by blending four neighbours or by
 * averaging the pixels under an ellipse. A filter is prepared once for a source, whose pointer it
 * keeps, and then given an ellipse for each new set of derivatives. That step sets a flag when the
 * ellipse should not be used, so the flags must be looked at before SampleEllipse is called. Both
 * samplers read pixels through one helper, and pixels that are outside or masked pull the result
 * towards zero.
 */
#include "pixel/distort/resample.h"

#include <cmath>
#include <cstring>

#include "pixel/distort/distort.h"
#include "pixel/kernels/pixel_convert.h"

namespace {

// The channels of source pixel (x, y) inside the image; false (and zeros)
// for a pixel masked out: the source has a mask but no alpha channel and the
// pixel's bit is clear.
inline bool ReadSourcePixel(const vcResampleSource& e, const vcDistortImage& src, int64_t x, int64_t y,
                            double out[4]) {
    // Mask bits run from the high end of each byte: x = 10 reads byte 1 and shifts it left by 2,
    // so bit 0x20 lands on 0x80. An alpha plane overrides the mask entirely.
    if (e.srcMask && !e.srcAlpha && !((e.srcMask[y * e.srcMaskRowBytes + (x >> 3)] << (x & 7)) & 0x80)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return false;
    }
    // rowLength counts pixels, whereas the mask and alpha row sizes count bytes.
    const uint8_t* p = static_cast<const uint8_t*>(src.pixels) + (y * src.rowLength + x) * e.bytesPerPixel;
    uint32_t r, g, b;
    switch (e.bytesPerPixel) {
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        if (e.format != PIXFMT_NATIVE32) v = FormatToArgb32(e.format, v);
        r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        break;
    }
    case 3:
        if (e.format == PIXFMT_RGB24)
            r = p[0], g = p[1], b = p[2];
        else
            b = p[0], g = p[1], r = p[2];
        break;
    default: {
        uint16_t w;
        std::memcpy(&w, p, 2);
        uint32_t v = w;
        if (e.format != PIXFMT_NATIVE16) v = Format16ToRgb565(e.format, v);
        // The low bits stay zero, so white 0xFFFF reads as 248, 252, 248.
        r = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC, b = (v << 3) & 0xF8;
        break;
    }
    }
    out[0] = r, out[1] = g, out[2] = b;
    out[3] = e.srcAlpha ? e.srcAlpha[y * e.srcAlphaRowBytes + x] : 255;
    return true;
}

}  // namespace

void InitResampleFilter(vcResampleFilter* filter, const vcDistortImage* source) {
    filter->source = source;
    filter->imageArea = int64_t(source->width) * source->height;
    for (int32_t k = 0; k < RESAMPLE_WEIGHTS; ++k)
        filter->weights[k] = std::exp(-double(k) * std::log(16.0) / RESAMPLE_WEIGHTS);
}

void SetFilterEllipse(vcResampleFilter* filter, double dux, double duy, double dvx, double dvy) {
    // The early returns below leave the ellipse fields of the previous call in place, so they mean
    // nothing while either flag is set.
    filter->limitReached = filter->interpolate = 0;
    const double qb = -2 * (dux * dvx + duy * dvy);
    // The 1 added to qa and qc keeps f at 1 or more, so the divisions by f and qa are sound even
    // for zero derivatives. An unscaled mapping gives qa = qc = 2 and f = 4, just inside the
    // bilinear case; halving gives 5, 5 and 25.
    const double qc = dux * dux + duy * duy + 1;
    const double qa = dvx * dvx + dvy * dvy + 1;
    const double f = qa * qc - 0.25 * qb * qb;
    if (f <= 4) {
        filter->interpolate = 1;
        return;
    }
    if (!(f <= 1000000)) {  // NaN from infinite derivatives counts as too large
        filter->limitReached = 1;
        return;
    }
    filter->vLimit = std::sqrt(qa) + 1;
    filter->uLimit = std::sqrt(qc) + 1;
    filter->uWidth = std::sqrt(f / qa) + 1;
    filter->slope = -qb / (2 * qa);
    // The left side is the area of the parallelogram SampleEllipse would scan, so this bounds the
    // work for one output pixel.
    if (4 * filter->vLimit * filter->uWidth > 20 * double(filter->imageArea)) {
        filter->limitReached = 1;
        return;
    }
    // Scaling by 1024 / f puts the boundary at 1024, which lets the truncated form index the
    // weight table directly.
    filter->fa = qa * 1024 / f;
    filter->fb = qb * 1024 / f;
    filter->fc = qc * 1024 / f;
}

void SampleBilinear(double x, double y, const vcResampleSource* extras, const vcResampleFilter* filter,
                    double out[4]) {
    const vcDistortImage& src = *filter->source;
    // floor, not truncation, keeps the fraction in 0..1 left of the origin: x = -0.25 gives column
    // -1 and fraction 0.75, so column 0 counts for 0.75 and the outside for nothing.
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const double fx = x - fx0, fy = y - fy0;
    double t[4][4] = {};  // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    // Compared as doubles first: a far point converts to no integer.
    if (fx0 >= -1 && fx0 < src.width && fy0 >= -1 && fy0 < src.height) {
        const int64_t x0 = int64_t(fx0), y0 = int64_t(fy0);
        for (int k = 0; k < 4; ++k) {
            const int64_t px = x0 + (k & 1), py = y0 + (k >> 1);
            if (px >= 0 && px < src.width && py >= 0 && py < src.height) ReadSourcePixel(*extras, src, px, py, t[k]);
        }
    }
    for (int c = 0; c < 4; ++c)
        out[c] = (1 - fy) * ((1 - fx) * t[0][c] + fx * t[1][c]) + fy * ((1 - fx) * t[2][c] + fx * t[3][c]);
}

void SampleEllipse(double sx, double sy, const vcResampleSource* extras, const vcResampleFilter* filter,
                   double out[4]) {
    const vcDistortImage& src = *filter->source;
    // The caller keeps (sx, sy) within the limits of the image, so these fit.
    const int64_t rowFirst = int64_t(sy - filter->vLimit), rowLast = int64_t(sy + filter->vLimit + 1);
    if (rowFirst > rowLast) {
        SampleBilinear(sx, sy, extras, filter, out);
        return;
    }
    const double fa = filter->fa, fb = filter->fb, fc = filter->fc;
    const int64_t uw = int64_t(2 * filter->uWidth);
    // Each row starts at the left side of the parallelogram; adding slope per row keeps the scan
    // centred on the slanted ellipse.
    double uStart = (double(rowFirst) - sy) * filter->slope + sx - filter->uWidth;
    double sum[4] = {}, pixel[4];
    double total = 0;
    int64_t hits = 0;
    for (int64_t v = rowFirst; v <= rowLast; ++v) {
        const int64_t u = int64_t(uStart);
        const double U = double(u) - sx, V = double(v) - sy;
        // q is the form at (U, V) and dq its step to U + 1. Since the form is quadratic in U, dq
        // itself grows by the constant 2 * fa, and no pixel needs a full evaluation.
        double q = U * (U * fa + V * fb) + V * V * fc;
        double dq = V * fb + 2 * U * fa + fa;
        const bool rowInside = v >= 0 && v < src.height;
        for (int64_t x = u; x <= u + uw; ++x) {
            if (q < 1024) {
                // Rounding can take the form a hair below 0 at the centre.
                const double w = filter->weights[q > 0 ? int32_t(q) : 0];
                // Weights count even where no pixel can be read, so an ellipse hanging over the
                // edge fades towards zero instead of being renormalised.
                ++hits;
                total += w;
                if (rowInside && x >= 0 && x < src.width && ReadSourcePixel(*extras, src, x, v, pixel))
                    for (int c = 0; c < 4; ++c) sum[c] += w * pixel[c];
            }
            q += dq;
            dq += 2 * fa;
        }
        uStart += filter->slope;
    }
    if (hits < 4 || total < 1.0) {
        SampleBilinear(sx, sy, extras, filter, out);
        return;
    }
    for (int c = 0; c < 4; ++c) {
        const double value = sum[c] / total;
        out[c] = value <= 0 ? 0 : value >= 255 ? 255 : std::trunc(value + 0.5);
    }
}
