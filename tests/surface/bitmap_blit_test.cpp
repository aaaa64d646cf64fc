// Blits between colour bitmaps, masks and alpha channels, in software and
// through the test adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitmap_fixtures.h"
#include "core/errors/error_codes.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/plane_blit.h"

namespace {

using namespace bitmap_test;
using vctest::FakeDisplayAdapter;

// Gives consecutive words, so a copied pixel tells where it came from: in a bitmap 4 pixels wide,
// pixel (1, 1) is word 1 * 4 + 1 = 5 and holds base + 5.
std::vector<uint32_t> Numbered(int n, uint32_t base) {
    std::vector<uint32_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = base + i;
    return v;
}

TEST(ColourBlits, PlainMaskedAndAlphaInSoftware) {
    BitMapPtr src = NewColour(4, 3), dst = NewColour(5, 3);
    SetWords(src.get(), Numbered(12, 0x100));
    SetWords(dst.get(), std::vector<uint32_t>(15, 0));
    // The 2 x 2 square at (1, 1) holds words 5, 6, 9 and 10 of the source. In the 5-wide
    // destination they land at words 2, 3, 7 and 8.
    BltColorBitMap(src.get(), 1, 1, dst.get(), 2, 0, 2, 2);
    EXPECT_EQ(Words(dst.get()), (std::vector<uint32_t>{0, 0, 0x105, 0x106, 0,  //
                                                       0, 0, 0x109, 0x10A, 0,  //
                                                       0, 0, 0, 0, 0}));

    // The mask lies over the source.
    BitMapPtr mask = NewMask(4, 3);
    // Mask bits are looked up at source positions. With the source corner at (1, 1) and the
    // destination corner at (0, 1), bit (1, 1) lets through destination (0, 1) and bit (2, 2) lets
    // through (1, 2); the two pixels between keep their 0.
    SetBit(mask.get(), 1, 1, true);
    SetBit(mask.get(), 2, 2, true);
    SetWords(dst.get(), std::vector<uint32_t>(15, 0));
    BltColorBitMapMasked(src.get(), 1, 1, dst.get(), 0, 1, 2, 2, mask.get());
    EXPECT_EQ(Words(dst.get()), (std::vector<uint32_t>{0, 0, 0, 0, 0,  //
                                                       0x105, 0, 0, 0, 0,  //
                                                       0, 0x10A, 0, 0, 0}));

    // Alpha 0 keeps, 255 copies, others blend; addressed at the source.
    BitMapPtr alpha = NewAlpha(4, 3);
    // Columns 0, 1 and 2 have alpha 255, 128 and 0. The third value is not written here, so the
    // test relies on a new alpha channel starting at 0.
    PlaneBytes(alpha.get())[0] = 255;
    PlaneBytes(alpha.get())[1] = 128;
    SetWords(src.get(), std::vector<uint32_t>(12, 0xFF00FF00));
    SetWords(dst.get(), std::vector<uint32_t>(15, 0xFF0000FF));
    BltColorBitMapAlpha(src.get(), 0, 0, dst.get(), 0, 0, 3, 1, alpha.get());
    EXPECT_EQ(Words(dst.get())[0], 0xFF00FF00u);
    // The top byte shows which path ran: a blended pixel gets 0 there, while alpha 255 copies the
    // whole source word with its 0xFF and alpha 0 leaves the destination word as it was.
    EXPECT_EQ(Words(dst.get())[1], 0x00007F7Fu);  // green 255 * 128 >> 8, blue 255 - 128
    EXPECT_EQ(Words(dst.get())[2], 0xFF0000FFu);
}

// A software colour copy needs both bitmaps to have the same pixel size, and that size must be 2
// or 4 bytes. NewColour uses the format in force when it is called, so the order of the bitmaps
// and the ScopedPixelFormat objects decides which sizes meet.
TEST(ColourBlits, PixelSizesMustAgree) {
    BitMapPtr src = NewColour(2, 1);
    SetWords(src.get(), {1, 2});
    {
        // 3-byte buffers are never copied.
        ScopedPixelFormat format(PIXFMT_BGR24);
        BitMapPtr a = NewColour(2, 1), b = NewColour(2, 1);
        RectFillBitMap(a.get(), 0, 0, 2, 1, 0x123456);  // does nothing in 24 bits
        // Single pixels can be written in 24 bits, so the two bitmaps start with different values.
        // If b still holds its own value after the blit, nothing was copied.
        WritePixelBitMap(a.get(), 0, 0, 0x123456, 0);
        WritePixelBitMap(b.get(), 0, 0, 0x654321, 0);
        BltColorBitMap(a.get(), 0, 0, b.get(), 0, 0, 1, 1);
        EXPECT_EQ(ReadMaskOrPixel(b.get(), 0, 0, 0), 0x654321u);
        EXPECT_FALSE(BltColorBitMapWritesAll(a.get(), b.get()));
    }
    BitMapPtr other = NewColour(3, 2);
    // The predicate tells a caller whether a blit would write the pixels of its rectangle in
    // software. Different bitmap dimensions do not matter to it, but the same bitmap on both sides
    // or a null destination gives false.
    EXPECT_TRUE(BltColorBitMapWritesAll(src.get(), other.get()));
    EXPECT_FALSE(BltColorBitMapWritesAll(src.get(), src.get()));
    EXPECT_FALSE(BltColorBitMapWritesAll(src.get(), nullptr));
    // 0 is the answer of a software copy that ran, in contrast to the ERR_LOCKBMAP answers below.
    EXPECT_EQ(BltColorBitMap(src.get(), 0, 0, other.get(), 0, 0, 2, 1), 0);
    // A 16-bit source never reaches past its end into a 32-bit destination,
    // and none of the blits says it copied.
    ScopedPixelFormat format(PIXFMT_RGB16_SWAPPED);
    // Made under the 16-bit format, while src and other keep the 32-bit pixels they were allocated
    // with.
    BitMapPtr narrow = NewColour(2, 1);
    RectFillBitMap(narrow.get(), 0, 0, 2, 1, 0xFFFFFF);
    EXPECT_EQ(BltColorBitMap(narrow.get(), 0, 0, src.get(), 0, 0, 2, 1), ERR_LOCKBMAP);
    EXPECT_EQ(BltColorBitMap(src.get(), 0, 0, narrow.get(), 0, 0, 2, 1), ERR_LOCKBMAP);
    BitMapPtr mask = NewMask(2, 1), alpha = NewAlpha(2, 1);
    // Mask and alpha both let pixel 0 through. The refusals below therefore come from the
    // differing pixel sizes and not from an empty mask or a zero alpha.
    SetBit(mask.get(), 0, 0, true);
    PlaneBytes(alpha.get())[0] = 255;
    EXPECT_EQ(BltColorBitMapMasked(narrow.get(), 0, 0, src.get(), 0, 0, 2, 1, mask.get()), ERR_LOCKBMAP);
    EXPECT_EQ(BltColorBitMapAlpha(narrow.get(), 0, 0, src.get(), 0, 0, 2, 1, alpha.get()), ERR_LOCKBMAP);
    // src was the destination in three of the four refused blits, so its two words also prove that
    // no partial copy took place before the error was returned.
    EXPECT_EQ(Words(src.get()), (std::vector<uint32_t>{1, 2}));
    EXPECT_FALSE(BltColorBitMapWritesAll(narrow.get(), src.get()));
    // Two 16-bit bitmaps agree with each other; what rules a pair out is the difference in size,
    // not the narrow format.
    BitMapPtr narrow2 = NewColour(2, 1);
    EXPECT_TRUE(BltColorBitMapWritesAll(narrow.get(), narrow2.get()));
}

TEST(ColourBlits, FillsAndCoverageThroughPlanes) {
    BitMapPtr dst = NewColour(4, 2);
    SetWords(dst.get(), std::vector<uint32_t>(8, 0));
    BitMapPtr mask = NewMask(8, 2);
    PlaneBytes(mask.get())[0] = 0x50;  // bits 1 and 3
    // The fill covers row 1 of a 4-wide bitmap, so mask bits 1 and 3 become words 4 + 1 and 4 + 3.
    // The colour is stored with its top byte cleared: 0xFF123456 arrives as 0x123456.
    FillThroughMask(mask.get(), 0, 0, dst.get(), 0, 1, 4, 1, 0xFF123456, nullptr, 0);
    EXPECT_EQ(Words(dst.get()), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0x123456, 0, 0x123456}));
    const uint8_t bits[2] = {0x80, 0};
    // With no mask bitmap the caller's own bits select the pixels. The highest bit is the leftmost
    // pixel, so 0x80 fills pixel 0 and leaves pixel 1.
    FillThroughMask(nullptr, 0, 0, dst.get(), 0, 0, 2, 1, 0xABCDEF, bits, 2);
    EXPECT_EQ(Words(dst.get())[0], 0xABCDEFu);
    EXPECT_EQ(Words(dst.get())[1], 0u);

    // Coverage mode 1: 0 keeps, 255 sets, else blends.
    BitMapPtr cover = NewAlpha(3, 1);
    PlaneBytes(cover.get())[0] = 255;
    PlaneBytes(cover.get())[1] = 128;
    SetWords(dst.get(), std::vector<uint32_t>(8, 0));
    // The coverage 255, 128, 0 falls on destination pixels 1 to 3. Pixel 2 gets red 255 * 128 >> 8
    // = 127, which is 0x7F, and pixel 3 keeps its 0.
    BltAlphaChannel(cover.get(), 0, 0, dst.get(), 1, 0, 3, 1, 0xFFFF0000, 1, nullptr, 255, nullptr, 0, nullptr,
                    nullptr, 0);
    EXPECT_EQ(Words(dst.get()), (std::vector<uint32_t>{0, 0xFF0000, 0x7F0000, 0, 0, 0, 0, 0}));

    // The clipped wrapper: a destination left of 0 moves the source along.
    SetWords(dst.get(), std::vector<uint32_t>(8, 0));
    // Cutting the column at -1 moves the source to column 1. Pixel 0 then takes coverage 128 and
    // gets blue 0x7F, and pixel 1 takes coverage 0 and stays as it is. Without that shift pixel 0
    // would get coverage 255 and full blue.
    BltAlphaChannelToBitMapClipped(cover.get(), 0, 0, dst.get(), -1, 0, 3, 1, 3, 1, 4, 2, 0x0000FF, 1, nullptr, 255,
                                   nullptr, 0, nullptr);
    EXPECT_EQ(Words(dst.get()), (std::vector<uint32_t>{0x7F, 0, 0, 0, 0, 0, 0, 0}));

    // A texture is drawn instead of the colour.
    BitMapPtr texture = NewColour(4, 2);
    SetWords(texture.get(), Numbered(8, 0x10));
    // The colour argument is 0 and the coverage is 255, so the 0x10 found afterwards can only be
    // the texture's first word.
    BltAlphaChannel(cover.get(), 0, 0, dst.get(), 0, 0, 1, 1, 0, 1, nullptr, 255, nullptr, 0, texture.get(), nullptr,
                    0);
    EXPECT_EQ(Words(dst.get())[0], 0x10u);

    // A null destination is reported on stderr and the call returns normally. The comparison
    // covers the exact text with its line end, so changing the message breaks this test.
    testing::internal::CaptureStderr();
    BltAlphaChannel(cover.get(), 0, 0, nullptr, 0, 0, 1, 1, 0, 1, nullptr, 255, nullptr, 0, nullptr, nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR! BLTALPHACHANNEL() CALLED WITH DST=NULL!\n");
}

