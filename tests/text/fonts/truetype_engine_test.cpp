// TrueType fonts through FreeType: the built-in faces, sizes in pixels and
// points, scaling, the glyph caches, kerning, bold and italic, and faces
// read from files. FreeType's rasteriser may change between releases, so
// the checks are heights, ink boxes, advances and relations, not pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../text_fixture.h"
#include "core/runtime/memory.h"
#include "support/sfnt_writer.h"
#include "support/x_screenshot.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "text/font_attributes.h"
#include "text/fonts/builtin_faces.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/truetype_engine.h"
#include "text/fonts/truetype_font.h"
#include "text/text_extent.h"
#include "text/text_style.h"

namespace texttest {
namespace {

// Ink box and advance of a text with the current font and style.
struct Extent {
    double minx, maxx, miny, maxy, width, height;
};

class TrueTypeTest : public TextTest {
public:
    Extent Measure(const std::string& text) {
        Ok("textextent", {text});
        return {Field("minx"), Field("maxx"), Field("miny"), Field("maxy"), Field("width"), Field("height")};
    }
    vcTrueTypeFont* Engine() { return static_cast<vcTrueTypeFont*>(GetCurrentFont()->engineData); }
    int CachedGlyphs() {
        int n = 0;
        for (int i = 0; i < 256; ++i) n += (Engine()->monoCache[i].glyph != nullptr) + (Engine()->antiAliasCache[i].glyph != nullptr);
        return n;
    }
};

// A white picture with black text drawn at (x, y).
std::vector<uint32_t> Draw(vcFont* font, const std::string& text, uint32_t style, int w, int h, int x = 2,
                           int y = 2, const int32_t* clip = nullptr) {
    vcBitMap* b = AllocColorBitMap(w, h, 0, nullptr);
    RectFillBitMap(b, 0, 0, w, h, 0xFFFFFF);
    EXPECT_EQ(RenderFontText(font, b, nullptr, x, y, text.data(), text.size(), style, 0, clip, 0x000000), 0);
    uint32_t* p = ReadBitMapARGBRect(b, 0, 0, w, h, 0);
    std::vector<uint32_t> pixels(p, p + w * h);
    for (uint32_t& v : pixels) v = 0xFF000000 | (v & 0xFFFFFF);
    FreeHostMem(p);
    FreeColorBitMap(b);
    return pixels;
}

// Bounding box of the pixels that are not white: x0, y0, x1, y1 (exclusive).
std::vector<int> InkBox(const std::vector<uint32_t>& pixels, int w) {
    std::vector<int> box{INT_MAX, INT_MAX, -1, -1};
    for (size_t i = 0; i < pixels.size(); ++i) {
        if ((pixels[i] & 0xFFFFFF) == 0xFFFFFF) continue;
        int x = int(i % size_t(w)), y = int(i / size_t(w));
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
    }
    return box;
}

TEST_F(TrueTypeTest, BuiltInFacesOpenWithoutFontDirectories) {
    struct Case {
        const char* constant;
        const char* name;
    };
    const Case cases[] = {
        {":::default_sans", "Bitstream Vera Sans"},
        {":::default_truetype", "Bitstream Vera Sans"},
        {":::default_serif", "Bitstream Vera Serif"},
        {":::default_mono", "Bitstream Vera Sans Mono"},
    };
    for (const Case& c : cases) {
        Ok("setfont", {c.constant, 20});
        vcFont* font = GetCurrentFont();
        EXPECT_EQ(font->kind, FONTKIND_TRUETYPE) << c.constant;
        EXPECT_STREQ(font->name, c.name);
        Ok("textheight", {"x"});
        EXPECT_EQ(Num(1), 20) << c.constant;
        for (int attribute : {ATTRFONTSCALABLE, ATTRFONTAA}) {
            ASSERT_EQ(PushFontAttribute(L, font, attribute), 1);
            EXPECT_EQ(Num(-1), 1) << c.constant << " " << attribute;
            SetStackTop(L, 0);
        }
        // The tallest ink of the characters 33-255 is about the size.
        std::string all;
        for (int code = 33; code < 256; ++code) all += char(code);
        Extent e = Measure(all);
        EXPECT_GE(e.maxy - e.miny, 18) << c.constant;
        EXPECT_LE(e.maxy - e.miny, 21) << c.constant;
        EXPECT_GT(font->baseline, 10);
        EXPECT_LT(font->baseline, 20);
        // Blanks advance but have no ink.
        Extent blanks = Measure("  ");
        EXPECT_GT(blanks.width, 0) << c.constant;
        EXPECT_EQ(blanks.minx, 0);
        EXPECT_EQ(blanks.maxx, 0);
        EXPECT_EQ(blanks.miny, 0);
        EXPECT_EQ(blanks.maxy, 0);
        EXPECT_EQ(blanks.height, 20);
    }
    // The engine names the font after the face: the Roman style of Vera is
    // regular and not part of the name.
    vcFont* font = nullptr;
    ASSERT_EQ(LoadFont("bitstream vera sans", 20, FONTENGINE_INBUILT, 1, 0, 0, &font), 0);
    EXPECT_STREQ(font->name, "Bitstream Vera Sans");
    EXPECT_STREQ(static_cast<vcTrueTypeFont*>(font->engineData)->face->style_name, "Roman");
    UnloadFont(font);
}

TEST_F(TrueTypeTest, MonoAdvancesEqualAndSansKerns) {
    Ok("setfont", {":::default_mono", 16});
    EXPECT_EQ(Measure("iii").width, Measure("WWW").width);
    Ok("getkerningpair", {"A", "V"});
    EXPECT_EQ(Num(1), 0) << "Vera Sans Mono has no kerning table";

    // Kerning is whole pixels, truncated: Vera's A-V pair is a 16th of the
    // em, so it shows from 16 pixels per em on.
    Ok("setfont", {":::default_sans", 12});
    Ok("getkerningpair", {"A", "V"});
    EXPECT_EQ(Num(1), 0);
    Ok("setfont", {":::default_sans", 40});
    Ok("getkerningpair", {"A", "V"});
    const double kerning = Num(1);
    EXPECT_LT(kerning, -1);
    // The pair's advance is the two advances brought closer by the kerning,
    // give or take the rounding of the pen steps.
    const double pair = Measure("AV").width, a = Measure("A").width, v = Measure("V").width;
    EXPECT_LT(pair, a + v);
    EXPECT_NEAR(pair, a + v + kerning, 1);
    Ok("getkerningpair", {"A", ""});
    EXPECT_EQ(Num(1), 0);
    Ok("getkerningpair", {"AV", "A"});
    EXPECT_EQ(Num(1), 0) << "three characters are no pair";
    EXPECT_EQ(Call("getkerningpair", {"A", "V", 2}), ERR_WRONGUSAGE);
    // Bitmap fonts have no kerning pairs.
    Ok("setfont", {":::default_bitmap", 8});
    Ok("getkerningpair", {"A", "V"});
    EXPECT_EQ(Num(1), 0);
}

// At a size whose glyphs FreeType cannot render (65 535 pixels) measuring
// is refused with the bitmap code, as drawing is; the same text measures
// again at a size that renders.
TEST_F(TrueTypeTest, MeasuringAtASizeThatCannotRenderIsRefused) {
    struct Case {
        const char* command;
        bool cached;
        uint32_t style;
    };
    const Case cases[] = {
        {"textwidth", true, NORMAL},     {"textwidth", false, NORMAL},   {"textextent", true, NORMAL},
        {"textextent", false, NORMAL},   {"textwidth", false, ANTIALIAS}, {"textextent", false, BOLD},
        {"textwidth", true, ITALIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.cached ? " cached" : " uncached") + " style " +
                     std::to_string(c.style));
        Kept options = Options({{"cache", c.cached ? 1 : 0}});
        Ok("setfont", {":::default_sans", 65535, options});
        Ok("setfontstyle", {NORMAL});
        Ok("setfontstyle", {int(c.style)});
        EXPECT_EQ(Call(c.command, {"A"}), ERR_BITMAP);
        EXPECT_EQ(Message(ERR_BITMAP), "Error allocating bitmap!");
        Ok("setfont", {":::default_sans", 24, options});
        Ok(c.command, {"A"});
    }
    Ok("setfontstyle", {NORMAL});
}

// Top and bottom of the ink of a glyph as rendering gives them; false when
// the glyph does not render.
bool GrowByRenderedInk(FT_Face face, FT_ULong code, int64_t* top, int64_t* bottom) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT)) return false;
    *top = std::max<int64_t>(*top, face->glyph->bitmap_top);
    *bottom = std::max<int64_t>(*bottom, int64_t(face->glyph->bitmap.rows) - face->glyph->bitmap_top);
    return true;
}

