// The quarter-turn and affine kernels on small buffers: the turns' pixel
// mapping, mask columns of an area inside a larger mask, spans that leave
// the corners untouched, nearest and bilinear sampling with masks and
// alpha planes, matrices without an inverse, and the two builds of the
// span kernels giving the same bits.
#include "pixel/kernels/transform_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "pixel/kernels/transform_spans.h"

namespace {

constexpr uint32_t kUnwritten = 0xEEEEEEEE;

bool Bit(const std::vector<uint8_t>& mask, int32_t rowSize, int32_t x, int32_t y) {
    return (mask[size_t(y * rowSize + (x >> 3))] >> (7 - (x & 7))) & 1;
}
void SetBit(std::vector<uint8_t>& mask, int32_t rowSize, int32_t x, int32_t y) {
    mask[size_t(y * rowSize + (x >> 3))] |= uint8_t(0x80 >> (x & 7));
}

// A job over 32-bit buffers without planes.
vcTransformJob Job(const uint32_t* src, int32_t w, int32_t h, int32_t srcRow, uint32_t* dst, int32_t W, int32_t H,
                   const double* matrix, int32_t smooth) {
    vcTransformJob job{};
    job.srcPixels = src;
    job.dstPixels = dst;
    job.srcWidth = w;
    job.srcHeight = h;
    job.srcRowLength = srcRow;
    job.dstWidth = W;
    job.dstHeight = H;
    job.dstRowLength = W;
    job.matrix = matrix;
    job.smooth = smooth;
    job.format = PIXFMT_NATIVE32;
    job.bytesPerPixel = 4;
    return job;
}

}  // namespace

TEST(QuarterTurnPixels, BothTurnsOfThreeByTwo) {
    const std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> alpha = {1, 2, 3, 0, 4, 5, 6, 0};
    struct Case {
        int32_t code;
        std::vector<uint32_t> out;
    };
    const Case cases[] = {{1, {3, 6, 2, 5, 1, 4}}, {2, {4, 1, 5, 2, 6, 3}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> dst(6);
        std::vector<uint8_t> dstAlpha(12);
        vcTransformJob job = Job(src.data(), 3, 2, 3, dst.data(), 2, 3, nullptr, 0);
        job.quarterTurn = c.code;
        job.srcAlpha = alpha.data();
        job.srcAlphaRowSize = 4;
        job.dstAlpha = dstAlpha.data();
        job.dstAlphaRowSize = 4;
        QuarterTurnPixels(&job);
        EXPECT_EQ(dst, c.out) << c.code;
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(dstAlpha[(i / 2) * 4 + i % 2], c.out[i]) << c.code;
    }
}

TEST(QuarterTurnPixels, LargerAreasOfEveryPixelSize) {
    // Sides that are and are not multiples of the 4 x 4 blocks, an area at
    // (2, 1) of rows longer than it.
    for (auto [w, h] : {std::pair{13, 9}, {37, 23}, {8, 4}, {40, 33}}) {
        const int32_t row = w + 5;
        std::vector<uint32_t> src(size_t(row) * (h + 1));
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i * 2654435761u);
        const std::vector<uint16_t> src16(src.begin(), src.end());
        for (int32_t code : {1, 2}) {
            std::vector<uint32_t> dst(size_t(h) * w);
            std::vector<uint16_t> dst16(size_t(h) * w);
            vcTransformJob job = Job(src.data() + row + 2, w, h, row, dst.data(), h, w, nullptr, 0);
            job.quarterTurn = code;
            QuarterTurnPixels(&job);
            job.srcPixels = src16.data() + row + 2;
            job.dstPixels = dst16.data();
            job.bytesPerPixel = 2;
            QuarterTurnPixels(&job);
            for (int32_t dy = 0; dy < w; ++dy)
                for (int32_t dx = 0; dx < h; ++dx) {
                    const int32_t x = code == 1 ? w - 1 - dy : dy, y = code == 1 ? dx : h - 1 - dx;
                    const uint32_t want = src[size_t((1 + y) * row + 2 + x)];
                    ASSERT_EQ(dst[size_t(dy * h + dx)], want) << w << "x" << h << " code " << code;
                    ASSERT_EQ(dst16[size_t(dy * h + dx)], uint16_t(want)) << w << "x" << h << " code " << code;
                }
        }
    }
}