TEST(ColourBlits, ClippingOfTheClippedBlits) {
    struct Case {
        // The six values are source x and y, destination x and y, then width and height. Clipping
        // rewrites them in place.
        vcBlitRect in;
        bool drawn;
        vcBlitRect out;
    };
    // Source 40 x 10, destination 25 x 10.
    const Case cases[] = {
        {{0, 0, -10, 0, 30, 5}, true, {10, 0, 0, 0, 20, 5}},
        {{5, 0, -10, 0, 30, 5}, true, {15, 0, 0, 0, 20, 5}},
        {{30, 0, -10, 0, 30, 5}, false, {}},   // nothing left of the source
        {{0, 0, 20, 8, 10, 10}, true, {0, 0, 20, 8, 5, 2}},
        {{-1, 0, 0, 0, 5, 5}, false, {}},     // would read before the source
        {{0, -3, 0, 0, 5, 5}, false, {}},
        {{-1, 0, -3, 0, 5, 5}, true, {2, 0, 0, 0, 2, 5}},
        {{0, 0, -2147483647, 0, 5, 5}, false, {}},
        {{0, 0, 0, 0, 0, 5}, false, {}},
    };
    // Whatever is cut from the destination's left or top is added to the source position and taken
    // off the size. For {5, 0, -10, 0, 30, 5} that gives source x 15, destination x 0 and width
    // 20, which fits both the 25 source columns left and the 25 destination columns. A source
    // position still negative after this step refuses the blit instead of being cut itself.
    for (const Case& c : cases) {
        vcBlitRect r = c.in;
        EXPECT_EQ(ClipBlitRect(&r, 40, 10, 25, 10), c.drawn) << c.in.srcX << "," << c.in.dstX;
        // After a refusal the contents of the rectangle are not checked, so callers should go by
        // the return value alone.
        if (c.drawn) {
            // Compares all fields at once. This holds while vcBlitRect has no padding, since
            // padding bytes could differ between equal rectangles.
            EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0) << c.in.srcX << "," << c.in.dstX;
        }
    }
}

