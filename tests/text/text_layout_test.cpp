// The layout engine without a display: runs (position, word start, style)
// as the layout reports them, tag errors, line breaks, tabs, alignment,
// and the images text objects get.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "support/paths.h"
#include "support/sfnt_writer.h"
#include "surface/bitmap_draw.h"
#include "surface/bitmap_fixtures.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/truetype_engine.h"
#include "text/text_extent.h"
#include "text/text_fixture.h"
#include "text/text_layout.h"
#include "text/text_render_glyphs.h"

namespace texttest {
namespace {

using bitmap_test::Bit;
using bitmap_test::PlaneBytes;
using bitmap_test::PlaneRow;
using bitmap_test::Words;

struct LaidRun {
    std::string text;
    int32_t x, y;
    int32_t wordStart;
    bool operator==(const LaidRun& o) const {
        return text == o.text && x == o.x && y == o.y && wordStart == o.wordStart;
    }
};
std::ostream& operator<<(std::ostream& os, const LaidRun& r) {
    return os << "{\"" << r.text << "\", " << r.x << ", " << r.y << ", " << r.wordStart << "}";
}

struct Seen {
    std::vector<LaidRun> runs;
    std::vector<uint32_t> colours;
    std::vector<uint32_t> flags;
};

void Spy(const vcTextRun* runs, void* data) {
    auto* seen = static_cast<Seen*>(data);
    seen->runs.clear();
    seen->colours.clear();
    seen->flags.clear();
    for (const vcTextRun* r = runs; r; r = r->next) {
        seen->runs.push_back({std::string(r->text, r->length), r->x, r->y, r->wordStart});
        seen->colours.push_back(r->style.colour);
        seen->flags.push_back(r->style.flags);
    }
}

// An owned text image.
struct Image {
    vcTextImage image{};
    ~Image() {
        if (image.bitmap) FreeColorBitMap(image.bitmap);
        if (image.mask) FreeMask(image.mask);
        if (image.alpha) FreeAlphaChannel(image.alpha);
    }
};

class TextLayout : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        GetTextLayoutState()->runSpy = Spy;
        GetTextLayoutState()->runSpyData = &seen;
    }
    void TearDown() override {
        GetTextLayoutState()->runSpy = nullptr;
        TextTest::TearDown();
    }
    // A record of the global style around a copy of the text.
    vcTextRecord Record(const char* text) {
        vcTextRecord r;
        std::memset(&r, 0, sizeof r);
        r.style = *GetTextStyle();
        r.text = CopyHostText(text, std::strlen(text));
        r.alignment = TEXTALIGN_LEFT;
        return r;
    }
    vcErrorCode Lay(vcTextRecord* r, int32_t type = OBJTYPE_TEXTOBJECT, uint32_t flags = 0, Image* out = nullptr) {
        Image local;
        return LayoutText(L, nullptr, nullptr, r, type, 0, nullptr, nullptr, flags, out ? &out->image : &local.image);
    }
    // Lays the text out as a text object, the record adjusted first.
    template <typename Adjust>
    vcErrorCode Lay(const char* text, Adjust adjust, int32_t type = OBJTYPE_TEXTOBJECT, Image* out = nullptr) {
        vcTextRecord r = Record(text);
        adjust(r);
        const vcErrorCode err = Lay(&r, type, 0, out);
        FreeTextRecordContents(&r);
        return err;
    }
    vcErrorCode Lay(const char* text, Image* out = nullptr) {
        return Lay(text, [](vcTextRecord&) {}, OBJTYPE_TEXTOBJECT, out);
    }
    Seen seen;
};

