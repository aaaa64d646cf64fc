// Neighbourhood filters: kernel widths and weights, what each filter does to
// simple areas, the oil-paint choice, and running out of work memory.
#include <gtest/gtest.h>

#include <vector>

#include "core/errors/error_codes.h"
#include "pixel/filters/convolve.h"
#include "platform/memory.h"

namespace {

// width x height native words 0x00RRGGBB.
struct Area {
    int32_t width, height;
    std::vector<uint32_t> px;
    std::vector<uint8_t> alpha;
    Area(int32_t w, int32_t h, uint32_t fill) : width(w), height(h), px(size_t(w) * h, fill), alpha(px.size(), 200) {}
    vcConvolveJob Job(int32_t mode, double radius, double sigma) {
        return {px.data(), width, height, width, PIXFMT_NATIVE32, 4, alpha.data(), width, radius, sigma, mode};
    }
};

TEST(Convolve, KernelWidths) {
    struct Case {
        double radius, sigma;
        int32_t width;
    } cases[] = {{2.3, 1.0, 7}, {0.1, 1.0, 3}, {0, 0.5, 3}, {0, 1.0, 7}, {0, 1.5, 9}, {0, 2.0, 11}, {0, 3.0, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetKernelWidth1D(c.radius, c.sigma), c.width) << c.radius << " " << c.sigma;
        EXPECT_EQ(GetKernelWidth2D(c.radius, c.sigma), c.width) << c.radius << " " << c.sigma;
    }
    EXPECT_EQ(GetKernelWidth1D(0, 0), 1);
    EXPECT_EQ(GetKernelWidth1D(1e300, 1), INT32_MAX);
}

TEST(Convolve, Weights) {
    double taps[5];
    BuildBlurTaps(1.0, 3, taps);
    const double three[] = {0.278522, 0.442956, 0.278522};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(taps[i], three[i], 5e-7);
    BuildBlurTaps(1.0, 5, taps);
    const double five[] = {0.060625, 0.244751, 0.389248, 0.244751, 0.060625};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(taps[i], five[i], 5e-7);
    struct Case {
        int32_t mode;
        double expected[9];
    } cases[] = {
        {'e', {0, 0, -1.392211, 0, 3.784422, 0, -1.392211, 0, 0}},
        {'s', {-0.062377, -0.102843, -0.062377, -0.102843, 1.660881, -0.102843, -0.062377, -0.102843, -0.062377}},
        {'g', {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        double k[9];
        BuildSquareKernel(c.mode, 1.0, 3, k);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(k[i], c.expected[i], 5e-7) << char(c.mode) << i;
    }
}

TEST(Convolve, WhatEachFilterDoes) {
    // Edge: a uniform area turns black and its alpha 0.
    Area edge(6, 5, 0xFF336699);
    vcConvolveJob job = edge.Job('g', 0, 1.0);
    ASSERT_EQ(ConvolvePixels(&job), 0);
    EXPECT_EQ(edge.px, std::vector<uint32_t>(30, 0));
    EXPECT_EQ(edge.alpha, std::vector<uint8_t>(30, 0));
    // Blur with sigma 0 changes nothing, whatever the radius.
    Area still(6, 5, 0xFF336699);
    still.px[7] = 0xFFFFFFFF;
    const std::vector<uint32_t> before = still.px;
    job = still.Job('b', 3, 0.0);
    ASSERT_EQ(ConvolvePixels(&job), 0);
    EXPECT_EQ(still.px, before);
    // A square kernel taller than the area leaves it; the blur replicates
    // the border and writes alpha byte 0.
    Area strip(6, 2, 0xFF808080);
    strip.px[3] = 0xFFFFFFFF;
    const std::vector<uint32_t> stripBefore = strip.px;
    for (int32_t mode : {'s', 'e', 'g'}) {
        job = strip.Job(mode, 0, 1.0);
        ASSERT_EQ(ConvolvePixels(&job), 0);
        EXPECT_EQ(strip.px, stripBefore) << char(mode);
    }
    job = strip.Job('b', 1, 1.0);
    ASSERT_EQ(ConvolvePixels(&job), 0);
    for (uint32_t p : strip.px) EXPECT_EQ(p >> 24, 0u);
    EXPECT_GT(strip.px[2] & 0xFF, 0x80u);  // the white pixel spread to its neighbour
    EXPECT_LT(strip.px[3] & 0xFF, 0xFFu);
    // No colour buffer: the alpha plane alone.
    Area alphaOnly(4, 4, 0x123456);
    alphaOnly.alpha[5] = 0;
    job = alphaOnly.Job('g', 0, 1.0);
    job.pixels = nullptr, job.bytesPerPixel = 0;
    ASSERT_EQ(ConvolvePixels(&job), 0);
    EXPECT_EQ(alphaOnly.px, std::vector<uint32_t>(16, 0x123456));
    EXPECT_EQ(alphaOnly.alpha[5], 0);   // 8 * 0 - 8 neighbours of 200: clamped
    EXPECT_EQ(alphaOnly.alpha[1], 200);  // -0 - 7 * 200 + 8 * 200
}

TEST(Convolve, SixteenBitChannels) {
    // A white 5-6-5 area through the edge filter turns black.
    std::vector<uint16_t> px(16, 0xFFFF);
    vcConvolveJob job{px.data(), 4, 4, 4, PIXFMT_RGB16, 2, nullptr, 0, 0, 1.0, 'g'};
    ASSERT_EQ(ConvolvePixels(&job), 0);
    EXPECT_EQ(px, std::vector<uint16_t>(16, 0));
}

TEST(Convolve, OilPaintTakesTheFirstToReachTheHighestCount) {
    // Intensities in visiting order 10, 20, 20, 10, 30, 30, 30, 10, 20: the
    // seventh pixel wins (30 reaches 3 first). Alpha bytes tell the pixels apart.
    const int levels[9] = {10, 20, 20, 10, 30, 30, 30, 10, 20};
    std::vector<uint32_t> px(9);
    for (int i = 0; i < 9; ++i) px[i] = uint32_t(i) << 24 | uint32_t(levels[i]) * 0x010101u;
    std::vector<uint32_t> out = px;
    vcOilPaintJob job{out.data(), 3, 3, 3, PIXFMT_NATIVE32, 0};
    ASSERT_EQ(OilPaintPixels32(&job), 0);
    EXPECT_EQ(out[4], px[6]);
    // A uniform area stays.
    std::vector<uint32_t> flat(20, 0x00406080);
    vcOilPaintJob flatJob{flat.data(), 5, 4, 5, PIXFMT_NATIVE32, 1.2};
    ASSERT_EQ(OilPaintPixels32(&flatJob), 0);
    EXPECT_EQ(flat, std::vector<uint32_t>(20, 0x00406080));
}

TEST(Convolve, OutOfMemoryChangesNothing) {
    for (int n = 1; n <= 3; ++n) {
        Area a(8, 8, 0x102030);
        a.px[9] = 0xFFFFFF;
        const std::vector<uint32_t> before = a.px;
        vcConvolveJob job = a.Job('b', 2, 1.0);
        FailHostAllocationAt(n);
        EXPECT_EQ(ConvolvePixels(&job), ERR_MEM) << n;
        FailHostAllocationAt(0);
        EXPECT_EQ(a.px, before);
        EXPECT_EQ(a.alpha, std::vector<uint8_t>(64, 200));
    }
    std::vector<uint32_t> px(16, 1);
    vcOilPaintJob job{px.data(), 4, 4, 4, PIXFMT_NATIVE32, 0};
    FailHostAllocationAt(1);
    EXPECT_EQ(OilPaintPixels32(&job), ERR_MEM);
    FailHostAllocationAt(0);
}

TEST(Convolve, PaddedCopiesReplicateTheBorder) {
    const uint32_t src[2 * 2] = {1, 2, 3, 4};
    int32_t row = 0;
    auto* copy = static_cast<uint32_t*>(PadPixels32(src, 2, 2, 2, 3, nullptr, &row));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(row, 8);
    const uint32_t expected[5][5] = {{1, 1, 2, 2, 2}, {1, 1, 2, 2, 2}, {3, 3, 4, 4, 4}, {3, 3, 4, 4, 4},
                                     {3, 3, 4, 4, 4}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(copy[y * row + x], expected[y][x]) << x << "," << y;
    FreeHostMem(copy);
}

}  // namespace
