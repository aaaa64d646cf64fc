// The list of installed fonts over a directory of real faces (copied from
// fonts-dejavu) and files made around them: collections, ".dfont" files,
// name-only OpenType faces and Amiga contents files. Faces are found by
// full name, by family, and by family, weight and slant.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "../text_fixture.h"
#include "support/sfnt_writer.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/font_list.h"
#include "text/fonts/truetype_font.h"
#include "text/text_extent.h"

namespace texttest {
namespace {

// One entry of the table that getavailablefonts returns, without its full name, which serves as
// the key of the map in Available.
struct Listed {
    std::string family;
    int bitmap, weight, slant;
    std::vector<int> sizes;
};

// Every test starts from the same directory of good, damaged and skipped files, registered as a
// font path. A file added in SetUp can therefore change the result of any test below, and a test
// may write more files before it asks for the list.
class FontListTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        auto face = [](const char* file) { return vctest::ReadFile(vctest::DejaVuFace(file)); };
        vctest::WriteFile(dir.file("DejaVuSans.ttf"), face("DejaVuSans.ttf"));
        vctest::WriteFile(dir.file("DejaVuSans-BoldOblique.ttf"), face("DejaVuSans-BoldOblique.ttf"));
        // Two faces share one file here, so neither can be opened by path alone; the tests below
        // see them come through a temporary file.
        vctest::WriteFile(dir.file("mono.ttc"),
                          vctest::MakeCollection({face("DejaVuSansMono.ttf"), face("DejaVuSansMono-Bold.ttf")}));
        vctest::WriteFile(dir.file("serif.dfont"), vctest::MakeDfont({face("DejaVuSerif.ttf"), face("DejaVuSerif-Bold.ttf")}));
        // A collection without its "ttcf" head, and one that claims 2^32 - 1
        // faces: both skipped.
        vctest::WriteFile(dir.file("plain.ttc"), face("DejaVuSansMono.ttf"));
        // After the version comes the count, 0xFFFFFFFF, with only 64 bytes behind it, room for 16
        // offsets of four bytes. The explicit length 8 keeps the zero bytes of the literal.
        std::string many = "ttcf" + std::string("\0\1\0\0\xFF\xFF\xFF\xFF", 8) + std::string(64, '\0');
        vctest::WriteFile(dir.file("many.ttc"), many);
        // A ".dfont" record longer than its file (once a negative length).
        vctest::WriteFile(dir.file("huge.dfont"), std::string(256, '\0') + std::string("\x80\0\0\x10", 4) +
                                                      vctest::MakeNameOnlyFace("OTTO", "Huge", "Regular"));
        // This face has names but no glyphs: it must appear in the list, yet LoadFont on it must
        // fail.
        vctest::WriteFile(dir.file("Named.otf"), vctest::MakeNameOnlyFace("OTTO", "Otto Named", "Regular"));
        vctest::WriteFile(dir.file("short.ttf"), "\0\1\0\0\0\x20");
        // The content is a complete DejaVu Sans, so only the file name can keep it out; if it were
        // read, the same face would be met twice.
        vctest::WriteFile(dir.file(".ttf"), face("DejaVuSans.ttf"));  // too short a name to be looked at
        mkdir(dir.file("sub").c_str(), 0755);
        vctest::WriteFile(dir.file("sub/Hidden.ttf"), vctest::MakeNameOnlyFace("true", "Hidden", "Regular"));
        // Four entries, but the expected sizes are just 8 and 9: the second 8 must not be repeated
        // and 264, which is 256 + 8, must not show up as a size.
        vctest::WriteFile(dir.file("pix.font"),
                          vctest::WriteAmigaContents(0x0F00, {{"pix/8", 8}, {"pix/9", 9}, {"pix/8b", 8}, {"pix/264", 264}}));
        // The contents id alone decides these two: 0x0F03 is listed as a font that is not a bitmap
        // font, even with no entries, while the unknown 0x1234 keeps odd out although its entry is
        // well formed.
        vctest::WriteFile(dir.file("outline.font"), vctest::WriteAmigaContents(0x0F03, {}));
        vctest::WriteFile(dir.file("odd.font"), vctest::WriteAmigaContents(0x1234, {{"odd/8", 8}}));
        ASSERT_EQ(AddFontPath(dir.path().c_str()), 0);
    }