TEST(ColourBlits, ClippingToAClipRegion) {
    // Source 40 x 30, destination 100 x 100, region 20 x 10 at (10, 5).
    vcClipRegion region{};
    // The region covers columns 10 to 29 and rows 5 to 14 of the destination.
    region.x = 10;
    region.y = 5;
    region.width = 20;
    region.height = 10;
    struct Case {
        const char* what;
        vcBlitRect in;
        int useRegion;
        bool drawn;
        vcBlitRect out;
    };
    // For "left and above", destination (5, 0) is cut by 5 on both axes to (10, 5), the source
    // moves to (5, 5) and 5 x 5 pixels remain. For "moved onto the source", cutting 3 columns
    // turns source x -2 into 1, so the check for a negative source has to come after the region is
    // applied.
    const Case cases[] = {
        {"inside", {0, 0, 12, 6, 5, 5}, 1, true, {0, 0, 12, 6, 5, 5}},
        {"left and above", {0, 0, 5, 0, 10, 10}, 1, true, {5, 5, 10, 5, 5, 5}},
        {"right and below", {0, 0, 25, 12, 10, 10}, 1, true, {0, 0, 25, 12, 5, 3}},
        {"wholly outside", {0, 0, 40, 40, 5, 5}, 1, false, {}},
        {"region not used", {0, 0, 5, 0, 10, 10}, 0, true, {0, 0, 5, 0, 10, 10}},
        // A source still left of the bitmap after clipping is not read.
        {"source before the bitmap", {-8, 0, 12, 6, 5, 5}, 1, false, {}},
        {"moved onto the source", {-2, 0, 7, 6, 10, 5}, 1, true, {1, 0, 10, 6, 7, 5}},
    };
    for (const Case& c : cases) {
        vcBlitRect r = c.in;
        // useRegion decides whether the region counts even though its address is passed: with 0
        // the rectangle at (5, 0) comes back unchanged.
        EXPECT_EQ(ClipBlitRect(&r, 40, 30, 100, 100, &region, c.useRegion), c.drawn) << c.what;
        if (c.drawn) {
            EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0) << c.what;
        }
    }
}

