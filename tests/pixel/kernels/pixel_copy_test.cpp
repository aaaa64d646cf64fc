#include "pixel/kernels/pixel_copy.h"

#include <gtest/gtest.h>

#include <numeric>
#include <type_traits>
#include <vector>

TEST(PixelCopy, CopyPixelRectCopiesRowsBetweenRowLengths) {
    std::vector<uint32_t> src(5 * 4);
    std::iota(src.begin(), src.end(), 100u);
    std::vector<uint32_t> dst(3 * 3, 0);
    vcRectCopyJob job{src.data(), dst.data(), 2, 1, 1, 1, 2, 2, 5, 3};
    CopyPixelRect32(&job);
    EXPECT_EQ(dst, (std::vector<uint32_t>{0, 0, 0, 0, 107, 108, 0, 112, 113}));
    vcRectCopyJob none{src.data(), dst.data(), 0, 0, 0, 0, 0, 5, 5, 3};
    CopyPixelRect32(&none);
    EXPECT_EQ(dst[0], 0u);
}

TEST(PixelCopy, CopyPixelRectInsideOneBufferActsLikeACopy) {
    struct Case {
        int sx, sy, dx, dy;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 0, 0}, {0, 0, 2, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    for (const auto& c : cases) {
        std::vector<uint16_t> px(6 * 5);
        std::iota(px.begin(), px.end(), uint16_t(1));
        std::vector<uint16_t> want = px;
        const std::vector<uint16_t> before = px;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) want[size_t((c.dy + y) * 6 + c.dx + x)] = before[size_t((c.sy + y) * 6 + c.sx + x)];
        vcRectCopyJob job{px.data(), px.data(), c.sx, c.sy, c.dx, c.dy, 4, 3, 6, 6};
        CopyPixelRect16(&job);
        EXPECT_EQ(px, want) << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy;
    }
}

// Rows of every length up to past the ones copied in line, in both pixel
// sizes, from any place in one buffer to any place in another: each pixel
// of the rectangle arrives and nothing around it changes.
TEST(PixelCopy, CopyPixelRectRowsOfEveryLength) {
    constexpr int kW = 160, kRows = 3;
    auto check = [&](auto pixel, const char* depth) {
        using Pixel = decltype(pixel);
        std::vector<Pixel> src(kW * kRows);
        std::iota(src.begin(), src.end(), Pixel(1));
        for (int width = 1; width <= 140; ++width)
            for (int srcX : {0, 1, 3}) {
                const int dstX = 5 - srcX;
                std::vector<Pixel> got(kW * kRows, Pixel(7)), want = got;
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < width; ++x) want[size_t((y + 1) * kW + dstX + x)] = src[size_t(y * kW + srcX + x)];
                const vcRectCopyJob job{src.data(), got.data(), srcX, 0, dstX, 1, width, 2, kW, kW};
                if constexpr (sizeof(Pixel) == 4)
                    CopyPixelRect32(&job);
                else
                    CopyPixelRect16(&job);
                ASSERT_EQ(got, want) << depth << " width " << width << " from " << srcX;
            }
    };
    check(uint32_t{}, "32-bit");
    check(uint16_t{}, "16-bit");
}

TEST(PixelCopy, BlitMaskedCopiesSetBitsAsTheyAre) {
    // The mask lies over the source: its bits are read at source x + i.
    std::vector<uint16_t> src = {0xAAAA, 0xF00F, 0x1234, 0xBEEF, 0x0001, 0x0002, 0x0003, 0x0004};
    const uint8_t mask[2 * 2] = {0x50, 0, 0xFF, 0xFF};  // row 0: bits 1 and 3
    std::vector<uint16_t> dst(4, 0x5555);
    vcMaskedBlitJob job{src.data(), dst.data(), mask, 0, 0, 0, 0, 4, 1, 4, 2, 4};
    BlitMasked16(&job);
    EXPECT_EQ(dst, (std::vector<uint16_t>{0x5555, 0xF00F, 0x5555, 0xBEEF}));
    std::vector<uint32_t> src32 = {1, 2, 3, 4, 5, 6, 7, 8}, dst32(2, 0);
    vcMaskedBlitJob job32{src32.data(), dst32.data(), mask, 2, 1, 0, 0, 2, 1, 4, 2, 2};
    BlitMasked32(&job32);
    EXPECT_EQ(dst32, (std::vector<uint32_t>{7, 8}));
}

