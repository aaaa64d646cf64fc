// The Amiga font reader over written files: the fields it takes, the
// colour glyphs it builds, and the crafted files it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/amiga_font_writer.h"
#include "text/fonts/amiga_font_file.h"

namespace {

using vctest::AmigaFontSpec;
using vctest::PutBE16;
using vctest::PutBE32;

// Gives 1 when an entry of this height was found and 0 otherwise. The name has room for 255
// characters and the terminator.
int FindEntry(const std::string& bytes, int height, char name[256]) {
    return FindAmigaFontEntry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), height, name);
}

// After a 1 the caller owns the tables in out and gives them back with FreeAmigaFontData.
int Parse(const std::string& bytes, vcAmigaFontData* out) {
    return ParseAmigaFont(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

TEST(AmigaFontFile, ContentsEntriesBySize) {
    const std::string contents =
        vctest::WriteAmigaContents(0x0F00, {{"test/8", 8}, {"test/9", 9}, {"::incomplete", 11}, {"test/11", 11}});
    struct Case {
        int height;
        const char* name;  // null: none
    };
    const Case cases[] = {{8, "test/8"}, {9, "test/9"}, {11, "test/11"}, {10, nullptr}};
    for (const Case& c : cases) {
        char name[256];
        int found = FindEntry(contents, c.height, name);
        EXPECT_EQ(found, c.name ? 1 : 0) << c.height;
        // The buffer starts uninitialised, so the name is read only after an entry was found.
        if (c.name && found) {
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(AmigaFontFile, ContentsRefusals) {
    const auto only = [](uint16_t id) { return vctest::WriteAmigaContents(id, {{"test/8", 8}}); };
    // 300 characters do not fit the 256 bytes of a name in the contents file, so the field is full
    // and has no terminator.
    std::string longName = vctest::WriteAmigaContents(0x0F02, {{std::string(300, 'n'), 8}});
    struct Case {
        const char* what;
        std::string bytes;
        int found;
    };
    // A cut at 3 bytes ends within the identifier and the count, and one at 200 within the name of
    // the first entry. Both must count as nothing found and not be read past the end.
    const Case cases[] = {
        {"0x0F02 accepted", only(0x0F02), 1},
        {"0x0F03 refused", only(0x0F03), 0},
        {"cut entry", only(0x0F00).substr(0, 200), 0},
        {"cut head", only(0x0F00).substr(0, 3), 0},
        {"name without terminator", longName, 1},
    };
    for (const Case& c : cases) {
        char name[256];
        EXPECT_EQ(FindEntry(c.bytes, 8, name), c.found)
            << c.what;
        if (c.found) {
            // The reader has to put in a terminator itself, at the latest in the last of the 256
            // bytes.
            EXPECT_LE(std::string(name).size(), 255u) << c.what;
        }
    }
}

TEST(AmigaFontFile, MonoFontFields) {
    AmigaFontSpec spec = vctest::SmallMonoFont(9);
    spec.kerning = {0, -1, 2};
    vcAmigaFontData f;
    ASSERT_EQ(Parse(vctest::WriteAmigaFont(spec), &f), 1);
    EXPECT_EQ(f.height, 9);
    EXPECT_EQ(f.baseline, 7);
    EXPECT_EQ(f.width, 6);
    EXPECT_EQ(f.flags, 0x20);
    EXPECT_EQ(f.firstChar, 'A');
    EXPECT_EQ(f.lastChar, 'B');
    // 'A' and 'B' make two glyphs. The third is the one that stands in for characters outside the
    // range, which Amiga fonts keep after the last.
    EXPECT_EQ(f.glyphCount, 3);
    EXPECT_EQ(f.modulo, 3);
    ASSERT_NE(f.plane, nullptr);
    // Bits run from the left, highest first: 0111 0111 is 0x77.
    EXPECT_EQ(f.plane[0], 0x77);  // ".###.###" of row 0
    // B starts at bit 5 and is 4 bits wide.
    EXPECT_EQ(f.locations[1], 5u << 16 | 4);
    ASSERT_NE(f.spacing, nullptr);
    EXPECT_EQ(f.spacing[2], 7);
    ASSERT_NE(f.kerning, nullptr);
    // Kerning is signed: a reader that took it as unsigned would give 65535 here.
    EXPECT_EQ(f.kerning[1], -1);
    EXPECT_EQ(f.pixels, nullptr);
    FreeAmigaFontData(&f);
}

TEST(AmigaFontFile, ColorGlyphsTakeThePalette) {
    vcAmigaFontData f;
    ASSERT_EQ(Parse(vctest::WriteAmigaFont(vctest::SmallColorFont()), &f), 1);
    ASSERT_NE(f.pixels, nullptr);
    // A colour font is handed out as finished ARGB pixels and a plain one as a bit plane, with the
    // other pointer null. Callers can tell the two kinds apart by that.
    EXPECT_EQ(f.plane, nullptr);
    struct Case {
        int x, y;
        uint32_t argb;
    };
    // Index 0 is the key whatever the palette says (entry 0 is red).
    const Case cases[] = {{0, 0, 0xFF00FF00}, {1, 0, 0xFF0000FF}, {1, 1, 0xFF000000 | FONT_KEYCOLOR},
                          {4, 0, 0xFFEEEEDD}, {7, 0, 0xFF000000 | FONT_KEYCOLOR}};
    // The sheet is 8 pixels wide, so (1, 1) is pixel 9.
    for (const Case& c : cases) EXPECT_EQ(f.pixels[c.y * 8 + c.x], c.argb) << c.x << "," << c.y;
    FreeAmigaFontData(&f);
}

TEST(AmigaFontFile, GlyphRunningOverThePlaneIsCut) {
    AmigaFontSpec spec = vctest::SmallMonoFont(8);
    // Bits 20 to 28 are asked for, but the row ends at bit 23, so 4 of the 9 remain. This glyph
    // starts inside the plane and is cut, whereas one that starts beyond it, as in the refusals
    // below, fails the whole file.
    spec.locations[2] = 20u << 16 | 9;  // the plane is 24 bits wide
    vcAmigaFontData f;
    ASSERT_EQ(Parse(vctest::WriteAmigaFont(spec), &f), 1);
    EXPECT_EQ(f.locations[2], 20u << 16 | 4);
    FreeAmigaFontData(&f);
}

// Every crafted fault fails cleanly (run under ASan).
TEST(AmigaFontFile, CraftedFilesAreRefused) {
    const std::string mono = vctest::WriteAmigaFont(vctest::SmallMonoFont(8));
    const std::string colour = vctest::WriteAmigaFont(vctest::SmallColorFont());
    using Patch = std::function<void(std::string&)>;
    struct Case {
        const char* what;
        // Refers to one of the two good files above, which must therefore outlive the table.
        const std::string& base;
        Patch patch;
    };
    // Each patch breaks one thing in a file that is otherwise good, so a refusal can be put down
    // to that fault.
    const Case cases[] = {
        {"wrong identifier", mono, [](std::string& b) { PutBE16(b, vctest::AMIGAFONT_ID, 0x0F81); }},
        {"last below first", mono, [](std::string& b) { b[vctest::AMIGAFONT_LAST] = '@'; }},
        {"height 0", mono, [](std::string& b) { PutBE16(b, vctest::AMIGAFONT_HEIGHT, 0); }},
        {"modulo 0", mono, [](std::string& b) { PutBE16(b, vctest::AMIGAFONT_MODULO, 0); }},
        {"truncated header", mono, [](std::string& b) { b.resize(120); }},
        {"truncated tables", mono, [](std::string& b) { b.resize(b.size() - 3); }},
        {"plane past the end", mono, [](std::string& b) { PutBE32(b, vctest::AMIGAFONT_PLANE, 0xFFFFFFF0); }},
        {"huge plane", mono, [](std::string& b) { PutBE16(b, vctest::AMIGAFONT_HEIGHT, 0xFFFF); }},
        {"locations past the end", mono, [](std::string& b) { PutBE32(b, vctest::AMIGAFONT_LOCATIONS, 0x7FFFFFFF); }},
        {"location past the plane", mono,
         [](std::string& b) {
             // The low two bytes of the pointer to the locations. It does not count the first 32
             // bytes of the file, hence the 32 added below, and the first glyph then starts at bit
             // 25 of a row of 24.
             uint32_t at = uint32_t(uint8_t(b[132])) << 8 | uint8_t(b[133]);
             PutBE32(b, at + 32, 25u << 16 | 1);
         }},
        {"65535 colours", colour,
         [](std::string& b) {
             // Finds the colour record in the same way. Its second word is the number of colours.
             uint32_t record = uint32_t(uint8_t(b[152])) << 8 | uint8_t(b[153]);
             PutBE16(b, record + 32 + 2, 0xFFFF);
         }},
        {"colour record past the end", colour,
         [](std::string& b) { PutBE32(b, vctest::AMIGAFONT_COLORRECORD, 0xFFFFFFFF); }},
        {"colour plane past the end", colour, [](std::string& b) { PutBE32(b, 154, 0x00FFFFFF); }},
        {"colour sheet larger than the file", colour,
         [](std::string& b) {
             PutBE32(b, 154, 0);
             PutBE32(b, 158, 0);
             // 65535 bytes a row times 65535 rows is about 4 GB for one plane, claimed by a tiny
             // file. The product must be worked out without overflow and refused.
             PutBE16(b, vctest::AMIGAFONT_MODULO, 0xFFFF);
             PutBE16(b, vctest::AMIGAFONT_HEIGHT, 0xFFFF);
         }},
    };
    for (const Case& c : cases) {
        // The patch works on a copy, since several cases share one base.
        std::string bytes = c.base;
        c.patch(bytes);
        vcAmigaFontData f;
        EXPECT_EQ(Parse(bytes, &f), 0) << c.what;
        // The struct was not initialised, so the parser must clear it even when it refuses the
        // file. A caller then finds no stray pointer in it.
        EXPECT_EQ(f.locations, nullptr) << c.what;
    }
}

}  // namespace