// Reference model of BltMaskBits, bit by bit.
bool Combine(bool d, bool s, int mode) {
    // Here d is the destination bit and s the source bit. Modes 0 and 5 both combine with OR, and
    // a mode outside 0 to 5 leaves the destination alone.
    switch (mode) {
    case 0:
    case 5: return d || s;
    case 1: return d && !s;
    case 2: return s;
    case 3: return d != s;
    case 4: return d && s;
    default: return d;
    }
}

TEST(PlaneBlits, MaskBitsAgreeWithTheBitModelAtEveryAlignment) {
    // The fixed seed gives the same sequence on each run, so a failing combination can be
    // reproduced.
    std::mt19937 rng(11);
    // Mode 6 is included on purpose: it has no operation, and the model expects the destination to
    // stay as it was.
    for (int mode = 0; mode <= 6; ++mode) {
        for (int trial = 0; trial < 40; ++trial) {
            BitMapPtr src = NewMask(45, 4), dst = NewMask(45, 4);
            // Whole rows are filled, including the bits past column 45, so the source and
            // destination hold no convenient zeros at their edges.
            for (int i = 0; i < PlaneRow(src.get()) * 4; ++i) PlaneBytes(src.get())[i] = uint8_t(rng());
            for (int i = 0; i < PlaneRow(dst.get()) * 4; ++i) PlaneBytes(dst.get())[i] = uint8_t(rng());
            // The ranges keep the rectangle inside both bitmaps. It starts at destination row 1
            // and is at most 3 high, so it ends by row 3, and the x positions are at most 44 - w.
            // Clipping is therefore not part of this test.
            const int w = 1 + int(rng() % 20), h = 1 + int(rng() % 3);
            const int sx = int(rng() % (45 - w)), dx = int(rng() % (45 - w));
            // The expected bits have to be worked out before the blit, because the model reads the
            // old destination bits that the blit overwrites.
            std::vector<bool> expect;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 45; ++x) {
                    const bool inside = x >= dx && x < dx + w && y >= 1 && y < 1 + h;
                    const bool d = Bit(dst.get(), x, y);
                    // Destination row y takes source row y - 1, since the blit goes from row 0 to
                    // row 1. With dx 10 and sx 3, destination column 12 reads source column 5.
                    expect.push_back(inside ? Combine(d, Bit(src.get(), x - dx + sx, y - 1), mode) : d);
                }
            BltMaskBits(src.get(), sx, 0, dst.get(), dx, 1, w, h, mode, nullptr, 0);
            std::vector<bool> got;
            // The complete bitmap is compared, so a bit changed beside, above or below the
            // rectangle also fails.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 45; ++x) got.push_back(Bit(dst.get(), x, y));
            ASSERT_EQ(got, expect) << "mode " << mode << " src " << sx << " dst " << dx << " w " << w;
        }
    }
}

TEST(PlaneBlits, MaskBitsEdgeCases) {
    BitMapPtr src = NewMask(16, 2), dst = NewMask(16, 2);
    PlaneBytes(dst.get())[0] = 0xF0;
    PlaneBytes(dst.get())[1] = 0x0F;
    // A copy, since both the expected end state and the reset between the two parts need the
    // original bytes.
    const std::vector<uint8_t> before(PlaneBytes(dst.get()), PlaneBytes(dst.get()) + 4);
    // An all-clear source in mode 4 clears the rectangle.
    BltMaskBits(src.get(), 0, 0, dst.get(), 0, 0, 16, 1, 4, nullptr, 0);
    EXPECT_EQ(PlaneBytes(dst.get())[0], 0);
    EXPECT_EQ(PlaneBytes(dst.get())[1], 0);
    // XOR twice restores; a caller's bits replace the source's.
    std::memcpy(PlaneBytes(dst.get()), before.data(), 4);
    const uint8_t bits[4] = {0x3C, 0xA5, 0x00, 0x00};
    // Starting at bit 3 with 13 columns makes the rectangle end exactly at bit 15, while the
    // source bits start at 0. Each source byte is thus spread over two destination bytes.
    BltMaskBits(nullptr, 0, 0, dst.get(), 3, 0, 13, 1, 3, bits, 4);
    // Without this check a blit that did nothing would also pass the comparison after the second
    // XOR.
    EXPECT_NE(std::vector<uint8_t>(PlaneBytes(dst.get()), PlaneBytes(dst.get()) + 4), before);
    BltMaskBits(nullptr, 0, 0, dst.get(), 3, 0, 13, 1, 3, bits, 4);
    EXPECT_EQ(std::vector<uint8_t>(PlaneBytes(dst.get()), PlaneBytes(dst.get()) + 4), before);
}