    // GetAvailableFonts by full name; a name listed twice fails the test.
    std::map<std::string, Listed> Available() {
        Ok("getavailablefonts", {});
        std::map<std::string, Listed> out;
        // Both this table and the sizes table count from 0 and end at the first nil.
        for (int i = 0;; ++i) {
            GetTableIndexRaw(L, 1, i);
            if (GetValueType(L, -1) == VMT_NIL) break;
            // An absolute index is taken because the pushes below move everything that is counted
            // from the top.
            const int entry = GetStackTop(L);
            // GetTable replaces the key with its value; the string is copied before the value is
            // popped, as the stack slot is what keeps it alive.
            auto text = [&](const char* key) {
                PushString(L, key);
                GetTable(L, entry);
                std::string v = GetString(L, -1);
                SetStackTop(L, -2);
                return v;
            };
            Listed l{text("family"), int(Field(entry, "bitmap")), int(Field(entry, "weight")),
                     int(Field(entry, "slant")), {}};
            PushString(L, "sizes");
            GetTable(L, entry);
            // Each number is popped again, so -1 is the sizes table at the start of every round.
            // The table and the closing nil stay on the stack, which does no harm to the lookup of
            // the name since that uses the absolute index.
            for (int k = 0;; ++k) {
                GetTableIndexRaw(L, -1, k);
                if (GetValueType(L, -1) == VMT_NIL) break;
                l.sizes.push_back(int(GetNumber(L, -1)));
                SetStackTop(L, -2);
            }
            const std::string name = text("name");
            EXPECT_EQ(out.count(name), 0u) << name << " listed twice";
            out[name] = l;
            // Drops the entry and everything left above it in one step, so the next round starts
            // with the same stack.
            SetStackTop(L, entry - 1);
        }
        EXPECT_EQ(GetFontList(), nullptr) << "the list is dropped again";
        return out;
    }
};

TEST_F(FontListTest, AvailableFonts) {
    std::map<std::string, Listed> fonts = Available();
    struct Case {
        const char* name;
        const char* family;
        int bitmap, weight, slant;
    };
    // Weight and slant come from the style words: Book gives 75, Bold 200 and Oblique 110. Entries
    // without a telling word, such as pix and outline, get 80 and 0.
    const Case cases[] = {
        {"DejaVu Sans Book", "DejaVu Sans", 0, 75, 0},
        {"DejaVu Sans Bold Oblique", "DejaVu Sans", 0, 200, 110},
        {"DejaVu Sans Mono Book", "DejaVu Sans Mono", 0, 75, 0},
        {"DejaVu Sans Mono Bold", "DejaVu Sans Mono", 0, 200, 0},
        {"DejaVu Serif Book", "DejaVu Serif", 0, 75, 0},
        {"DejaVu Serif Bold", "DejaVu Serif", 0, 200, 0},
        {"Otto Named Regular", "Otto Named", 0, 80, 0},
        {"pix", "pix", 1, 80, 0},
        {"outline", "outline", 0, 80, 0},
    };
    for (const Case& c : cases) {
        auto it = fonts.find(c.name);
        ASSERT_NE(it, fonts.end()) << c.name;
        EXPECT_EQ(it->second.family, c.family) << c.name;
        EXPECT_EQ(it->second.bitmap, c.bitmap) << c.name;
        EXPECT_EQ(it->second.weight, c.weight) << c.name;
        EXPECT_EQ(it->second.slant, c.slant) << c.name;
    }
    EXPECT_EQ(fonts["pix"].sizes, (std::vector<int>{8, 9}));
    // Listed once, not again under the family alone; nothing from files
    // that are skipped or from subdirectories.
    for (const char* absent : {"DejaVu Sans", "Otto Named", "odd", "Hidden Regular", "Hidden", "Huge Regular"})
        EXPECT_EQ(fonts.count(absent), 0u) << absent;
}

