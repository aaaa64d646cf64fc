// The display record's own rules: lookups, coordinate scaling, regions,
// kept proportions, the save slot, attribute queries and the adapter's
// installation.
#include "surface/display.h"

#include <gtest/gtest.h>

#include "core/runtime/runtime_attrs.h"
#include "display/display_fixture.h"
#include "display/display_routing.h"
#include "display/x11/x11_connection.h"
#include "scene/display_buffers.h"
#include "support/fake_display_adapter.h"

namespace {

using namespace displaytest;

class DisplayRecord : public DisplayLibraryTest {};

TEST_F(DisplayRecord, LookupsNameWhatIsMissing) {
    vcDisplay* d = NewDisplay(4);
    vcDisplay* found = nullptr;
    // An id is a number and a pointer. With a null pointer the display is searched by number; with
    // a pointer set, as in the last lookup of this group, by address, and a miss then gives a
    // different code.
    EXPECT_EQ(FindDisplayById({4, nullptr}, &found), 0);
    EXPECT_EQ(found, d);
    EXPECT_EQ(FindDisplayById({9, nullptr}, &found), ERR_FINDDISPLAY);
    // The text carries the number of the failed lookup, so it is read directly after that lookup.
    EXPECT_EQ(Message(ERR_FINDDISPLAY), "Could not find display 9!");
    EXPECT_EQ(FindDisplayById({0, &found}, &found), ERR_FINDARRAY);
    int window = 0;
    d->windowHandle = &window;
    EXPECT_EQ(FindDisplayByWindow(&window), d);
    EXPECT_EQ(FindDisplayByWindow(nullptr), nullptr);
    // The handle points at a local of this test, so it is cleared before the fixture tears the
    // display down.
    d->windowHandle = nullptr;
}

TEST_F(DisplayRecord, CoordinatesScaleAndSaturate) {
    vcDisplay* d = NewDisplay(1);
    d->coordScaling = 1;
    d->scaleFactor = 1.5;
    struct Case {
        int32_t in, out;
    };
    // At factor 1.5, 5 becomes 7.5 and is cut to 7. The values -100000, 100000 and 200000 come
    // back as they went in, not multiplied. 2000000000 would become 3000000000, which doesn't fit
    // 32 bits, so it stops at INT32_MAX.
    const Case cases[] = {
        {5, 7}, {0, 0}, {-100000, -100000}, {100000, 100000}, {200000, 200000}, {2000000000, INT32_MAX},
    };
    for (const Case& c : cases) {
        int32_t x = c.in, y = c.in;
        ScaleDisplayCoords(d, &x, &y);
        EXPECT_EQ(x, c.out) << c.in;
        EXPECT_EQ(y, c.out) << c.in;
    }
    // With scaling switched off the factor 1.5 stays set but has no effect. The call also shows
    // that one of the two pointers may be null.
    d->coordScaling = 0;
    int32_t x = 5;
    ScaleDisplayCoords(d, &x, nullptr);
    EXPECT_EQ(x, 5);
}

TEST_F(DisplayRecord, RegionsAreKeptInsideTheDisplay) {
    vcDisplay* d = NewDisplay(1, 100, 50);
    // Each box reads type, x, y, width, height, for a display of 100 x 50. The first starts in the
    // last column, so its width 10 shrinks to 100 - 99 = 1. The second starts outside and is
    // pulled back to 99, 49 with one pixel left each way. The third is too wide and has no height:
    // 200 becomes 100, and 0 becomes 1.
    vcDisplayRegion regions[] = {{14, 99, 0, 10, 10}, {14, 105, 60, 10, 10}, {14, 0, 0, 200, 0}};
    ClampDisplayRegions(d, regions, 3);
    EXPECT_EQ(regions[0].x, 99);
    EXPECT_EQ(regions[0].width, 1);
    EXPECT_EQ(regions[1].x, 99);
    EXPECT_EQ(regions[1].y, 49);
    EXPECT_EQ(regions[1].width, 1);
    EXPECT_EQ(regions[1].height, 1);
    EXPECT_EQ(regions[2].width, 100);
    EXPECT_EQ(regions[2].height, 1);
}

TEST_F(DisplayRecord, KeptProportionsSplitTheBorders) {
    vcDisplay* d = NewDisplay(1);
    vcBGPic picture{};
    picture.scaledWidth = 320;
    picture.scaledHeight = 200;
    d->flags |= DISPFLAG_KEEPPROPORTIONS;
    struct Case {
        int32_t width, height;
        // The borders are listed as left, top, right, bottom.
        int32_t scaled[2], borders[4];
    };
    // The picture is 320 x 200 and the smaller of the two factors counts. For 640 x 640 these are
    // 2 and 3.2, so it becomes 640 x 400 and the spare 240 rows split into 120 and 120. For 741 x
    // 400 the factor is 2 again, and of the 101 spare columns the odd one goes to the right: 50
    // and 51.
    const Case cases[] = {
        {640, 640, {640, 400}, {0, 120, 0, 120}},
        {741, 400, {640, 400}, {50, 0, 51, 0}},
    };
    for (const Case& c : cases) {
        UpdateScaledSize(d, &picture, c.width, c.height);
        EXPECT_EQ(d->scaleWidth, c.scaled[0]);
        EXPECT_EQ(d->scaleHeight, c.scaled[1]);
        EXPECT_EQ(d->borderLeft, c.borders[0]);
        EXPECT_EQ(d->borderTop, c.borders[1]);
        EXPECT_EQ(d->borderRight, c.borders[2]);
        EXPECT_EQ(d->borderBottom, c.borders[3]);
    }
    // A picture with a mask fills the whole size.
    picture.mask = reinterpret_cast<vcBitMap*>(&picture);
    // The mask is the picture's own address and no real bitmap: it only has to be non-null. The
    // height is now 640, where the same size without a mask gave 400.
    UpdateScaledSize(d, &picture, 640, 640);
    EXPECT_EQ(d->scaleHeight, 640);
    EXPECT_EQ(d->borderTop, 0);
}

TEST_F(DisplayRecord, TheSaveSlotIsUsedOnce) {
    vcDisplay* d = NewDisplay(1);
    d->layersOn = 1;
    d->drawLimits[3] = 639;
    // Saving also sets up the new state: layers go off, and the lower limit becomes the given
    // height less one, 100 - 1 = 99.
    SaveDisplayDrawState(d, 0, 100);
    EXPECT_EQ(d->layersOn, 0u);
    EXPECT_EQ(d->drawLimits[3], 99);
    SaveDisplayDrawState(d, 1, 50);  // in use: nothing changes
    EXPECT_EQ(d->drawLimits[3], 99);
    // Had the second call saved as well, the slot would hold the temporary state, and this would
    // bring back 0 and 99 instead of 1 and 639.
    RestoreDisplayDrawState(d);
    EXPECT_EQ(d->layersOn, 1u);
    EXPECT_EQ(d->drawLimits[3], 639);
}

TEST_F(DisplayRecord, PluginsAskByWindowOrByTheirNode) {
    vcDisplay* d = NewDisplay(1, 300, 200);
    int window = 0;
    d->windowHandle = &window;
    d->coordScaling = 1;
    d->scaleFactor = 2.0;
    int32_t width = 0, height = 0;
    double scale = 0;
    // Each tag pairs a number with the address its answer is written to, and tag 0 ends the list.
    // Four tags are asked but three are counted, as tag 12 has no address to write to.
    const vcTagItem tags[] = {{1, reinterpret_cast<uintptr_t>(&width)},
                              {2, reinterpret_cast<uintptr_t>(&height)},
                              {11, reinterpret_cast<uintptr_t>(&scale)},
                              {12, 0},
                              {0, 0}};
    EXPECT_EQ(QueryDisplayAttrs(&window, tags), 3);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(scale, 2.0);
    // The address of width belongs to no display's window, so the query answers -1 rather than a
    // count of 0.
    EXPECT_EQ(QueryDisplayAttrs(&width, tags), -1);
    vcDisplayCallback* node = AddDisplayCallback({1, nullptr}, nullptr, nullptr, nullptr, 0);
    // Tag 10 with a value of 1 tells the query that its first argument is a callback node and not
    // a window. It counts as an answered tag, hence 2 for one value read.
    const vcTagItem byNode[] = {{10, 1}, {2, reinterpret_cast<uintptr_t>(&height)}, {0, 0}};
    // Cleared so that the 200 checked below can't be left over from the query by window.
    height = 0;
    EXPECT_EQ(QueryDisplayAttrs(node, byNode), 2);
    EXPECT_EQ(height, 200);
    d->windowHandle = nullptr;
}

TEST_F(DisplayRecord, AdaptersAreInstalledOnlyDuringThePreload) {
    vctest::FakeDisplayAdapter adapter;
    vcPluginInfo* plugin = &adapter.info;
    const vcTagItem tags[] = {{1, PIXFMT_RGB16}, {2, ADAPTERDRAW_LINE}, {0, 0}};
    // The preload isn't active yet, so even a proper adapter with good tags is refused.
    EXPECT_EQ(SetDisplayAdapter(plugin, 0, tags), ERR_SETADAPTER);
    GetRuntimeAttrState()->preloadActive = 1;
    // An empty plugin record, during the preload, is refused with a different code from the one
    // for a wrong moment.
    vcPluginInfo plain{};
    EXPECT_EQ(SetDisplayAdapter(&plain, 0, nullptr), ERR_WRONGUSAGE);
    vcDisplay* d = NewDisplay(1);
    int window = 0;
    d->windowHandle = &window;  // a window the back end opened
    EXPECT_EQ(SetDisplayAdapter(plugin, 0, tags), ERR_SETADAPTER);
    d->windowHandle = nullptr;
    // This call has the same plugin and tags as the refused ones. What changed is that the preload
    // is active and no display has a window handle.
    ASSERT_EQ(SetDisplayAdapter(plugin, DISPLAYADAPTER_FIXED, tags), 0);
    EXPECT_EQ(DisplayAdapterPixelFormat(), PIXFMT_RGB16);
    EXPECT_EQ(DisplayAdapterDrawCaps(), uint32_t(ADAPTERDRAW_LINE));
    // The adapter set above was marked fixed, so a later call fails even though the preload is
    // still active and no window is open.
    EXPECT_EQ(SetDisplayAdapter(plugin, 0, nullptr), ERR_SETADAPTER);  // fixed
    // These states outlive the test and the adapter is a local, so the preload mark, the adapter
    // pointer and the pixel format are all put back by hand.
    GetRuntimeAttrState()->preloadActive = 0;
    GetDisplayListState()->displayAdapter = nullptr;
    GetX11ConnectionState()->displayPixelFormat = -1;
}

}  // namespace
