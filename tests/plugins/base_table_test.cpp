// The base table as a plugin sees it: the header, sixteen sub-tables without
// a null slot, and the utility slots reached from inside a kit plugin.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/host/host_fileops.h"
#include "display/graphics/image_save.h"
#include "plugin_fixture.h"
#include "plugins/base_table.h"
#include "plugins/plugin_loader.h"
#include "support/paths.h"
#include "support/sfnt_writer.h"
#include "text/font_cache.h"
#include "text/fonts/font_list.h"

namespace {

using BaseTable = PluginTest;

// Entry i is the number of slots in the sub-table that SubTable() returns for i, so both arrays
// must keep the same order. Entry 9 counts data words, not functions, and the slot loop never
// reads it.
constexpr int kCounts[] = {
    VC_CRTBASE_SLOTS,  VC_SYSBASE_SLOTS,  VC_DOSBASE_SLOTS,      VC_GFXBASE_SLOTS,   VC_AUDIOBASE_SLOTS,
    VC_REQUESTERBASE_SLOTS, VC_FONTBASE_SLOTS, VC_FREETYPEBASE_SLOTS, VC_VMBASE_SLOTS, VC_FONTDATABASE_WORDS,
    VC_ZBASE_SLOTS,    VC_JPEGBASE_SLOTS, VC_PLUGINBASE_SLOTS,   VC_UTILITYBASE_SLOTS, VC_UNICODEBASE_SLOTS,
    VC_LOCALEBASE_SLOTS,
};

// The index is not checked, so i must stay within 0 to 15. Index 9 yields null because
// fontDataBase holds integers rather than function pointers, and the caller has to skip it.
void* const* SubTable(const vcAPIBase* base, int i) {
    void* const* tables[] = {base->crtBase, base->sysBase, base->dosBase, base->gfxBase, base->audioBase,
                             base->requesterBase, base->fontBase, base->freeTypeBase, base->vmBase, nullptr,
                             base->zBase, base->jpegBase, base->pluginBase, base->utilityBase,
                             base->unicodeBase, base->localeBase};
    return tables[i];
}

TEST_F(BaseTable, EverySlotHoldsAFunction) {
    const vcAPIBase* base = GetAPIBase();
    EXPECT_EQ(base->version, 8u);
    EXPECT_EQ(base->revision, 0u);
    for (int sub = 0; sub < 16; ++sub) {
        if (sub == 9) continue;  // font data words
        void* const* table = SubTable(base, sub);
        // A fatal check, because the loop below reads through the pointer.
        ASSERT_NE(table, nullptr) << sub;
        for (int slot = 0; slot < kCounts[sub]; ++slot)
            EXPECT_NE(table[slot], nullptr) << "sub-table " << sub << " slot " << slot;
    }
    // Slots that reach a library point at the library's own function.
    EXPECT_EQ(base->crtBase[0], reinterpret_cast<void*>(malloc));
    EXPECT_EQ(base->vmBase[35], reinterpret_cast<void*>(ProtectedCall));
    // The built-in faces: Sans, Sans Mono, Serif, then their sizes.
    const uintptr_t* fonts = base->fontDataBase;
    // Sizes sit in the same word array as the addresses of the faces, so they compare as plain
    // numbers.
    EXPECT_EQ(fonts[FONTDATA_SANS_SIZE], 65932u);
    EXPECT_EQ(fonts[FONTDATA_SANSMONO_SIZE], 49224u);
    EXPECT_EQ(fonts[FONTDATA_SERIF_SIZE], 60280u);
    // The loop relies on the three face indices following one another. The compare needs an
    // explicit length of 4, as the expected bytes (the sfnt version of a TrueType face) start with
    // a zero that would end a string compare.
    for (int face = FONTDATA_SANS; face <= FONTDATA_SERIF; ++face)
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(fonts[face]), "\0\1\0\0", 4), 0) << face;
}

