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

// For the eye: plain, bold, italic and both, mono and anti-aliased, as
// TextOut draws them.
TEST_F(TrueTypeStylesWindow, AScreenshotOfStyledVera) {
    vcDisplay* d = OpenDisplay(320, 200);
    ASSERT_NE(d, nullptr);
    Ok("setfont", {":::default_sans", 18});
    int y = 2;
    for (int style : {NORMAL, BOLD, ITALIC, BOLD | ITALIC, ANTIALIAS, ANTIALIAS | BOLD, ANTIALIAS | ITALIC,
                      ANTIALIAS | BOLD | ITALIC}) {
        Ok("setfontstyle", {NORMAL});
        Ok("setfontstyle", {style});
        Ok("textout", {4, y, "Hamburgefonts [i]italic[/i] and more"});
        y += 24;
    }
    SyncBackEnd();
    XSync(test_, False);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 320, 200, "truetype_styles_window");
}

}  // namespace
}  // namespace texttest
