// Colours and pixel values of the fourteen pixel formats.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap_fixtures.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/color_convert.h"

namespace {

using namespace bitmap_test;

// The codes run in groups: 0 to 3 have 15 bits in 2 bytes, 4 to 7 have 16 bits in 2 bytes, 8 and 9
// have 3 bytes, 10 to 13 have 4. A code from 14 up, even 0xFFFFFFFF, gives 0 for both instead of
// reading past a table.
TEST(PixelFormats, SizesAndDepths) {
    struct Case {
        vcPixelFormat format;
        int32_t bytes, depth;
    };
    const Case cases[] = {{0, 2, 15}, {3, 2, 15}, {4, 2, 16}, {7, 2, 16}, {8, 3, 24}, {9, 3, 24},
                          {10, 4, 32}, {13, 4, 32}, {14, 0, 0}, {15, 0, 0}, {16, 0, 0}, {0xFFFFFFFF, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetPixelFormatBytes(c.format), c.bytes) << c.format;
        EXPECT_EQ(GetPixelFormatDepth(c.format), c.depth) << c.format;
    }
}

TEST(PixelFormats, ColorToPixelAndBack) {
    struct Case {
        uint32_t color;
        vcPixelFormat format;
        int withAlpha;
        uint32_t pixel;
        uint32_t back;  // PixelToColor(pixel, format, withAlpha)
    };
    // Narrow fields keep the top bits of a channel and come back shifted, with zeros below. Red
    // 0xFF in format 0 becomes 31, stored at bit 10 as 0x7C00, and returns as 31 * 8 = 0xF8.
    // Without withAlpha the alpha byte is 0 in both directions; an unknown format gives 0.
    const Case cases[] = {
        {0xFFFFFFFF, 4, 0, 0xFFFF, 0xF8FCF8},  // fields keep top bits, no replication back
        {0x00FF0000, 0, 0, 0x7C00, 0xF80000},
        {0x12345678, 10, 0, 0x00345678, 0x345678},
        {0x12345678, 10, 1, 0x12345678, 0x12345678},
        {0x12345678, 11, 1, 0x78563412, 0x12345678},
        {0x12345678, 11, 0, 0x78563400, 0x345678},
        {0x12345678, 12, 1, 0x34567812, 0x12345678},
        {0x12345678, 13, 1, 0x12785634, 0x12345678},
        {0x00FF0000, 1, 0, 0x001F, 0xF80000},
        {0x00FF0000, 5, 0, 0x001F, 0xF80000},
        {0x00FF0000, 2, 0, 0x007C, 0xF80000},  // RGB15 with its bytes exchanged
        {0x0000FF00, 6, 0, 0xE007, 0x00FC00},
        {0x00123456, 8, 0, 0x123456, 0x123456},
        {0x00123456, 9, 0, 0x563412, 0x123456},
        {0x12345678, 14, 1, 0, 0},
        {0x12345678, 99, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToPixel(c.color, c.format, c.withAlpha), c.pixel) << c.format;
        EXPECT_EQ(PixelToColor(c.pixel, c.format, c.withAlpha), c.back) << c.format;
    }
    EXPECT_EQ(PixelToColor(0x7FFF, 0, 0), 0xF8F8F8u);
    EXPECT_EQ(PixelToColor(0xFFFFFFFF, 16, 1), 0u);
}

// In the 2-byte formats, code + 2 is the same layout with its two bytes exchanged. Reading 0x7C00
// as format 2 must equal reading 0x007C as format 0.
TEST(PixelFormats, SwappedCodesReadTheSwappedValue) {
    for (vcPixelFormat format : {0u, 1u, 4u, 5u})
        for (uint32_t value : {0x0001u, 0x7C00u, 0x1234u, 0xF81Fu})
            EXPECT_EQ(PixelToColor(value, format + 2, 0), PixelToColor(((value & 0xFF) << 8) | (value >> 8), format, 0))
                << format << " " << value;
}

TEST(PixelFormats, MixColors) {
    // Each channel moves from the first colour to the second by weight / 256: 255 * 128 / 256 is
    // 127.5, cut to 127 or 0x7F. Weight 0 returns the first colour, but without its top byte.
    EXPECT_EQ(MixColors(0x000000, 0xFFFFFF, 128), 0x7F7F7Fu);
    EXPECT_EQ(MixColors(0xFF123456, 0x00FFFFFF, 0), 0x123456u);
    EXPECT_EQ(MixColors(0xFFFFFF, 0x000000, 64), 0xBFBFBFu);  // -63.75 shifts to -64
}

// The inverted coding replaces alpha by 255 - alpha, so 0x80 becomes 0x7F, and leaves the colour
// channels alone. A second argument of 1 forces it; with 0 the flags of the installed adapter
// decide.
TEST(PixelFormats, AdapterAlphaCoding) {
    struct Case {
        uint32_t color, forced;
    };
    const Case cases[] = {{0x00112233, 0xFF112233}, {0x80112233, 0x7F112233}, {0xFF112233, 0x00112233}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertColorForAdapter(c.color, 1), c.forced);
        EXPECT_EQ(ConvertColorForAdapter(c.color, 0), c.color);  // no adapter: unchanged
    }
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    EXPECT_EQ(ConvertColorForAdapter(0x80112233, 0), 0x80112233u);
    adapter.SetFlags(DISPLAYADAPTER_INVERTEDALPHA);
    EXPECT_EQ(ConvertColorForAdapter(0x80112233, 0), 0x7F112233u);
}