// The em and the baseline of ordinary sizes are those the rendered glyphs
// give (a face of the test's own, rendered), scaled or not.
TEST_F(TrueTypeTest, SizesAndBaselinesAreThoseOfTheRenderedInk) {
    struct Scale {
        double x, y;
    };
    for (const char* name : {":::default_sans", ":::default_serif", ":::default_mono"}) {
        for (int32_t size : {1, 2, 7, 13, 20, 33, 48, 96, 200, 500}) {
            for (Scale scale : {Scale{1.0, 1.0}, Scale{1.5, 0.75}, Scale{0.5, 3.0}}) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(size) + " scaled " + std::to_string(scale.y));
                Ok("setfont", {name, size});
                vcFont* font = GetCurrentFont();
                SetFontScale(font, scale.x, scale.y);
                const vcBuiltinFace* data = FindBuiltinFace(font->name);
                ASSERT_NE(data, nullptr);
                FT_Face face;
                ASSERT_EQ(FT_New_Memory_Face(GetFreeTypeLibrary(), data->data, FT_Long(data->size), 0, &face), 0);
                ASSERT_EQ(FT_Set_Char_Size(face, 0, 100 * 64, 72, 72), 0);
                int64_t ascent = 0, descent = 0;
                for (FT_ULong c = 33; c <= 255; ++c) GrowByRenderedInk(face, c, &ascent, &descent);
                const int64_t nominal = size * 100 / (ascent + descent);
                EXPECT_EQ(Engine()->nominalSize, nominal);
                ASSERT_EQ(FT_Set_Pixel_Sizes(face, FT_UInt(std::max<int64_t>(nominal - 1, 1)), 0), 0);
                FT_Matrix matrix{FT_Fixed(scale.x * 65536.0), 0, 0, FT_Fixed(scale.y * 65536.0)};
                FT_Set_Transform(face, &matrix, nullptr);
                int64_t top = 0, bottom = 0;
                bool counted = false;
                for (FT_ULong c : {FT_ULong('A'), FT_ULong(0xC0), FT_ULong(0xC4), FT_ULong('q')})
                    counted = GrowByRenderedInk(face, c, &top, &bottom) || counted;
                ASSERT_TRUE(counted);
                EXPECT_EQ(font->baseline, (int64_t(font->height) + 1 + top - bottom) / 2);
                FT_Done_Face(face);
            }
        }
    }
}

