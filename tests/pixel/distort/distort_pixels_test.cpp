// The pixel pass of the distortion engine on hand-made jobs, and the area
// filter's pieces: the ellipse, its weights and the two samplers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "pixel/distort/distort.h"
#include "pixel/distort/resample.h"

namespace {

// A native 32-bit source and output with an output mask and alpha channel,
// all in vectors; the job gets coefficients of its own (AllocHostMem), as
// SolveDistortion would leave them.
struct Pass {
    Pass(int32_t w, int32_t h, int32_t outW, int32_t outH, int32_t outX, int32_t outY, int32_t method,
         std::vector<double> coefficients)
        : src(size_t(w) * h), dst(size_t(outW) * outH, 0xDEADBEEF), mask(size_t(2) * outH, 0),
          alpha(size_t(outW) * outH, 0x55) {
        source = {w, h, src.data(), w};
        target = {outW, outH, dst.data(), outW};
        job.method = method;
        job.source = &source;
        job.target = &target;
        job.coefficients = static_cast<double*>(AllocHostMem(sizeof(double) * coefficients.size(), 0));
        std::memcpy(job.coefficients, coefficients.data(), sizeof(double) * coefficients.size());
        job.outWidth = outW, job.outHeight = outH, job.outX = outX, job.outY = outY;
        job.bytesPerPixel = 4;
        job.format = PIXFMT_NATIVE32;
        for (size_t i = 0; i < src.size(); ++i) src[i] = 0xFF000000u | uint32_t(i * 0x010203 + 0x102030);
    }
    void WithMask() { job.dstMask = mask.data(), job.dstMaskRowBytes = 2; }
    void WithAlpha() { job.dstAlpha = alpha.data(), job.dstAlphaRowBytes = target.width; }
    bool Bit(int32_t x, int32_t y) const { return (mask[size_t(y) * 2 + size_t(x >> 3)] >> (7 - (x & 7))) & 1; }

    std::vector<uint32_t> src, dst;
    std::vector<uint8_t> mask, alpha;
    vcDistortImage source{}, target{};
    vcDistortJob job{};
};

TEST(DistortPixels, HorizonAndPointsAtInfinity) {
    // Perspective u = x / (2x + 1): the horizon at x = -0.5, the image on the
    // side of x = 0 (c8 = 1). Output columns at x = -2.5 .. 1.5.
    for (int smooth = 0; smooth <= 1; ++smooth) {
        Pass p(4, 1, 5, 1, -3, 0, DISTORT_PERSPECTIVE, {1, 0, 0, 0, 1, 0, 2, 0, 1});
        p.WithAlpha();
        p.job.smooth = smooth;
        DistortPixels(&p.job);
        EXPECT_EQ(p.job.error, 0);
        EXPECT_EQ(p.job.coefficients, nullptr);
        // x = -2.5 and -1.5 lie beyond the horizon; at x = -0.5, r = 0 and the
        // validity is 0.5, but the point lies at infinity: invalid as well.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.dst[size_t(i)], 0u) << i;
            EXPECT_EQ(p.alpha[size_t(i)], 0x55) << i;  // skipped, keeps what it held
        }
        // x = 0.5 maps to u = 0.25 (pixel 0), x = 1.5 to 0.375 (still pixel 0).
        if (!smooth) {
            EXPECT_EQ(p.dst[3], p.src[0]);
            EXPECT_EQ(p.alpha[3], 255);
        }
    }
}

TEST(DistortPixels, NearestTruncatesTowardsZero) {
    // Perspective u = x + shift: the output pixel at d.x = 0.5 samples source
    // x = shift in pixel-index coordinates.
    struct Case {
        double shift;
        int32_t column;  // -1: invalid
    };
    const Case cases[] = {{0, 0}, {-0.9, 0}, {-1.0, -1}, {0.99, 0}, {1.0, 1}, {3.99, 3}, {4.0, -1}};
    for (const Case& c : cases) {
        Pass p(4, 1, 1, 1, 0, 0, DISTORT_PERSPECTIVE, {1, 0, c.shift, 0, 1, 0, 0, 0, 1});
        p.WithMask();
        DistortPixels(&p.job);
        if (c.column < 0) {
            EXPECT_EQ(p.dst[0], 0u) << c.shift;
            EXPECT_FALSE(p.Bit(0, 0)) << c.shift;
        } else {
            EXPECT_EQ(p.dst[0], p.src[size_t(c.column)]) << c.shift;
            EXPECT_TRUE(p.Bit(0, 0)) << c.shift;  // no source mask: every copied pixel counts
        }
    }
}