TEST(QuarterTurnPixels, MaskColumnsOfAnAreaInsideALargerMask) {
    // A 3 x 2 area at x = 3 of a 16-pixel-wide mask: bits (3, 0), (5, 0)
    // and (4, 1) set; columns 0-2 set too, which must not be read.
    std::vector<uint8_t> src(4, 0);
    for (auto [x, y] : {std::pair{3, 0}, {5, 0}, {4, 1}, {0, 0}, {1, 1}, {2, 0}}) SetBit(src, 2, x, y);
    struct Case {
        int32_t code;
        std::vector<std::pair<int, int>> set;  // destination bits (2 wide, 3 high)
    };
    // Area pixels (0, 0), (2, 0), (1, 1); code 1: (dx, dy) from (2 - dy, dx).
    const Case cases[] = {{1, {{0, 0}, {1, 1}, {0, 2}}}, {2, {{1, 0}, {0, 1}, {1, 2}}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(6, 0);
        vcTransformJob job{};
        job.srcMask = src.data();
        job.srcMaskRowSize = 2;
        job.dstMask = dst.data();
        job.dstMaskRowSize = 2;
        job.srcX = 3;
        job.srcWidth = 3;
        job.srcHeight = 2;
        job.dstWidth = 2;
        job.dstHeight = 3;
        job.quarterTurn = c.code;  // no colour: the mask alone turns
        QuarterTurnPixels(&job);
        std::vector<uint8_t> want(6, 0);
        for (auto [x, y] : c.set) SetBit(want, 2, x, y);
        EXPECT_EQ(dst, want) << c.code;
    }
}

TEST(TransformPixels, FortyFiveDegreesLeavesTheCornersUntouched) {
    const std::vector<uint32_t> src(100, 0x00123456);
    std::vector<uint32_t> dst(15 * 15, kUnwritten);
    std::vector<uint8_t> mask(15 * 2, 0);
    const double k = std::cos(M_PI / 4);
    // Turned about the origin, moved so that the box starts at (0, 0).
    const double m[6] = {k, -k, k, k, 0, 10 * k};
    vcTransformJob job = Job(src.data(), 10, 10, 10, dst.data(), 15, 15, m, 0);
    job.dstMask = mask.data();
    job.dstMaskRowSize = 2;
    TransformPixels(&job);
    int covered = 0;
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 15; ++x) {
            const bool written = dst[size_t(y * 15 + x)] != kUnwritten;
            EXPECT_EQ(Bit(mask, 2, x, y), written) << "the mask marks exactly what is drawn: " << x << "," << y;
            covered += written;
        }
    // Each row's span ends at the first column whose centre leaves the
    // image: a little more than the image's area is drawn.
    EXPECT_GE(covered, 100);
    EXPECT_LE(covered, 130);
    for (auto [x, y] : {std::pair{0, 0}, {14, 0}, {0, 14}, {14, 14}, {2, 1}, {12, 13}})
        EXPECT_EQ(dst[size_t(y * 15 + x)], kUnwritten) << x << "," << y;
    EXPECT_NE(dst[7 * 15 + 7], kUnwritten);
}

TEST(TransformPixels, SmoothFractionsComeFromBelow) {
    // Moved right by a quarter pixel: destination column 0 samples
    // sx = -0.25, base 0 and fraction 0.75.
    const std::vector<uint32_t> src = {0x00000000, 0x00644C28};
    std::vector<uint32_t> dst(3, kUnwritten);
    const double m[6] = {1, 0, 0, 1, 0.25, 0};
    vcTransformJob job = Job(src.data(), 2, 1, 2, dst.data(), 3, 1, m, 1);
    TransformPixels(&job);
    // 0.75 of (100, 76, 40) + 0.5, truncated; sx = 0.75 gives the same.
    EXPECT_EQ(dst[0], 0x004B391Eu);
    EXPECT_EQ(dst[1], 0x004B391Eu);
    EXPECT_EQ(dst[2], 0x00644C28u) << "clamped at the right edge";
}