// Sizes beyond FreeType's largest em (65 535 pixels), endless ones and
// no number at all are refused as size 0 is, in pixels and in points,
// instead of opening the font at a size it does not have.
TEST_F(TrueTypeTest, SizesFreeTypeCannotHoldAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    Kept points = Options({{"usepoints", 1}});
    struct Case {
        double size;
        bool points;
    };
    const Case cases[] = {{inf, false}, {-inf, false}, {std::nan(""), false}, {1e12, false},
                          {100000, false}, {inf, true}, {-inf, true}, {1e7, true}};
    for (const Case& c : cases) {
        std::vector<Arg> args{":::default_sans", c.size};
        if (c.points) args.push_back(points);
        EXPECT_EQ(Call("setfont", args), ERR_OPENFONT) << c.size << (c.points ? " points" : "");
    }
    Ok("setfont", {":::default_sans", 65535});
    EXPECT_EQ(GetCurrentFont()->height, 65535);
}

TEST_F(TrueTypeTest, SizesBelowOneAndPoints) {
    vcErrorCode err = Call("setfont", {":::default_sans", 0});
    EXPECT_EQ(err, ERR_OPENFONT);
    EXPECT_EQ(Message(err), "Cannot open font Bitstream Vera Sans with size 0!");
    EXPECT_EQ(Call("setfont", {":::default_sans", -5}), ERR_OPENFONT);
    // The smallest sizes still have a pixel size and measure.
    for (int size : {1, 2}) {
        Ok("setfont", {":::default_sans", size});
        Ok("textwidth", {"Hello"});
        EXPECT_GE(Num(1), 0) << size;
    }
    // In points at 72 dpi: the face's own line height, above the em.
    Kept points = Options({{"usepoints", 1}});
    Ok("setfont", {":::default_sans", 20, points});
    vcFont* font = GetCurrentFont();
    EXPECT_EQ(font->usePoints, 1);
    EXPECT_GT(font->height, 20);
    EXPECT_LT(font->height, 26);
    EXPECT_GT(font->baseline, 15);
    EXPECT_LT(font->baseline, font->height);
    EXPECT_EQ(Call("setfont", {":::default_sans", 0, points}), ERR_OPENFONT);
}

