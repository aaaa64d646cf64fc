// Print, TextOut and the cursor commands on a 640 x 480 display without
// layers, read back from the X server, and text drawn into a brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include "brush/library_window.h"
#include "core/vm/api.h"
#include "layers/layers_library.h"
#include "libs/string/string_library.h"
#include "support/amiga_font_writer.h"
#include "support/paths.h"
#include "surface/bitmap_fixtures.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/script_values.h"
#include "text/text_layout.h"
#include "text/text_library.h"
#include "text/text_style.h"

namespace texttest {
namespace {

using vctest::Kept;
using vctest::Nil;

class TextWindow : public brushtest::LibraryWindow {
protected:
    // The display's size.
    static constexpr int kWidth = 640, kHeight = 480;
    static void SetUpTestSuite() { StartServer(24, false, 800, 600); }
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenStringLibrary(L)) return err;
        if (vcErrorCode err = OpenTextLibrary(L)) return err;
        return InitFonts(L);
    }
    void FreeMoreObjects() override { FreeAllText(L); }

    vcDisplay* Open() { return OpenDisplay(kWidth, kHeight); }
    // The window's pixels, RGB.
    std::vector<uint32_t> Shown(const vcDisplay* d) {
        return WindowRgb(d, kWidth, kHeight);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + x]; }
    // The rectangle (x, y, w, h) of the picture.
    static std::vector<uint32_t> Cut(const std::vector<uint32_t>& p, int x, int y, int w, int h) {
        std::vector<uint32_t> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(At(p, x + i, y + j));
        return out;
    }
    static int Lit(const std::vector<uint32_t>& p) {
        return int(std::count_if(p.begin(), p.end(), [](uint32_t v) { return v != 0; }));
    }
    // Rows from y0 to y1 (exclusive) that hold something not black.
    static std::pair<int, int> InkRows(const std::vector<uint32_t>& p, int y0, int y1) {
        int top = -1, bottom = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (At(p, x, y)) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return {top, bottom};
    }
    vcBrush* Brush(int32_t number) {
        vcBrush* b = nullptr;
        FindBrushById(L, {number, nullptr}, &b, FIND_HARDWARE);
        return b;
    }
    std::pair<int32_t, int32_t> Cursor(const vcDisplay* d) { return {d->drawLimits[0], d->drawLimits[1]}; }
};

TEST_F(TextWindow, PrintMovesTheCursorAlikeOnBothPaths) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    using P = std::pair<int32_t, int32_t>;
    Ok("print", {"Hello"});  // plain: drawn line by line
    EXPECT_EQ(Cursor(d), P(40, 0));
    Ok("locate", {0, 16});
    Ok("print", {"[b][/b]Hello"});  // tags: laid out in runs
    EXPECT_EQ(Cursor(d), P(40, 16));
    Ok("locate", {0, 32});
    Ok("print", {1, "a", Nil{}});
    EXPECT_EQ(Cursor(d), P(56, 32));
    Ok("locate", {0, 48});
    Ok("print", {"1 a Nil"});
    std::vector<uint32_t> shown = Shown(d);
    EXPECT_GT(Lit(Cut(shown, 0, 0, 40, 8)), 20);
    EXPECT_EQ(Cut(shown, 0, 0, 48, 8), Cut(shown, 0, 16, 48, 8));
    EXPECT_EQ(Cut(shown, 0, 32, 64, 8), Cut(shown, 0, 48, 64, 8));

    // NPrint ends the line: left margin, one line lower; so does "\n".
    Ok("setmargins", {8, 600});
    EXPECT_EQ(Cursor(d), P(8, 0));
    Ok("locate", {100, 64});
    Ok("nprint", {"ab"});
    EXPECT_EQ(Cursor(d), P(8, 72));
    Ok("print", {"x\n"});
    EXPECT_EQ(Cursor(d), P(8, 80));
    Ok("print", {"[u]x[/u]\n\n"});
    EXPECT_EQ(Cursor(d), P(8, 96));
}