TEST(PlaneBlits, MasksIntoAlphaChannels) {
    BitMapPtr mask = NewMask(8, 1), alpha = NewAlpha(6, 2);
    PlaneBytes(mask.get())[0] = 0x90;  // bits 0 and 3
    // Rows of an alpha channel are padded to a multiple of 4 bytes, so 6 columns take 8 bytes and
    // two rows take 16. The 7 marks bytes that have not been written.
    std::memset(PlaneBytes(alpha.get()), 7, 16);
    // Each pixel of the rectangle is written: a set bit gives 128 and a clear bit gives 0. Columns
    // 1 to 5 of row 1 become 128, 0, 0, 128, 0, while column 0 keeps its 7.
    MaskToAlphaChannel(mask.get(), 0, 0, alpha.get(), 1, 1, 5, 1, 128);
    const uint8_t* row = PlaneBytes(alpha.get()) + PlaneRow(alpha.get());
    EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{7, 128, 0, 0, 128, 0}));
    EXPECT_EQ(PlaneBytes(alpha.get())[1], 7);

    // Unlike MaskToAlphaChannel, this writes only where the bit is set, so columns 1 and 2 keep
    // their 7.
    BltAlphaChannelMasked(mask.get(), 0, 0, alpha.get(), 0, 0, 4, 1, 200);
    EXPECT_EQ(std::vector<uint8_t>(PlaneBytes(alpha.get()), PlaneBytes(alpha.get()) + 4),
              (std::vector<uint8_t>{200, 7, 7, 200}));

    // Only 255 is opaque.
    BitMapPtr plane = NewAlpha(4, 1), target = NewMask(8, 1);
    PlaneBytes(plane.get())[0] = 254;
    PlaneBytes(plane.get())[1] = 255;
    PlaneBytes(target.get())[0] = 0xF0;
    // In mode 2 the opaque test replaces the mask bits. Alpha 254, 255, 0, 0 gives the bits 0100,
    // which turns 0xF0 into 0x40; the low four bits lie outside the rectangle.
    CombineAlphaAndMask(plane.get(), 0, 0, target.get(), 0, 0, 4, 1, 2);
    EXPECT_EQ(PlaneBytes(target.get())[0], 0x40);
}

TEST(PlaneBlits, AlphaChannelsCombined) {
    BitMapPtr src = NewAlpha(30, 2), dst = NewAlpha(25, 2);
    // Column x holds x + 1, so no source pixel in this row is 0 and each value names its column.
    for (int x = 0; x < 30; ++x) PlaneBytes(src.get())[x] = uint8_t(x + 1);
    // Destination 10 pixels left of the channel: 20 columns from source x 10.
    BltAlphaChannelClipped(src.get(), 0, 0, dst.get(), -10, 0, 30, 1, 30, 2, 25, 2, 1, 0);
    // Destination column x takes source column x + 10, which holds x + 11. The 20 columns left of
    // the source end at destination 19, and columns 20 to 24 keep their 0.
    for (int x = 0; x < 25; ++x) EXPECT_EQ(PlaneBytes(dst.get())[x], x < 20 ? x + 11 : 0) << x;
    // A source position left of the channel draws nothing.
    std::memset(PlaneBytes(dst.get()), 0, 2 * PlaneRow(dst.get()));
    BltAlphaChannelClipped(src.get(), -1, 0, dst.get(), 0, 0, 30, 1, 30, 2, 25, 2, 1, 0);
    for (int x = 0; x < 25; ++x) EXPECT_EQ(PlaneBytes(dst.get())[x], 0) << x;
    // Operation 6 sets the value where the source is not 0.
    PlaneBytes(src.get())[PlaneRow(src.get()) + 1] = 0;
    // Row 1 of the source is still all 0, so this first call must leave the destination alone.
    BltAlphaChannelRect(src.get(), 0, 1, dst.get(), 0, 1, 3, 1, 6, 99);
    const uint8_t* row = PlaneBytes(dst.get()) + PlaneRow(dst.get());
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{0, 0, 0}));
    // The source value only decides whether to write. The 5 is not copied or blended; 99 is stored
    // as passed.
    PlaneBytes(src.get())[PlaneRow(src.get())] = 5;
    BltAlphaChannelRect(src.get(), 0, 1, dst.get(), 0, 1, 3, 1, 6, 99);
    EXPECT_EQ(row[0], 99);
}