TEST_F(TrueTypeTest, ScaleChangesHeightBaselineAndEmptiesTheCaches) {
    Ok("setfont", {":::default_sans", 13});
    vcFont* font = GetCurrentFont();
    const int32_t baseline = font->baseline;
    Extent plain = Measure("Hello");
    EXPECT_GT(CachedGlyphs(), 0);
    SetFontScale(font, 1.0, 1.5);
    EXPECT_EQ(font->height, 20);
    EXPECT_EQ(CachedGlyphs(), 0);
    EXPECT_GT(font->baseline, baseline);
    Extent tall = Measure("Hello");
    EXPECT_EQ(tall.width, plain.width);
    EXPECT_GT(tall.maxy - tall.miny, plain.maxy - plain.miny);
    SetFontScale(font, 2.0, 1.0);
    Extent wide = Measure("Hello");
    EXPECT_NEAR(wide.width, 2 * plain.width, 2);
    EXPECT_EQ(font->height, 13);
    // A cached font is handed out at scale 1 again.
    Ok("setfont", {":::default_sans", 13});
    EXPECT_EQ(GetCurrentFont(), font);
    EXPECT_EQ(font->scaleX, 1.0);
    EXPECT_EQ(font->baseline, baseline);
    EXPECT_EQ(Measure("Hello").width, plain.width);
    // Factors FreeType cannot hold leave its transform alone.
    SetFontScale(font, 1e300, 1.0);
    SetFontScale(font, 1.0, 1.0);
    EXPECT_EQ(Measure("Hello").width, plain.width);
}

