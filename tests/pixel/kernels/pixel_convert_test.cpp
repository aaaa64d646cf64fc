/*
 * Checks the pixel converters against bytes in memory order. Expected values are byte literals or
 * come from the pixel_bytes helpers, and words pass through memcpy before they are compared. The
 * tests go from single words, converted there and back, to channel records read and written by
 * format, then to rectangle copies between buffers of different row lengths. The channel mask and
 * the integer square root are checked at the end.
 */
#include "pixel/kernels/pixel_convert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "pixel/kernels/pixel_bytes.h"

using namespace pixel_bytes;

namespace {

std::array<uint8_t, 4> MemoryOf(uint32_t word) {
    std::array<uint8_t, 4> b;
    std::memcpy(b.data(), &word, 4);
    return b;
}
// The value is narrowed before the copy; copying two bytes straight from the 32-bit word would
// pick its upper half on a big-endian machine.
std::array<uint8_t, 2> MemoryOf16(uint32_t word) {
    uint16_t w = uint16_t(word);
    std::array<uint8_t, 2> b;
    std::memcpy(b.data(), &w, 2);
    return b;
}
// The reverse of MemoryOf16, with b0 at the lower address. A little-endian machine gets 0xFF7F
// from 7F, FF.
uint16_t WordOfBytes(uint8_t b0, uint8_t b1) {
    uint8_t m[2] = {b0, b1};
    uint16_t w;
    std::memcpy(&w, m, 2);
    return w;
}

}  // namespace

TEST(PixelConvert, ArgbWordsStoreTheFormatsBytesWithAlphaZero) {
    struct Case {
        vcPixelFormat format;
        std::array<uint8_t, 4> bytes;
    } cases[] = {
        {PIXFMT_RGBA32, {0x11, 0x22, 0x33, 0x00}},
        {PIXFMT_ABGR32, {0x00, 0x33, 0x22, 0x11}},
        {PIXFMT_ARGB32, {0x00, 0x11, 0x22, 0x33}},
        {PIXFMT_BGRA32, {0x33, 0x22, 0x11, 0x80}},  // the working layout keeps the word
    };
    for (const auto& c : cases) {
        uint32_t word = ArgbToFormat32(c.format, 0x80112233);
        EXPECT_EQ(MemoryOf(word), c.bytes) << c.format;
        // Three of the layouts were written with alpha 0, so the 0x80 cannot come back; BGRA32
        // returns the word unchanged.
        EXPECT_EQ(FormatToArgb32(c.format, word), c.format == PIXFMT_BGRA32 ? 0x80112233u : 0x00112233u) << c.format;
    }
    // The reverse drops the alpha byte the format holds.
    EXPECT_EQ(FormatToArgb32(PIXFMT_ARGB32, Word32(PIXFMT_ARGB32, {0x11, 0x22, 0x33, 0x80})), 0x00112233u);
    // A 16-bit format given to the 32-bit converter leaves the word as it is.
    EXPECT_EQ(ArgbToFormat32(PIXFMT_RGB16, 0x80112233), 0x80112233u);
}

