// Font selection and measuring through the script commands: the built-in
// font, generated ".font" files, font objects and search paths.
#include <gtest/gtest.h>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "text/font_attributes.h"
#include "text/fonts/font_layer.h"
#include "text/text_style.h"
#include "text_fixture.h"

namespace texttest {
namespace {

TEST_F(TextTest, DefaultBitmapIsTheDefaultFontItself) {
    Ok("setfont", {":::default_bitmap", 8});
    // The pointers are compared, not the names: both spellings must lead to the one default font
    // and not open a second copy of it.
    EXPECT_EQ(GetTextStyle()->font, GetFontLayerState()->defaultFont);
    EXPECT_EQ(GetCurrentFont()->height, 8);
    Ok("setfont", {"Topaz", 8});
    EXPECT_EQ(GetTextStyle()->font, GetFontLayerState()->defaultFont);
}

TEST_F(TextTest, TopazMeasures) {
    Ok("setfont", {":::default_bitmap", 8});
    Ok("textwidth", {"AB"});
    EXPECT_EQ(Num(1), 16);
    Ok("textheight", {"one\ntwo\nthree"});
    // Three lines still measure 8, the height of one: the line breaks are not counted.
    EXPECT_EQ(Num(1), 8);
    struct Case {
        const char* text;
        int style[4];  // SetFontStyle arguments; style 0: none
        double minx, maxx, miny, maxy, width, height;
    };
    // Extents count from the baseline and include the last pixel, so 0 to 15 is 16 wide and -6 to
    // 1 is 8 high. A shadow of 4 to the southeast adds 4 to maxx and maxy only, an edge of 2 adds
    // 2 on each side, and bold adds one column. Width and height stay 16 and 8 under every style
    // here, since they come from the advance and not from the ink.
    const Case cases[] = {
        {"AB", {0}, 0, 15, -6, 1, 16, 8},
        {"", {0}, 0, 0, 0, 0, 0, 0},
        {"AB", {SHADOW, 0, 4, SHDWSOUTHEAST}, 0, 19, -6, 5, 16, 8},
        {"AB", {EDGE, 0xFF0000, 2, 0}, -2, 17, -8, 3, 16, 8},
        {"AB", {BOLD, 0, 0, 0}, 0, 16, -6, 1, 16, 8},
        {"AB", {ITALIC, 0, 0, 0}, -1, 18, -6, 1, 16, 8},
    };
    for (const Case& c : cases) {
        // A style stays set until it is changed, so each case starts from plain text. Otherwise
        // the shadow of one row would widen the next.
        Ok("setfontstyle", {NORMAL});
        // Shadow and edge are passed with their three further arguments, while bold and italic go
        // alone. A 0 in the table sets nothing after the reset.
        if (c.style[0] == SHADOW || c.style[0] == EDGE)
            Ok("setfontstyle", {c.style[0], c.style[1], c.style[2], c.style[3]});
        else if (c.style[0])
            Ok("setfontstyle", {c.style[0]});
        Ok("textextent", {c.text});
        EXPECT_EQ(Field("minx"), c.minx) << c.text << " " << c.style[0];
        EXPECT_EQ(Field("maxx"), c.maxx) << c.text << " " << c.style[0];
        EXPECT_EQ(Field("miny"), c.miny) << c.text << " " << c.style[0];
        EXPECT_EQ(Field("maxy"), c.maxy) << c.text << " " << c.style[0];
        EXPECT_EQ(Field("width"), c.width) << c.text << " " << c.style[0];
        EXPECT_EQ(Field("height"), c.height) << c.text << " " << c.style[0];
    }
    Ok("textwidth", {""});
    EXPECT_EQ(Num(1), 0);
}

TEST_F(TextTest, EncodingArgumentsAboveOneAreRefused) {
    // The last argument is the encoding: 1 reads the text as UTF-8 and 0 takes each byte as a
    // character. Both measuring commands must refuse a 2.
    EXPECT_EQ(Call("textwidth", {"AB", 2}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("textextent", {"AB", 2}), ERR_WRONGUSAGE);
    // UTF-8 "é" is one 8-bit character; raw it is two.
    Ok("textwidth", {"\xC3\xA9", 1});
    EXPECT_EQ(Num(1), 8);
    Ok("textwidth", {"\xC3\xA9", 0});
    EXPECT_EQ(Num(1), 16);
}

TEST_F(TextTest, GeneratedFontBySize) {
    WriteTestFont();
    Ok("setfont", {"test.font", 9});
    ASSERT_NE(GetCurrentFont(), nullptr);
    // The ending ".font" is dropped, so the font has the same name whether the script writes it or
    // not.
    EXPECT_STREQ(GetCurrentFont()->name, "test");
    Ok("textheight", {"x"});
    EXPECT_EQ(Num(1), 9);
    // A: advance 6, B: 5 (spacing table); ink to the last bit of B.
    Ok("textextent", {"AB"});
    // The width is the sum of the advances, 6 + 5. The ink ends one pixel before it at 10, and -7
    // to 1 makes the 9 rows of this size.
    EXPECT_EQ(Field("width"), 11);
    EXPECT_EQ(Field("maxx"), 10);
    EXPECT_EQ(Field("miny"), -7);
    EXPECT_EQ(Field("maxy"), 1);

    struct Case {
        Arg name;
        double size;
        vcErrorCode code;
        const char* message;
    };
    // Sizes must match exactly: 10 is refused although 9 exists, as no nearest size is taken and
    // nothing is scaled. A name with a directory in it gets an error of its own.
    const Case cases[] = {
        {"test", 11, ERR_OPENFONT, "Cannot open font test with size 11!"},
        {"test", 10, ERR_OPENFONT, "Cannot open font test with size 10!"},
        {"dir/test.font", 8, ERR_FONTPATH, "Font specification must not be a file!"},
        {"nosuch", 8, ERR_OPENFONT, "Cannot open font nosuch with size 8!"},
    };
    for (const Case& c : cases) {
        vcErrorCode err = Call("setfont", {c.name, c.size});
        EXPECT_EQ(err, c.code) << c.name.text;
        EXPECT_EQ(Message(err), c.message) << c.name.text;
    }
    Kept points = Options({{"usepoints", 1}});
    // Points are refused as wrong usage for the built-in font, unlike the font from a file below,
    // which gives an ordinary open error.
    EXPECT_EQ(Call("setfont", {":::default_bitmap", 8, points}), ERR_WRONGUSAGE);
    // A bitmap font has no size in points.
    EXPECT_EQ(Call("setfont", {"test", 8, points}), ERR_OPENFONT);
    // The inbuilt engine has no face of that name and falls back to engine 0.
    Kept inbuilt = Options({{"engine", 4}});
    Ok("setfont", {"test", 8, inbuilt});
    EXPECT_EQ(GetCurrentFont()->height, 8);
}

TEST_F(TextTest, ContentsIdentifier0F03IsRefused) {
    // The font file for size 8 is a good one, so only the identifier of the contents file can be
    // the cause of the refusal.
    WriteFont("other", {{"other/8", 8}}, {{8, vctest::SmallMonoFont(8)}}, 0x0F03);
    EXPECT_EQ(Call("setfont", {"other", 8}), ERR_OPENFONT);
}

TEST_F(TextTest, BadFontFilesGive1064) {
    const std::string mono = vctest::WriteAmigaFont(vctest::SmallMonoFont(8));
    const std::string colour = vctest::WriteAmigaFont(vctest::SmallColorFont());
    // Reads the low two bytes of a big-endian 32-bit pointer, which is enough for files below 64
    // KB. The pointers do not count the first 32 bytes of the file, so 32 is added wherever one is
    // used as a file position.
    auto pointerAt = [](const std::string& b, size_t at) {
        return uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
    };
    std::string cut = mono.substr(0, mono.size() / 2);
    std::string reversed = mono;
    // '@' is the character just before 'A', the first one of the font, so the range of characters
    // would end before it starts.
    reversed[vctest::AMIGAFONT_LAST] = '@';
    std::string pastPlane = mono;
    // A location holds the first bit in its high word and the width in its low word. Bit 25 lies
    // beyond the 24 bits of a plane row.
    vctest::PutBE32(pastPlane, pointerAt(mono, vctest::AMIGAFONT_LOCATIONS) + 32, 25u << 16 | 1);
    std::string manyColours = colour;
    // Sets the number of colours in the colour record to 65535, far more than the file holds.
    vctest::PutBE16(manyColours, pointerAt(colour, vctest::AMIGAFONT_COLORRECORD) + 32 + 2, 0xFFFF);
    const std::string files[] = {cut, reversed, pastPlane, manyColours};
    std::vector<std::pair<std::string, int>> entries;
    for (int size = 1; size <= 4; ++size) entries.push_back({"bad/" + std::to_string(size), size});
    // Writes the contents file with sizes 1 to 4 but no fonts. The broken files then go under the
    // listed names, so each size leads to one fault.
    WriteFont("bad", entries, {});
    for (int size = 1; size <= 4; ++size) vctest::WriteFile(dir.file("bad/" + std::to_string(size)), files[size - 1]);
    // Size 5 is not in the contents at all. A script sees the same error and message for it as for
    // a broken file.
    for (int size = 1; size <= 5; ++size) {
        vcErrorCode err = Call("setfont", {"bad", size});
        EXPECT_EQ(err, ERR_OPENFONT) << size;
        EXPECT_EQ(Message(err), "Cannot open font bad with size " + std::to_string(size) + "!");
    }
}

TEST_F(TextTest, FontsAreCached) {
    WriteTestFont();
    Ok("setfont", {"test", 8});
    vcFont* first = GetCurrentFont();
    Ok("setfont", {"TEST.font", 8});
    // The cache has to find the font whatever the case of the name and with or without its ending.
    // A second object here would mean that the font was loaded twice.
    EXPECT_EQ(GetCurrentFont(), first);
    Kept uncached = Options({{"cache", 0}});
    Ok("setfont", {"test", 8, uncached});
    // With the cache switched off a new object is made, although the same font and size is already
    // held.
    EXPECT_NE(GetCurrentFont(), first);
}

TEST_F(TextTest, FontObjects) {
    WriteTestFont();
    Ok("openfont", {Nil{}, "topaz", 8});
    // With Nil as the id the command makes one and returns it as light userdata. With a number, as
    // below, the caller knows the id and nothing is returned.
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    Kept automatic = Keep();
    Ok("openfont", {2, "test", 9});
    EXPECT_EQ(GetStackTop(L), 0);
    Ok("setfontstyle", {BOLD});
    Ok("usefont", {2});
    // Choosing a font leaves the style alone: the bold set before usefont is still there.
    EXPECT_EQ(GetTextStyle()->flags, 1u);
    EXPECT_EQ(GetCurrentFont()->height, 9);
    Ok("usefont", {automatic});
    EXPECT_EQ(GetCurrentFont(), GetFontLayerState()->defaultFont);
    // The current font outlives its object.
    Ok("usefont", {2});
    Ok("closefont", {2});
    // The object is closed, but the text style still holds its font, so measuring goes on and
    // gives the advance of 6.
    Ok("textwidth", {"A"});
    EXPECT_EQ(Num(1), 6);
    vcErrorCode err = Call("closefont", {3});
    EXPECT_EQ(err, ERR_FINDFONT2);
    EXPECT_EQ(Message(err), "Could not find font 3!");
    // The font may live on, yet its id is gone and cannot be used again.
    EXPECT_EQ(Call("usefont", {2}), ERR_FINDFONT2);
    // A second OpenFont under one id replaces the object.
    Ok("openfont", {5, "test", 8});
    Ok("openfont", {5, "test", 9});
    Ok("usefont", {5});
    EXPECT_EQ(GetCurrentFont()->height, 9);
}

TEST_F(TextTest, FontPaths) {
    WriteTestFont();
    Ok("addfontpath", {dir.path()});
    // The same directory spelled in another way. The list below must still have one node, or the
    // directory would be searched twice.
    Ok("addfontpath", {dir.path() + "/."});
    int paths = 0;
    for (vcFontPathNode* n = GetFontLayerState()->fontPathList; n; n = n->next) ++paths;
    EXPECT_EQ(paths, 1);
    vcErrorCode err = Call("addfontpath", {"nosuchdir"});
    EXPECT_EQ(err, ERR_LOCK2);
    EXPECT_EQ(Message(err), "Error locking nosuchdir!");
}

TEST_F(TextTest, OutOfMemoryWhileOpening) {
    WriteTestFont();
    FailHostAllocationAt(1);
    // Lack of memory is reported as such and not as a font that cannot be opened.
    EXPECT_EQ(Call("setfont", {"test", 8}), ERR_MEM);
    FailHostAllocationAt(0);
    // The failed attempt must leave nothing half made in the cache: the same call now succeeds.
    Ok("setfont", {"test", 8});
}

}  // namespace
}  // namespace texttest

namespace texttest {
namespace {

TEST_F(TextTest, FontAttributes) {
    WriteTestFont();
    // Opening a font does not select it, so the current font is still topaz when the first table
    // is checked, and the second table asks for object 7 by its id.
    Ok("openfont", {7, "test", 9});
    struct Case {
        int attribute;
        Arg expected;  // a number or a string
    };
    const Case topaz[] = {{ATTRFONTASCENDER, 6}, {ATTRFONTDESCENDER, 2}, {ATTRFONTNAME, "topaz"},
                          {ATTRFONTSIZE, 8},     {ATTRFONTSCALABLE, 0},  {ATTRFONTAA, 0}};
    const Case test[] = {{ATTRFONTASCENDER, 7}, {ATTRFONTDESCENDER, 2}, {ATTRFONTNAME, "test"}, {ATTRFONTSIZE, 9}};
    auto check = [&](const Case& c, int result) {
        // A result of 1 is the number of values pushed. Failures come back as an error code
        // instead, as the last two checks show.
        ASSERT_EQ(result, 1) << c.attribute;
        if (c.expected.kind == Arg::STRING) {
            EXPECT_EQ(Str(-1), c.expected.text);
        } else {
            EXPECT_EQ(Num(-1), c.expected.number) << c.attribute;
        }
        // Empties the stack, so that index -1 in the next case cannot find a value left over from
        // this one.
        SetStackTop(L, 0);
    };
    for (const Case& c : topaz) check(c, PushFontAttribute(L, GetCurrentFont(), c.attribute));
    for (const Case& c : test) check(c, GetFontObjectAttribute(L, {7, nullptr}, c.attribute));
    // Id 8 was never opened, and attribute 0 below is none that the function knows.
    EXPECT_EQ(GetFontObjectAttribute(L, {8, nullptr}, ATTRFONTSIZE), ERR_FINDFONT2);
    EXPECT_EQ(PushFontAttribute(L, GetCurrentFont(), 0), ERR_UNKNOWNATTR);
}

TEST_F(TextTest, BitmapFontsIgnoreScales) {
    vcFont* topaz = GetFontLayerState()->defaultFont;
    // The call is accepted but changes nothing, so later measuring still works with the real 8
    // rows.
    SetFontScale(topaz, 2.0, 3.0);
    EXPECT_EQ(topaz->height, 8);
    EXPECT_EQ(topaz->scaleY, 1.0);
}

}  // namespace
}  // namespace texttest