TEST(PlaneBlits, CopyAlphaChannelBytesNeedsMatchingChannels) {
    BitMapPtr src = NewAlpha(4, 3), same = NewAlpha(3, 3), shorter = NewAlpha(4, 2), wider = NewAlpha(5, 3);
    std::memset(PlaneBytes(src.get()), 200, 12);
    // The widths 4 and 3 differ, but what has to match is the row length in bytes. The copy also
    // scales each byte by the last argument over 255.
    CopyAlphaChannelBytes(src.get(), same.get(), 3, 128);  // rows of 4 bytes both
    // Byte 11 is the padding byte at the end of row 2 in the 3-wide channel, so whole rows are
    // processed, not just visible pixels. 200 * 128 / 255 is 100 in integer division.
    EXPECT_EQ(PlaneBytes(same.get())[11], 200 * 128 / 255);
    struct Case {
        vcBitMap* dst;
        int32_t height;
    };
    // The refusals are a destination with too few rows, one with 8-byte rows against 4, a height
    // above the 3 rows present, and a height of 0.
    const Case refused[] = {{shorter.get(), 3}, {wider.get(), 3}, {same.get(), 4}, {same.get(), 0}};
    // Refilled because the accepted copy above changed it. The 1 differs both from the 0 of a new
    // channel and from the 200 that a copy would store.
    std::memset(PlaneBytes(same.get()), 1, 12);
    for (const Case& c : refused) {
        CopyAlphaChannelBytes(src.get(), c.dst, c.height, 255);
        EXPECT_EQ(PlaneBytes(c.dst)[0], c.dst == same.get() ? 1 : 0) << c.height;
    }
}

// Runs each test with the fake adapter installed. The display list and output states are reached
// through global getters and outlive a test, so they have to be put back afterwards.
class AdapterBlits : public ::testing::Test {
protected:
    void SetUp() override { adapter.Install(); }
    void TearDown() override {
        // A test may point currentDisplay at a display on its own stack, which no longer exists
        // once the test body has returned.
        GetDisplayListState()->currentDisplay = nullptr;
        GetBitMapOutputState()->maskAndAlphaInUse = 0;
    }
    FakeDisplayAdapter adapter;
};