TEST(DistortPixels, NearestRowsInBatchesMatchPixelByPixel) {
    // Without an alpha output the nearest samples go through the block
    // kernel; with one, pixel by pixel. The colours agree on maps that
    // cross the horizon, enlarge, shrink and leave the source, for every
    // method, over widths that leave partial blocks.
    struct Case {
        int32_t method, outW, outH, outX, outY;
        std::vector<double> c;
    };
    const Case cases[] = {
        {DISTORT_PERSPECTIVE, 70, 9, -20, -3, {0.7, 0.05, 2, -0.03, 0.6, 1, 0.01, 0.004, 1}},
        {DISTORT_PERSPECTIVE, 131, 5, -60, 0, {1, 0, 0, 0, 1, 0, 0.05, 0, -1}},
        {DISTORT_PERSPECTIVE, 65, 7, 0, 0, {1.9, 0, -3, 0, 1.7, -2, 0, 0, 1}},
        {DISTORT_BARREL, 67, 6, 0, 0, {0.01, 0, 0, 1, 0.01, 0, 0, 1, 20, 8}},
        {DISTORT_POLAR, 40, 6, -20, -3, {10, 0, 0, 0, 0, 6.283185307179586, 4, 1}},
        {DISTORT_ARC, 33, 4, 0, 0, {0, 40, 10, 1, 0}},
    };
    for (const Case& c : cases) {
        Pass batched(41, 17, c.outW, c.outH, c.outX, c.outY, c.method, c.c);
        Pass single(41, 17, c.outW, c.outH, c.outX, c.outY, c.method, c.c);
        single.WithAlpha();
        DistortPixels(&batched.job);
        DistortPixels(&single.job);
        EXPECT_EQ(batched.dst, single.dst) << "method " << c.method;
        EXPECT_NE(batched.dst, std::vector<uint32_t>(batched.dst.size(), 0)) << "method " << c.method;
    }
}

TEST(DistortPixels, FilterOutOfMemoryWritesNothing) {
    Pass p(4, 4, 4, 4, 0, 0, DISTORT_BARREL, {0, 0, 0, 1, 0, 0, 0, 1, 1.5, 1.5});
    p.job.smooth = 1;
    FailHostAllocationAt(1);
    DistortPixels(&p.job);
    FailHostAllocationAt(0);
    EXPECT_EQ(p.job.error, 1000);
    EXPECT_EQ(p.job.coefficients, nullptr);
    for (uint32_t v : p.dst) EXPECT_EQ(v, 0xDEADBEEF);
}