TEST_F(TrueTypeTest, CachedAndUncachedGlyphsDrawTheSame) {
    Kept uncached = Options({{"cache", 0}});
    Ok("setfont", {":::default_serif", 18, uncached});
    vcFont* direct = GetCurrentFont();
    Ok("setfont", {":::default_serif", 18});
    vcFont* cached = GetCurrentFont();
    ASSERT_NE(direct, cached);
    const std::string text = "Vellacort AVATAR \xC4qg";
    const int w = 220, h = 30;
    for (uint32_t style : {uint32_t(NORMAL), uint32_t(ANTIALIAS), uint32_t(BOLD | ANTIALIAS), uint32_t(ITALIC)}) {
        // Twice: the second time from the cache.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(Draw(direct, text, style, w, h), Draw(cached, text, style, w, h)) << style << " " << pass;
    }
    EXPECT_EQ(static_cast<vcTrueTypeFont*>(direct->engineData)->monoCache['V'].glyph, nullptr);
    // Measured without the cache (the glyphs' boxes without their pixels)
    // the boxes are the rendered ones, for every character and at sizes
    // from small to large.
    for (int size : {7, 12, 18, 31, 44}) {
        vcFont* fonts[2];
        ASSERT_EQ(LoadFont("Bitstream Vera Serif", size, FONTENGINE_INBUILT, 0, 0, 0, &fonts[0]), 0);
        ASSERT_EQ(LoadFont("Bitstream Vera Serif", size, FONTENGINE_INBUILT, 1, 0, 0, &fonts[1]), 0);
        for (uint32_t style : {uint32_t(NORMAL), uint32_t(ANTIALIAS)})
            for (int code = 32; code < 256; ++code) {
                const char c = char(code);
                vcTextExtent e[2] = {};
                for (int k = 0; k < 2; ++k) ASSERT_EQ(MeasureFontText(fonts[k], &c, 1, style, 0, &e[k]), 0);
                EXPECT_EQ(std::vector<int>({e[0].advance, e[0].inkLeft, e[0].inkTop, e[0].inkRight, e[0].inkBottom}),
                          std::vector<int>({e[1].advance, e[1].inkLeft, e[1].inkTop, e[1].inkRight, e[1].inkBottom}))
                    << size << " " << style << " " << code;
            }
        UnloadFont(fonts[0]);
        UnloadFont(fonts[1]);
    }
    EXPECT_GT(CachedGlyphs(), 0);
    std::vector<uint32_t> shown = Draw(cached, text, ANTIALIAS, w, h);
    std::vector<uint32_t> mono = Draw(cached, text, NORMAL, w, h);
    shown.insert(shown.end(), mono.begin(), mono.end());
    vctest::SavePicture(shown.data(), w, 2 * h, "truetype_serif");

    Ok("freeglyphcache", {0});
    EXPECT_EQ(CachedGlyphs(), 0);
    Measure("Hello");
    Ok("openfont", {1, ":::default_serif", 18});
    Ok("freeglyphcache", {1, 1});
    EXPECT_EQ(CachedGlyphs(), 0);
    vcErrorCode err = Call("freeglyphcache", {1, 9});
    EXPECT_EQ(err, ERR_FINDFONT2);
    EXPECT_EQ(Message(err), "Could not find font 9!");
}

TEST_F(TrueTypeTest, DrawnInkMatchesTheMeasuredBox) {
    Ok("setfont", {":::default_sans", 24});
    vcFont* font = GetCurrentFont();
    const std::string text = "Wavy jig";
    const int x = 5, y = 3, w = 160, h = 36;
    for (uint32_t style : {uint32_t(NORMAL), uint32_t(ANTIALIAS)}) {
        vcTextExtent e{};
        ASSERT_EQ(MeasureFontText(font, text.data(), text.size(), style, 0, &e), 0);
        std::vector<int> box = InkBox(Draw(font, text, style, w, h, x, y), w);
        EXPECT_EQ(box[0], x + e.inkLeft) << style;
        EXPECT_EQ(box[2], x + e.inkRight) << style;
        EXPECT_EQ(box[1], y + font->baseline + e.inkTop) << style;
        EXPECT_EQ(box[3], y + font->baseline + e.inkBottom) << style;
    }
    // Clipped: nothing outside the rectangle, the same pixels inside it
    // (glyphs cut on the left start inside their bits).
    const int32_t clip[4] = {21, 8, 40, 12};
    for (uint32_t style : {uint32_t(NORMAL), uint32_t(ANTIALIAS)}) {
        std::vector<uint32_t> whole = Draw(font, text, style, w, h, x, y);
        std::vector<uint32_t> cut = Draw(font, text, style, w, h, x, y, clip);
        int differ = 0;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                bool inside = px >= 21 && px < 61 && py >= 8 && py < 20;
                differ += cut[size_t(py * w + px)] != (inside ? whole[size_t(py * w + px)] : 0xFFFFFFFFu);
            }
        EXPECT_EQ(differ, 0) << style;
    }
    // Text running past every edge stays inside the picture.
    EXPECT_EQ(Draw(font, text, ANTIALIAS, 20, 10, -30, -10).size(), 200u);
}

std::vector<int32_t> ExtentFields(const vcTextExtent& e) {
    return {e.advance, e.lineHeight, e.inkLeft, e.inkTop, e.inkRight, e.inkBottom};
}