TEST_F(TextWindow, PrintWrapsAtTheRightMargin) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    using P = std::pair<int32_t, int32_t>;
    // 91 pixels wide: eleven characters a line.
    Ok("setmargins", {10, 100});
    Ok("print", {"aaaa bbbb cccc dddd eeee"});
    EXPECT_EQ(Cursor(d), P(10 + 32, 16));
    std::vector<uint32_t> shown = Shown(d);
    const auto rows = InkRows(shown, 0, 100);  // three lines of topaz
    EXPECT_LE(rows.first, 1);
    EXPECT_GT(rows.second, 16);
    EXPECT_LT(rows.second, 24);
    EXPECT_EQ(Lit(Cut(shown, 101, 0, kWidth - 101, 24)), 0);
    EXPECT_EQ(Lit(Cut(shown, 0, 0, 10, 24)), 0);

    // A word wider than the limit stays on its line, cut at the margin.
    Ok("setmargins", {200, 239});
    Ok("print", {"abcdefghij k"});
    EXPECT_EQ(Cursor(d), P(208, 8));
    shown = Shown(d);
    EXPECT_GT(Lit(Cut(shown, 200, 0, 40, 8)), 40);
    EXPECT_EQ(Lit(Cut(shown, 240, 0, 80, 8)), 0);
    EXPECT_GT(Lit(Cut(shown, 200, 8, 8, 8)), 5);
}

TEST_F(TextWindow, CursorMarginAndTabCommands) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    using P = std::pair<int32_t, int32_t>;
    // Without tab stops a tab breaks the line.
    Ok("print", {"a\tb"});
    EXPECT_EQ(Cursor(d), P(8, 8));
    Ok("locate", {0, 40});
    Ok("addtab", {100, 50});
    EXPECT_EQ(std::vector<int32_t>(d->tabStops, d->tabStops + d->tabStopCount), (std::vector<int32_t>{50, 100}));
    Ok("print", {"a\tb\tc\td"});
    EXPECT_EQ(Cursor(d), P(8, 48));
    std::vector<uint32_t> shown = Shown(d);
    EXPECT_GT(Lit(Cut(shown, 50, 40, 8, 8)), 5);
    EXPECT_GT(Lit(Cut(shown, 100, 40, 8, 8)), 5);
    EXPECT_EQ(Lit(Cut(shown, 8, 40, 42, 8)), 0);

    for (int i = 2; i < 32; ++i) Ok("addtab", {i * 10});
    EXPECT_EQ(Call("addtab", {7}), ERR_INTERNAL);
    Ok("resettabs");
    EXPECT_EQ(d->tabStopCount, 0);
    EXPECT_EQ(Call("addtab", {5, -1, 6}), ERR_NEGCOORDS);
    EXPECT_EQ(d->tabStopCount, 1);  // the values before the bad one stay

    EXPECT_EQ(Call("setmargins", {10, 5}), ERR_WRONGUSAGE);
    // Clamped first: a right margin beyond the display becomes its last
    // column, and a left margin past that is refused.
    EXPECT_EQ(Call("setmargins", {700, 800}), ERR_WRONGUSAGE);
    Ok("setmargins", {-5, 5000});
    EXPECT_EQ(d->drawLimits[2], 0);
    EXPECT_EQ(d->drawLimits[3], kWidth - 1);
    EXPECT_EQ(Call("locate", {CENTER, 10}), ERR_NOCOORDCST);
    EXPECT_EQ(Call("locate", {10, TOP}), ERR_NOCOORDCST);
    Ok("setmargins", {20, 300});
    Ok("locate", {5000, 10});
    EXPECT_EQ(Cursor(d), P(20, 10));
}

TEST_F(TextWindow, ACursorAtTheBottomOfTheRangeStaysThere) {
    // Locate takes any row; the lines printed there move the cursor down
    // as far as it goes, and show nothing.
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    using P = std::pair<int32_t, int32_t>;
    Ok("locate", {0, 2147483647.0});
    Ok("print", {"Hello\nagain"});  // plain: drawn line by line
    EXPECT_EQ(Cursor(d), P(40, INT32_MAX));
    Ok("print", {"[b]Hello[/b]\n"});  // tags: laid out in runs
    Ok("nprint", {"ab"});
    EXPECT_EQ(Cursor(d), P(0, INT32_MAX));
    EXPECT_EQ(Lit(Shown(d)), 0);
}