TEST_F(TextLayout, BadTagsAreRefusedWithTheirCodes) {
    struct Case {
        const char* text;
        vcErrorCode error;
    };
    const Case cases[] = {
        {"a]b", ERR_TEXTSYNTAX},         {"[b", ERR_SQBRACKETCLOSE},     {"[b x]", ERR_SQBRACKETCLOSE},
        {"[x]", ERR_UNKTEXTFMT},         {"[bold]", ERR_UNKTEXTFMT},     {"[b=1]", ERR_UNKTEXTFMT},
        {"[color]", ERR_TEXTARG},        {"[/color]", ERR_TEXTSYNTAX},   {"[shadow=0,65]", ERR_WRONGUSAGE},
        {"[shadow=0,0]", ERR_WRONGUSAGE}, {"[edge=0,9]", ERR_WRONGUSAGE}, {"[color=\"x\"]", ERR_VALUEEXPECTED},
        {"[color=]", ERR_VALUEEXPECTED}, {"[color=#NOSUCHNAME]", ERR_FINDCST},
        {"[edge=1,2,3]", ERR_SQBRACKETCLOSE},
    };
    for (const Case& c : cases) {
        seen.runs.clear();
        EXPECT_EQ(Lay(c.text), c.error) << c.text;
        EXPECT_TRUE(seen.runs.empty()) << c.text;
    }
    const char* fine[] = {"[edge=$FF0000,8]x", "[shadow=0,64,9]x", "[ B ]x[ / b ]", "[COLOR = $FF , ]x"};
    EXPECT_EQ(Lay(fine[0]), 0);
    EXPECT_EQ(Lay(fine[1]), 0);
    EXPECT_EQ(Lay(fine[2]), 0);
    EXPECT_EQ(Lay(fine[3]), ERR_SQBRACKETCLOSE);  // a colour takes one value
    // The border size SetFontStyle allows (up to 64) is checked in a tag
    // that keeps it.
    GetTextStyle()->borderSize = 10;
    EXPECT_EQ(Lay("[edge=$FF]x"), ERR_WRONGUSAGE);
    EXPECT_EQ(Lay("[edge=$FF,3]x"), 0);
}

TEST_F(TextLayout, BracketsAndNestedColours) {
    ASSERT_EQ(Lay("[[b]]"), 0);
    ASSERT_EQ(seen.runs.size(), 1u);
    EXPECT_EQ(seen.runs[0].text, "[b]");

    GetTextStyle()->colour = 0x123456;
    ASSERT_EQ(Lay("[color=$FF0000]r[color=$FF00FF00]g[/color]r[/color]s"), 0);
    EXPECT_EQ(seen.colours, (std::vector<uint32_t>{0xFF0000, 0xFF00FF00, 0xFF0000, 0x123456}));
    EXPECT_EQ(seen.runs[1].text, "g");
    EXPECT_EQ(seen.runs[3].text, "s");

    // Literal text still collapses doubled brackets.
    vcTextRecord r = Record("[b] [[x]]");
    Image image;
    ASSERT_EQ(LayoutText(L, nullptr, nullptr, &r, OBJTYPE_TEXTOBJECT, 1, nullptr, nullptr, 0, &image.image), 0);
    FreeTextRecordContents(&r);
    ASSERT_EQ(seen.runs.size(), 1u);
    EXPECT_EQ(seen.runs[0].text, "[b] [x]");
}