// A text measured in two pieces and joined measures as the whole text,
// wherever it is cut: kerning pairs across the cut, blanks, empty pieces,
// bold and italic (never cached), anti-aliasing, UTF-8; with the glyph
// cache and without.
TEST_F(TrueTypeTest, PiecesJoinAsTheWholeText) {
    struct Case {
        const char* text;
        uint32_t style;
        int32_t encoding;
    };
    const Case cases[] = {
        {"AVAT To Wa", NORMAL, 0},
        {"AVAT To Wa", ANTIALIAS, 0},
        {" AV  yT ", BOLD, 0},
        {"AV yT", ITALIC | ANTIALIAS, 0},
        {"A\xC3\x84V \xD0\xAF\xC3\xA4", NORMAL, 1},
        {"\xC4V\xFF", NORMAL, 0},
    };
    for (int32_t cacheFlag : {1, 0}) {
        vcFont* font = nullptr;
        ASSERT_EQ(LoadFont("Bitstream Vera Sans", 40, FONTENGINE_INBUILT, cacheFlag, 0, 0, &font), 0);
        for (const Case& c : cases) {
            const std::string text = c.text;
            vcTextExtent whole{};
            ASSERT_EQ(MeasureFontText(font, text.data(), text.size(), c.style, c.encoding, &whole), 0);
            for (size_t cut = 0; cut <= text.size(); ++cut) {
                if (c.encoding == 1 && cut < text.size() && (uint8_t(text[cut]) & 0xC0) == 0x80) continue;
                vcTextPiece joined, rest;
                MeasureFontPiece(font, text.data(), cut, c.style, c.encoding, &joined);
                MeasureFontPiece(font, text.data() + cut, text.size() - cut, c.style, c.encoding, &rest);
                JoinFontPieces(font, &joined, rest);
                vcTextExtent e{};
                FontPieceExtent(font, joined, &e);
                EXPECT_EQ(ExtentFields(e), ExtentFields(whole)) << text << " cut at " << cut << ", cache " << cacheFlag;
            }
        }
        // The cut between A and V loses the pair's kerning unless the join
        // puts it back.
        vcTextExtent pair{}, a{}, v{};
        MeasureFontText(font, "AV", 2, NORMAL, 0, &pair);
        MeasureFontText(font, "A", 1, NORMAL, 0, &a);
        MeasureFontText(font, "V", 1, NORMAL, 0, &v);
        EXPECT_LT(pair.advance, a.advance + v.advance);
        UnloadFont(font);
    }
}

TEST_F(TrueTypeTest, MaskModeWritesShapes) {
    Ok("setfont", {":::default_sans", 20});
    vcFont* font = GetCurrentFont();
    const std::string text = "Ox";
    vcBitMap* mask = AllocMask(nullptr, 40, 24, 1, nullptr, 0);
    vcBitMap* alpha = AllocAlphaChannel(40, 24, 1, nullptr, 0);
    ASSERT_EQ(RenderFontText(font, nullptr, mask, 2, 0, text.data(), text.size(), NORMAL, 0, nullptr, -1), 0);
    ASSERT_EQ(RenderFontText(font, alpha, nullptr, 2, 0, text.data(), text.size(), ANTIALIAS, 0, nullptr, -1), 0);
    int bits = 0, covered = 0, partial = 0;
    const auto* plane = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    const intptr_t rowBytes = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            bits += ReadMaskOrPixel(mask, x, y, 1) != 0;
            uint8_t a = plane[y * rowBytes + x];
            covered += a != 0;
            partial += a != 0 && a != 255;
        }
    EXPECT_GT(bits, 30);
    EXPECT_GT(covered, bits / 2);
    EXPECT_GT(partial, 0) << "anti-aliased edges";
    FreeMask(mask);
    FreeAlphaChannel(alpha);
}

