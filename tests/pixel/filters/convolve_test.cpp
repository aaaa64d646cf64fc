// Neighbourhood filters: kernel widths and weights, what each filter does to
// simple areas, the oil-paint choice, and running out of work memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/filters/convolve.h"
#include "pixel/kernels/pixel_work.h"
#include "support/allocation_budget.h"
#include "support/noted_termination.h"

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

// The width search of a huge sigma would take minutes (it grows with sigma
// squared, and cubed in two dimensions): a termination signal ends it.
TEST(Convolve, ASignalEndsTheWidthSearchOfAHugeSigma) {
    vctest::NotedTermination signal;
    EXPECT_LT(GetKernelWidth1D(0, 1e5), 100);
    EXPECT_LT(GetKernelWidth2D(0, 1e4), 100);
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

// A square kernel by the plain rule on a copy: the taps in order over
// edge-clamped neighbours, each channel sum quantised.
template <typename W>
std::vector<typename W::Pixel> SquareByRule(const std::vector<typename W::Pixel>& px, int32_t w, int32_t h,
                                            int32_t row, vcPixelFormat format, const std::vector<double>& kernel,
                                            int32_t k) {
    std::vector<typename W::Pixel> out = px;
    auto channel = [&](int32_t x, int32_t y, int c) {
        const uint32_t word = W::ToWork(format, px[size_t(std::clamp(y, 0, h - 1) * row + std::clamp(x, 0, w - 1))]);
        return c == 0 ? W::Red(word) : c == 1 ? W::Green(word) : W::Blue(word);
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t v[3];
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int32_t j = 0; j < k; ++j)
                    for (int32_t i = 0; i < k; ++i) sum += kernel[size_t(j * k + i)] * channel(x + i - k / 2, y + j - k / 2, c);
                v[c] = sum < 0 ? 0 : sum > 255 ? 255 : int32_t(sum);
            }
            out[size_t(y * row + x)] = static_cast<typename W::Pixel>(W::FromWork(format, W::Pack(v[0], v[1], v[2])));
        }
    return out;
}

TEST(Convolve, SquareKernelsFollowThePlainSum) {
    // The picture is filtered in place row by row; against the rule on a
    // copy, for odd widths, every layout path and the alpha plane, and rows
    // of so many taps that they go in several pieces.
    struct Case {
        int32_t w, h, mode;
        double radius;
        vcPixelFormat format;
    };
    const Case cases[] = {{7, 5, 's', 1, PIXFMT_NATIVE32},  {17, 9, 'e', 1, PIXFMT_ARGB32}, {33, 4, 'g', 1, PIXFMT_NATIVE32},
                          {9, 9, 's', 2, PIXFMT_NATIVE32},  {3, 3, 'g', 0, PIXFMT_RGBA32},  {13, 6, 'g', 0, PIXFMT_RGB16},
                          {21, 8, 'e', 1, PIXFMT_NATIVE16}, {8, 7, 's', 2, PIXFMT_BGR15},   {40, 11, 'e', 3, PIXFMT_NATIVE32},
                          {19500, 3, 'g', 1, PIXFMT_NATIVE32}, {19500, 3, 's', 1, PIXFMT_RGB16}};
    std::mt19937 rng(9);
    for (const Case& c : cases) {
        const int32_t row = c.w + 3, k = c.mode == 'g' ? GetKernelWidth1D(c.radius, 0.5) : GetKernelWidth2D(c.radius, 1.0);
        std::vector<double> kernel(size_t(k) * k);
        BuildSquareKernel(c.mode, 1.0, k, kernel.data());
        std::vector<uint8_t> alpha(size_t(row) * c.h);
        for (uint8_t& a : alpha) a = uint8_t(rng());
        // The alpha plane as a one-channel picture whose channels are all its byte.
        std::vector<uint32_t> alphaWords(alpha.size());
        for (size_t i = 0; i < alpha.size(); ++i) alphaWords[i] = alpha[i] * 0x010101u;
        const std::vector<uint32_t> alphaWant =
            SquareByRule<pixel_work::Work32>(alphaWords, c.w, c.h, row, PIXFMT_NATIVE32, kernel, k);
        const bool wide = c.format >= PIXFMT_ARGB32;
        std::vector<uint32_t> px32(size_t(row) * c.h);
        std::vector<uint16_t> px16(px32.size());
        for (size_t i = 0; i < px32.size(); ++i) px32[i] = uint32_t(rng()), px16[i] = uint16_t(rng());
        const std::vector<uint32_t> want32 = SquareByRule<pixel_work::Work32>(px32, c.w, c.h, row, c.format, kernel, k);
        const std::vector<uint16_t> want16 = SquareByRule<pixel_work::Work16>(px16, c.w, c.h, row, c.format, kernel, k);
        vcConvolveJob job{wide ? static_cast<void*>(px32.data()) : px16.data(), c.w, c.h, row, c.format, wide ? 4 : 2,
                          alpha.data(), row, c.radius, 1.0, c.mode};
        ASSERT_EQ(ConvolvePixels(&job), 0);
        if (wide)
            EXPECT_EQ(px32, want32) << c.w << "x" << c.h << " " << char(c.mode);
        else
            EXPECT_EQ(px16, want16) << c.w << "x" << c.h << " " << char(c.mode);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(alpha[size_t(y * row + x)], alphaWant[size_t(y * row + x)] & 0xFF)
                    << c.w << "x" << c.h << " " << char(c.mode) << " alpha at " << x << "," << y;
    }
}