TEST_F(AdapterBlits, CapabilityOneSendsPlainBlitsAsRequests) {
    adapter.SetDrawCaps(ADAPTERDRAW_BLIT);
    BitMapPtr src = NewColour(8, 8), dst = NewColour(8, 8);
    SetWords(dst.get(), std::vector<uint32_t>(64, 0));
    // An arbitrary answer that no software blit gives, so seeing it returned shows that the
    // adapter's result is passed through.
    adapter.results[DISPLAYENTRY_BLTBITMAP] = 42;
    // Six different numbers, so that two swapped fields in the request would be noticed.
    EXPECT_EQ(BltColorBitMap(src.get(), 1, 2, dst.get(), 3, 4, 5, 6), 42);
    ASSERT_EQ(adapter.blits.size(), 1u);
    const auto& call = adapter.blits[0];
    EXPECT_EQ(call.src, src->handle);
    EXPECT_EQ(call.dst, dst->handle);
    EXPECT_EQ(call.mode, 2u);
    // The request starts with six 32-bit integers in the order source x and y, destination x and
    // y, width and height. They are copied out bytewise, so the buffer needs no particular
    // alignment.
    int32_t head[6];
    std::memcpy(head, call.requestBytes, sizeof head);
    EXPECT_EQ(std::vector<int32_t>(head, head + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // A plain blit has neither mask nor alpha, and the rest of the request must be zeroed rather
    // than left with stack contents.
    for (size_t i = sizeof head; i < sizeof call.requestBytes; ++i) EXPECT_EQ(call.requestBytes[i], 0) << i;
    EXPECT_EQ(Words(dst.get()), std::vector<uint32_t>(64, 0));  // nothing copied here
    // The pair would be copied in software, but with the capability set the blit goes to the
    // adapter, so the predicate must say no.
    EXPECT_FALSE(BltColorBitMapWritesAll(src.get(), dst.get()));

    // Masked and alpha blits without their capabilities stay in software.
    BitMapPtr mask = NewMask(8, 8);
    BltColorBitMapMasked(src.get(), 0, 0, dst.get(), 0, 0, 2, 2, mask.get());
    EXPECT_EQ(adapter.blits.size(), 1u);
    adapter.SetDrawCaps(ADAPTERDRAW_BLITMASKED | ADAPTERDRAW_BLITALPHA);
    BitMapPtr alpha = NewAlpha(8, 8);
    BltColorBitMapMasked(src.get(), 0, 0, dst.get(), 0, 0, 2, 2, mask.get());
    BltColorBitMapAlpha(src.get(), 0, 0, dst.get(), 0, 0, 2, 2, alpha.get());
    // Stops the test here if a request is absent, since the lines below index into the list.
    ASSERT_EQ(adapter.blits.size(), 3u);
    EXPECT_EQ(adapter.blits[1].request.maskHandle, mask->handle);
    EXPECT_EQ(adapter.blits[1].mode, 2u);
    EXPECT_EQ(adapter.blits[2].request.alphaHandle, alpha->handle);
    EXPECT_EQ(adapter.blits[2].request.maskHandle, nullptr);
}

TEST_F(AdapterBlits, ModeWordsForVideoBitMaps) {
    // No draw capability is set in this test. A destination held by the adapter is enough to send
    // all three kinds of blit to it.
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS);
    BitMapPtr soft = NewColour(8, 8);
    BitMapPtr video(AllocColorBitMap(8, 8, BITMAPALLOC_VIDEO, nullptr));
    BitMapPtr video2(AllocColorBitMap(8, 8, BITMAPALLOC_VIDEO, nullptr));
    BitMapPtr mask = NewMask(8, 8), alpha = NewAlpha(8, 8);
    ASSERT_TRUE(video && video2);
    vcDisplay display{};
    GetDisplayListState()->currentDisplay = &display;
    struct Case {
        const char* what;
        vcBitMap* src;
        uint32_t srcTransparent;
        vcBitMap* output;
        uint32_t kind;
        uint32_t doubleBuffer;
        uint32_t inUse;
        uint32_t plain, masked, blend;  // mode words
    };
    // Each mode word contains 4. A plain blit adds 1 for a video source and another 8 if that
    // source is opaque: 4 + 1 + 8 = 13. A destination selected as mask or alpha output adds 16,
    // giving 20, but with double buffering only the plain blit does. For a brush with mask and
    // alpha in use the plain blit adds 8, giving 12, and double buffering removes it again.
    const Case cases[] = {
        {"software source", soft.get(), 0, nullptr, OUTPUTKIND_DISPLAY, 0, 0, 4, 4, 4},
        {"opaque video source", video2.get(), 0, nullptr, OUTPUTKIND_DISPLAY, 0, 0, 13, 4, 4},
        {"transparent video source", video2.get(), 1, nullptr, OUTPUTKIND_DISPLAY, 0, 0, 5, 4, 4},
        {"selected mask", soft.get(), 0, video.get(), OUTPUTKIND_MASK, 0, 0, 20, 20, 20},
        {"selected alpha, double buffer", soft.get(), 0, video.get(), OUTPUTKIND_ALPHA, 1, 0, 20, 4, 4},
        {"brush with mask and alpha in use", soft.get(), 0, video.get(), OUTPUTKIND_BRUSH, 0, 1, 12, 4, 4},
        {"in use, double buffer", soft.get(), 0, video.get(), OUTPUTKIND_BRUSH, 1, 1, 4, 4, 4},
    };
    for (const Case& c : cases) {
        // Every field that influences the mode is set for each case, so nothing carries over from
        // the case before.
        video2->transparent = c.srcTransparent;
        display.outputBitMap = c.output;
        display.outputKind = c.kind;
        display.doubleBufferActive = c.doubleBuffer;
        GetBitMapOutputState()->maskAndAlphaInUse = c.inUse;
        // Cleared per case so that entries 0, 1 and 2 are the plain, masked and alpha blit in the
        // order of the calls below.
        adapter.blits.clear();
        BltColorBitMap(c.src, 0, 0, video.get(), 0, 0, 4, 4);
        BltColorBitMapMasked(c.src, 0, 0, video.get(), 0, 0, 4, 4, mask.get());
        BltColorBitMapAlpha(c.src, 0, 0, video.get(), 0, 0, 4, 4, alpha.get());
        ASSERT_EQ(adapter.blits.size(), 3u) << c.what;
        EXPECT_EQ(adapter.blits[0].mode, c.plain) << c.what;
        EXPECT_EQ(adapter.blits[1].mode, c.masked) << c.what;
        EXPECT_EQ(adapter.blits[2].mode, c.blend) << c.what;
    }
    // A video source into a software destination without capabilities:
    // software, and the video bitmap cannot be locked, so nothing happens.
    adapter.blits.clear();
    BltColorBitMap(video.get(), 0, 0, soft.get(), 0, 0, 4, 4);
    EXPECT_TRUE(adapter.blits.empty());
}

// Software colour pairs lock without asking the adapter per bitmap: every
// pair copies (or is refused) as the plain locks of its two bitmaps say.
TEST_F(AdapterBlits, PairsCopyAsTheirPlainLocksSay) {
    // The rows of the bitmap as its plain lock gives them; empty when it
    // cannot be locked.
    auto bytesOf = [](const vcBitMap* b) {
        // The empty vector doubles as the sign for a failed lock, which works because a successful
        // lock yields at least three bytes here.
        std::vector<uint8_t> bytes;
        vcBitMapLock lock;
        if (!LockBitMapPixels(b, LOCKBITMAP_READ, &lock)) return bytes;
        // A mask row of four pixels is one byte.
        const int32_t rowBytes = lock.format == PIXFMT_MASK1 ? 1 : 4 * int32_t(lock.bytesPerPixel);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t i = 0; i < rowBytes; ++i) bytes.push_back(PixelAt(lock, 0, y)[i]);
        UnlockBitMapPixels(&lock);
        return bytes;
    };
    // Returns 0 for a bitmap that cannot be locked, so it never matches the size of one that can.
    auto bppOf = [](const vcBitMap* b) {
        vcBitMapLock lock;
        if (!LockBitMapPixels(b, LOCKBITMAP_READ, &lock)) return 0u;
        const uint32_t bpp = lock.bytesPerPixel;
        UnlockBitMapPixels(&lock);
        return bpp;
    };
    BitMapPtr a = NewColour(4, 3), b = NewColour(4, 3), mask = NewMask(4, 3), alpha = NewAlpha(4, 3);
    BitMapPtr video(AllocColorBitMap(4, 3, BITMAPALLOC_VIDEO, nullptr));
    ASSERT_TRUE(video);
    BitMapPtr narrow;
    {
        ScopedPixelFormat format(PIXFMT_RGB16_SWAPPED);
        narrow = NewColour(4, 3);
    }
    // A copy of the description only. Clearing its handle leaves a with its own pixels and its
    // ownership.
    vcBitMap noPixels = *a;
    noPixels.handle = nullptr;
    // Software pixels marked video: the adapter's once it takes video bitmaps.
    vcBitMap softVideo = *b;
    // softVideo shares its handle with b, so writing through one changes the other. The cases
    // below therefore pair it with a.
    softVideo.video = 1;
    struct Case {
        const char* what;
        vcBitMap *src, *dst;
    };
    const Case cases[] = {
        {"colour to colour", a.get(), b.get()},       {"mask to colour", mask.get(), b.get()},
        {"colour to mask", a.get(), mask.get()},      {"alpha to colour", alpha.get(), b.get()},
        {"16 to 32 bits", narrow.get(), b.get()},     {"32 to 16 bits", a.get(), narrow.get()},
        {"video to colour", video.get(), b.get()},    {"colour to video", a.get(), video.get()},
        {"no pixels as source", &noPixels, b.get()},  {"no pixels as destination", a.get(), &noPixels},
        {"soft video to colour", &softVideo, a.get()}, {"colour to soft video", a.get(), &softVideo},
    };
    for (uint32_t flags : {0u, uint32_t(DISPLAYADAPTER_VIDEOBITMAPS)}) {
        adapter.SetFlags(flags);
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (flags ? ", video bitmaps" : "");
            uint8_t seed = 1;
            // One running counter fills the bitmaps, so source and destination start with
            // different bytes and a copy cannot go unnoticed. Bitmaps that cannot be locked under
            // the current flags are skipped.
            for (vcBitMap* m : {a.get(), b.get(), narrow.get(), video.get()}) {
                vcBitMapLock lock;
                if (!LockBitMapPixels(m, 0, &lock)) continue;
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t i = 0; i < 4 * int32_t(lock.bytesPerPixel); ++i) PixelAt(lock, 0, y)[i] = seed++;
                UnlockBitMapPixels(&lock);
            }
            // Both are read before the blit; afterwards the old destination bytes would be lost.
            const std::vector<uint8_t> src = bytesOf(c.src), before = bytesOf(c.dst);
            // The rule under test: a copy happens when both bitmaps can be locked and their pixel
            // sizes are equal. A 16-bit and a 32-bit bitmap both lock, but 2 is not 4, so the
            // destination must stay unchanged.
            const bool copies = !src.empty() && !before.empty() && bppOf(c.src) == bppOf(c.dst);
            BltColorBitMap(c.src, 0, 0, c.dst, 0, 0, 4, 3);
            EXPECT_EQ(bytesOf(c.dst), copies ? src : before) << what;
            EXPECT_EQ(BltColorBitMapWritesAll(c.src, c.dst), copies && (bppOf(c.src) == 4 || bppOf(c.src) == 2))
                << what;
        }
    }
}

TEST_F(AdapterBlits, ForeignAdaptersAnswerZero) {
    adapter.SetDrawCaps(ADAPTERDRAW_BLIT);
    // The capability and the prepared answer 42 are both in place, so the 0 and the empty request
    // list result from the adapter's kind alone.
    adapter.info.kind = PLUGINKIND_FOREIGN;
    adapter.results[DISPLAYENTRY_BLTBITMAP] = 42;
    BitMapPtr src = NewColour(4, 4), dst = NewColour(4, 4);
    EXPECT_EQ(BltColorBitMap(src.get(), 0, 0, dst.get(), 0, 0, 4, 4), 0);
    EXPECT_TRUE(adapter.blits.empty());
    // Put back while src and dst still exist, so they are released at the end of the scope under
    // the ordinary kind.
    adapter.info.kind = 0;
}

}  // namespace