TEST(TransformPixels, MaskedSamplesUnderSmoothing) {
    // 2 x 2 source with one visible pixel, then none; upscaled by 4.
    const std::vector<uint32_t> src = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    const double m[6] = {4, 0, 0, 4, 0, 0};
    for (uint8_t visible : {uint8_t(0x40), uint8_t(0x00)}) {  // bit (1, 0) or nothing
        const std::vector<uint8_t> srcMask = {visible, 0, 0, 0};
        std::vector<uint32_t> dst(64, kUnwritten);
        std::vector<uint8_t> mask(16, 0xFF);
        vcTransformJob job = Job(src.data(), 2, 2, 2, dst.data(), 8, 8, m, 1);
        job.srcMask = srcMask.data();
        job.srcMaskRowSize = 2;
        job.dstMask = mask.data();
        job.dstMaskRowSize = 2;
        TransformPixels(&job);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const uint32_t p = dst[size_t(y * 8 + x)];
                if (!visible) {
                    EXPECT_EQ(p, kUnwritten) << "four hidden samples draw nothing";
                    EXPECT_FALSE(Bit(mask, 2, x, y));
                } else if (p != kUnwritten) {
                    EXPECT_EQ(p & 0xFFFFFF, 0x00FF00u) << "hidden samples take the visible colour";
                }
            }
        if (visible) {
            EXPECT_EQ(dst[4], 0x0000FF00u);
            EXPECT_TRUE(Bit(mask, 2, 4, 0)) << "the bit of the nearest sample";
            EXPECT_FALSE(Bit(mask, 2, 0, 0));
        }
    }
}

TEST(TransformPixels, AreaMaskColumnsForBothSamplings) {
    // A 2 x 1 area at x = 5 of a 16-wide mask: bit 5 clear, bit 6 set; the
    // bits before it are set and must not be read.
    const std::vector<uint8_t> srcMask = {0xFB, 0x00};
    const std::vector<uint32_t> src = {0x111111, 0x222222};
    const double m[6] = {1, 0, 0, 1, 0, 0};
    for (int32_t smooth : {0, 1}) {
        std::vector<uint32_t> dst(2, kUnwritten);
        std::vector<uint8_t> mask(2, 0);
        vcTransformJob job = Job(src.data(), 2, 1, 2, dst.data(), 2, 1, m, smooth);
        job.srcMask = srcMask.data();
        job.srcMaskRowSize = 2;
        job.srcX = 5;
        job.dstMask = mask.data();
        job.dstMaskRowSize = 2;
        TransformPixels(&job);
        EXPECT_EQ(mask[0], 0x40) << smooth;
        EXPECT_EQ(dst[1], 0x222222u) << smooth;
    }
}

