// Bold and italic TrueType text as the window shows it, drawn by TextOut,
// by a text object and by a text layer, with and without anti-aliasing:
// each style is applied once, so the glyph equals FreeType's own rendering
// of the emboldened or slanted outline, made here from the face's file.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "brush/library_window.h"
#include "core/vm/api.h"
#include "layers/layers_library.h"
#include "libs/string/string_library.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/truetype_engine.h"
#include "text/script_values.h"
#include "text/text_library.h"

namespace texttest {
namespace {

constexpr int kWidth = 160, kHeight = 80;
constexpr int kX = 20, kY = 20;
const char* const kVera = "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf";
const char* const kVeraSerif = "/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSe.ttf";

// A glyph as FreeType draws it: coverage 0..255 per pixel (mono: 0 or 255)
// and the bitmap's place relative to the pen at the baseline.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

// The reference: the face read from its file at the engine's size, the
// outline emboldened by a 24th of the em or slanted by 0.375, rendered once.
Glyph ReferenceGlyph(unsigned ppem, char c, int style) {
    Glyph g;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library)) return g;
    if (FT_New_Face(library, kVera, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, ppem, 0) == 0 &&
        FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(c)), FT_LOAD_NO_AUTOHINT) == 0) {
        FT_Outline* outline = &face->glyph->outline;
        if (style & BOLD) FT_Outline_Embolden(outline, FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24);
        if (style & ITALIC) {
            FT_Matrix slant{0x10000, 0x6000, 0, 0x10000};
            FT_Outline_Transform(outline, &slant);
        }
        const bool mono = !(style & ANTIALIAS);
        if (FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& b = face->glyph->bitmap;
            g = {face->glyph->bitmap_left, face->glyph->bitmap_top, int(b.width), int(b.rows), {}};
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const uint8_t* row = b.buffer + y * b.pitch;
                    g.coverage.push_back(mono ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x]);
                }
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return g;
}

class TrueTypeStylesWindow : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenStringLibrary(L)) return err;
        if (vcErrorCode err = OpenLayersLibrary(L)) return err;
        if (vcErrorCode err = OpenTextLibrary(L)) return err;
        return InitFonts(L);
    }
    void FreeMoreObjects() override { FreeAllText(L); }

    // The window's grey levels (the blue channel of white text on black).
    std::vector<int> Shown(const vcDisplay* d, const std::string& screenshot = {}) {
        SyncBackEnd();
        XSync(test_, False);
        if (!screenshot.empty()) vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, screenshot);
        std::vector<int> grey;
        for (uint32_t v : vctest::ReadDrawableArgb(test_, X11WindowOf(d)->window, kWidth, kHeight))
            grey.push_back(int(v & 0xFF));
        return grey;
    }
    unsigned EnginePpem() { return GetTrueTypeFace(GetCurrentFont())->size->metrics.x_ppem; }
    // Display n, borderless, selected and open on the suite's server.
    vcDisplay* OpenNumbered(int n) {
        const vctest::Kept table = Table([&] {
            Field("width", kWidth), Field("height", kHeight), Field("borderless", 1);
        });
        EXPECT_EQ(Call("createdisplay", {n, table}), 0);
        vcDisplay* d = FindListedDisplay({n, nullptr});
        if (!d) return nullptr;
        CopyStringBounded(d->xServer, sizeof d->xServer, server().c_str());
        EXPECT_EQ(Call("selectdisplay", {n}), 0);
        EXPECT_EQ(Call("opendisplay", {n}), 0);
        return d;
    }
};

// The pixels that differ from the glyph drawn with its pen at (kX, the
// line's top kY), anti-aliased coverage within 2 levels; the rest black.
int Mismatches(const std::vector<int>& shown, const Glyph& g, int baseline, bool antiAlias) {
    std::vector<int> want(shown.size(), 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x) {
            const int wx = kX + g.left + x, wy = kY + baseline - g.top + y;
            if (wx >= 0 && wy >= 0 && wx < kWidth && wy < kHeight)
                want[size_t(wy) * kWidth + wx] = g.coverage[y * g.width + x];
        }
    int differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += std::abs(shown[i] - want[i]) > (antiAlias ? 2 : 0);
    return differ;
}