// The blur by the plain rule on a copy: per channel the taps in order over
// edge-clamped neighbours in the row, each sum from 0 quantised and masked
// like the channel, then the same down the columns of that.
// (tapsDown, when given, are the taps of the second pass.)
template <typename W>
std::vector<typename W::Pixel> BlurByRule(const std::vector<typename W::Pixel>& px, int32_t w, int32_t h, int32_t row,
                                          vcPixelFormat format, const std::vector<double>& taps,
                                          const std::vector<double>* tapsDown = nullptr) {
    const int32_t k = int32_t(taps.size());
    std::vector<int32_t> across(size_t(w) * h * 3), down(across.size());
    auto at = [w](int32_t x, int32_t y, int c) { return (size_t(y) * w + x) * 3 + c; };
    const int32_t masks[3] = {W::Red(~0u), W::Green(~0u), W::Blue(~0u)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int32_t m = 0; m < k; ++m) {
                    const uint32_t word = W::ToWork(format, px[size_t(y * row + std::clamp(x + m - k / 2, 0, w - 1))]);
                    sum += taps[size_t(m)] * (c == 0 ? W::Red(word) : c == 1 ? W::Green(word) : W::Blue(word));
                }
                across[at(x, y, c)] = (sum < 0 ? 0 : sum > 255 ? 255 : int32_t(sum)) & masks[c];
            }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::vector<double>& t = tapsDown ? *tapsDown : taps;
                const int32_t kd = int32_t(t.size());
                double sum = 0.0;
                for (int32_t m = 0; m < kd; ++m) sum += t[size_t(m)] * across[at(x, std::clamp(y + m - kd / 2, 0, h - 1), c)];
                down[at(x, y, c)] = sum < 0 ? 0 : sum > 255 ? 255 : int32_t(sum);
            }
    std::vector<typename W::Pixel> out = px;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out[size_t(y * row + x)] = static_cast<typename W::Pixel>(
                W::FromWork(format, W::Pack(down[at(x, y, 0)], down[at(x, y, 1)], down[at(x, y, 2)])));
    return out;
}