TEST_F(TextWindow, BadTextDrawsNothing) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    struct Case {
        const char* text;
        vcErrorCode error;
    };
    const Case cases[] = {
        {"a]b", ERR_TEXTSYNTAX}, {"[b", ERR_SQBRACKETCLOSE}, {"[x]", ERR_UNKTEXTFMT}, {"[bold]", ERR_UNKTEXTFMT},
        {"[color]", ERR_TEXTARG}, {"ok [shadow=0,65]", ERR_WRONGUSAGE}, {"[edge=0,9]", ERR_WRONGUSAGE},
        {"ok [/color]", ERR_TEXTSYNTAX}, {"\xC3", ERR_INVALIDUTF8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("textout", {0, 0, c.text}), c.error) << c.text;
        EXPECT_EQ(Call("print", {c.text}), c.error) << c.text;
    }
    EXPECT_EQ(Call("setfontstyle", {EDGE, 0xFF0000, 10}), 0);
    EXPECT_EQ(Call("textout", {0, 0, "[edge=$FF]x"}), ERR_WRONGUSAGE);
    Ok("setfontstyle", {NORMAL});
    EXPECT_EQ(Lit(Shown(d)), 0);
    EXPECT_EQ(Cursor(d), std::make_pair(0, 0));
}

TEST_F(TextWindow, TextOutArgumentsAndEncodings) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("getdefaultencoding");
    EXPECT_EQ(Num(1), 1);
    EXPECT_EQ(Num(2), 1);
    EXPECT_EQ(Call("setdefaultencoding", {2}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("setdefaultencoding", {0, 2}), ERR_WRONGUSAGE);
    Ok("setdefaultencoding", {0, 1});
    Ok("getdefaultencoding");
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(Num(2), 1);
    Ok("textout", {0, 0, "\xC3"});  // ISO 8859-1 now
    Ok("setdefaultencoding", {1});
    EXPECT_EQ(Call("textout", {0, 0, "\xC3"}), ERR_INVALIDUTF8);

    EXPECT_EQ(Call("textout", {0, 0, "x", Options({{"wordwrap", -1}})}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("textout", {0, 0, "x", Options({{"encoding", 2}})}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("textout", {0, 0, "x", LEFT, -5}), ERR_WRONGUSAGE);
    // Options and a fifth argument: the table is taken as the alignment.
    EXPECT_EQ(Call("textout", {0, 0, "x", Options({}), 5}), ERR_NUMEXPECTED);
    EXPECT_EQ(Message(ERR_NUMEXPECTED), "Number expected in argument 4!");

    auto table = [&](int entries) {
        NewTable(L);
        PushString(L, "wordwraptable");
        NewTable(L);
        for (int i = 0; i < entries; ++i) {
            PushNumber(L, i + 1);
            SetTableIndexRaw(L, -2, i);
        }
        SetTableRaw(L, -3);
        return Keep();
    };
    EXPECT_EQ(Call("textout", {0, 0, "a b", table(32767)}), ERR_INTERNAL);
    // A table names the words that begin new lines.
    Ok("textout", {0, 100, "aa bb cc", table(2)});
    std::vector<uint32_t> shown = Shown(d);
    EXPECT_GT(Lit(Cut(shown, 0, 100, 16, 8)), 5);   // aa
    EXPECT_GT(Lit(Cut(shown, 0, 108, 16, 8)), 5);   // bb, word 1
    EXPECT_GT(Lit(Cut(shown, 0, 116, 16, 8)), 5);   // cc, word 2
    EXPECT_EQ(Lit(Cut(shown, 16, 100, 100, 24)), 0);
}

TEST_F(TextWindow, TranslucentAndAntiAliasedText) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("textout", {0, 0, "HH"});
    Ok("setfontcolor", {double(0x80FFFFFF)});
    Ok("textout", {0, 20, "HH"});
    std::vector<uint32_t> shown = Shown(d);
    int glyph = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t solid = At(shown, x, y), faded = At(shown, x, y + 20);
            if (solid == 0) {
                EXPECT_EQ(faded, 0u);
                continue;
            }
            ++glyph;
            for (int shift : {0, 8, 16}) EXPECT_NEAR(int((faded >> shift) & 0xFF), 127, 1) << x << "," << y;
        }
    EXPECT_GT(glyph, 10);

    Ok("setfontcolor", {0xFFFFFF});
    Ok("setfontstyle", {ANTIALIAS});
    EXPECT_EQ(Call("textout", {0, 40, "topaz"}), ERR_ANTIALIAS);
    Ok("setfont", {":::default_sans", 16});
    Ok("setfontstyle", {ANTIALIAS});
    Ok("textout", {0, 40, "Vera"});
    shown = Shown(d);
    int grey = 0, white = 0;
    for (uint32_t v : Cut(shown, 0, 40, 80, 20)) {
        const uint32_t g = v & 0xFF;
        if (g == 255) ++white;
        else if (g > 0) ++grey;
    }
    EXPECT_GT(grey, 10);
    EXPECT_GT(white, 0);
}