// Widths that leave every kind of tail after groups of eight and of
// thirty-two pixels.
constexpr int kMaskedWidths[] = {1, 7, 8, 9, 16, 23, 31, 32, 33, 39, 40, 63, 64, 71, 100, 119};

// Runs of mask bytes that are full, empty and mixed (long enough that
// thirty-two bits from any offset are all set or all clear), read from
// every bit offset and over widths that leave every kind of tail: each
// pixel follows its own bit.
TEST(PixelCopy, BlitMaskedFollowsEachBitFromAnyOffset) {
    constexpr int kW = 128, kRowBytes = 16;
    const uint8_t pattern[kRowBytes] = {0xFF, 0x00, 0xA5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0xFF};
    std::vector<uint32_t> src32(kW);
    std::iota(src32.begin(), src32.end(), 1000u);
    std::vector<uint16_t> src16(src32.begin(), src32.end());
    for (int srcX = 0; srcX < 9; ++srcX)
        for (int width : kMaskedWidths) {
            if (srcX + width > kW) continue;
            std::vector<uint32_t> dst32(kW, 7), want32(kW, 7);
            std::vector<uint16_t> dst16(kW, 7), want16(kW, 7);
            for (int i = 0; i < width; ++i) {
                const int x = srcX + i;
                if ((pattern[x >> 3] >> (7 - (x & 7))) & 1) want32[size_t(3 + i)] = src32[size_t(x)];
                want16[size_t(3 + i)] = uint16_t(want32[size_t(3 + i)]);
            }
            const vcMaskedBlitJob job32{src32.data(), dst32.data(), pattern, srcX, 0, 3, 0, width, 1, kW, kRowBytes, kW};
            BlitMasked32(&job32);
            EXPECT_EQ(dst32, want32) << "32-bit from " << srcX << " width " << width;
            const vcMaskedBlitJob job16{src16.data(), dst16.data(), pattern, srcX, 0, 3, 0, width, 1, kW, kRowBytes, kW};
            BlitMasked16(&job16);
            EXPECT_EQ(dst16, want16) << "16-bit from " << srcX << " width " << width;
        }
}