TEST_F(TrueTypeStylesWindow, EachStyleIsAppliedOnceWhereverTheTextGoes) {
    struct Path {
        const char* name;
        bool layers;
        bool object;
    };
    const Path paths[] = {{"TextOut", false, false}, {"text object", false, true}, {"text layer", true, false}};
    Ok("setfont", {":::default_sans", 24});
    int n = 0;
    for (int style : {BOLD, ITALIC, BOLD | ITALIC, ANTIALIAS | BOLD, ANTIALIAS | ITALIC, ANTIALIAS | BOLD | ITALIC}) {
        for (const Path& p : paths) {
            const std::string name = std::string(p.name) + " style " + std::to_string(style);
            SCOPED_TRACE(name);
            vcDisplay* d = OpenNumbered(++n);
            ASSERT_NE(d, nullptr);
            if (p.layers) Ok("enablelayers");
            Ok("setfontstyle", {NORMAL});
            Ok("setfontstyle", {style});
            if (p.object) {
                ASSERT_EQ(Call("createtextobject", {n, "H"}), 0);
                Ok("displaytextobject", {n, kX, kY});
            } else {
                Ok("textout", {kX, kY, "H"});
            }
            const Glyph g = ReferenceGlyph(EnginePpem(), 'H', style);
            ASSERT_FALSE(g.coverage.empty());
            const bool look = style == ITALIC && !p.layers && !p.object;
            EXPECT_EQ(Mismatches(Shown(d, look ? "truetype_italic_h" : ""), g, GetCurrentFont()->baseline,
                                 style & ANTIALIAS),
                      0);
            Ok("closedisplay", {n});
        }
    }
}

// A wide border of an EDGE text layer is its ink grown: every pixel near
// the ink the border's colour, none beyond the border's size. Scaled with
// a border of 500 it is done at once: the blur the border is cut from
// spreads this little ink too thin to reach a level anywhere (as the full
// blur, which took tens of seconds, did too), so the text stands alone.
TEST_F(TrueTypeStylesWindow, WideEdgeBordersOfTextLayersSurroundTheText) {
    vcDisplay* d = OpenNumbered(1);
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfont", {":::default_sans", 24});
    Ok("setfontstyle", {EDGE, 0x0000FF, 2});
    Ok("textout", {64, 24, "Hi"});
    constexpr int kSize = 40;
    Ok("setlayerstyle", {1, Table([&] { Field("outlinethickness", kSize); })});
    SyncBackEnd();
    XSync(test_, False);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, "text_layer_wide_edge");
    std::vector<uint32_t> shown = WindowRgb(d, kWidth, kHeight);
    std::vector<std::pair<int, int>> ink;
    for (int i = 0; i < kWidth * kHeight; ++i)
        if (shown[size_t(i)] == 0xFFFFFF) ink.push_back({i % kWidth, i / kWidth});
    ASSERT_GT(ink.size(), 50u);
    int wrong = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const uint32_t v = shown[size_t(i)];
        if (v == 0xFFFFFF) continue;
        int nearest = INT32_MAX;
        for (const auto& [x, y] : ink)
            nearest = std::min(nearest, (i % kWidth - x) * (i % kWidth - x) + (i / kWidth - y) * (i / kWidth - y));
        const bool ok = nearest <= 20 * 20 ? v == 0x0000FF : nearest > kSize * kSize ? v == 0 : v == 0x0000FF || v == 0;
        if (!ok && ++wrong < 5) ADD_FAILURE() << i % kWidth << "," << i / kWidth << " is " << std::hex << v;
    }
    EXPECT_EQ(wrong, 0);

    Ok("setlayerstyle", {1, Table([&] { Field("outlinethickness", 500); })});
    Ok("scalelayer", {1, 120, 90});
    SyncBackEnd();
    XSync(test_, False);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, "text_layer_scaled_edge_500");
    shown = WindowRgb(d, kWidth, kHeight);
    int white = 0, other = 0;
    for (uint32_t v : shown) white += v == 0xFFFFFF, other += v != 0xFFFFFF && v;
    EXPECT_GT(white, 500);  // the scaled text
    EXPECT_EQ(other, 0);
}

