// The font layer: the order in which names are tried, where bitmap font
// files are found, linked font chunks and UTF-8 decoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "../text_fixture.h"
#include "core/errors/error_messages.h"
#include "core/streams/virtual_names.h"
#include "text/fonts/font_layer.h"

namespace texttest {
namespace {

TEST_F(TextTest, TopazEightIsTheDefaultOnlyForTheNativeEngine) {
    vcFont* font = nullptr;
    ASSERT_EQ(LoadFont("TOPAZ", 8, FONTENGINE_NATIVE, 1, 0, 0, &font), 0);
    EXPECT_EQ(font, GetFontLayerState()->defaultFont);
    EXPECT_EQ(LoadFont("topaz", 8, FONTENGINE_INBUILT, 1, 0, 0, &font), ERR_OPENFONT);
    EXPECT_EQ(LoadFont("topaz", 9, FONTENGINE_NATIVE, 1, 0, 0, &font), ERR_OPENFONT);
    EXPECT_EQ(LoadFont("topaz", 8, 2, 1, 0, 0, &font), ERR_OPENFONT);
    UnloadFont(GetFontLayerState()->defaultFont);  // left alone
    EXPECT_EQ(GetFontLayerState()->defaultFont->height, 8);
}

TEST_F(TextTest, BitmapFontFilesAreSearchedInOrder) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The expected paths are relative, so the search has to run from the fixture's directory; the
    // old directory is kept in cwd because this setting belongs to the whole process.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    vctest::TempDir pathDir;
    for (const char* d : {"Fonts", "FONTS", "fonts"}) mkdir(dir.file(d).c_str(), 0755);
    struct Case {
        std::string create;  // file made before the search
        std::string name;
        std::string found;   // empty: none
    };
    // Files made by earlier rows stay, so each new hit must outrank the ones before it: fonts,
    // FONTS, Fonts, the working directory, and first of all the added path. A suffix already in
    // the name keeps its case, so a.FONT is not satisfied by a.font. The last row names a path
    // whose a.font does exist, and still finds nothing.
    const Case cases[] = {
        {"fonts/a.font", "a", "fonts/a.font"},
        {"FONTS/a.font", "a", "FONTS/a.font"},
        {"Fonts/a.font", "a", "Fonts/a.font"},
        {"a.font", "a", "a.font"},
        {"", "a.FONT", ""},
        {"a.FONT", "a.FONT", "a.FONT"},
        {pathDir.file("a.font"), "a", pathDir.file("a.font")},
        {"", dir.file("a"), ""},
    };
    // Added before the first row, but the directory stays without a.font until the seventh row
    // writes one, so the rows before it are not affected.
    ASSERT_EQ(AddFontPath(pathDir.path().c_str()), 0);
    for (const Case& c : cases) {
        if (!c.create.empty()) vctest::WriteFile(c.create, "x");
        char found[1024] = "";
        int result = FindBitmapFontFile(c.name.c_str(), found, sizeof found);
        EXPECT_EQ(result, c.found.empty() ? 0 : 1) << c.name;
        if (result) {
            EXPECT_EQ(std::string(found), c.found) << c.name;
        }
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// A chunk of `bytes` in a file of its own, named as a linked file.
std::string ChunkName(const std::string& path, const std::string& bytes, const char* stored) {
    // The four bytes in front put the chunk at offset 4, so a loader that ignored the offset in
    // the name would read "head" as the flags.
    vctest::WriteFile(path, "head" + bytes);
    char name[1024];
    EXPECT_EQ(MakeChunkFileName(stored, name, sizeof name, 4, bytes.size(), 0, path.c_str()), 1);
    return name;
}

TEST_F(TextTest, LinkedFontChunks) {
    // The contents file's entry points into the same container at an
    // offset from its start: the font file follows the contents.
    const std::string fontFile = vctest::WriteAmigaFont(vctest::SmallMonoFont(8));
    // The length is given because the literal consists of zero bytes, at which a plain C string
    // would end.
    const std::string flags("\0\0\0\0", 4);
    const size_t contentsSize = 4 + 260;
    // With a contents header of 4 bytes and one entry of 260, this is 4 + 4 + 264 = 272. Whatever
    // is put in front of the font file must be counted here too, or the entry points at the wrong
    // bytes.
    const size_t fontOffset = 4 + 4 + contentsSize;  // "head", flags, contents
    std::string entry = "::linkedfont" + std::to_string(fontOffset) + ":" + std::to_string(fontFile.size()) + "*8";
    std::string chunk = flags + vctest::WriteAmigaContents(0x0F00, {{entry, 8}}) + fontFile;
    std::string name = ChunkName(dir.file("applet.vca"), chunk, "linked.font");
    vcFont* font = nullptr;
    ASSERT_EQ(LoadFont(name.c_str(), 8, FONTENGINE_NATIVE, 1, 0, 1, &font), 0) << GetErrorState()->messageBuffer;
    EXPECT_EQ(font->height, 8);
    UnloadFont(font);

    // A linked bitmap font is never tried as TrueType, a TrueType chunk
    // never as a bitmap font.
    EXPECT_EQ(LoadFont(name.c_str(), 9, FONTENGINE_NATIVE, 1, 0, 1, &font), ERR_OPENFONT);
    // Only the flag word, the stored name and the container differ from the chunk that loaded
    // above, so the failure shows that value 2 keeps the bitmap loader away from valid bitmap
    // data.
    std::string tt("\0\0\0\x02", 4);
    std::string ttName = ChunkName(dir.file("tt.vca"), tt + chunk.substr(4), "tt.ttf");
    EXPECT_EQ(LoadFont(ttName.c_str(), 8, FONTENGINE_NATIVE, 1, 0, 1, &font), ERR_OPENFONT);

    // The extra block of a TrueType chunk is skipped after a length check.
    struct Case {
        std::string bytes;
        vcErrorCode code;
    };
    // Flag 4 on top of 2 announces an extra block with a big-endian length. In the first row 4
    // bytes are skipped and FONTDATA is then no font. In the second, 0x40 asks for 64 bytes where
    // 4 remain; in the third, the largest 32-bit length must not wrap round. The last row is too
    // short even for the flags.
    const Case cases[] = {
        {std::string("\0\0\0\x06\0\0\0\x04", 8) + "xxxxFONTDATA", ERR_OPENFONT},
        {std::string("\0\0\0\x06\0\0\0\x40", 8) + "xxxx", ERR_READ},
        {std::string("\0\0\0\x06\xFF\xFF\xFF\xFF", 8), ERR_READ},
        {std::string("\0\0", 2), ERR_READ},
    };
    for (const Case& c : cases) {
        std::string n = ChunkName(dir.file("x.vca"), c.bytes, "x.ttf");
        EXPECT_EQ(LoadFont(n.c_str(), 8, FONTENGINE_NATIVE, 1, 0, 1, &font), c.code) << c.bytes.size();
    }
    // The name is well formed but its container does not exist, which is reported apart from a
    // short chunk (ERR_READ) and an unusable font (ERR_OPENFONT).
    EXPECT_EQ(LoadFont(":::chunk0:10*gone.font?/nonexistent/file", 8, FONTENGINE_NATIVE, 1, 0, 1, &font),
              ERR_READFILE);
}

TEST(FontLayerUtf8, DecodesOrGivesUp) {
    struct Case {
        std::string text;
        std::vector<uint32_t> codes;  // empty: undecodable
    };
    // The second row decodes as 0xC0 + 0x29 = 0xE9 and 0x2000 + 0x80 + 0x2C = 0x20AC. The refused
    // rows are a lone continuation byte, a sequence cut short, a lead byte followed by a plain
    // letter, and a byte that never starts a UTF-8 sequence.
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\x80", {}},
        {"\xC3", {}},
        {"\xC3\x41", {}},
        {"\xFE\x80\x80\x80\x80\x80\x80", {}},
    };
    for (const Case& c : cases) {
        uint32_t local[2];
        uint32_t* codes = nullptr;
        size_t count = 0;
        int allocated = 0;
        vcErrorCode err = DecodeUtf8CodePoints(c.text.data(), c.text.size(), 1, local, sizeof local, &codes, &count,
                                               &allocated);
        if (c.codes.empty()) {
            EXPECT_EQ(err, ERR_USERABORT) << c.text;
            EXPECT_EQ(allocated, 0);
            continue;
        }
        ASSERT_EQ(err, 0) << c.text;
        EXPECT_EQ(std::vector<uint32_t>(codes, codes + count), c.codes);
        // The result lies either in the caller's buffer or in a block of its own; the flag must
        // tell which, since only the block may go to FreeCodePoints.
        EXPECT_EQ(allocated != 0, codes != local);
        if (allocated) FreeCodePoints(codes);
    }
    uint32_t* codes;
    size_t count;
    int allocated;
    // With 0 as the third argument even plain ASCII is refused, so the outputs are left unread
    // here.
    EXPECT_EQ(DecodeUtf8CodePoints("A", 1, 0, nullptr, 0, &codes, &count, &allocated), ERR_USERABORT);
}

}  // namespace
}  // namespace texttest