TEST(PixelConvert, SixteenBitLayoutsByBytes) {
    // Format 0 bytes 7F FF: white in RGB15; the green field loses its lowest bit.
    EXPECT_EQ(Format16ToRgb565(PIXFMT_RGB15, WordOfBytes(0x7F, 0xFF)), 0xFFDFu);
    // For BGR16, 0xF800 has red 31, which moves to the low five bits as 0x001F and is stored high
    // byte first as 00 1F. BGR15_SWAPPED stores the same value low byte first, as 1F 00.
    struct Case {
        vcPixelFormat format;
        uint32_t rgb565;
        std::array<uint8_t, 2> bytes;
    } cases[] = {
        {PIXFMT_BGR16, 0xF800, {0x00, 0x1F}},          // pure red keeps all five bits
        {PIXFMT_RGB15, 0xFFFF, {0x7F, 0xFF}},
        {PIXFMT_RGB16, 0x1234, {0x12, 0x34}},
        {PIXFMT_RGB16_SWAPPED, 0x1234, {0x34, 0x12}},  // the working layout
        {PIXFMT_BGR15_SWAPPED, 0xF800, {0x1F, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryOf16(Rgb565ToFormat16(c.format, c.rgb565)), c.bytes) << c.format;
    EXPECT_EQ(Format16ToRgb565(PIXFMT_BGR16, WordOfBytes(0x00, 0x1F)), 0xF800u);
    EXPECT_EQ(Rgb565ToFormat16(PIXFMT_ARGB32, 0x1234), 0x1234u);
}

TEST(PixelConvert, SixteenBitRoundTrips) {
    for (vcPixelFormat f = 0; f <= 7; ++f) {
        // The counter must be wider than 16 bits: a uint16_t would wrap from 0xFFFF to 0 and the
        // loop would never end.
        for (uint32_t v = 0; v <= 0xFFFF; ++v) {
            uint32_t back = Format16ToRgb565(f, Rgb565ToFormat16(f, v));
            // Exact for 4-7; the 15-bit layouts lose only the lowest green bit.
            ASSERT_EQ(back, f >= 4 ? v : (v & ~0x20u)) << f << " " << v;
        }
    }
}

TEST(PixelConvert, ReadAndWriteChannelsByFormat) {
    // Four different values, so that swapped channels show. Red, green and blue survive 5-6-5 bits
    // exactly, but with five green bits 0x44 is read as 0x40.
    const Rgb c{0x88, 0x44, 0xF0, 0x5A};
    for (vcPixelFormat f : {PIXFMT_ARGB32, PIXFMT_BGRA32, PIXFMT_RGBA32, PIXFMT_ABGR32}) {
        auto bytes = Bytes32(f, c);
        vcPixelChannels read{};
        ReadPixelRGBA(bytes.data(), f, &read);
        EXPECT_EQ(Rgb(read.red, read.green, read.blue, read.alpha), c) << f;
        std::array<uint8_t, 4> written{};
        WritePixelRGBA(written.data(), f, &read);
        EXPECT_EQ(written, bytes) << f;
    }
    for (vcPixelFormat f = 0; f <= 7; ++f) {
        auto bytes = Bytes16(f, c);
        vcPixelChannels read{0, 0, 0, 0x77};
        ReadPixelRGBA(bytes.data(), f, &read);
        // The expected channels are the truncated ones, not c itself.
        Rgb want = Channels16(f, Word16(f, c));
        want.a = 0x77;  // 16-bit formats leave the record's alpha
        EXPECT_EQ(Rgb(read.red, read.green, read.blue, read.alpha), want) << f;
        std::array<uint8_t, 2> written{};
        // The channels just read have their dropped bits at 0, so writing them truncates nothing
        // more and must give the same bytes.
        WritePixelRGBA(written.data(), f, &read);
        EXPECT_EQ(written, bytes) << f;
    }
    // RGB16 white reads 248, 252, 248 and writes back as white.
    uint8_t white[2] = {0xFF, 0xFF};
    vcPixelChannels w{};
    ReadPixelRGBA(white, PIXFMT_RGB16, &w);
    // 31 shifted left by 3 is 248 and 63 shifted left by 2 is 252; the low bits stay 0 and are not
    // filled up to 255.
    EXPECT_EQ(Rgb(w.red, w.green, w.blue), Rgb(248, 252, 248));
    // 24-bit and unknown formats neither read nor write.
    uint8_t three[3] = {1, 2, 3};
    vcPixelChannels keep{9, 9, 9, 9};
    ReadPixelRGBA(three, PIXFMT_RGB24, &keep);
    WritePixelRGBA(three, PIXFMT_BGR24, &keep);
    WritePixelRGBA(three, 14, &keep);
    EXPECT_EQ(Rgb(keep.red, keep.green, keep.blue, keep.alpha), Rgb(9, 9, 9, 9));
    // 1 + 2 * 10 + 3 * 100 is 321, so one comparison covers the value and place of all three
    // bytes.
    EXPECT_EQ(three[0] + three[1] * 10 + three[2] * 100, 321);
}

TEST(PixelConvert, CopiesFromArgbIntoOtherLayouts) {
    // A 3x2 rectangle from (1, 1) of a 4-wide ARGB array into (0, 1) of a
    // 5-wide destination; the rest of the destination stays.
    std::vector<uint32_t> src(4 * 3);
    // Each pixel has its own colour: alpha 0x80, red i, green 3i and blue 5i, so pixel 5 is
    // 0x80050F19. A copy from the wrong place cannot pass unnoticed.
    for (size_t i = 0; i < src.size(); ++i) src[i] = 0x80000000u | uint32_t(i) << 16 | uint32_t(i * 3) << 8 | uint32_t(i * 5);
    for (vcPixelFormat f : {PIXFMT_BGRA32, PIXFMT_ARGB32, PIXFMT_RGBA32, PIXFMT_ABGR32}) {
        std::vector<uint32_t> dst(5 * 3, 0xEEEEEEEE);
        vcPixelCopyJob job{src.data(), dst.data(), 1, 1, 0, 1, 3, 2, 4, 5, f};
        CopyPixels32(&job);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                uint32_t got = dst[size_t(y * 5 + x)];
                if (y == 0 || x >= 3) {
                    EXPECT_EQ(got, 0xEEEEEEEEu);
                    continue;
                }
                // Both rectangles start at row 1, so rows match and just the column shifts by one.
                // Destination (2, 1) comes from source index 1 * 4 + 2 + 1 = 7.
                uint32_t s = src[size_t(y * 4 + x + 1)];
                Rgb want{int(s >> 16 & 255), int(s >> 8 & 255), int(s & 255), f == PIXFMT_BGRA32 ? 0x80 : 0};
                EXPECT_EQ(Channels32(f, got), want) << f << " " << x << "," << y;
            }
        }
    }
    // Into 16-bit layouts: white in format 4 and 2 (bytes FF FF and FF 7F).
    uint32_t white = 0xFFFFFFFF;
    for (auto [f, bytes] : {std::pair{PIXFMT_RGB16, std::array<uint8_t, 2>{0xFF, 0xFF}},
                            std::pair{PIXFMT_RGB15_SWAPPED, std::array<uint8_t, 2>{0xFF, 0x7F}}}) {
        uint16_t out = 0;
        vcPixelCopyJob job{&white, &out, 0, 0, 0, 0, 1, 1, 1, 1, f};
        ConvertPixels32To16(&job);
        EXPECT_EQ(MemoryOf16(out), bytes) << f;
    }
    // Channels of every 16-bit layout match the byte tables.
    uint32_t color = 0x00C86430;
    for (vcPixelFormat f = 0; f <= 7; ++f) {
        uint16_t out = 0;
        vcPixelCopyJob job{&color, &out, 0, 0, 0, 0, 1, 1, 1, 1, f};
        ConvertPixels32To16(&job);
        // In format 4 the fields are 25, 25 and 6, which gives 0xCB26 before the byte order is
        // applied.
        EXPECT_EQ(out, Word16(f, {0xC8, 0x64, 0x30})) << f;
    }
    // Formats outside the family write nothing; sizes below 1 touch nothing.
    uint32_t untouched = 0x12345678;
    vcPixelCopyJob to24{&white, &untouched, 0, 0, 0, 0, 1, 1, 1, 1, PIXFMT_RGB24};
    CopyPixels32(&to24);
    ConvertPixels32To16(&to24);
    vcPixelCopyJob empty{&white, &untouched, 0, 0, 0, 0, 0, 1, 1, 1, PIXFMT_BGRA32};
    CopyPixels32(&empty);
    EXPECT_EQ(untouched, 0x12345678u);
}