TEST_F(FontListTest, StyleWordsGiveWeightAndSlant) {
    struct Case {
        const char* style;
        int weight, slant;
    };
    // The numbers agree with fontconfig's constants. "Semi Bold" as two words counts as plain
    // Bold, 200, while "Demibold" is a word of its own, 180. The double space in "Heavy  Italic"
    // makes the slant go unseen. In "Medium Italic Light" the later weight word wins, so the
    // result is 50 and not 100, and the slant in between is kept.
    const Case cases[] = {
        {"Bold Italic", 200, 100},        {"Extra-light Oblique", 40, 110}, {"Semi Bold", 200, 0},
        {"Demibold", 180, 0},             {"ultrablack italic", 215, 100},  {"Heavy  Italic", 210, 0},
        {"Thin Roman", 0, 0},             {"Condensed", 80, 0},             {"Medium Italic Light", 50, 100},
    };
    // The number keeps the file names apart; the faces share one family and differ only in style.
    int n = 0;
    for (const Case& c : cases)
        vctest::WriteFile(dir.file("style" + std::to_string(n++) + ".otf"),
                          vctest::MakeNameOnlyFace("OTTO", "Styled", c.style));
    std::map<std::string, Listed> fonts = Available();
    for (const Case& c : cases) {
        // The full name joins family and style with one space and keeps the style as written,
        // double space included.
        const std::string name = std::string("Styled ") + c.style;
        ASSERT_EQ(fonts.count(name), 1u) << name;
        EXPECT_EQ(fonts[name].weight, c.weight) << name;
        EXPECT_EQ(fonts[name].slant, c.slant) << name;
    }
}

TEST_F(FontListTest, FacesFoundByName) {
    struct Case {
        const char* name;
        const char* fontName;  // what the engine names the face
    };
    // A face answers to its full name, and a regular one also to its family alone, in any case.
    // The engine's own name may differ from the listed one: "DejaVu Sans Book" opens as "DejaVu
    // Sans".
    const Case cases[] = {
        {"DejaVu Sans Book", "DejaVu Sans"},
        {"dejavu sans", "DejaVu Sans"},
        {"DejaVu Sans Bold Oblique", "DejaVu Sans Bold Oblique"},
        {"DejaVu Serif Bold", "DejaVu Serif Bold"},
        {"DejaVu Serif", "DejaVu Serif"},
        {"DejaVu Sans Mono Bold", "DejaVu Sans Mono Bold"},
    };
    for (const Case& c : cases) {
        vcFont* font = nullptr;
        ASSERT_EQ(LoadFont(c.name, 20, FONTENGINE_INBUILT, 1, 0, 0, &font), 0) << c.name;
        EXPECT_STREQ(font->name, c.fontName);
        EXPECT_EQ(font->height, 20);
        vcTextExtent e{};
        EXPECT_EQ(MeasureFontText(font, "Hello", 5, NORMAL, 0, &e), 0);
        EXPECT_GT(e.advance, 20) << c.name;
        UnloadFont(font);
    }
    vcFont* font = nullptr;
    // Each name fails for its own reason: a face without glyphs, a bitmap font asked of the
    // inbuilt engine, a face in a subdirectory, and a style that no file provides, as only the
    // bold oblique exists.
    for (const char* missing : {"Otto Named", "pix", "Hidden", "DejaVu Sans Oblique"})
        EXPECT_EQ(LoadFont(missing, 20, FONTENGINE_INBUILT, 1, 0, 0, &font), ERR_OPENFONT) << missing;
}