TEST_F(TrueTypeTest, BoldAndItalicWidenTheInk) {
    Ok("setfont", {":::default_sans", 20});
    Extent plain = Measure("H");
    struct Case {
        int style;
        bool wider, slanted;
    };
    const Case cases[] = {{BOLD, true, false}, {BOLD | ANTIALIAS, true, false}, {ITALIC | ANTIALIAS, false, true}};
    for (const Case& c : cases) {
        Ok("setfontstyle", {NORMAL});
        Ok("setfontstyle", {c.style});
        Extent e = Measure("H");
        if (c.wider) {
            EXPECT_GT(e.maxx - e.minx, plain.maxx - plain.minx) << c.style;
            EXPECT_GT(e.width, plain.width) << c.style;
        }
        // Italic's ink leans right above the baseline.
        if (c.slanted) {
            EXPECT_GT(e.maxx, plain.maxx + 3) << c.style;
        }
    }
    EXPECT_EQ(CachedGlyphs(), 1) << "only the plain H is cached";
    {
        // For the eye: plain, bold, italic and both, mono and anti-aliased.
        const int w = 200, h = 26;
        std::vector<uint32_t> shown;
        for (uint32_t style : {1u, 2u, 4u, 6u, 16u, 18u, 20u, 22u}) {
            std::vector<uint32_t> line = Draw(GetCurrentFont(), "Hamburgefonts", style, w, h);
            shown.insert(shown.end(), line.begin(), line.end());
        }
        vctest::SavePicture(shown.data(), w, 8 * h, "truetype_styles");
    }
}

TEST_F(TrueTypeTest, Utf8AndLatin1Codes) {
    Ok("setfont", {":::default_sans", 16});
    // "é" in UTF-8 is one glyph, as its ISO 8859-1 byte is.
    Ok("textwidth", {"\xC3\xA9", 1});
    const double utf8 = Num(1);
    Ok("textwidth", {"\xE9", 0});
    EXPECT_EQ(Num(1), utf8);
    // Malformed UTF-8 is measured byte by byte.
    Ok("textwidth", {"\xE9", 1});
    EXPECT_EQ(Num(1), utf8);
    // A character beyond Latin-1 outside the cache's range.
    Ok("textwidth", {"\xE2\x82\xAC", 1});
    EXPECT_GT(Num(1), 0);
}

TEST_F(TrueTypeTest, FilesByPathAndBadFiles) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("x", 0755);
    const std::string face = vctest::ReadFile(vctest::DejaVuFace("DejaVuSans.ttf"));
    ASSERT_GT(face.size(), 1000u);
    vctest::WriteFile("x/y.ttf", face);
    vctest::WriteFile("x/Y.OTF", face);
    vctest::WriteFile("x/garbage.ttf", std::string(5000, 'G'));
    vctest::WriteFile("x/cut.ttf", face.substr(0, face.size() / 3));
    vctest::WriteFile("x/empty.ttf", "");

    vcErrorCode err = Call("setfont", {"x/y.ttf", 12});
    EXPECT_EQ(err, ERR_FONTPATH);
    EXPECT_EQ(Message(err), "Font specification must not be a file!");
    Kept inbuilt = Options({{"engine", 4}});
    for (const char* name : {"x/y.ttf", "x/Y.OTF"}) {
        Ok("setfont", {name, 12, inbuilt});
        EXPECT_STREQ(GetCurrentFont()->name, name) << "the cache names the font as asked";
        EXPECT_EQ(GetCurrentFont()->height, 12);
        EXPECT_GT(Measure("DejaVu").width, 0);
    }
    for (const char* name : {"x/garbage.ttf", "x/cut.ttf", "x/empty.ttf", "x/none.ttf"}) {
        err = Call("setfont", {name, 12, inbuilt});
        EXPECT_EQ(err, ERR_OPENFONT) << name;
        EXPECT_EQ(Message(err), std::string("Cannot open font ") + name + " with size 12!");
    }
    ASSERT_EQ(chdir(cwd), 0);
    // Absolute paths go to TrueType with the native engine too.
    Ok("setfont", {dir.file("x/y.ttf"), 15, inbuilt});
    vcFont* font = nullptr;
    ASSERT_EQ(LoadFont(dir.file("x/y.ttf").c_str(), 15, FONTENGINE_NATIVE, 1, 0, 0, &font), 0);
    EXPECT_STREQ(font->name, "DejaVu Sans");
    EXPECT_NE(GetTrueTypeFace(font), nullptr);
    UnloadFont(font);
    EXPECT_EQ(GetTrueTypeFace(GetFontLayerState()->defaultFont), nullptr);
}

}  // namespace
}  // namespace texttest