TEST(PixelConvert, ColorChannelMaskLeavesOutTheAlphaByte) {
    for (vcPixelFormat f : {PIXFMT_ARGB32, PIXFMT_BGRA32, PIXFMT_RGBA32, PIXFMT_ABGR32}) {
        uint32_t mask = ColorChannelMask32(f);
        EXPECT_EQ(Word32(f, {0xFF, 0xFF, 0xFF, 0}), mask) << f;
    }
    // With all bits set, a masked comparison covers the whole value.
    EXPECT_EQ(ColorChannelMask32(PIXFMT_RGB16), 0xFFFFFFFFu);
}

TEST(PixelConvert, IntSqrtIsExact) {
    struct Case {
        int32_t value, root;
    } cases[] = {{0, 0}, {255, 15}, {256, 16}, {65535, 255}, {2147483647, 46340}, {-1, -1}, {INT32_MIN, -1}};
    for (const auto& c : cases) EXPECT_EQ(IntSqrt(c.value), c.root) << c.value;
    // 46340 is the last root whose square fits in int32_t; 46341 * 46341 would overflow. Testing k
    // * k and k * k - 1 pins both sides of each step, so the root must be rounded down.
    for (int32_t k = 1; k <= 46340; ++k) {
        ASSERT_EQ(IntSqrt(k * k), k) << k;
        ASSERT_EQ(IntSqrt(k * k - 1), k - 1) << k;
    }
}