TEST_F(TextWindow, ScaledText) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    // topaz is a bitmap font: its image is scaled, pixel by pixel.
    Ok("textout", {0, 0, "Hg"});
    Ok("textout", {0, 20, "Hg", Options({{"scalex", 2}, {"scaley", 2}})});
    std::vector<uint32_t> shown = Shown(d);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    ASSERT_EQ(At(shown, 2 * x + i, 20 + 2 * y + j), At(shown, x, y)) << x << "," << y;
    // Vera is drawn at twice its size, not scaled up.
    Ok("setfont", {":::default_sans", 16});
    Ok("textout", {0, 100, "H"});
    Ok("textout", {0, 200, "H", Options({{"scalex", 2}, {"scaley", 2}})});
    shown = Shown(d);
    const auto one = InkRows(shown, 100, 200), two = InkRows(shown, 200, 300);
    ASSERT_GE(one.first, 0);
    ASSERT_GE(two.first, 0);
    EXPECT_NEAR(two.second - two.first + 1, 2 * (one.second - one.first + 1), 1);
    // Turned a quarter, at twice the size: the font is drawn at that size and
    // the picture turned, so the line stands upright and twice as long.
    Ok("textout", {450, 10, "Hello"});
    Ok("textout", {540, 200, "Hello", Options({{"scalex", 2}, {"scaley", 2}, {"rotate", 90}})});
    shown = Shown(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, "text_scaled");
    auto box = [&](int x0, int y0, int x1, int y1) {
        int l = kWidth, t = kHeight, r = -1, b = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (At(shown, x, y)) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        return std::make_pair(r - l + 1, b - t + 1);
    };
    const auto flat = box(400, 0, kWidth, 60), upright = box(400, 70, kWidth, kHeight);
    EXPECT_NEAR(upright.second, 2 * flat.first, 4);
    EXPECT_NEAR(upright.first, 2 * flat.second, 4);
    // The font is back at its own size afterwards.
    EXPECT_EQ(GetCurrentFont()->scaleX, 1.0);
}

TEST_F(TextWindow, BordersShadowsAndCentring) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("setfontstyle", {EDGE, 0x0000FF, 2});
    // Centred by its image (20 wide with the border), then moved by the
    // border's offset: the same picture as at x 310.
    Ok("textout", {CENTER, 200, "Hi"});
    Ok("textout", {310, 300, "Hi"});
    std::vector<uint32_t> shown = Shown(d);
    EXPECT_EQ(Cut(shown, 290, 195, 60, 16), Cut(shown, 290, 295, 60, 16));
    EXPECT_GT(Lit(Cut(shown, 308, 198, 20, 12)), 20);
    EXPECT_EQ(Lit(Cut(shown, 290, 195, 18, 16)), 0);
    bool blue = false;
    for (uint32_t v : Cut(shown, 308, 198, 20, 12)) blue = blue || v == 0x0000FF;
    EXPECT_TRUE(blue);

    // A south-east shadow of 3 reaches 3 right and below the glyphs.
    Ok("setfontstyle", {NORMAL});
    Ok("setfontstyle", {SHADOW, 0xFF0000, 3, 3});
    Ok("textout", {100, 100, "I"});
    shown = Shown(d);
    int right = -1, bottom = -1;
    for (int y = 95; y < 120; ++y)
        for (int x = 95; x < 120; ++x)
            if (At(shown, x, y) == 0xFF0000) right = std::max(right, x), bottom = std::max(bottom, y);
    int plainRight = -1, plainBottom = -1;
    for (int y = 95; y < 120; ++y)
        for (int x = 95; x < 120; ++x)
            if (At(shown, x, y) == 0xFFFFFF) plainRight = std::max(plainRight, x), plainBottom = std::max(plainBottom, y);
    EXPECT_EQ(right, plainRight + 3);
    EXPECT_EQ(bottom, plainBottom + 3);
}

TEST_F(TextWindow, TextIntoABrush) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {1, 64, 16, 0});
    Ok("selectbrush", {1});
    Ok("textout", {0, 0, "Hi"});                  // plain
    Ok("textout", {24, 0, "[b]Hi[/b]"});          // in runs
    Ok("print", {"ab"});                          // at the brush's own cursor
    Ok("endselect");
    Ok("textout", {0, 0, "Hi"});
    Ok("textout", {24, 0, "[b]Hi[/b]"});
    Ok("print", {"ab"});
    const std::vector<uint32_t> shown = Shown(d);
    const std::vector<uint32_t> brush = bitmap_test::Words(Brush(1)->bitmap);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(brush[size_t(y) * 64 + x] & 0xFFFFFF, At(shown, x, y)) << x << "," << y;
    EXPECT_GT(Lit(Cut(shown, 0, 0, 64, 8)), 30);
}

