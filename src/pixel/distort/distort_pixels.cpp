// DistortPixels: every output pixel mapped back to the source and sampled,
// nearest pixel or by area. Rows are done in blocks: first every pixel's
// source point (and, for area sampling, its derivatives and the ellipse's
// F) in plain loops the compiler can vectorise, then the sampling pixel by
// pixel. The arithmetic per pixel is the same either way.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/distort/distort.h"
#include "pixel/distort/distort_kernels.h"
#include "pixel/distort/distort_mapping.h"
#include "pixel/distort/resample.h"
#include "pixel/kernels/pixel_convert.h"

namespace {

using distort_mapping::Context;
using distort_mapping::Result;

using distort_kernels::kBlock;
using distort_kernels::Points;

// Set up once by DistortPixels and then only read, except for what filter points to: SampleArea
// rewrites that for single pixels, so one Pass cannot serve two threads at once.
struct Pass {
    const vcDistortJob* job;
    const vcDistortImage* src;
    vcResampleSource extras;
    vcResampleFilter* filter;  // null: nearest pixel only
    Context context;
    // The sign matters: the state 2 test in RunPass divides by it, while the mapping kernel gets
    // the magnitude. It is 0.0 for the other methods, whose states are just 0 and 1.
    double horizonC;  // the larger of c6 and c7 by magnitude (perspective)
    const distort_kernels::Kernels* kernels;
    bool batchBilinear;  // native 32-bit source without mask: bilinear samples in batches
    bool batchNearest;   // 4-byte pixels without mask or alpha output: nearest samples in batches
};

inline bool Finite(double v) { return v - v == 0; }  // false for NaN and infinities

// F of SetFilterEllipse, same order of operations.
inline double EllipseF(double dux, double duy, double dvx, double dvy) {
    // Expands to 1 plus the squares of the four derivatives plus the square of their determinant.
    // The identity map (1, 0, 0, 1) has qb = 0 and qa = qc = 2, so F = 4, the limit tested in
    // MapBlock and SampleArea; shrinking by two (2, 0, 0, 2) gives 5 * 5 = 25.
    const double qb = -2 * (dux * dvx + duy * dvy);
    const double qc = dux * dux + duy * duy + 1;
    const double qa = dvx * dvx + dvy * dvy + 1;
    return qa * qc - 0.25 * qb * qb;
}

// The perspective method over a block: the row kernel.
template <bool kSmooth>
void MapPerspectiveBlock(const Pass& pass, double y, double x0, int n, Points* pts) {
    const bool batch = kSmooth && pass.batchBilinear;
    pass.kernels->mapPerspective({pass.context.c, y, x0, n, std::fabs(pass.horizonC), kSmooth ? 1 : 0,
                                  batch ? pass.src->width - 1.0 : 0.0, batch ? pass.src->height - 1.0 : 0.0},
                                 pts);
}

// The exact derivatives of a perspective pixel whose F was left open.
void PerspectiveDerivatives(const double* c, double x, double y, double* d) {
    // Quotient rule on u = p / r and v = q / r, in the order SetFilterEllipse takes: du/dx, du/dy,
    // dv/dx, dv/dy. With c[6] = c[7] = 0, r is 1 and the results are c[0], c[1], c[3] and c[4].
    const double r = c[6] * x + c[7] * y + 1;
    const double p = c[0] * x + c[1] * y + c[2];
    const double q = c[3] * x + c[4] * y + c[5];
    const double r2 = r * r;
    d[0] = (c[0] * r - p * c[6]) / r2;
    d[1] = (c[1] * r - p * c[7]) / r2;
    d[2] = (c[3] * r - q * c[6]) / r2;
    d[3] = (c[4] * r - q * c[7]) / r2;
}

template <bool kDerivatives, void (*Map)(const Context&, double, double, Result*)>
void MapBlock(const Pass& pass, double y, double x0, int n, Points* pts) {
    for (int i = 0; i < n; ++i) {
        Result m;
        Map(pass.context, x0 + i, y, &m);
        // Source points count from the pixel's corner, samples from its centre: point 0.5 becomes
        // sample 0.
        pts->sx[i] = m.sx - 0.5;
        pts->sy[i] = m.sy - 0.5;
        pts->state[i] = Finite(pts->sx[i]) && Finite(pts->sy[i]) ? 1.0 : 0.0;
        if (kDerivatives) {
            pts->dux[i] = m.dux, pts->duy[i] = m.duy, pts->dvx[i] = m.dvx, pts->dvy[i] = m.dvy;
            pts->f[i] = EllipseF(m.dux, m.duy, m.dvx, m.dvy);
            const double sx = pts->sx[i], sy = pts->sy[i];
            // A bilinear sample needs the next column and row too, so the batch takes positions
            // below width - 1 and height - 1: in a source 100 wide, 98.9 blends columns 98 and 99,
            // while 99.0 goes through SampleArea.
            pts->batch[i] = pass.batchBilinear && pts->state[i] == 1 && pts->f[i] <= 4 && sx >= 0 &&
                            sx < pass.src->width - 1 && sy >= 0 && sy < pass.src->height - 1;
        }
    }
}

// Where one output pixel goes: colour, mask bit and alpha byte.
struct OutputPixel {
    uint8_t* pixel;
    uint8_t* maskByte;  // null without an output mask
    uint8_t maskBit;
    uint8_t* alpha;     // null without an output alpha channel
};

template <int kBytes>
inline void WriteInvalid(const OutputPixel& out) {
    // The mask bit and alpha byte are not touched, so an invalid pixel keeps what those arrays
    // held before the pass.
    std::memset(out.pixel, 0, kBytes);
}

template <int kBytes>
inline void WriteNearest(const Pass& pass, const OutputPixel& out, double sx, double sy) {
    // Truncation goes towards zero, so -0.4 still lands on column 0, while -1.2 becomes -1 and is
    // refused.
    const double fx = std::trunc(sx), fy = std::trunc(sy);
    const vcDistortImage& src = *pass.src;
    // Written as a negated conjunction so that a NaN fails it too. It must come before the integer
    // conversions, which are undefined for values out of range.
    if (!(fx >= 0 && fx < src.width && fy >= 0 && fy < src.height)) {
        WriteInvalid<kBytes>(out);
        return;
    }
    const int64_t x = int64_t(fx), y = int64_t(fy);
    const vcDistortJob& job = *pass.job;
    std::memcpy(out.pixel, static_cast<const uint8_t*>(src.pixels) + (y * src.rowLength + x) * kBytes, kBytes);
    if (out.maskByte) {
        // Shifting by x & 7 brings the pixel's bit up to 0x80. A source without a mask counts as
        // fully set, as one without alpha counts as 255.
        if (!job.srcMask || ((job.srcMask[y * job.srcMaskRowBytes + (x >> 3)] << (x & 7)) & 0x80))
            *out.maskByte |= out.maskBit;
    } else if (out.alpha) {
        *out.alpha = job.srcAlpha ? job.srcAlpha[y * job.srcAlphaRowBytes + x] : 255;
    }
}

template <int kBytes>
void WriteSampled(const Pass& pass, const OutputPixel& out, const double channels[4]) {
    const uint32_t red = uint32_t(int32_t(channels[0])), green = uint32_t(int32_t(channels[1]));
    const uint32_t blue = uint32_t(int32_t(channels[2])), alpha = uint32_t(int32_t(channels[3]));
    const vcDistortJob& job = *pass.job;
    if constexpr (kBytes == 4) {
        uint32_t v = (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
        if (job.format != PIXFMT_NATIVE32) v = ArgbToFormat32(job.format, v);
        std::memcpy(out.pixel, &v, 4);
    } else if constexpr (kBytes == 3) {
        if (job.format == PIXFMT_RGB24)
            out.pixel[0] = uint8_t(red), out.pixel[1] = uint8_t(green), out.pixel[2] = uint8_t(blue);
        else
            out.pixel[0] = uint8_t(blue), out.pixel[1] = uint8_t(green), out.pixel[2] = uint8_t(red);
    } else {
        // Red keeps 5 bits, green 6 and blue 5: red 255, green 128 and blue 8 give 0xF800 | 0x0400
        // | 0x0001 = 0xFC01.
        uint32_t v = ((red & 0xF8) << 8) | ((green & 0xFC) << 3) | ((blue >> 3) & 0x1F);
        if (job.format != PIXFMT_NATIVE16) v = Rgb565ToFormat16(job.format, v);
        const uint16_t w = uint16_t(v);
        std::memcpy(out.pixel, &w, 2);
    }
    if (out.alpha) *out.alpha = uint8_t(alpha);
    // An alpha that truncates to 0 leaves the bit clear although the colour was written. Unlike in
    // WriteNearest, mask and alpha can both be written.
    if (out.maskByte && alpha != 0) *out.maskByte |= out.maskBit;
}

template <int kBytes>
void Bilinear(const Pass& pass, const OutputPixel& out, double sx, double sy) {
    double channels[4];
    SampleBilinear(sx, sy, &pass.extras, pass.filter, channels);
    WriteSampled<kBytes>(pass, out, channels);
}

// One output pixel by area: the ellipse of its derivatives decides. The
// perspective blocks leave the derivatives to be worked out here (x, y: the
// point in the distortion space).
template <int kBytes, bool kPerspective>
void SampleArea(const Pass& pass, const OutputPixel& out, const Points& pts, int i, double x, double y) {
    const double sx = pts.sx[i], sy = pts.sy[i];
    if (pts.f[i] <= 4) {  // SetFilterEllipse would only set interpolate
        Bilinear<kBytes>(pass, out, sx, sy);
        return;
    }
    vcResampleFilter* filter = pass.filter;
    if (kPerspective) {
        double d[4];
        PerspectiveDerivatives(pass.context.c, x, y, d);
        SetFilterEllipse(filter, d[0], d[1], d[2], d[3]);
    } else {
        SetFilterEllipse(filter, pts.dux[i], pts.duy[i], pts.dvx[i], pts.dvy[i]);
    }
    // An ellipse that the filter reduced to interpolation, or that hit its limit, falls back to
    // bilinear. The next test drops ellipses wholly outside the source: at sx = -5 with uLimit = 3
    // the right end is -2, so there is nothing to average.
    if (filter->interpolate || filter->limitReached) {
        Bilinear<kBytes>(pass, out, sx, sy);
    } else if (sx + filter->uLimit < 0 || sx - filter->uLimit > pass.src->width || sy + filter->vLimit < 0 ||
               sy - filter->vLimit > pass.src->height) {
        WriteNearest<kBytes>(pass, out, sx, sy);  // which gives the invalid pixel here
    } else {
        double channels[4];
        SampleEllipse(sx, sy, &pass.extras, filter, channels);
        WriteSampled<kBytes>(pass, out, channels);
    }
}

template <int kBytes, bool kSmooth, bool kPerspective, void (*MapBlockFn)(const Pass&, double, double, int, Points*)>
void RunPass(const Pass& pass) {
    const vcDistortJob& job = *pass.job;
    const vcDistortImage& dst = *job.target;
    Points pts;
    for (int32_t j = 0; j < job.outHeight; ++j) {
        const double y = double(job.outY) + j + 0.5;
        uint8_t* row = static_cast<uint8_t*>(dst.pixels) + int64_t(j) * dst.rowLength * kBytes;
        uint8_t* maskRow = job.dstMask ? job.dstMask + int64_t(j) * job.dstMaskRowBytes : nullptr;
        uint8_t* alphaRow = job.dstAlpha ? job.dstAlpha + int64_t(j) * job.dstAlphaRowBytes : nullptr;
        for (int32_t start = 0; start < job.outWidth; start += kBlock) {
            const int n = int(std::min<int32_t>(kBlock, job.outWidth - start));
            const double x0 = double(job.outX) + start + 0.5;
            MapBlockFn(pass, y, x0, n, &pts);
            if (!kSmooth && kBytes == 4 && pass.batchNearest) {
                const double c8 = kPerspective ? pass.context.c[8] : 0.0;  // state 2 is the perspective's alone
                pass.kernels->nearest32({static_cast<const uint32_t*>(pass.src->pixels), pass.src->rowLength,
                                         pass.src->width, pass.src->height, &pts, n, c8, pass.horizonC,
                                         reinterpret_cast<uint32_t*>(row) + start});
                continue;
            }
            for (int k = 0; k < n; ++k) {
                if (kSmooth && pts.batch[k] != 0) continue;  // the bilinear kernel's
                const int32_t i = start + k;
                const OutputPixel out{row + int64_t(i) * kBytes, maskRow ? maskRow + (i >> 3) : nullptr,
                                      uint8_t(0x80 >> (i & 7)), alphaRow ? alphaRow + i : nullptr};
                bool valid = pts.state[k] != 0;
                // State 2 leaves the decision to the stored r: with c[8] = 1 and horizonC = 0.01,
                // r = 0.002 gives 0.3 and is sampled, while r = 0.008 gives -0.3 and becomes
                // zeros.
                if (pts.state[k] == 2) valid = 0.5 - pts.r[k] * pass.context.c[8] / pass.horizonC > 0;
                const double sx = pts.sx[k], sy = pts.sy[k];
                if (!valid) {
                    WriteInvalid<kBytes>(out);
                } else if (!kSmooth) {
                    WriteNearest<kBytes>(pass, out, sx, sy);
                } else {
                    SampleArea<kBytes, kPerspective>(pass, out, pts, k, x0 + k, y);
                }
            }
            // Writes the pixels the loop skipped. It gets the whole row and start, not a moved
            // pointer as nearest32 does, because alpha and mask are addressed by column as well.
            if (kSmooth && pass.batchBilinear)
                pass.kernels->bilinearNative32({static_cast<const uint32_t*>(pass.src->pixels), pass.src->rowLength,
                                                job.srcAlpha, job.srcAlphaRowBytes, &pts, n, start,
                                                reinterpret_cast<uint32_t*>(row), alphaRow, maskRow});
        }
    }
}

template <int kBytes, bool kSmooth>
void RunMethod(const Pass& pass) {
    // Size, method and smoothing are template arguments from here on, so the pixel loops do not
    // test them at run time. The default is barrel, as SolveDistortion has already refused unknown
    // methods.
    switch (pass.job->method) {
    case DISTORT_PERSPECTIVE: RunPass<kBytes, kSmooth, true, MapPerspectiveBlock<kSmooth>>(pass); break;
    case DISTORT_ARC: RunPass<kBytes, kSmooth, false, MapBlock<kSmooth, distort_mapping::Arc<kSmooth>>>(pass); break;
    case DISTORT_POLAR: RunPass<kBytes, kSmooth, false, MapBlock<kSmooth, distort_mapping::Polar<kSmooth>>>(pass); break;
    default: RunPass<kBytes, kSmooth, false, MapBlock<kSmooth, distort_mapping::Barrel<kSmooth>>>(pass); break;
    }
}

template <bool kSmooth>
void RunSize(const Pass& pass) {
    switch (pass.job->bytesPerPixel) {
    case 4: RunMethod<4, kSmooth>(pass); break;
    case 3: RunMethod<3, kSmooth>(pass); break;
    case 2: RunMethod<2, kSmooth>(pass); break;
    default: break;
    }
}

}  // namespace

// Needs a job that SolveDistortion finished without error, and uses up its coefficients: both ways
// out free them and clear the pointer, so a second call needs a new solve.
void DistortPixels(vcDistortJob* job) {
    vcResampleFilter* filter = nullptr;
    if (job->smooth) {
        filter = static_cast<vcResampleFilter*>(AllocHostMem(sizeof(vcResampleFilter), 1));
        if (!filter) {
            job->error = ERR_MEM;
            FreeHostMem(job->coefficients);
            job->coefficients = nullptr;
            return;
        }
        InitResampleFilter(filter, job->source);
        // Pixels with F up to 4 skip SetFilterEllipse, so this call with the identity's
        // derivatives gives the filter its ellipse state before the first sample.
        SetFilterEllipse(filter, 1, 0, 0, 1);
    }
    const double* c = job->coefficients;
    // c[6] and c[7] are read for the perspective method only, since arc has just five
    // coefficients. batchNearest needs each source index to fit a signed 32-bit integer: a 50000
    // by 50000 source reaches 2.5e9, above 2147483647, and is done pixel by pixel. A source mask
    // does not rule it out, as WriteNearest reads that only for an output mask.
    Pass pass{job,
              job->source,
              {job->srcAlpha, job->srcMask, job->srcAlphaRowBytes, job->srcMaskRowBytes, job->bytesPerPixel, job->format},
              filter,
              {c, double(job->source->width), double(job->outWidth)},
              job->method == DISTORT_PERSPECTIVE ? (std::fabs(c[6]) > std::fabs(c[7]) ? c[6] : c[7]) : 0.0,
              &distort_kernels::GetDistortKernels(),
              job->bytesPerPixel == 4 && job->format == PIXFMT_NATIVE32 && !job->srcMask,
              job->bytesPerPixel == 4 && !job->dstMask && !job->dstAlpha && job->source->rowLength >= 0 &&
                  int64_t(job->source->height - 1) * job->source->rowLength + job->source->width <= INT32_MAX};
    if (filter)
        RunSize<true>(pass);
    else
        RunSize<false>(pass);
    FreeHostMem(filter);
    FreeHostMem(job->coefficients);
    job->coefficients = nullptr;
}