// The one-pass copy under a masked blit against the copy and then the
// blit: mask bytes full, empty and mixed, from every bit offset, over
// widths that leave every kind of tail, and with the three rectangles at
// different places of their buffers.
TEST(PixelCopy, BlitMaskedOverIsTheCopyThenTheMaskedBlit) {
    constexpr int kW = 128, kRowBytes = 16, kRows = 2;
    const uint8_t pattern[kRows * kRowBytes] = {0xFF, 0x00, 0xA5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0xFF,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01,
                                                0x80, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::vector<uint32_t> src32(kW * kRows), under32(kW * kRows);
    std::iota(src32.begin(), src32.end(), 1000u);
    std::iota(under32.begin(), under32.end(), 5000u);
    const std::vector<uint16_t> src16(src32.begin(), src32.end()), under16(under32.begin(), under32.end());
    for (int srcX = 0; srcX < 9; ++srcX)
        for (int width : kMaskedWidths) {
            if (srcX + width > kW) continue;
            const int underX = 8 - srcX % 5;
            if (underX + width > kW) continue;
            // The one pass against a copy of what lies under, then the masked blit.
            auto check = [&](const auto& src, const auto& under, auto copy, auto blit, auto over, const char* depth) {
                using Pixel = typename std::decay_t<decltype(src)>::value_type;
                std::vector<Pixel> want(kW * kRows, 7), got = want;
                const vcRectCopyJob copyJob{under.data(), want.data(), underX, 0, 3, 0, width, kRows, kW, kW};
                copy(&copyJob);
                const vcMaskedBlitJob blitJob{src.data(), want.data(), pattern, srcX, 0, 3, 0, width, kRows, kW,
                                              kRowBytes, kW};
                blit(&blitJob);
                const vcMaskedOverJob overJob{{src.data(), got.data(), pattern, srcX, 0, 3, 0, width, kRows, kW,
                                               kRowBytes, kW},
                                              under.data(), underX, 0, kW};
                over(&overJob);
                EXPECT_EQ(got, want) << depth << " from " << srcX << " width " << width;
            };
            check(src32, under32, CopyPixelRect32, BlitMasked32, BlitMaskedOver32, "32-bit");
            check(src16, under16, CopyPixelRect16, BlitMasked16, BlitMaskedOver16, "16-bit");
        }
}

TEST(PixelCopy, FillRect) {
    std::vector<uint32_t> px(4 * 3, 0);
    FillRect32(px.data(), 4, 1, 1, 2, 2, 0xDEADBEEF);
    EXPECT_EQ(px, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0xDEADBEEF, 0xDEADBEEF, 0, 0, 0xDEADBEEF, 0xDEADBEEF, 0}));
    std::vector<uint16_t> px16(3, 0);
    FillRect16(px16.data(), 3, 0, 0, 2, 1, 0x12345678);
    EXPECT_EQ(px16, (std::vector<uint16_t>{0x5678, 0x5678, 0}));
    FillRect16(px16.data(), 3, 0, 0, -1, 1, 0);
    FillRect32(px.data(), 4, 0, 0, 4, 0, 0);
    EXPECT_EQ(px16[0], 0x5678);
    EXPECT_EQ(px[5], 0xDEADBEEFu);
}

// Rows on both sides of the length from which the string store fills, as
// one block (row length = width) and inside a wider picture.
TEST(PixelCopy, LongFillsStopAtTheRectangle) {
    auto check = [](auto fill, auto zero, int32_t width, int32_t rowLength, const char* depth) {
        using P = decltype(zero);
        const int32_t x = rowLength - width, rows = 4;
        std::vector<P> px(size_t(rowLength) * rows + 3, P(0));
        fill(px.data(), rowLength, x, 1, width, 2, 0xA1B2C3D4u);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t i = 0; i < rowLength; ++i) {
                const bool inside = y >= 1 && y <= 2 && i >= x;
                ASSERT_EQ(px[size_t(y) * rowLength + i], inside ? P(0xA1B2C3D4u) : P(0))
                    << depth << " width " << width << " row length " << rowLength << " at " << i << "," << y;
            }
        EXPECT_EQ(px[size_t(rowLength) * rows], P(0)) << depth;
    };
    for (int32_t width : {250, 511, 512, 513, 1030, 2050})
        for (int32_t extra : {0, 5}) {
            check(FillRect32, uint32_t(0), width, width + extra, "32-bit");
            check(FillRect16, uint16_t(0), 2 * width, 2 * width + extra, "16-bit");
        }
}

TEST(PixelCopy, FillMaskedColor) {
    struct Case {
        const char* name;
        uint8_t maskByte;
        int maskX;
        std::vector<uint32_t> want;
    } cases[] = {
        {"clear mask", 0x00, 0, {0, 0, 0}},
        {"mask x 3 starts at bit 4", 0x10, 3, {7, 0, 0}},
        {"bits 1 and 2", 0x60, 0, {0, 7, 7}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> px(3, 0);
        const uint8_t mask[2] = {c.maskByte, 0};
        vcMaskedFillJob job{mask, px.data(), c.maskX, 0, 0, 0, 3, 1, 2, 3, 7};
        FillMaskedColor32(&job);
        EXPECT_EQ(px, c.want) << c.name;
    }
    std::vector<uint16_t> px16(2, 0);
    const uint8_t mask[4] = {0, 0, 0x40, 0};
    vcMaskedFillJob job{mask, px16.data(), 0, 1, 0, 0, 2, 1, 2, 2, 0xABCDEF};
    FillMaskedColor16(&job);
    EXPECT_EQ(px16, (std::vector<uint16_t>{0, 0xCDEF}));
}