// A scene of every style (saved for the eye too): topaz and Vera, a
// border, a shadow, translucent and anti-aliased text, wrapped and centred
// lines; the styles' colours show on their lines.
TEST_F(TextWindow, StyledTextShowsTheColoursOfItsStyles) {
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("print", {"topaz 8: Print at the cursor, [b]bold[/b] [i]italic[/i] [u]underlined[/u]"});
    Ok("setfontstyle", {EDGE, 0x0093DD, 1});
    Ok("textout", {8, 24, "topaz with a border"});
    Ok("setfontstyle", {NORMAL});
    Ok("setfontstyle", {SHADOW, 0x606060, 2, 3});
    Ok("textout", {8, 44, "[color=$FFD000]topaz[/color] with a shadow"});
    Ok("setfont", {":::default_sans", 16});
    Ok("setfontstyle", {NORMAL});
    Ok("setfontstyle", {ANTIALIAS});
    Ok("textout", {8, 80, "Vera Sans 16, anti-aliased"});
    Ok("setfontstyle", {EDGE, 0xC00000, 2});
    Ok("textout", {8, 110, "Vera with a soft border"});
    Ok("setfontstyle", {NORMAL});
    Ok("setfontstyle", {ANTIALIAS});
    Ok("setfontstyle", {SHADOW, 0x404040, 3, 3});
    Ok("setfontstyle", {EDGE, 0x2060FF, 1});
    Ok("textout", {8, 150, "Vera, shadow and border", Options({{"scalex", 1.5}, {"scaley", 1.5}})});
    Ok("setfontstyle", {NORMAL});
    Ok("setfontstyle", {ANTIALIAS});
    Ok("setfontcolor", {double(0x80FFFFFF)});
    Ok("textout", {8, 200, "translucent Vera over [color=$00FF00]green[/color]"});
    Ok("setfontcolor", {0xFFFFFF});
    Ok("textout", {CENTER, 240,
                   "Centred and justified lines wrap at 300 pixels: the quick brown fox jumps over the lazy dog.",
                   Fields({{"align", -110001}, {"wordwrap", 300}})});
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, kWidth, kHeight, "text_styles");
    const std::vector<uint32_t> shown = Shown(d);
    EXPECT_GT(Lit(shown), 2000);
    // The colours the styles bring, on their lines.
    struct Case {
        const char* what;
        int top, bottom;
        uint32_t colour;
    };
    const Case cases[] = {
        {"border", 23, 33, 0x0093DD},
        {"colour tag", 44, 52, 0xFFD000},
        {"shadow", 44, 56, 0x606060},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> line = Cut(shown, 0, c.top, kWidth, c.bottom - c.top);
        EXPECT_GT(std::count(line.begin(), line.end(), c.colour), 10) << c.what;
    }
}

// A text layer of a font whose glyphs have no width is an empty layer:
// made, scaled and shown without a word on the console.
class TextLayerWindow : public TextWindow {
protected:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = TextWindow::OpenMoreLibraries()) return err;
        return OpenLayersLibrary(L);
    }
};

TEST_F(TextLayerWindow, AZeroWidthFontMakesAnEmptyLayerQuietly) {
    vctest::TempDir fonts;
    vctest::AmigaFontSpec spec;
    spec.width = 0;
    spec.rows.assign(size_t(spec.height), "........");
    spec.locations = {0, 0, 0};
    spec.spacing = {0, 0, 0};
    vctest::WriteFile(fonts.file("zero.font"), vctest::WriteAmigaContents(0x0F00, {{"zero/8", 8}}));
    mkdir(fonts.file("zero").c_str(), 0755);
    vctest::WriteFile(fonts.file("zero/8"), vctest::WriteAmigaFont(spec));
    Ok("addfontpath", {fonts.path()});
    vcDisplay* d = Open();
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    Ok("setfont", {"zero.font", 8});
    testing::internal::CaptureStderr();
    Ok("textout", {10, 10, "AB"});
    Ok("scalelayer", {1, 40, 20});
    Ok("hidelayer", {1});
    Ok("showlayer", {1});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Lit(Shown(d)), 0);
}

}  // namespace
}  // namespace texttest