TEST_F(BaseTable, APluginLoadsAPictureThroughTheGraphicsSlots) {
    const std::string png = dir.file("p.png");
    // Words are 0xAARRGGBB, row by row for 3 x 2. The alpha bytes all differ, so a dropped or
    // misplaced alpha shows up in the checks below.
    const uint32_t argb[6] = {0x80102030, 0xFF405060, 0x00708090, 0x11223344, 0x55667788, 0x99AABBCC};
    ASSERT_EQ(SavePNGFromARGB(png.c_str(), argb, 3, 2, 1), 0);
    uint32_t caps = 0;
    vcPluginHandle* handle = nullptr;
    ASSERT_EQ(OpenPluginBinary(Install("kitrequire", "kitpicture.vcp").c_str(), &caps, &handle), 0);
    // dlsym gives an untyped address, so this signature has to match the plugin's exported
    // function exactly. Nothing checks that at build time.
    auto load = reinterpret_cast<int32_t (*)(const char*, int32_t*, int32_t*, uint32_t*)>(
        dlsym(handle->library, "KitLoadPicture"));
    ASSERT_NE(load, nullptr);
    int32_t width = 0, height = 0;
    uint32_t first = 0;
    ASSERT_EQ(load(png.c_str(), &width, &height, &first), 1);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(first, 0x80102030u);
    // A missing file must come back as 0 through the plugin, not as a crash or a stale success.
    EXPECT_EQ(load((png + ".none").c_str(), &width, &height, &first), 0);
    // Slot 1: 0xRRGGBBAA words, scaled by a factor.
    const vcAPIBase* base = GetAPIBase();
    const double two = 2;
    // The tag carries the address of the factor, not its value, so two must outlive the call. The
    // {0, 0} pair ends the list.
    const vcTagItem tags[] = {{2, reinterpret_cast<uintptr_t>(&two)}, {0, 0}};
    int32_t hasAlpha = 0;
    vcLoadedImage* image =
        vcSlot<vcGfxLoadImagePixelsFn>(base->gfxBase, GFXSLOT_LOADIMAGEPIXELS)(png.c_str(), tags, &width, &height,
                                                                                &hasAlpha);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(hasAlpha, 1);
    const uint32_t* pixels = vcSlot<vcGfxGetLoadedImagePixelsFn>(base->gfxBase, GFXSLOT_GETLOADEDIMAGEPIXELS)(image);
    // The first pixel 0x80102030 becomes 0x10203080: alpha moves from the top byte to the bottom
    // one. Its right neighbour is equal because doubling repeats each pixel.
    EXPECT_EQ(pixels[0], 0x10203080u);
    EXPECT_EQ(pixels[1], 0x10203080u);
    // The last pixel of 6 x 4 is row 3, column 5, index 23. It comes from source pixel (2, 1),
    // 0x99AABBCC, with its alpha moved to the end.
    EXPECT_EQ(pixels[6 * 3 + 5], 0xAABBCC99u);
    // The image came from a table slot and goes back through the matching one. The pixel pointer
    // must not be used after this.
    vcSlot<vcGfxFreeLoadedImageFn>(base->gfxBase, GFXSLOT_FREELOADEDIMAGE)(image);
    UnloadPlugin(handle);
}

TEST_F(BaseTable, APluginFindsTheHeaderAndUsesTheUtilitySlots) {
    std::string path = Install("kitrequire", "kitrequire.vcp");
    uint32_t caps = 0;
    vcPluginHandle* handle = nullptr;
    ASSERT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), 0);
    auto kitBase = reinterpret_cast<const vcAPIBase* (*)()>(dlsym(handle->library, "KitBase"));
    auto md5 = reinterpret_cast<void (*)(const char*, int32_t, char*)>(dlsym(handle->library, "KitMD5"));
    auto decode = reinterpret_cast<int32_t (*)(const char*, int32_t, char*, int32_t*)>(
        dlsym(handle->library, "KitDecodeBase64"));
    auto crc = reinterpret_cast<uint32_t (*)(const char*, int32_t)>(dlsym(handle->library, "KitCRC32"));
    ASSERT_TRUE(kitBase && md5 && decode && crc);

    const vcAPIBase* seen = kitBase();
    // Address equality, not equal content: the plugin works on the host's own table rather than a
    // copy.
    ASSERT_EQ(seen, GetAPIBase());
    EXPECT_EQ(seen->version, 8u);
    EXPECT_EQ(seen->revision, 0u);
    // The sixteenth pointer, behind the two number words.
    void* const* words = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(seen) + 8);
    // Reaching localeBase by offset instead of by name pins the binary layout. A field inserted
    // before it, or a changed header size, would fail here even though every named access still
    // compiled.
    EXPECT_EQ(words[15], static_cast<const void*>(seen->localeBase));

    char digest[40];
    // The filler makes untouched bytes visible. A digest written without its terminator would run
    // on into '#' and fail the string compare.
    std::memset(digest, '#', sizeof digest);
    md5("abc", 3, digest);
    EXPECT_STREQ(digest, "900150983cd24fb0d6963f7d28e17f72");
    std::memset(digest, '#', sizeof digest);
    md5("", 0, digest);
    EXPECT_EQ(digest[0], '#') << "nothing written for length 0";

    char out[8];
    int32_t length = -1;
    // '@' is outside the Base64 alphabet, so decoding reports 0.
    EXPECT_EQ(decode("@@@@", 4, out, &length), 0);
    EXPECT_EQ(decode("YWJj", 4, out, &length), 1);
    EXPECT_EQ(length, 3);
    // The string is built from an explicit length because the decoder is not assumed to terminate
    // its output.
    EXPECT_EQ(std::string(out, 3), "abc");

    // Length 0 gives 0xFFFFFFFF here, where a standard CRC-32 of empty input is 0. Plugins see
    // this value, so it must stay.
    EXPECT_EQ(crc("abc", 0), 0xFFFFFFFFu);
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc("123456789", 9), 0xCBF43926u);
    UnloadPlugin(handle);
}