// Text too large for any picture (a TrueType font at 65535 pixels, or a
// text layer's font size set to that) is refused with the bitmap code,
// and what was shown stays.
TEST_F(TrueTypeStylesWindow, TextTooLargeForAPictureIsRefused) {
    vcDisplay* d = OpenNumbered(1);
    ASSERT_NE(d, nullptr);
    auto count = [&] {
        int n = 0;
        for (const vcLayer* l = d->bgpic->layers.head; l; l = l->next) ++n;
        return n;
    };
    Ok("setfont", {":::default_sans", 65535});
    EXPECT_EQ(Call("textout", {0, 0, "A"}), ERR_BITMAP);
    EXPECT_EQ(Message(ERR_BITMAP), "Error allocating bitmap!");
    Ok("enablelayers");
    EXPECT_EQ(Call("textout", {0, 0, "A"}), ERR_BITMAP);
    EXPECT_EQ(count(), 0);
    Ok("setfont", {":::default_sans", 24});
    Ok("textout", {kX, kY, "H"});
    const std::vector<int> before = Shown(d);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(Call("setlayerstyle", {1, Table([&] { Field("fontsize", 65535); })}), ERR_BITMAP);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(Shown(d), before);
    int lit = 0;
    for (int v : before) lit += v != 0;
    EXPECT_GT(lit, 50);
}

