/*
 * Calls the icon functions through the function table that plugins use, on icons built in memory,
 * and checks the image nodes they return. Each source pixel holds a seed and its position, so a
 * result shows which entry it came from and from where. Icons are global state that the fixture
 * empties after each test, while a returned list belongs to the caller and goes back through the
 * slot that frees it. One test also starts a private X server, because the scale is read from the
 * display when the caller passes none.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/x11/x11_connection.h"
#include "display/x11/x11_init.h"
#include "libs/icon/icon_images_fixture.h"
#include "platform/env_guard.h"
#include "platform/image_nodes.h"
#include "plugins/base_table.h"
#include "support/private_xserver.h"

namespace icontest {
namespace {

// The slots as a plugin calls them.
template <typename Fn>
Fn GfxSlot(int slot) {
    // The cast is unchecked, so Fn has to be the type of the function in that slot.
    return reinterpret_cast<Fn>(GetAPIBase()->gfxBase[slot]);
}

// Frees the list at the end of the scope, so a failed ASSERT, which returns at once, does not leak
// it. A call that found no image passes null to the slot here.
struct Freed {
    vcImageNode* list;
    ~Freed() { GfxSlot<vcFreeIconImagesFn>(GFXSLOT_FREEICONIMAGES)(list); }
};

class IconPluginSlotsTest : public ::testing::Test {
protected:
    void TearDown() override { FreeAllIcons(nullptr); }
    const vcPluginObjectId id{1, nullptr};
};

TEST_F(IconPluginSlotsTest, ScaledImagesComeFromTheEntryOfTheClosestWidth) {
    // The standard entry's width is the base of the scale: 16 * 2.5 asks for 40, which is 8 from
    // 48 but 24 from 16. A scale of 0.05 gives 0.8, less than one pixel, and so no image.
    MakeIcon(1, {SquareEntry(1, 16, true, false), SquareEntry(3, 48, false, false, true)});
    auto scaled = GfxSlot<vcGetIconImagesScaledFn>(GFXSLOT_GETICONIMAGESSCALED);
    struct Case {
        double scale;
        uint32_t flags;
        int32_t side;      // 0: none
        uint32_t seed;     // the entry the pixels come from
        int32_t fromSide;  // its side
        uint32_t nodeFlags;
    };
    // No entry is 32 wide, so the exact flag finds nothing at 2.0, and neither entry has a
    // selected picture to return.
    const Case cases[] = {
        // 16 and 48 are as close to 32: the narrower wins, scaled up.
        {2.0, 0, 32, 1, 16, IMAGENODE_STANDARD | IMAGENODE_NOALPHA},
        {2.0, ICONSCALE_SMOOTH, 32, 1, 16, IMAGENODE_STANDARD | IMAGENODE_NOALPHA},
        {2.0, ICONSCALE_EXACT, 0, 0, 0, 0},
        {2.0, ICONSCALE_OWNSIZE, 16, 1, 16, IMAGENODE_STANDARD | IMAGENODE_NOALPHA},
        {2.0, ICONSCALE_SELECTED, 0, 0, 0, 0},
        {3.0, ICONSCALE_EXACT, 48, 3, 48, 0},
        {2.5, 0, 40, 3, 48, 0},
        {1.0, 0, 16, 1, 16, IMAGENODE_STANDARD | IMAGENODE_NOALPHA},
        {0.05, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.scale) + " flags " + std::to_string(c.flags);
        Freed node{scaled(&id, &c.scale, c.flags)};
        if (c.side == 0) {
            EXPECT_EQ(node.list, nullptr) << what;
            continue;
        }
        ASSERT_NE(node.list, nullptr) << what;
        EXPECT_EQ(node.list->next, nullptr);
        EXPECT_EQ(node.list->width, c.side) << what;
        EXPECT_EQ(node.list->height, c.side) << what;
        EXPECT_EQ(node.list->flags, c.nodeFlags) << what;
        // Every pixel comes from the chosen entry, whatever the scaler.
        for (int32_t i = 0; i < c.side * c.side; ++i)
            ASSERT_EQ(node.list->pixels[i] >> 16, 0xFF00u | c.seed) << what << " pixel " << i;
        // At the entry's own size nothing is resampled, so the position in the pixel must match
        // too.
        if (c.side == c.fromSide) {
            const int32_t last = c.side - 1;
            EXPECT_EQ(node.list->pixels[last * c.side + last], Word(c.seed, last, last)) << what;
        }
        // Without smoothing, 16 to 32 repeats each pixel as a 2 by 2 block. With it only the seed
        // is checked.
        if (c.side != 32 || (c.flags & ICONSCALE_SMOOTH)) continue;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(node.list->pixels[y * 32 + x], Word(1, x / 2, y / 2)) << x << "," << y;
    }
    const vcPluginObjectId missing{2, nullptr};
    const double two = 2.0;
    EXPECT_EQ(scaled(&missing, &two, 0), nullptr);
}

TEST_F(IconPluginSlotsTest, TheSelectedImageOfAnIconWithoutStandardEntryFollowsTheFirst) {
    // Without a standard entry the first one is the base: 24 * 1.5 = 36. The selected picture has
    // the seed 5 + 1 = 6.
    MakeIcon(1, {SquareEntry(5, 24, false, true, true), SquareEntry(7, 64, false, false)});
    auto scaled = GfxSlot<vcGetIconImagesScaledFn>(GFXSLOT_GETICONIMAGESSCALED);
    const double scale = 1.5;
    Freed node{scaled(&id, &scale, ICONSCALE_SELECTED | ICONSCALE_OWNSIZE)};
    ASSERT_NE(node.list, nullptr);
    EXPECT_EQ(node.list->width, 24) << "36 is nearer to 24 than to 64";
    EXPECT_EQ(node.list->flags, IMAGENODE_SELECTED);
    EXPECT_EQ(node.list->pixels[0], Word(6, 0, 0));
}

TEST_F(IconPluginSlotsTest, WithoutAScaleTheDisplayScaleFromXftDpiIsTaken) {
    vctest::PrivateXServer server;
    ASSERT_TRUE(server.ok());
    // Both sides of the pipe talk to the private server.
    EnvGuard display("DISPLAY", server.name().c_str());
    // The resource has to be on the server before X11Init: 192 dpi against the usual 96 is a scale
    // of 2.
    ASSERT_EQ(server.Run("echo 'Xft.dpi: 192' | xrdb -load -"), 0);
    ASSERT_EQ(X11Init(), 0);
    MakeIcon(1, {SquareEntry(1, 16, true, false), SquareEntry(3, 48, false, false)});
    Freed node{GfxSlot<vcGetIconImagesScaledFn>(GFXSLOT_GETICONIMAGESSCALED)(&id, nullptr, 0)};
    // Connection and scale are global, so both are reset before the assertions, which may leave
    // the test early.
    X11Shutdown();
    GetX11ConnectionState()->displayScale = 1.0;
    ASSERT_NE(node.list, nullptr);
    ASSERT_EQ(node.list->width, 32);
    ASSERT_EQ(node.list->height, 32);
    // Index 330 is row 10, column 10 of the 32 wide image, doubled from (5, 5).
    EXPECT_EQ(node.list->pixels[33 * 10], Word(1, 5, 5));
}

TEST_F(IconPluginSlotsTest, TheImageListCopiesEveryNormalAndSelectedImage) {
    // An entry's normal picture precedes its selected one, so these two entries give three nodes.
    vcIcon* icon = MakeIcon(1, {SquareEntry(1, 16, false, true, true), SquareEntry(3, 32, true, false)});
    Freed list{GfxSlot<vcGetIconImagesFn>(GFXSLOT_GETICONIMAGES)(&id)};
    ExpectNodes(list.list, {
                               {16, 1, 0},
                               {16, 2, IMAGENODE_SELECTED},
                               {32, 3, IMAGENODE_STANDARD | IMAGENODE_NOALPHA},
                           });
    EXPECT_NE(list.list->pixels, icon->entries->normal) << "copies, not the icon's own pixels";
    const vcPluginObjectId missing{2, nullptr};
    EXPECT_EQ(GfxSlot<vcGetIconImagesFn>(GFXSLOT_GETICONIMAGES)(&missing), nullptr);
}

}  // namespace
}  // namespace icontest