// One colour, 0xC86432, as the bytes of every format (alpha bytes 0), and
// what reading those bytes gives.
struct FormatBytes {
    vcPixelFormat format;
    std::vector<uint8_t> bytes;
    uint32_t read;
};
// The channels are 200, 100 and 50. With 5 bits each they become 25, 12 and 6, and format 0 stores
// 25 * 1024 + 12 * 32 + 6 = 0x6586 high byte first. Reading gives 0xC86030, as the low 3 bits are
// lost; with 6 bits green is 25 and returns as 0x64.
const FormatBytes kFormats[] = {
    {0, {0x65, 0x86}, 0xC86030},        {1, {0x19, 0x99}, 0xC86030},
    {2, {0x86, 0x65}, 0xC86030},        {3, {0x99, 0x19}, 0xC86030},
    {4, {0xCB, 0x26}, 0xC86430},        {5, {0x33, 0x39}, 0xC86430},
    {6, {0x26, 0xCB}, 0xC86430},        {7, {0x39, 0x33}, 0xC86430},
    {8, {0xC8, 0x64, 0x32}, 0xC86432},  {9, {0x32, 0x64, 0xC8}, 0xC86432},
    {10, {0, 0xC8, 0x64, 0x32}, 0xC86432}, {11, {0x32, 0x64, 0xC8, 0}, 0xC86432},
    {12, {0xC8, 0x64, 0x32, 0}, 0xC86432}, {13, {0, 0x32, 0x64, 0xC8}, 0xC86432},
};

TEST(PixelFormats, EveryFormatWrittenAndReadThroughTheLock) {
    for (const FormatBytes& f : kFormats) {
        ScopedPixelFormat format{int32_t(f.format)};
        BitMapPtr b = NewColour(3, 2);
        ASSERT_TRUE(b) << f.format;
        // The colour carries alpha 0xFF but the last argument is 0, so the alpha byte in memory
        // must be 0.
        WritePixelBitMap(b.get(), 2, 1, 0xFFC86432, 0);
        EXPECT_EQ(PixelBytes(b.get(), 2, 1), f.bytes) << f.format;
        EXPECT_EQ(ReadMaskOrPixel(b.get(), 2, 1, 0), f.read) << f.format;

        // The same bytes placed by hand read the same, alpha dropped.
        vcBitMapLock lock;
        ASSERT_NE(LockBitMapPixels(b.get(), 0, &lock), 0);
        EXPECT_EQ(lock.format, f.format);
        std::memcpy(PixelAt(lock, 0, 0), f.bytes.data(), f.bytes.size());
        // Formats 10 and 13 keep alpha in their first byte. A non-zero value there must not show
        // up in the colour read.
        if (f.format == 10 || f.format == 13) *PixelAt(lock, 0, 0) = 0x77;
        EXPECT_EQ(ReadLockedPixel(&lock, 0, 0), f.read) << f.format;
        UnlockBitMapPixels(&lock);
    }
}

TEST(PixelFormats, PixelWordsAreTheMemoryBytes) {
    // The word a kernel stores must put the format's bytes in memory.
    for (const FormatBytes& f : kFormats) {
        // A 3-byte pixel has no machine word of its own size, so the word check does not apply to
        // it.
        if (f.bytes.size() == 3) continue;
        const uint32_t word = ColorToPixelWord(0xFFC86432, f.format, 0);
        uint8_t memory[4] = {};
        // Copies the first bytes of the word as they lie in memory. For a 2-byte format on a
        // little-endian host that is the low half, so the pixel must be there.
        std::memcpy(memory, &word, f.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(memory, memory + f.bytes.size()), f.bytes) << f.format;
    }
}

}  // namespace