// topaz 8: every character 8 pixels wide, lines 8 apart.
TEST_F(TextLayout, LinesBreakAtTheWrapLimit) {
    struct Case {
        const char* text;
        int32_t wrap;
        std::vector<LaidRun> runs;
    };
    const Case cases[] = {
        {"aa bb cc", 40, {{"aa bb ", 0, 0, 1}, {"cc", 0, 8, 1}}},
        {"aa bb cc", 0, {{"aa bb cc", 0, 0, 1}}},
        // A word wider than the limit stays where its line begins.
        {"abcdefgh ij", 40, {{"abcdefgh ", 0, 0, 1}, {"ij", 0, 8, 1}}},
        {"abcdefgh", 40, {{"abcdefgh", 0, 0, 1}}},
        // A tag inside a word keeps the word whole: it moves with its runs.
        {"xx ab[b]cd[/b]", 40, {{"xx ", 0, 0, 1}, {"ab", 0, 8, 1}, {"cd", 16, 8, 0}}},
        {"ab[b]cd[/b] ef", 24, {{"ab", 0, 0, 1}, {"cd", 16, 0, 0}, {" ", 32, 0, 1}, {"ef", 0, 8, 1}}},
        // Line breaks in the text, one font height each.
        {"a\n\nb", 0, {{"a", 0, 0, 1}, {"b", 0, 16, 1}}},
        {"a\r\nb", 0, {{"a", 0, 0, 1}, {"b", 0, 8, 1}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Lay(c.text, [&](vcTextRecord& r) { r.wrapLimit = c.wrap; }), 0) << c.text;
        EXPECT_EQ(seen.runs, c.runs) << c.text << " at " << c.wrap;
    }
}

// Vera Sans whose kerning table also kerns the blank: after "y" and
// before "T" (Vera itself has no pair with the blank).
std::string VeraKerningTheBlank(FT_Face vera) {
    std::string face = vctest::ReadFile(vctest::VeraFace("Vera.ttf"));
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(face[at]) << 8 | uint8_t(face[at + 1])); };
    auto put16 = [&](size_t at, uint16_t v) {
        face[at] = char(v >> 8);
        face[at + 1] = char(v);
    };
    size_t kern = 0;
    for (size_t i = 0, n = u16(4); i < n; ++i)
        if (face.compare(12 + 16 * i, 4, "kern") == 0) kern = size_t(u16(12 + 16 * i + 8)) << 16 | u16(12 + 16 * i + 10);
    // Version 0; its first subtable is of format 0: pairs after a 14-byte head.
    if (!kern || u16(kern) != 0 || (u16(kern + 4 + 4) >> 8) != 0) return {};
    const size_t pairs = kern + 4 + 14, count = u16(kern + 4 + 6);
    std::vector<std::array<uint16_t, 3>> table;
    for (size_t i = 0; i < count; ++i) table.push_back({u16(pairs + 6 * i), u16(pairs + 6 * i + 2), u16(pairs + 6 * i + 4)});
    const auto blank = uint16_t(FT_Get_Char_Index(vera, ' ')), T = uint16_t(FT_Get_Char_Index(vera, 'T')),
               y = uint16_t(FT_Get_Char_Index(vera, 'y'));
    table[0] = {y, blank, uint16_t(-260)};
    table[1] = {blank, T, uint16_t(-330)};
    std::sort(table.begin(), table.end());
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 3; ++k) put16(pairs + 6 * i + 2 * k, table[i][k]);
    return face;
}