TEST_F(FontListTest, CollectionFacesOpenFromATemporaryFile) {
    vcFont* font = nullptr;
    ASSERT_EQ(LoadFont("DejaVu Sans Mono Bold", 16, FONTENGINE_INBUILT, 1, 0, 0, &font), 0);
    auto* tt = static_cast<vcTrueTypeFont*>(font->engineData);
    ASSERT_EQ(tt->tempFlag, 1);
    // The path is copied because it lives in the engine data, which must not be touched once
    // UnloadFont has run.
    const std::string temp = tt->tempPath;
    struct stat st;
    EXPECT_EQ(stat(temp.c_str(), &st), 0);
    UnloadFont(font);
    EXPECT_NE(stat(temp.c_str(), &st), 0) << "deleted when the font closes";

    // Through the font cache: gone after shutdown.
    Ok("setfont", {"DejaVu Sans Mono Book", 16});
    const std::string cached = static_cast<vcTrueTypeFont*>(GetCurrentFont()->engineData)->tempPath;
    EXPECT_EQ(stat(cached.c_str(), &st), 0);
    FreeAllText(L);
    EXPECT_NE(stat(cached.c_str(), &st), 0);
    // FreeAllText has shut the font layer down, so it is started again and the test ends in the
    // state it began in.
    ASSERT_EQ(InitFonts(L), 0);
}

TEST_F(FontListTest, FindByFamilyWeightAndSlant) {
    struct Case {
        const char* name;
        int weight, slant, plainFile;
        std::string path;  // empty: none
        int temporary;
    };
    // Weight and slant must match exactly: 100 finds nothing although 75 and 80 do. With -1 for
    // both, the name alone decides. Setting plainFile rules out faces that are only part of a
    // file, so the serif and mono rows come back empty while DejaVu Sans Book is still found.
    const Case cases[] = {
        {"DejaVu Sans", 200, 110, 0, dir.file("DejaVuSans-BoldOblique.ttf"), 0},
        {"DejaVu Sans", 75, 0, 0, dir.file("DejaVuSans.ttf"), 0},
        // The family-only entry of a regular face has no style words.
        {"DejaVu Sans", 80, 0, 0, dir.file("DejaVuSans.ttf"), 0},
        {"DejaVu Sans", 100, 0, 0, "", 0},
        {"DejaVu Sans Book", -1, -1, 1, dir.file("DejaVuSans.ttf"), 0},
        {"DejaVu Serif", 200, 0, 0, dir.file("serif.dfont"), 0},
        {"DejaVu Serif", 200, 0, 1, "", 0},
        {"DejaVu Sans Mono", 200, 0, 1, "", 0},
        {"pix", -1, -1, 0, "", 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that temporary is written as 0 even when no face is found.
        int32_t offset = -1, length = -1, temporary = -1;
        const char* path = FindTrueTypeFontFile(c.name, c.weight, c.slant, c.plainFile, &offset, &length, &temporary);
        EXPECT_EQ(path ? std::string(path) : "", c.path) << c.name << " " << c.weight;
        EXPECT_EQ(temporary, c.temporary) << c.name;
    }
    // A ".dfont" face is a range of its file.
    int32_t offset, length, temporary;
    ASSERT_NE(FindTrueTypeFontFile("DejaVu Serif Bold", -1, -1, 0, &offset, &length, &temporary), nullptr);
    // Comparing the cut-out range with the source face, byte for byte, proves that the offset
    // points past the record's length field and not at it.
    const std::string bold = vctest::ReadFile(vctest::DejaVuFace("DejaVuSerif-Bold.ttf"));
    EXPECT_EQ(length, int32_t(bold.size()));
    EXPECT_EQ(vctest::ReadFile(dir.file("serif.dfont")).substr(size_t(offset), size_t(length)), bold);
}

}  // namespace
}  // namespace texttest