TEST(Convolve, BlurFollowsTheTwoPassRule) {
    // Widths and heights below, at and past the kernel and the row loops'
    // blocks, every layout path and the alpha plane, and rows of so many
    // taps that they go in several pieces.
    struct Case {
        int32_t w, h;
        double radius, sigma;
        vcPixelFormat format;
    };
    const Case cases[] = {{1, 1, 3, 1.0, PIXFMT_NATIVE32},  {2, 9, 3, 1.0, PIXFMT_NATIVE32}, {17, 3, 1, 0.6, PIXFMT_ARGB32},
                          {33, 8, 3, 1.0, PIXFMT_NATIVE32}, {16, 7, 2, 2.5, PIXFMT_RGBA32}, {21, 5, 3, 1.0, PIXFMT_RGB16},
                          {15, 6, 1, 1.0, PIXFMT_NATIVE16}, {40, 4, 0, 0.8, PIXFMT_NATIVE32},
                          {180000, 2, 1, 1.0, PIXFMT_NATIVE32}};
    std::mt19937 rng(13);
    for (const Case& c : cases) {
        const int32_t row = c.w + 5, k = GetKernelWidth1D(c.radius, c.sigma);
        std::vector<double> taps(static_cast<size_t>(k));
        BuildBlurTaps(c.sigma, k, taps.data());
        std::vector<uint8_t> alpha(size_t(row) * c.h);
        for (uint8_t& a : alpha) a = uint8_t(rng());
        std::vector<uint32_t> alphaWords(alpha.size());
        for (size_t i = 0; i < alpha.size(); ++i) alphaWords[i] = alpha[i] * 0x010101u;
        const std::vector<uint32_t> alphaWant = BlurByRule<pixel_work::Work32>(alphaWords, c.w, c.h, row, PIXFMT_NATIVE32, taps);
        const bool wide = c.format >= PIXFMT_ARGB32;
        std::vector<uint32_t> px32(size_t(row) * c.h);
        std::vector<uint16_t> px16(px32.size());
        for (size_t i = 0; i < px32.size(); ++i) px32[i] = uint32_t(rng()), px16[i] = uint16_t(rng());
        const std::vector<uint32_t> want32 = BlurByRule<pixel_work::Work32>(px32, c.w, c.h, row, c.format, taps);
        const std::vector<uint16_t> want16 = BlurByRule<pixel_work::Work16>(px16, c.w, c.h, row, c.format, taps);
        vcConvolveJob job{wide ? static_cast<void*>(px32.data()) : px16.data(), c.w, c.h, row, c.format, wide ? 4 : 2,
                          alpha.data(), row, c.radius, c.sigma, 'b'};
        ASSERT_EQ(ConvolvePixels(&job), 0);
        if (wide)
            EXPECT_EQ(px32, want32) << c.w << "x" << c.h << " k " << k;
        else
            EXPECT_EQ(px16, want16) << c.w << "x" << c.h << " k " << k;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(alpha[size_t(y * row + x)], alphaWant[size_t(y * row + x)] & 0xFF)
                    << c.w << "x" << c.h << " k " << k << " alpha at " << x << "," << y;
    }
}

// A blur wider than the area: every tap beyond the area reads its edge, so
// the work and memory follow the area (a 15000-pixel radius once asked for
// gigabytes), and the result is still the two-pass rule's over all taps.
TEST(Convolve, BlurWiderThanTheAreaStaysWithinIt) {
    struct Case {
        int32_t w, h;
        double radius, sigma;
    } cases[] = {{8, 6, 15000, 5000}, {8, 6, 15000, 2}, {7, 40, 25, 8.3}, {3, 2, 400, 133}};
    std::mt19937 rng(29);
    for (const Case& c : cases) {
        const int32_t k = GetKernelWidth1D(c.radius, c.sigma);
        std::vector<double> taps(static_cast<size_t>(k));
        BuildBlurTaps(c.sigma, k, taps.data());
        std::vector<uint32_t> px(size_t(c.w) * c.h), alphaWords(px.size());
        std::vector<uint8_t> alpha(px.size());
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint32_t(rng()) & 0xFFFFFF, alpha[i] = uint8_t(rng()), alphaWords[i] = alpha[i] * 0x010101u;
        const std::vector<uint32_t> want = BlurByRule<pixel_work::Work32>(px, c.w, c.h, c.w, PIXFMT_NATIVE32, taps);
        const std::vector<uint32_t> alphaWant =
            BlurByRule<pixel_work::Work32>(alphaWords, c.w, c.h, c.w, PIXFMT_NATIVE32, taps);
        vcConvolveJob job{px.data(), c.w, c.h, c.w, PIXFMT_NATIVE32, 4, alpha.data(), c.w, c.radius, c.sigma, 'b'};
        vctest::AllocationBudget budget(size_t(1) << 20);
        ASSERT_EQ(ConvolvePixels(&job), 0) << c.radius;
        EXPECT_EQ(budget.Exceeded(), 0) << c.radius;
        EXPECT_EQ(px, want) << c.w << "x" << c.h << " radius " << c.radius;
        for (size_t i = 0; i < alpha.size(); ++i)
            ASSERT_EQ(alpha[i], alphaWant[i] & 0xFF) << c.w << "x" << c.h << " radius " << c.radius << " at " << i;
    }
    // A kernel too wide to gather in the test: its taps beyond the area
    // summed here into the outermost ones (which read the edge alike), and
    // the rule run with those.
    {
        const int32_t w = 3, h = 2;
        const double radius = 400000, sigma = radius / 3;
        const int32_t k = GetKernelWidth1D(radius, sigma);
        std::vector<double> taps(static_cast<size_t>(k));
        BuildBlurTaps(sigma, k, taps.data());
        auto fold = [&](int32_t pad) {
            std::vector<double> out(size_t(2 * pad + 1), 0.0);
            for (int32_t m = 0; m < k; ++m) out[size_t(std::clamp(m - k / 2, -pad, pad) + pad)] += taps[size_t(m)];
            return out;
        };
        const std::vector<double> across = fold(w), down = fold(h);
        std::vector<uint32_t> px(size_t(w) * h);
        std::vector<uint8_t> alpha(px.size());
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(rng()) & 0xFFFFFF, alpha[i] = uint8_t(rng());
        const std::vector<uint32_t> want = BlurByRule<pixel_work::Work32>(px, w, h, w, PIXFMT_NATIVE32, across, &down);
        vcConvolveJob job{px.data(), w, h, w, PIXFMT_NATIVE32, 4, alpha.data(), w, radius, sigma, 'b'};
        ASSERT_EQ(ConvolvePixels(&job), 0);
        EXPECT_EQ(px, want);
    }
    // Beyond any kernel a picture can be given: still the area's work.
    Area a(40, 30, 0x102030);
    a.px[0] = 0xFFFFFF;
    vctest::AllocationBudget budget(size_t(1) << 20);
    vcConvolveJob job = a.Job('b', 1e12, 1e12 / 3);
    EXPECT_EQ(ConvolvePixels(&job), 0);
    EXPECT_EQ(budget.Exceeded(), 0);
}

