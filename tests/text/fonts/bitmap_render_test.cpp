// Drawing with bitmap fonts into bitmaps read back through locks: topaz
// ink stays in its cells, colour glyphs keep their colours with index 0
// transparent, and every drawing stays inside its destination.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../text_fixture.h"
#include "core/runtime/memory.h"
#include "support/x_screenshot.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "text/fonts/bitmap_font.h"
#include "text/fonts/font_layer.h"
#include "text/text_extent.h"

namespace texttest {
namespace {

struct Canvas {
    vcBitMap* colour;
    vcBitMap* mask;
    Canvas(int w, int h) : colour(AllocColorBitMap(w, h, 0, nullptr)), mask(AllocMask(nullptr, w, h, 1, nullptr, 0)) {
        RectFillBitMap(colour, 0, 0, w, h, 0x000000);
    }
    ~Canvas() {
        FreeColorBitMap(colour);
        FreeMask(mask);
    }
    uint32_t Pixel(int x, int y) {
        uint32_t* p = ReadBitMapARGBRect(colour, x, y, 1, 1, 0);
        uint32_t v = p ? p[0] & 0xFFFFFF : 0xDEAD;
        FreeHostMem(p);
        return v;
    }
    bool Bit(int x, int y) { return ReadMaskOrPixel(mask, x, y, 1) != 0; }
    int InkOutside(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = 0; y < mask->height; ++y)
            for (int x = 0; x < mask->width; ++x)
                if (Bit(x, y) && (x < x0 || x >= x1 || y < y0 || y >= y1)) ++n;
        return n;
    }
    int InkCount() { return InkOutside(0, 0, 0, 0); }
};

TEST_F(TextTest, TopazInkStaysInItsCell) {
    vcFont* topaz = GetFontLayerState()->defaultFont;
    for (int code = 1; code < 256; ++code) {
        Canvas c(24, 8);
        char ch = char(code);
        ASSERT_EQ(RenderFontText(nullptr, c.colour, c.mask, 8, 0, &ch, 1, 1, 0, nullptr, -1), 0);
        EXPECT_EQ(c.InkOutside(8, 0, 16, 8), 0) << code;
        bool blank = code == 32 || code == 160;
        EXPECT_EQ(c.InkCount() == 0, blank) << code;
    }
    (void)topaz;
}

// The bits one character leaves in a mask, as a string of rows.
std::string Shape(vcFont* font, int code) {
    Canvas c(8, 8);
    char ch = char(code);
    RenderFontText(font, c.colour, c.mask, 0, 0, &ch, 1, 1, 0, nullptr, -1);
    std::string s;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s += c.Bit(x, y) ? '#' : '.';
    return s;
}

TEST_F(TextTest, TopazSharedGlyphs) {
    vcFont* topaz = GetFontLayerState()->defaultFont;
    const std::string missing = Shape(topaz, 0);
    struct Case {
        int code, sameAs;
    };
    // Codes outside 32..255 draw the last glyph (224), as 127..159 do.
    const Case cases[] = {{10, 0}, {127, 0}, {128, 0}, {159, 0}, {160, 32}, {173, '-'}};
    for (const Case& c : cases) EXPECT_EQ(Shape(topaz, c.code), Shape(topaz, c.sameAs)) << c.code;
    const uint32_t* locations = GetTopazLocations();
    EXPECT_EQ(locations[224], locations[127 - 32]);
    for (int a = 33; a < 127; ++a)
        for (int b = a + 1; b < 127; ++b) EXPECT_NE(Shape(topaz, a), Shape(topaz, b)) << char(a) << char(b);
    EXPECT_NE(Shape(topaz, 'A'), missing);
}

TEST_F(TextTest, TopazDrawsAColourThroughItsGlyphs) {
    Canvas c(40, 10);
    const int32_t clip[4] = {0, 0, 40, 10};
    ASSERT_EQ(RenderFontText(nullptr, c.colour, nullptr, 4, 1, "II", 2, 1, 0, clip, 0x00FF00), 0);
    // Topaz "I": a bar across row 0 and a stem in pixel column 3 of the cell.
    EXPECT_EQ(c.Pixel(4 + 3, 1 + 3), 0x00FF00u);
    EXPECT_EQ(c.Pixel(12 + 3, 1 + 3), 0x00FF00u);
    EXPECT_EQ(c.Pixel(4, 1 + 3), 0u);
    EXPECT_EQ(c.Pixel(4 + 3, 0), 0u);
}

TEST_F(TextTest, DrawingIsClippedEverywhere) {
    Canvas c(10, 6);
    // Colour mode: clipped to the clip rectangle.
    const int32_t clip[4] = {0, 0, 5, 6};
    RenderFontText(nullptr, c.colour, nullptr, -3, -2, "WWW", 3, 1, 0, clip, 0xFFFFFF);
    for (int x = 5; x < 10; ++x)
        for (int y = 0; y < 6; ++y) EXPECT_EQ(c.Pixel(x, y), 0u) << x << "," << y;
    // Mask mode: clipped to the mask, however far the text runs over.
    RenderFontText(nullptr, c.colour, c.mask, -5, -3, "WWWWWWWW", 8, 1, 0, nullptr, -1);
    EXPECT_GT(c.InkCount(), 0);
    RenderFontText(nullptr, c.colour, c.mask, 100000, 100000, "W", 1, 1, 0, nullptr, -1);
}

TEST_F(TextTest, ColourFontKeepsItsColours) {
    WriteFont("colour", {{"colour/4", 4}}, {{4, vctest::SmallColorFont()}});
    Ok("setfont", {"colour", 4});
    vcFont* font = GetCurrentFont();
    ASSERT_EQ(font->kind, FONTKIND_COLORBITMAP);
    ASSERT_NE(font->colorBitMap, nullptr);
    Canvas c(12, 6);
    RectFillBitMap(c.colour, 0, 0, 12, 6, 0x404040);
    const int32_t clip[4] = {0, 0, 12, 6};
    // The colour argument is not used: colour fonts bring their own.
    ASSERT_EQ(RenderFontText(font, c.colour, nullptr, 1, 1, "AB", 2, 1, 0, clip, 0xFF00FF), 0);
    struct Case {
        int x, y;
        uint32_t rgb;
    };
    const Case cases[] = {
        {1, 1, 0x00FF00},  // index 1
        {2, 1, 0x0000FF},  // index 2
        {2, 2, 0x404040},  // index 0 (palette red): transparent
        {5, 1, 0xEEEEDD},  // B, index 3
        {6, 2, 0x404040},  // B's hole
    };
    for (const Case& k : cases) EXPECT_EQ(c.Pixel(k.x, k.y), k.rgb) << k.x << "," << k.y;
    // Mask mode copies the colours and the shapes.
    Canvas m(12, 6);
    RenderFontText(font, m.colour, m.mask, 0, 0, "A", 1, 1, 0, nullptr, -1);
    EXPECT_TRUE(m.Bit(0, 0));
    EXPECT_FALSE(m.Bit(1, 1));
    EXPECT_EQ(m.Pixel(0, 0), 0x00FF00u);
}

TEST_F(TextTest, PreloadedColourFontWaitsForADisplay) {
    WriteFont("colour", {{"colour/4", 4}}, {{4, vctest::SmallColorFont()}});
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
    Ok("openfont", {1, "colour", 4});
    Ok("usefont", {1});
    vcFont* font = GetCurrentFont();
    EXPECT_NE(font->savedPixels, nullptr);
    EXPECT_EQ(font->colorBitMap, nullptr);
    EXPECT_EQ(font->savedWidth, 8);
    EXPECT_EQ(font->savedHeight, 4);
    // Drawing before the bitmaps exist draws nothing and survives.
    Canvas c(8, 8);
    EXPECT_EQ(RenderFontText(font, c.colour, c.mask, 0, 0, "A", 1, 1, 0, nullptr, -1), 0);
    EXPECT_EQ(c.InkCount(), 0);
    // A second declaration under the same id drops the object; its font
    // is still the current one and must get its bitmaps all the same.
    WriteTestFont();
    Ok("openfont", {1, "test", 8});
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
    ASSERT_EQ(RestoreFontBitMaps(), 0);
    EXPECT_EQ(font->savedPixels, nullptr);
    ASSERT_NE(font->colorBitMap, nullptr);
    const int32_t clip[4] = {0, 0, 8, 8};
    RenderFontText(font, c.colour, nullptr, 0, 0, "A", 1, 1, 0, clip, 0);
    EXPECT_EQ(c.Pixel(0, 0), 0x00FF00u);
}

// Every topaz glyph, 16 a row on a dark sheet, and the colour font below
// them, saved for a person to look at.
TEST_F(TextTest, GlyphSheetPicture) {
    WriteFont("colour", {{"colour/4", 4}}, {{4, vctest::SmallColorFont()}});
    Ok("setfont", {"colour", 4});
    vcFont* colour = GetCurrentFont();
    Canvas c(16 * 8 + 4, 14 * 10 + 12);
    RectFillBitMap(c.colour, 0, 0, c.colour->width, c.colour->height, 0x202840);
    const int32_t clip[4] = {0, 0, c.colour->width, c.colour->height};
    for (int code = 32; code < 256; ++code) {
        char ch = char(code);
        int cell = code - 32;
        RenderFontText(nullptr, c.colour, nullptr, 2 + (cell % 16) * 8, 2 + (cell / 16) * 10, &ch, 1, 1, 0, clip,
                       0xF0F0A0);
    }
    RenderFontText(colour, c.colour, nullptr, 2, 2 + 14 * 10 + 2, "ABABAB", 6, 1, 0, clip, 0);
    uint32_t* argb = ReadBitMapARGBRect(c.colour, 0, 0, c.colour->width, c.colour->height, 0);
    ASSERT_NE(argb, nullptr);
    int lit = 0;
    for (int i = 0; i < c.colour->width * c.colour->height; ++i) lit += (argb[i] & 0xFFFFFF) == 0xF0F0A0;
    EXPECT_GT(lit, 224 * 4);
    // Four times larger and opaque, so a person can read it.
    const int w = c.colour->width, h = c.colour->height;
    std::vector<uint32_t> big(size_t(w * 4 * h * 4));
    for (int y = 0; y < h * 4; ++y)
        for (int x = 0; x < w * 4; ++x) big[size_t(y * w * 4 + x)] = 0xFF000000 | argb[(y / 4) * w + x / 4];
    vctest::SavePicture(big.data(), w * 4, h * 4, "text_glyph_sheet");
    FreeHostMem(argb);
}

TEST_F(TextTest, MeasureBitmapTextWithKerning) {
    vctest::AmigaFontSpec spec = vctest::SmallMonoFont(8);
    spec.kerning = {-2, 1, 0};
    WriteFont("kern", {{"kern/8", 8}}, {{8, spec}});
    Ok("setfont", {"kern", 8});
    vcTextExtent e{};
    ASSERT_EQ(MeasureFontText(GetCurrentFont(), "AB", 2, 1, 0, &e), 0);
    // A at -2 (ink from -2), pen 4; B at 5, ink to 9, pen 10.
    EXPECT_EQ(e.inkLeft, -2);
    EXPECT_EQ(e.advance, 10);
    EXPECT_EQ(e.inkRight, 9);
}

}  // namespace
}  // namespace texttest