TEST(ResampleFilter, Ellipses) {
    std::vector<uint32_t> pixels(16);
    vcDistortImage source{4, 4, pixels.data(), 4}, tiny{1, 1, pixels.data(), 1};
    auto* filter = static_cast<vcResampleFilter*>(AllocHostMem(sizeof(vcResampleFilter), 1));
    InitResampleFilter(filter, &source);
    EXPECT_EQ(filter->imageArea, 16);
    EXPECT_EQ(filter->weights[0], 1.0);
    EXPECT_NEAR(filter->weights[256], 0.5, 1e-15);
    EXPECT_NEAR(filter->weights[1023], 0.0627, 1e-4);

    struct Case {
        const char* name;
        double dux, duy, dvx, dvy;
        int interpolate, limit;
    };
    const Case cases[] = {
        {"identity", 1, 0, 0, 1, 1, 0},          {"enlarging", 0.5, 0.1, -0.2, 0.7, 1, 0},
        {"shrinking", 3, 0, 0, 3, 0, 0},         {"sheared", 2, 1, 0.5, 2, 0, 0},
        {"far too large", 1000, 0, 0, 1000, 0, 1}, {"not a number", NAN, 0, 0, 1, 0, 1},
        {"infinite", INFINITY, 0, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SetFilterEllipse(filter, c.dux, c.duy, c.dvx, c.dvy);
        EXPECT_EQ(filter->interpolate, c.interpolate) << c.name;
        EXPECT_EQ(filter->limitReached, c.limit) << c.name;
    }
    // Shrinking by 3 both ways: qa = qc = 10, qb = 0, F = 100.
    SetFilterEllipse(filter, 3, 0, 0, 3);
    EXPECT_DOUBLE_EQ(filter->vLimit, std::sqrt(10.0) + 1);
    EXPECT_DOUBLE_EQ(filter->uLimit, std::sqrt(10.0) + 1);
    EXPECT_DOUBLE_EQ(filter->uWidth, std::sqrt(10.0) + 1);
    EXPECT_EQ(filter->slope, 0);
    EXPECT_DOUBLE_EQ(filter->fa, 102.4);
    EXPECT_EQ(filter->fb, 0);
    EXPECT_DOUBLE_EQ(filter->fc, 102.4);
    // The same ellipse over a 1-pixel image passes 20 times its area.
    InitResampleFilter(filter, &tiny);
    SetFilterEllipse(filter, 3, 0, 0, 3);
    EXPECT_EQ(filter->limitReached, 1);
    FreeHostMem(filter);
}

TEST(ResampleFilter, Samplers) {
    // 2 x 2 source: channels chosen so averages have fractions.
    std::vector<uint32_t> pixels = {0x000B0000, 0x00140000, 0x00000000, 0x00FF0000};
    vcDistortImage source{2, 2, pixels.data(), 2};
    std::vector<uint8_t> mask = {0x80, 0, 0x80, 0};  // column 1 masked out
    vcResampleSource plain{nullptr, nullptr, 0, 0, 4, PIXFMT_NATIVE32};
    vcResampleSource masked{nullptr, mask.data(), 0, 2, 4, PIXFMT_NATIVE32};
    auto* filter = static_cast<vcResampleFilter*>(AllocHostMem(sizeof(vcResampleFilter), 1));
    InitResampleFilter(filter, &source);
    double out[4];
    SampleBilinear(0.5, 0, &plain, filter, out);
    EXPECT_DOUBLE_EQ(out[0], 15.5);  // (11 + 20) / 2
    EXPECT_DOUBLE_EQ(out[3], 255);
    SampleBilinear(0.5, 0, &masked, filter, out);
    EXPECT_DOUBLE_EQ(out[0], 5.5);  // the masked pixel reads as 0, alpha too
    EXPECT_DOUBLE_EQ(out[3], 127.5);
    SampleBilinear(-0.25, 0, &plain, filter, out);  // outside the image: transparent black
    EXPECT_DOUBLE_EQ(out[0], 0.75 * 11);
    EXPECT_DOUBLE_EQ(out[3], 0.75 * 255);
    SampleBilinear(1e300, -1e300, &plain, filter, out);
    EXPECT_EQ(out[3], 0);

    // Too few hits for an average: the bilinear sample instead.
    filter->fa = filter->fc = 1024 / 0.5;
    filter->fb = 0;
    filter->vLimit = filter->uLimit = filter->uWidth = 1.5;
    filter->slope = 0;
    double bilinear[4];
    SampleEllipse(0.3, 0.6, &plain, filter, out);
    SampleBilinear(0.3, 0.6, &plain, filter, bilinear);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[c], bilinear[c]) << c;
    // A wide ellipse averages and rounds; pixels outside count with weight.
    filter->fa = filter->fc = 1024 / 4.0;
    filter->vLimit = filter->uLimit = filter->uWidth = 3;
    SampleEllipse(0.5, 0.5, &plain, filter, out);
    EXPECT_GT(out[3], 0);
    EXPECT_LT(out[3], 255);
    EXPECT_EQ(out[3], std::trunc(out[3]));
    FreeHostMem(filter);
}

}  // namespace