// Runs of lines built word by word measure as their whole text: kerning
// where words meet blanks, styles changing inside words, a word wider than
// its line, several blanks, justified words, edge and shadow, UTF-8.
TEST_F(TextLayout, RunsMeasureAsTheirWholeText) {
    vcFont* vera = nullptr;
    ASSERT_EQ(LoadFont("Bitstream Vera Sans", 16, FONTENGINE_INBUILT, 1, 0, 0, &vera), 0);
    const std::string kerned = VeraKerningTheBlank(GetTrueTypeFace(vera));
    UnloadFont(vera);
    ASSERT_FALSE(kerned.empty());
    vctest::WriteFile(dir.file("kerned.ttf"), kerned);
    vcFont* font = nullptr;
    ASSERT_EQ(LoadFont(dir.file("kerned.ttf").c_str(), 16, FONTENGINE_INBUILT, 1, 0, 0, &font), 0);
    vcTextStyle plain = *GetTextStyle();
    plain.font = font;
    plain.flags = FONTSTYLE_NORMAL;
    auto advance = [&](const char* text) {
        vcTextExtent e;
        MeasureStyledText(text, std::strlen(text), 0, &e, &plain);
        return e.advance;
    };
    ASSERT_LT(advance("y T"), advance("y") + advance(" ") + advance("T")) << "the blank kerns";

    struct Case {
        const char* text;
        uint32_t flags;
        int32_t wrap, alignment, encoding;
        size_t lines;
    };
    const Case cases[] = {
        {"Ty yT TyT yy  Ty T y yyT Ty", FONTSTYLE_NORMAL, 40, TEXTALIGN_LEFT, 0, 4},
        {"Ty [b]yT[/b] T[i]y T[/i]y yT T[color=$FF0000]y[/color] T", FONTSTYLE_ANTIALIAS, 50, TEXTALIGN_LEFT, 0, 3},
        {"T yTyTyTyTyTyTyTyTyTyTyTyTy T y", FONTSTYLE_NORMAL, 60, TEXTALIGN_LEFT, 0, 3},
        {"Ty yT Ty yT yy", FONTSTYLE_EDGE | FONTSTYLE_SHADOW, 70, TEXTALIGN_JUSTIFIED, 0, 2},
        {"T\xC3\xBF y \xC3\xBFT yT", FONTSTYLE_BOLD, 30, TEXTALIGN_LEFT, 1, 3},
        {"Ty yT\nT  y", FONTSTYLE_ITALIC, 0, TEXTALIGN_LEFT, 0, 2},
    };
    struct Measured {
        std::vector<std::string> mismatches;
        std::set<int32_t> lines;
        int32_t encoding;
    };
    GetTextLayoutState()->runSpy = [](const vcTextRun* runs, void* data) {
        auto* m = static_cast<Measured*>(data);
        for (const vcTextRun* r = runs; r; r = r->next) {
            m->lines.insert(r->y);
            vcTextExtent whole;
            MeasureStyledText(r->text, r->length, m->encoding, &whole, &r->style);
            if (std::memcmp(&whole, &r->extent, sizeof whole) != 0)
                m->mismatches.push_back(std::string(r->text, r->length) + ": " + std::to_string(r->extent.advance) +
                                        " wide, whole " + std::to_string(whole.advance));
        }
    };
    for (const Case& c : cases) {
        Measured m{{}, {}, c.encoding};
        GetTextLayoutState()->runSpyData = &m;
        vcTextRecord r = Record(c.text);
        r.style = plain;
        r.style.flags = c.flags;
        r.wrapLimit = c.wrap;
        r.alignment = c.alignment;
        r.encoding = c.encoding;
        EXPECT_EQ(Lay(&r), 0) << c.text;
        FreeTextRecordContents(&r);
        EXPECT_EQ(m.mismatches, std::vector<std::string>{}) << c.text;
        EXPECT_EQ(m.lines.size(), c.lines) << c.text;
    }
    UnloadFont(font);
}

TEST_F(TextLayout, ARepeatedLayoutBreaksAfterTheSameWords) {
    vcTextRecord r = Record("one two three four five");
    r.wrapLimit = 80;
    Image first;
    ASSERT_EQ(Lay(&r, OBJTYPE_TEXTOBJECT, LAYOUT_RELAYOUT, &first), 0);
    ASSERT_NE(r.wordWrapTable, nullptr);
    EXPECT_EQ(std::vector<int32_t>(r.wordWrapTable, r.wordWrapTable + r.wordWrapCount), (std::vector<int32_t>{2, 4}));
    const std::vector<LaidRun> runs = seen.runs;
    // Wider now, but the table decides.
    r.wrapLimit = 1000;
    Image again;
    ASSERT_EQ(Lay(&r, OBJTYPE_TEXTOBJECT, LAYOUT_RELAYOUT, &again), 0);
    EXPECT_EQ(seen.runs, runs);
    FreeTextRecordContents(&r);
}