TEST(TransformPixels, AlphaPlanesNearestAndBlended) {
    const std::vector<uint32_t> src = {0, 0};
    const std::vector<uint8_t> alpha = {0, 200, 0, 0};
    const double m[6] = {2, 0, 0, 1, 0, 0};
    struct Case {
        int32_t smooth;
        std::vector<uint8_t> out;
    };
    // Doubled: nearest repeats; bilinear at sx = 0, 0.5, 1, 1.5.
    const Case cases[] = {{0, {0, 0, 200, 200}}, {1, {0, 100, 200, 200}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> dst(4);
        std::vector<uint8_t> dstAlpha(4, 0);
        vcTransformJob job = Job(src.data(), 2, 1, 2, dst.data(), 4, 1, m, c.smooth);
        job.srcAlpha = alpha.data();
        job.srcAlphaRowSize = 4;
        job.dstAlpha = dstAlpha.data();
        job.dstAlphaRowSize = 4;
        TransformPixels(&job);
        EXPECT_EQ(dstAlpha, c.out) << c.smooth;
    }
}

TEST(TransformPixels, ConstantSourceColumnDrawsWholeRowsOrNone) {
    // A quarter turn stretched twice along y: along a destination row the
    // source column stays put.
    std::vector<uint32_t> src(4 * 3, 0x777777);
    const double m[6] = {0, 2, -1, 0, 3, 0};
    std::vector<uint32_t> dst(3 * 8, kUnwritten);
    std::vector<uint8_t> mask(2 * 8, 0);
    vcTransformJob job = Job(src.data(), 4, 3, 4, dst.data(), 3, 8, m, 0);
    job.dstMask = mask.data();
    job.dstMaskRowSize = 2;
    TransformPixels(&job);
    int rows = 0;
    for (int32_t y = 0; y < 8; ++y) {
        const bool first = dst[size_t(y * 3)] != kUnwritten;
        for (int32_t x = 1; x < 3; ++x) EXPECT_EQ(dst[size_t(y * 3 + x)] != kUnwritten, first) << x << "," << y;
        rows += first;
    }
    EXPECT_GE(rows, 7);
}

TEST(TransformPixels, NoInverseDrawsNothing) {
    const std::vector<uint32_t> src(4, 0x123456);
    const double cases[][6] = {
        {0, 0, 0, 0, 0, 0},          // squeezed to nothing
        {1, 2, 2, 4, 0, 0},          // a line
        {1e-300, 0, 0, 1e-300, 0, 0}, // inverse not finite
        {NAN, 0, 0, 1, 0, 0},
    };
    for (const auto& m : cases) {
        std::vector<uint32_t> dst(4, kUnwritten);
        std::vector<uint8_t> mask(4, 0);
        vcTransformJob job = Job(src.data(), 2, 2, 2, dst.data(), 2, 2, m, 1);
        job.dstMask = mask.data();
        job.dstMaskRowSize = 2;
        TransformPixels(&job);
        EXPECT_EQ(dst, std::vector<uint32_t>(4, kUnwritten)) << m[0] << " " << m[1];
        EXPECT_EQ(mask, std::vector<uint8_t>(4, 0));
    }
}

TEST(TransformPixels, SixteenBitPixels) {
    // Native 5-6-5 words: nearest copies them, bilinear blends the
    // channels widened by shifts.
    const std::vector<uint16_t> src = {0x0000, 0xFFFF};
    const double m[6] = {2, 0, 0, 1, 0, 0};
    for (int32_t smooth : {0, 1}) {
        std::vector<uint16_t> dst(4, 0xEEEE);
        vcTransformJob job = Job(nullptr, 2, 1, 2, nullptr, 4, 1, m, smooth);
        job.srcPixels = src.data();
        job.dstPixels = dst.data();
        job.format = PIXFMT_NATIVE16;
        job.bytesPerPixel = 2;
        TransformPixels(&job);
        // Half of (248, 252, 248) + 0.5: 124, 126, 124.
        const uint16_t half = uint16_t((124 >> 3) << 11 | (126 >> 2) << 5 | (124 >> 3));
        const std::vector<uint16_t> want = {0, smooth ? half : uint16_t(0), 0xFFFF, 0xFFFF};
        EXPECT_EQ(dst, want) << smooth;
    }
}

TEST(TransformSpans, EveryBuildGivesTheSameBits) {
    struct Build {
        const char* name;
        bool here;
        void (*nearest)(const transform_spans::Span&);
        void (*smooth)(const transform_spans::Span&);
    };
    const Build builds[] = {
        {"avx2", __builtin_cpu_supports("avx2") != 0, transform_spans::avx2::Nearest32,
         transform_spans::avx2::Smooth32},
        {"avx512", __builtin_cpu_supports("avx512f") != 0, transform_spans::avx512::Nearest32,
         transform_spans::avx512::Smooth32},
    };
    constexpr int32_t w = 37, h = 23;
    std::vector<uint32_t> src(size_t(w + 3) * h);
    std::mt19937 rng(5);
    for (uint32_t& p : src) p = rng();
    std::uniform_real_distribution<double> angle(0, 2 * M_PI), scale(0.3, 3.0), shift(-5, 5);
    for (const Build& build : builds) {
        if (!build.here) {
            std::printf("no %s here: its build is not compared\n", build.name);
            continue;
        }
        for (int trial = 0; trial < 50; ++trial) {
            const double a = angle(rng), k = scale(rng);
            // Spans from 0 to 60: every group width and both picture edges.
            transform_spans::Span span = {src.data(), w + 3, w, h, k * std::cos(a), shift(rng), shift(rng),
                                          k * std::sin(a), shift(rng), shift(rng), trial % 9, 60, nullptr};
            std::vector<uint32_t> one(61), two(61);
            for (int smooth : {0, 1}) {
                span.dst = one.data();
                (smooth ? transform_spans::baseline::Smooth32 : transform_spans::baseline::Nearest32)(span);
                span.dst = two.data();
                (smooth ? build.smooth : build.nearest)(span);
                EXPECT_EQ(one, two) << build.name << " trial " << trial << " smooth " << smooth;
            }
        }
    }
}
