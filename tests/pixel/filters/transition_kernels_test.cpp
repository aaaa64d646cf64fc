// Pixelate, dissolve and roll, the kernels of the layer transitions.
#include <gtest/gtest.h>

#include <vector>

#include "pixel/filters/transition_kernels.h"

namespace {

TEST(Transitions, PixelateBlocks) {
    // 10 x 3 with blocks of 4: columns 0-3, 4-7, 8-9 take their first pixel.
    std::vector<uint32_t> src(30), dst(30, 7);
    for (int i = 0; i < 30; ++i) src[i] = uint32_t(i % 10);
    std::vector<uint8_t> alpha(30, 9), outAlpha(30, 1);
    alpha[4] = 0;  // the second block's first pixel is transparent
    vcPixelateJob job{src.data(), dst.data(), nullptr, nullptr, alpha.data(), outAlpha.data(), 10, 10, 0, 0, 10, 10,
                      10, 3, 4};
    PixelatePixels32(&job);
    for (int x = 0; x < 10; ++x) {
        const bool second = x >= 4 && x < 8;
        EXPECT_EQ(dst[20 + x], second ? 7u : x < 4 ? 0u : 8u) << x;
        EXPECT_EQ(outAlpha[x], second ? 0 : 9) << x;
    }
    // A block larger than the picture: every pixel takes (0, 0).
    job.sourceAlpha = nullptr, job.destinationAlpha = nullptr, job.blockSize = 50;
    PixelatePixels32(&job);
    EXPECT_EQ(dst, std::vector<uint32_t>(30, 0));
}

TEST(Transitions, DissolveThresholds) {
    const uint8_t pattern[4] = {0, 100, 200, 255};
    const uint8_t source[4] = {10, 20, 30, 40};
    struct Case {
        int32_t threshold, invert;
        std::vector<uint8_t> out;
    } cases[] = {{0, 0, {0, 0, 0, 0}}, {256, 0, {10, 20, 30, 40}}, {150, 0, {10, 20, 0, 0}},
                 {150, 1, {0, 0, 30, 40}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(4, 99);
        vcDissolveJob job{source, dst.data(), 4, 1, 4, 4, pattern, 1, c.invert};
        DissolvePixels(&job, c.threshold);
        EXPECT_EQ(dst, c.out) << c.threshold << " " << c.invert;
    }
    // Masks: a missing source mask counts as all set.
    uint8_t mask = 0x0F;
    vcDissolveJob job{nullptr, &mask, 4, 1, 1, 1, pattern, 0, 0};
    DissolvePixels(&job, 150);
    EXPECT_EQ(mask, 0xCF);  // pixels 4-7 lie outside the width
}

// A row wider than a byte, through a source mask, plain and inverted:
// each bit follows its own pattern byte and source bit; the bits past the
// width stay.
TEST(Transitions, DissolveMaskRows) {
    const uint8_t pattern[22] = {5, 60, 200, 0, 90, 130, 10, 250, 70, 71, 3,
                                 80, 1, 79, 254, 40, 100, 20, 81, 0, 77, 200};
    const uint8_t source[4] = {0xF7, 0xE0, 0x5F, 0xC0};  // two rows of 11 bits
    for (int32_t invert : {0, 1}) {
        uint8_t out[4] = {0x00, 0x1F, 0xFF, 0x0A};
        vcDissolveJob job{source, out, 11, 2, 2, 2, pattern, 0, invert};
        DissolvePixels(&job, 80);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 11; ++x) {
                const bool src = (source[y * 2 + x / 8] >> (7 - x % 8)) & 1;
                const bool take = (pattern[y * 11 + x] < 80) != (invert != 0);
                EXPECT_EQ((out[y * 2 + x / 8] >> (7 - x % 8)) & 1, int(take && src)) << x << "," << y << " " << invert;
            }
            EXPECT_EQ(out[y * 2 + 1] & 0x1F, y == 0 ? 0x1F : 0x0A) << invert;
        }
    }
}

TEST(Transitions, Roll) {
    std::vector<uint32_t> src(12), dst(12, 0);
    for (int i = 0; i < 12; ++i) src[i] = uint32_t(i);
    const double profile[3] = {0.0, 0.0, 2.1};  // the last line comes from one further down
    vcRollJob job{};
    job.source = src.data(), job.destination = dst.data(), job.profile = profile;
    job.sourceRowLength = job.destinationRowLength = 3;
    job.width = 3, job.height = 4, job.count = 3, job.position = 2, job.bytesPerPixel = 4;
    RollPixels(&job);
    EXPECT_EQ(job.linesCopied, 3);
    EXPECT_EQ(job.firstLine, 0);
    EXPECT_EQ(job.endPosition, 2);
    EXPECT_EQ(dst, (std::vector<uint32_t>{6, 7, 8, 6, 7, 8, 9, 10, 11, 0, 0, 0}));
    job.count = 0;
    RollPixels(&job);
    EXPECT_EQ(job.linesCopied, 0);
    EXPECT_EQ(job.firstLine, -100000);
}

// The plan names the lines the roll draws, at every position of rows and
// columns, from before the picture to past its end, for pixel sizes the
// roll draws and one it does not; it touches no pixel.
TEST(Transitions, RollPlanNamesTheLinesTheRollDraws) {
    constexpr int32_t kW = 7, kH = 9;
    const double profile[6] = {3.1, 2.5, 1.9, 1.2, 0.6, 0.0};
    std::vector<uint32_t> src(kW * kH);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i + 1);
    for (int32_t direction : {0, 1})
        for (int32_t bytes : {4, 2, 3})
            for (int32_t position = -3; position <= 13; ++position) {
                SCOPED_TRACE(testing::Message() << direction << " " << bytes << " " << position);
                std::vector<uint32_t> dst(src.size(), 0);
                vcRollJob job{};
                job.source = src.data(), job.destination = dst.data(), job.profile = profile;
                job.sourceRowLength = job.destinationRowLength = kW;
                job.width = kW, job.height = kH, job.count = 6, job.position = position;
                job.direction = direction, job.bytesPerPixel = bytes;
                vcRollJob plan = job;
                plan.source = plan.destination = nullptr;
                RollPixels(&job);
                PlanRollPixels(&plan);
                EXPECT_EQ(plan.linesCopied, job.linesCopied);
                EXPECT_EQ(plan.firstLine, job.firstLine);
                EXPECT_EQ(plan.endPosition, job.endPosition);
                if (bytes != 4) continue;
                // 32-bit pixels: exactly the planned lines were drawn.
                for (int32_t d = 0; d < (direction ? kW : kH); ++d) {
                    bool drawn = false;
                    for (int32_t i = 0; i < (direction ? kH : kW); ++i)
                        drawn = drawn || dst[size_t(direction ? i * kW + d : d * kW + i)] != 0;
                    EXPECT_EQ(drawn, plan.firstLine <= d && d < plan.firstLine + plan.linesCopied) << "line " << d;
                }
            }
}

}  // namespace