TEST_F(TextLayout, TabsReachStopsOrBreakTheLine) {
    struct Case {
        const char* text;
        std::vector<int32_t> stops;
        int32_t type;
        std::vector<LaidRun> runs;
    };
    const Case cases[] = {
        {"a\tb\tc\td", {50, 100}, OBJTYPE_PRINT, {{"a", 0, 0, 1}, {"b", 50, 0, 1}, {"c", 100, 0, 1}, {"d", 0, 8, 1}}},
        {"a\tb", {}, OBJTYPE_PRINT, {{"a", 0, 0, 1}, {"b", 0, 8, 1}}},
        // A stop exactly at the pen sends the tab on to the next one.
        {"ab\tx", {16, 50}, OBJTYPE_PRINT, {{"ab", 0, 0, 1}, {"x", 50, 0, 1}}},
        // Stops at or beyond the right margin are not reached.
        {"a\tb", {700}, OBJTYPE_PRINT, {{"a", 0, 0, 1}, {"b", 0, 8, 1}}},
        // TextOut and text objects take a tab as a blank.
        {"a\tb", {50}, OBJTYPE_TEXTOBJECT, {{"a b", 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Lay(c.text,
                      [&](vcTextRecord& r) {
                          r.tabStopCount = int32_t(c.stops.size());
                          for (size_t i = 0; i < c.stops.size(); ++i) r.tabStops[i] = c.stops[i];
                          if (c.type == OBJTYPE_PRINT) r.wrapLimit = 639;
                      },
                      c.type),
                  0)
            << c.text;
        EXPECT_EQ(seen.runs, c.runs) << c.text;
    }
}

TEST_F(TextLayout, LinesAlignToTheWidestLine) {
    struct Case {
        const char* text;
        int32_t alignment;
        std::vector<LaidRun> runs;
    };
    const Case cases[] = {
        {"aaaa bb\ncc", TEXTALIGN_CENTER, {{"aaaa bb", 0, 0, 1}, {"cc", 20, 8, 1}}},
        {"aaaa bb\ncc", TEXTALIGN_RIGHT, {{"aaaa bb", 0, 0, 1}, {"cc", 40, 8, 1}}},
        {"aaaa bb\ncc", 12345, {{"aaaa bb", 0, 0, 1}, {"cc", 0, 8, 1}}},
        // Trailing blanks do not count when lines are aligned.
        {"cc  \naaaa", TEXTALIGN_RIGHT, {{"cc", 16, 0, 1}, {"aaaa", 0, 8, 1}}},
        // Justified: the gaps of a line followed by text grow one pixel at a
        // time, word by word.
        {"aa b cc\nddddddddd", TEXTALIGN_JUSTIFIED,
         {{"aa", 0, 0, 1}, {"b", 32, 0, 1}, {"cc", 56, 0, 1}, {"ddddddddd", 0, 8, 1}}},
        // A last line whose gaps would pass twice a blank keeps its places.
        {"aaaaaaaaaa\nb c", TEXTALIGN_JUSTIFIED, {{"aaaaaaaaaa", 0, 0, 1}, {"b", 0, 8, 1}, {"c", 16, 8, 1}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Lay(c.text, [&](vcTextRecord& r) { r.alignment = c.alignment; }), 0) << c.text;
        EXPECT_EQ(seen.runs, c.runs) << c.text << " aligned " << c.alignment;
    }
}

TEST_F(TextLayout, ImagesGrowByTheirBorderAndShadow) {
    struct Case {
        const char* text;
        uint32_t flags;
        int32_t width, height, xOffset, yOffset;
    };
    const Case cases[] = {
        {"Hi", FONTSTYLE_NORMAL, 16, 9, 0, 0},
        {"Hi", FONTSTYLE_EDGE, 20, 13, -2, -2},        // border 2 on every side
        {"Hi", FONTSTYLE_SHADOW, 19, 12, 0, 0},        // south-east shadow 3
        {"Hi", FONTSTYLE_SHADOW | FONTSTYLE_EDGE, 23, 16, -2, -2},
        {"", FONTSTYLE_NORMAL, 8, 9, 0, 0},            // one blank
        {"[b][/b]", FONTSTYLE_NORMAL, 1, 8, 0, 0},     // nothing left to draw
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_EQ(Lay(c.text,
                      [&](vcTextRecord& r) {
                          r.style.flags = c.flags;
                          r.style.borderSize = 2;
                          r.style.shadowSize = 3;
                      },
                      OBJTYPE_TEXTOBJECT, &image),
                  0)
            << c.text;
        EXPECT_EQ(image.image.width, c.width) << c.text << " " << c.flags;
        EXPECT_EQ(image.image.height, c.height) << c.text << " " << c.flags;
        EXPECT_EQ(image.image.xOffset, c.xOffset) << c.text << " " << c.flags;
        EXPECT_EQ(image.image.yOffset, c.yOffset) << c.text << " " << c.flags;
    }
}

// The topaz cells of a text object's mask, compared with the font's glyphs
// drawn one by one, and the styles made from them.
TEST_F(TextLayout, TopazGlyphsSitInTheirCells) {
    vcFont* topaz = GetFontLayerState()->defaultFont;
    const int32_t baseline = topaz->baseline;
    auto glyph = [&](const char* c) {
        bitmap_test::BitMapPtr m = bitmap_test::NewMask(8, 9);
        EXPECT_EQ(RenderFontText(topaz, nullptr, m.get(), 0, 0, c, 1, FONTSTYLE_NORMAL, 0, nullptr, -1), 0);
        return m;
    };
    const auto a = glyph("A"), b = glyph("B");
    Image plain;
    ASSERT_EQ(Lay("AB", &plain), 0);
    ASSERT_NE(plain.image.mask, nullptr);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(Bit(plain.image.mask, x, y), Bit(x < 8 ? a.get() : b.get(), x % 8, y)) << x << "," << y;
    // Glyph pixels take the colour; the rest stays black.
    const std::vector<uint32_t> words = Words(plain.image.bitmap);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(words[size_t(y) * 16 + x] & 0xFFFFFF, Bit(plain.image.mask, x, y) ? 0xFFFFFFu : 0u);

    struct Case {
        uint32_t flags;
    };
    for (const Case c : {Case{FONTSTYLE_BOLD}, Case{FONTSTYLE_ITALIC}, Case{FONTSTYLE_UNDERLINED}}) {
        Image styled;
        ASSERT_EQ(Lay("A", [&](vcTextRecord& r) { r.style.flags = c.flags; }, OBJTYPE_TEXTOBJECT, &styled), 0);
        const int32_t shiftLeft = -styled.image.xOffset;  // italic leans left below the baseline
        for (int y = 0; y < 8; ++y)
            for (int x = -4; x < 12; ++x) {
                bool want = false;
                if (c.flags == FONTSTYLE_BOLD) {
                    want = (x >= 0 && x < 8 && Bit(a.get(), x, y)) || (x >= 1 && x < 9 && Bit(a.get(), x - 1, y));
                } else if (c.flags == FONTSTYLE_ITALIC) {
                    const int d = baseline - 1 - y, shift = d >= 0 ? d / 2 : -((-d + 1) / 2);
                    want = x - shift >= 0 && x - shift < 8 && Bit(a.get(), x - shift, y);
                } else {
                    const int32_t descent = topaz->height - baseline, t = std::max(descent / 3, 1);
                    const int32_t top = descent == 0 ? baseline : baseline + t;
                    want = (x >= 0 && x < 8 && Bit(a.get(), x, y)) || (x >= 0 && x < 8 && y >= top && y < top + t);
                }
                const int ix = x + shiftLeft;
                const bool got = ix >= 0 && ix < styled.image.width && Bit(styled.image.mask, ix, y);
                EXPECT_EQ(got, want) << "style " << c.flags << " at " << x << "," << y;
            }
    }
}

// Shadow colour under a border colour under the text colour; the shadow
// has the bordered outline.
TEST_F(TextLayout, TheShadowHasTheBorderedOutline) {
    Image image;
    ASSERT_EQ(Lay("I",
                  [](vcTextRecord& r) {
                      r.style.flags = FONTSTYLE_SHADOW | FONTSTYLE_EDGE;
                      r.style.colour = 0xFFFFFF;
                      r.style.borderColour = 0x0000FF;
                      r.style.shadowColour = 0xFF0000;
                      r.style.borderSize = 1;
                      r.style.shadowSize = 3;
                  },
                  OBJTYPE_TEXTOBJECT, &image),
              0);
    const int32_t w = image.image.width, h = image.image.height;
    const std::vector<uint32_t> words = Words(image.image.bitmap);
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0u : words[size_t(y) * w + x] & 0xFFFFFF; };
    auto set = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && Bit(image.image.mask, x, y); };
    int shadowUnderBorder = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!set(x, y) || at(x, y) != 0xFF0000) continue;
            // Every shadow pixel stands for a bordered pixel 3 up and left.
            EXPECT_TRUE(set(x - 3, y - 3)) << x << "," << y;
            if (at(x - 3, y - 3) == 0x0000FF) ++shadowUnderBorder;
        }
    EXPECT_GT(shadowUnderBorder, 0);
    int border = 0, text = 0;
    for (uint32_t v : words) {
        if ((v & 0xFFFFFF) == 0x0000FF) ++border;
        if ((v & 0xFFFFFF) == 0xFFFFFF) ++text;
    }
    EXPECT_GT(border, text);
}