TEST_F(BaseTable, APluginFindsInstalledFontFiles) {
    vctest::TempDir fonts;
    // Bold is installed as a plain file and Serif only inside a collection, so the cases can tell
    // the two ways of finding a face apart.
    vctest::WriteFile(fonts.file("bold.ttf"), vctest::ReadFile(vctest::DejaVuFace("DejaVuSans-Bold.ttf")));
    vctest::WriteFile(fonts.file("both.ttc"), vctest::MakeCollection({vctest::ReadFile(vctest::DejaVuFace("DejaVuSerif.ttf"))}));
    ASSERT_EQ(AddFontPath(fonts.path().c_str()), 0);
    std::string path = Install("kitrequire", "kitrequire.vcp");
    uint32_t caps = 0;
    vcPluginHandle* handle = nullptr;
    ASSERT_EQ(OpenPluginBinary(path.c_str(), &caps, &handle), 0);
    using FindFn = const char* (*)(const char*, int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
    auto find = reinterpret_cast<FindFn>(dlsym(handle->library, "KitFindFontFile"));
    ASSERT_NE(find, nullptr);
    struct Case {
        const char* name;
        int32_t weight, slant, plainFile;
        std::string path;  // "temp": a temporary copy; empty: none
    };
    // The bold file is found by its full name, or by family name with weight 200 and slant 0.
    // Slant 100 finds nothing, since no slanted face is installed. Serif exists only in the
    // collection, so asking for a plain file fails, while the last row gets a face extracted to a
    // temporary file.
    const Case cases[] = {
        {"DejaVu Sans Bold", -1, -1, 0, fonts.file("bold.ttf")},
        {"DejaVu Sans", 200, 0, 0, fonts.file("bold.ttf")},
        {"DejaVu Sans", 200, 100, 0, ""},
        {"DejaVu Serif", -1, -1, 1, ""},
        {"DejaVu Serif", -1, -1, 0, "temp"},
    };
    for (const Case& c : cases) {
        int32_t offset = -1, length = -1, temporary = -1;
        const char* found = find(c.name, c.weight, c.slant, c.plainFile, &offset, &length, &temporary);
        // The flag starts at -1, so this also proves that it is written when no font is found.
        EXPECT_EQ(temporary, c.path == "temp" ? 1 : 0) << c.name;
        if (c.path == "temp") {
            ASSERT_NE(found, nullptr);
            // A collection would begin with "ttcf". The sfnt version here shows that a single face
            // was extracted.
            EXPECT_EQ(vctest::ReadFile(found).substr(0, 4), std::string("\0\1\0\0", 4));
            // Removing a temporary copy is the caller's job; the installed files of the other
            // cases must not be deleted.
            DeleteHostFile(found);
        } else {
            // A null result is turned into an empty string to match the rows that expect no file.
            EXPECT_EQ(found ? std::string(found) : "", c.path) << c.name;
        }
    }
    UnloadPlugin(handle);
    FreeAllText(nullptr);
}

TEST_F(BaseTable, CurrentDirectorySlotWritesTheWorkingDirectory) {
    char buffer[4096];
    auto current = vcSlot<vcGetCurrentDirPathFn>(GetAPIBase()->dosBase, DOSSLOT_GETCURRENTDIRPATH);
    EXPECT_EQ(current(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), std::filesystem::current_path().string());
}

}  // namespace