// The centre of a 3 x 3 area after oil paint with the narrowest window.
template <typename T>
T OilPaintCentre(std::vector<T> px, vcPixelFormat format, int32_t (*run)(const vcOilPaintJob*)) {
    vcOilPaintJob job{px.data(), 3, 3, 3, format, 0};
    EXPECT_EQ(run(&job), 0);
    return px[4];
}

template <typename T>
void ExpectUniformStays(T colour, int32_t w, int32_t h, vcPixelFormat format, double radius,
                        int32_t (*run)(const vcOilPaintJob*)) {
    std::vector<T> px(size_t(w) * h, colour);
    vcOilPaintJob job{px.data(), w, h, w, format, radius};
    ASSERT_EQ(run(&job), 0);
    EXPECT_EQ(px, std::vector<T>(px.size(), colour)) << format;
}

TEST(Convolve, OilPaintTakesTheFirstToReachTheHighestCount) {
    // Intensities in visiting order 10, 20, 20, 10, 30, 30, 30, 10, 20: the
    // seventh pixel wins (30 reaches 3 first). Alpha bytes tell the pixels apart.
    const int levels[9] = {10, 20, 20, 10, 30, 30, 30, 10, 20};
    std::vector<uint32_t> px(9);
    for (int i = 0; i < 9; ++i) px[i] = uint32_t(i) << 24 | uint32_t(levels[i]) * 0x010101u;
    EXPECT_EQ(OilPaintCentre(px, PIXFMT_NATIVE32, OilPaintPixels32), px[6]);
    // A uniform area stays.
    ExpectUniformStays<uint32_t>(0x00406080, 5, 4, PIXFMT_NATIVE32, 1.2, OilPaintPixels32);
}

TEST(Convolve, OilPaintOnSixteenBitPixels) {
    // Three 5-6-5 colours of one intensity (the low byte of 0.587 G +
    // 0.299 R + 0.114 B on the expanded channels) and two others, in the
    // order of the 32-bit case: the third of the three wins.
    auto level = [](uint16_t p) {
        const uint32_t w = Format16ToRgb565(PIXFMT_RGB16, p);
        return uint8_t(int32_t(pixel_work::Work16::Green(w) * 0.587 + pixel_work::Work16::Red(w) * 0.299 +
                               pixel_work::Work16::Blue(w) * 0.114));
    };
    std::vector<uint16_t> same;
    for (uint32_t p = 1; same.size() < 3; ++p)
        if (level(uint16_t(p)) == 100) same.push_back(uint16_t(p));
    const uint16_t a = 0x2104, b = 0x4208;  // greys of other intensities
    ASSERT_NE(level(a), 100);
    ASSERT_NE(level(b), 100);
    ASSERT_NE(level(a), level(b));
    EXPECT_EQ(OilPaintCentre<uint16_t>({a, b, b, a, same[0], same[1], same[2], a, b}, PIXFMT_RGB16, OilPaintPixels16),
              same[2]);
    ExpectUniformStays<uint16_t>(0x1234, 4, 3, PIXFMT_NATIVE16, 1, OilPaintPixels16);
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