// Every failed allocation of a layout comes back as its error, with what
// was made freed (the leak checker watches), never as an empty success.
TEST_F(TextLayout, EveryAllocationFailureIsReported) {
    struct Case {
        const char* text;
        uint32_t flags;
        int32_t encoding;
    };
    // UTF-8 text longer than the font layer's own buffer makes it allocate.
    std::string longText(300, 'x');
    longText += " [b]y[/b]\nz";
    const Case cases[] = {
        {longText.c_str(), FONTSTYLE_NORMAL, 1},
        {"Hi [u]there[/u]", FONTSTYLE_SHADOW | FONTSTYLE_EDGE | FONTSTYLE_ITALIC, 0},
    };
    for (const Case& c : cases) {
        bool succeeded = false;
        for (int64_t n = 1; n < 2000 && !succeeded; ++n) {
            vcTextRecord r = Record(c.text);
            r.style.flags = c.flags;
            r.encoding = c.encoding;
            r.wrapLimit = 200;
            FailHostAllocationAt(n);
            const vcErrorCode err = Lay(&r);
            // Was the n-th allocation reached?
            bool reached = true;
            for (int64_t i = 0; i < n + 2 && reached; ++i)
                if (TakeAllocationFailure()) reached = false;
            FailHostAllocationAt(0);
            FreeTextRecordContents(&r);
            if (!reached) {
                EXPECT_EQ(err, 0) << c.text << " with " << n;
                succeeded = true;
            } else {
                EXPECT_TRUE(err == ERR_MEM || err == ERR_BITMAP || err == ERR_ALLOCMASK || err == ERR_ALLOCALPHA)
                    << "allocation " << n << " gave " << err;
            }
        }
        EXPECT_TRUE(succeeded);
    }
}

