/*
 * Checks how the application icon table gets its pictures and hands them on as image nodes. A test
 * fills the slots by declaring an icon file or by setting linked names, then calls
 * ResolveAppIconFiles and after it LoadAppIconImages, which builds the node list in the icon
 * state. The window icon list, fetched through the API table, is then compared with the built-in
 * sizes. Applet body, error state and built-in icon block are global, so the fixture resets or
 * restores them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_decls.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/runtime/startup.h"
#include "display/graphics/image_save.h"
#include "libs/icon/app_icons.h"
#include "libs/icon/icon_file.h"
#include "libs/icon/icon_images_fixture.h"
#include "platform/x11/window_icon.h"
#include "plugins/base_table.h"
#include "support/paths.h"

namespace icontest {
namespace {

// Slots of the application icon table by size.
enum { SLOT16 = 0, SLOT24 = 1, SLOT32 = 2, SLOT48 = 3, SLOT16S = 10, SLOT32S = 12 };

class AppIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppletBodyState();
        ResetErrorState();
        startup = std::make_unique<vcStartup>();
        startup->quiet = 1;
        applet = std::make_unique<vcApplet>();
        // The built-in window icon changes when applet images replace its
        // own; it is put back afterwards.
        std::memcpy(savedBlock.data(), builtinIconBlock.words, sizeof builtinIconBlock.words);
    }
    // The icon block is written back because the next test would otherwise start with this test's
    // pictures as the built-in ones. decl.name points into declName's buffer, so it is cleared
    // before the members go.
    void TearDown() override {
        FreeAllIcons(nullptr);
        ResetAppletBodyState();
        std::memcpy(builtinIconBlock.words, savedBlock.data(), sizeof builtinIconBlock.words);
        decl.name = nullptr;
    }
    // Asks for the body state on each call, so no test holds a table pointer from before a reset.
    vcAppIconSlot* Slots() { return GetAppletBodyState()->appIconTable; }
    // Declares `path` as the applet's icon file.
    void DeclareIconFile(const std::string& path) {
        // The entry stores a bare pointer, so the path is first copied into a member that lives as
        // long as the fixture; a temporary argument would be gone by the time the file is
        // resolved. A second call replaces the earlier declaration.
        declName = path;
        decl = vcPreloadEntry{};
        decl.type = DECL_APPICON;
        decl.name = declName.data();
        applet->preloadList = &decl;
    }
    // An icon file of entries 16 (normal) and 32 (standard, with a selected image).
    std::string WriteTwoSizeFile() {
        // Seed 1 paints the 16 image and seed 3 the normal 32 image. The selected 32 image comes
        // out with seed 4, which lets the node checks tell the two apart.
        vcIcon* icon = MakeIcon(9, {SquareEntry(1, 16, false, false), SquareEntry(3, 32, true, true, true)});
        const std::string path = dir.file("app.png");
        EXPECT_EQ(WriteIconFile(icon, path.c_str()), 0);
        return path;
    }

    vctest::TempDir dir;
    std::unique_ptr<vcStartup> startup;
    std::unique_ptr<vcApplet> applet;
    vcPreloadEntry decl{};
    std::string declName;
    // Must hold as many bytes as builtinIconBlock.words, because both copies use that array's
    // size.
    std::vector<uint32_t> savedBlock = std::vector<uint32_t>(ICONBLOCK_WORDS);
};

TEST_F(AppIconsTest, TheIconFileLendsItsImagesToTheSlotsOfTheirSizes) {
    DeclareIconFile(WriteTwoSizeFile());
    // A name from the icon block gives way to the icon file.
    Slots()[SLOT48].linkedName = CopyHostText("unused.png", 10);
    ASSERT_EQ(ResolveAppIconFiles(applet.get(), startup.get()), 0);
    EXPECT_EQ(Slots()[SLOT48].linkedName, nullptr);
    EXPECT_NE(Slots()[SLOT16].image, nullptr);
    EXPECT_EQ(Slots()[SLOT24].image, nullptr) << "no 24 x 24 image: the slot stays empty";
    EXPECT_NE(Slots()[SLOT32].image, nullptr);
    EXPECT_NE(Slots()[SLOT32S].image, nullptr);
    EXPECT_EQ(Slots()[SLOT16S].image, nullptr);
    EXPECT_EQ(Slots()[SLOT32].standard, 1u);

    ASSERT_EQ(LoadAppIconImages(0), 0);
    // The entry list that lent the pictures is gone after loading, so no slot may still point to
    // one of them.
    for (int i = 0; i < APPICON_SLOT_COUNT; ++i) EXPECT_EQ(Slots()[i].image, nullptr) << i;
    EXPECT_EQ(GetAppIconState()->appIconEntries, nullptr);
    // Nodes come in order of size, with the normal image ahead of the selected one; both images of
    // the standard entry carry the standard flag.
    ExpectNodes(GetAppIconState()->appIconImages, {
                                                       {16, 1, 0},
                                                       {32, 3, IMAGENODE_STANDARD},
                                                       {32, 4, IMAGENODE_STANDARD | IMAGENODE_SELECTED},
                                                   });

    // The window icon images: the built-in sizes (16, 24, 32, 48, 256) with
    // the applet's 16 and 32 in place, then its selected 32.
    auto get = reinterpret_cast<vcGetAppIconImagesFn>(GetAPIBase()->gfxBase[GFXSLOT_GETAPPICONIMAGES]);
    // Within this test the name hides the C library's free, so the list goes back through the same
    // function table that handed it out.
    auto free = reinterpret_cast<vcFreeImageNodeListFn>(GetAPIBase()->gfxBase[GFXSLOT_FREEIMAGENODELIST]);
    vcImageNode* window = get();
    std::vector<std::pair<int32_t, uint32_t>> sizes;
    // The normal 32 image has lost its standard flag in this list, while the selected one keeps
    // both flags; the test for flags of 0 therefore finds the normal image. Pixel 33 of a 32-wide
    // image and pixel 17 of a 16-wide one are both at x = 1, y = 1.
    for (const vcImageNode* w = window; w; w = w->next) {
        sizes.push_back({w->width, w->flags});
        if (w->width == 32 && !w->flags) {
            EXPECT_EQ(w->pixels[33], Word(3, 1, 1));
        }
        if (w->width == 16) {
            EXPECT_EQ(w->pixels[17], Word(1, 1, 1));
        }
    }
    free(window);
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, uint32_t>>{
                         {16, 0}, {24, 0}, {32, 0}, {48, 0}, {256, 0}, {32, IMAGENODE_STANDARD | IMAGENODE_SELECTED}}));
}

TEST_F(AppIconsTest, WithoutAnIconFileTheSlotsKeepTheirNamedImages) {
    // The first picture has alpha bytes of 0 and is saved without an alpha channel, so 0x00102030
    // has to come back as 0xFF102030.
    std::vector<uint32_t> rgb(16 * 16, 0x00102030), odd(30 * 30, 0xFF405060);
    ASSERT_EQ(SavePNGFromARGB(dir.file("rgb16.png").c_str(), rgb.data(), 16, 16, 0), 0);
    ASSERT_EQ(SavePNGFromARGB(dir.file("odd.png").c_str(), odd.data(), 30, 30, 1), 0);
    const std::string rgb16 = dir.file("rgb16.png"), oddName = dir.file("odd.png");
    Slots()[SLOT16].linkedName = CopyHostText(rgb16.c_str(), rgb16.size());
    Slots()[SLOT16].standard = 1;
    ASSERT_EQ(ResolveAppIconFiles(applet.get(), startup.get()), 0);
    ASSERT_NE(Slots()[SLOT16].linkedName, nullptr);
    ASSERT_EQ(LoadAppIconImages(0), 0);
    const vcImageNode* n = GetAppIconState()->appIconImages;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->flags, IMAGENODE_STANDARD);
    EXPECT_EQ(n->pixels[0], 0xFF102030u) << "images without alpha are opaque";

    // An image of another size than its slot's.
    Slots()[SLOT32].linkedName = CopyHostText(oddName.c_str(), oddName.size());
    vcErrorCode err = LoadAppIconImages(0);
    EXPECT_EQ(err, ERR_ICONDIMS);
    // The text is formatted straight after the failure. It names the size the slot needs, 32x32,
    // and not the 30x30 of the picture.
    char text[256];
    FormatErrorMessage(err, text, sizeof text);
    EXPECT_STREQ(text, "Specified image does not match required icon dimensions (32x32)!");
}

TEST_F(AppIconsTest, AnIconFileThatCannotBeReadFailsTheStart) {
    // A valid PNG that is no icon strip gives the icon error. For the missing file any error will
    // do, and neither attempt may leave entries behind.
    std::vector<uint32_t> plain(8 * 8, 0xFF000000);
    ASSERT_EQ(SavePNGFromARGB(dir.file("plain.png").c_str(), plain.data(), 8, 8, 1), 0);
    DeclareIconFile(dir.file("plain.png"));
    EXPECT_EQ(ResolveAppIconFiles(applet.get(), startup.get()), ERR_LOADICON);
    DeclareIconFile(dir.file("missing.png"));
    EXPECT_NE(ResolveAppIconFiles(applet.get(), startup.get()), 0);
    EXPECT_EQ(GetAppIconState()->appIconEntries, nullptr);
}

}  // namespace
}  // namespace icontest