// FreeType's coverage of a text drawn as one outline: the glyphs' outlines
// (as the engine loads them from the face's file) each at its pen position,
// the line's top at (kX, kY), rendered together, so that where glyphs
// overlap their areas add up (to full at most). Laid over the window,
// kWidth x kHeight; empty when FreeType fails.
std::vector<int> ReferenceText(const char* file, unsigned ppem, int baseline, const std::string& text,
                               const std::vector<int>& pens) {
    std::vector<int> coverage;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library)) return coverage;
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    bool loaded = FT_New_Face(library, file, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, ppem, 0) == 0;
    for (size_t i = 0; loaded && i < text.size(); ++i) {
        loaded = FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(uint8_t(text[i]))), FT_LOAD_NO_AUTOHINT) == 0;
        if (!loaded) break;
        const FT_Outline& o = face->glyph->outline;
        const short first = short(points.size());
        for (int k = 0; k < o.n_points; ++k) {
            points.push_back({o.points[k].x + (kX + pens[i]) * 64, o.points[k].y + (kHeight - kY - baseline) * 64});
            tags.push_back(o.tags[k]);
        }
        for (int k = 0; k < o.n_contours; ++k) ends.push_back(short(first + o.contours[k]));
    }
    if (loaded) {
        FT_Outline whole{};
        whole.n_points = short(points.size());
        whole.n_contours = short(ends.size());
        whole.points = points.data();
        whole.tags = tags.data();
        whole.contours = ends.data();
        std::vector<uint8_t> pixels(size_t(kWidth * kHeight), 0);
        FT_Bitmap bitmap{};
        bitmap.rows = kHeight;
        bitmap.width = kWidth;
        bitmap.pitch = kWidth;  // top row first
        bitmap.buffer = pixels.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (FT_Outline_Get_Bitmap(library, &whole, &bitmap) == 0) coverage.assign(pixels.begin(), pixels.end());
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

// Where glyphs overlap ("ff", "ij", kerned pairs), a pixel shows the larger
// of their coverages: at least half of what the whole text's outline
// covers there (two glyphs add at most two) and never more. Only sizes at
// which the two glyphs share pixels show it; each text has some.
TEST_F(TrueTypeStylesWindow, OverlappingGlyphsKeepTheLargerCoverage) {
    struct Path {
        const char* name;
        bool layers;
        bool object;
        bool tagged;  // laid out by runs, as any styled text
    };
    const Path paths[] = {{"TextOut", false, false, false},
                          {"styled TextOut", false, false, true},
                          {"text object", false, true, false},
                          {"text layer", true, false, false}};
    const struct Case {
        const char* font;
        const char* file;
        const char* text;
    } cases[] = {
        {":::default_sans", kVera, "ff"},        {":::default_serif", kVeraSerif, "ff"},
        {":::default_serif", kVeraSerif, "ij"},  {":::default_serif", kVeraSerif, "Ty"},
        {":::default_serif", kVeraSerif, "To"},
    };
    int n = 0;
    for (const Case& c : cases) {
        int overlapping = 0;
        for (int size = 10; size <= 40; ++size) {
            Ok("setfont", {c.font, size});
            Ok("setfontstyle", {ANTIALIAS});
            // Each glyph's pen: the text up to it less one step of its own.
            const std::string text = c.text;
            std::vector<int> pens;
            for (size_t i = 0; i < text.size(); ++i) {
                Ok("textwidth", {text.substr(0, i + 1)});
                const double upTo = Num(1);
                Ok("textwidth", {text.substr(i, 1)});
                pens.push_back(int(upTo - Num(1)));
            }
            const unsigned ppem = EnginePpem();
            const int baseline = GetCurrentFont()->baseline;
            const std::vector<int> whole = ReferenceText(c.file, ppem, baseline, text, pens);
            const std::vector<int> first = ReferenceText(c.file, ppem, baseline, text.substr(0, 1), {0});
            const std::vector<int> second = ReferenceText(c.file, ppem, baseline, text.substr(1, 1), {pens[1]});
            ASSERT_EQ(whole.size(), size_t(kWidth * kHeight));
            ASSERT_EQ(first.size(), whole.size());
            ASSERT_EQ(second.size(), whole.size());
            bool shared = false;
            for (size_t i = 0; i < whole.size() && !shared; ++i) shared = first[i] > 0 && second[i] > 0;
            if (!shared) continue;
            ++overlapping;
            for (const Path& p : paths) {
                SCOPED_TRACE(std::string(p.name) + " \"" + text + "\" in " + c.font + " " + std::to_string(size));
                vcDisplay* d = OpenNumbered(++n);
                ASSERT_NE(d, nullptr);
                if (p.layers) Ok("enablelayers");
                if (p.object) {
                    ASSERT_EQ(Call("createtextobject", {n, text}), 0);
                    Ok("displaytextobject", {n, kX, kY});
                } else {
                    Ok("textout", {kX, kY, p.tagged ? "[color=$FFFFFF]" + text + "[/color]" : text});
                }
                const std::vector<int> shown = Shown(d);
                int low = 0, high = 0;
                for (size_t i = 0; i < shown.size(); ++i) {
                    low += 2 * shown[i] + 2 < whole[i];
                    high += shown[i] > whole[i] + 2;
                }
                EXPECT_EQ(low, 0);
                EXPECT_EQ(high, 0);
                Ok("closedisplay", {n});
            }
        }
        EXPECT_GT(overlapping, 0) << c.text << " in " << c.font;
    }
}

// Plain, bold, italic and both, mono and anti-aliased, as TextOut draws
// them on one line each (saved for the eye too): every mix draws a line of
// its own, mono lines hold only the pen's colour, anti-aliased ones grey
// between, and bold lines cover more than plain ones.
TEST_F(TrueTypeStylesWindow, EveryStyleMixDrawsALineOfItsOwn) {
    constexpr int kSheetWidth = 320, kSheetHeight = 200, kLine = 24;
    vcDisplay* d = OpenDisplay(kSheetWidth, kSheetHeight);
    ASSERT_NE(d, nullptr);
    Ok("setfont", {":::default_sans", 18});
    const int styles[] = {NORMAL,    BOLD,      ITALIC,           BOLD | ITALIC, ANTIALIAS, ANTIALIAS | BOLD,
                          ANTIALIAS | ITALIC, ANTIALIAS | BOLD | ITALIC};
    int y = 2;
    for (int style : styles) {
        Ok("setfontstyle", {NORMAL});
        Ok("setfontstyle", {style});
        Ok("textout", {4, y, "Hamburgefonts [i]italic[/i] and more"});
        y += kLine;
    }
    SyncBackEnd();
    XSync(test_, False);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kSheetWidth, kSheetHeight, "truetype_styles_window");
    const std::vector<uint32_t> window = vctest::ReadDrawableArgb(test_, X11WindowOf(d)->window, kSheetWidth, kSheetHeight);
    ASSERT_EQ(window.size(), size_t(kSheetWidth) * kSheetHeight);
    std::vector<std::vector<int>> lines;
    std::vector<int> covered;
    for (size_t i = 0; i < std::size(styles); ++i) {
        std::vector<int> grey;
        int lit = 0, between = 0;
        for (int row = 2 + int(i) * kLine; row < 2 + int(i + 1) * kLine; ++row)
            for (int x = 0; x < kSheetWidth; ++x) {
                const int level = int(window[size_t(row) * kSheetWidth + x] & 0xFF);
                grey.push_back(level);
                lit += level != 0;
                between += level != 0 && level != 255;
            }
        EXPECT_GT(lit, 100) << "style " << styles[i];
        if (styles[i] & ANTIALIAS) EXPECT_GT(between, 0) << "style " << styles[i];
        else EXPECT_EQ(between, 0) << "style " << styles[i];
        for (size_t j = 0; j < lines.size(); ++j) EXPECT_NE(grey, lines[j]) << "styles " << styles[j] << ", " << styles[i];
        lines.push_back(grey);
        covered.push_back(lit);
    }
    for (size_t plain : {size_t(0), size_t(2), size_t(4), size_t(6)})
        EXPECT_GT(covered[plain + 1], covered[plain]) << "bold over style " << styles[plain];
}

}  // namespace
}  // namespace texttest