// The soft border of a fully covered square: sums above 65535 used to wrap
// and punch holes into it.
TEST_F(TextLayout, SoftBorderSumsSaturate) {
    for (int32_t b : {4, 8, 12, 20}) {
        const int32_t side = 48, h = side;
        bitmap_test::BitMapPtr glyph = bitmap_test::NewAlpha(side, h);
        FillAlphaRect(glyph.get(), 0, 0, side, h, 255);
        const int32_t out = side + 2 * b + 1;
        bitmap_test::BitMapPtr image = bitmap_test::NewColour(out, out);
        bitmap_test::BitMapPtr alpha = bitmap_test::NewAlpha(out, out);
        std::vector<uint16_t> sums(size_t(out) * out);
        vcAlphaSums s{sums.data(), out, out};
        DrawEdgeAlpha(glyph.get(), side, h, b, image.get(), alpha.get(), 0, 0, 0x00FF00, &s);
        const uint8_t* plane = PlaneBytes(alpha.get());
        const int64_t row = PlaneRow(alpha.get());
        // Wherever the square covers at least a whole row of the window, the
        // border is opaque.
        for (int32_t y = b; y < side + b; ++y)
            for (int32_t x = b; x < side + b; ++x)
                ASSERT_EQ(plane[y * row + x], 255) << "border " << b << " at " << x << "," << y;
        // And it fades beyond the square: the outermost ring is faint.
        EXPECT_LT(plane[int64_t(side + 2 * b) * row + (side + 2 * b)], 255);
    }
}

}  // namespace
}  // namespace texttest
