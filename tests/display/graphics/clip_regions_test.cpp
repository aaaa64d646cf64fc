// Clip regions made, replaced, made current and freed by script commands;
// shaped regions own a cropped copy of the brush's mask.
#include "display/graphics/clip_regions.h"

#include <gtest/gtest.h>

#include <string>

#include "display/graphics/graphics_fixture.h"
#include "scene/bgpic.h"
#include "scene/screen_entry.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"

namespace graphicstest {
namespace {

// Runs the clip region commands through the script call layer and then reads the resulting records
// directly. The fixture makes a 100 by 80 display and installs its own bgpic of the same size as
// the current target, because regions are cropped against that target and set on it. Several tests
// hang stack records on displays and bgpics, to see whether freeing or replacing a region clears
// the pointers held there. Those links must be undone before the test returns, as the fixture's
// own TearDown drops only the current target.
class ClipRegions : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        NewDisplay(1, 100, 80);
        target.width = 100;
        target.height = 80;
        GetBGPicState()->currentTarget = &target;
    }
    void TearDown() override {
        // The target is a member of the fixture, so the global pointer to it has to go before the
        // session closes and the fixture is destroyed.
        GetBGPicState()->currentTarget = nullptr;
        GraphicsTest::TearDown();
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; callers must
    // therefore cope with null. The pointer is borrowed and goes stale once the region is freed or
    // its id is reused.
    vcClipRegion* Region(double id) {
        vcClipRegion* r = nullptr;
        EXPECT_EQ(FindClipRegion({int32_t(id), nullptr}, &r, 0), 0);
        return r;
    }
    vcBGPic target{};
};

TEST_F(ClipRegions, BoxesAreCroppedToTheTarget) {
    struct Case {
        int32_t x, y, w, h;
        int32_t rx, ry, rw, rh;
    };
    // In the first row 10 of the 20 columns and rows lie before the origin, so 10 by 10 remains at
    // 0,0. In the third, the special x of -100000 gives (100 - 20) / 2 = 40.
    const Case cases[] = {
        {-10, -10, 20, 20, 0, 0, 10, 10},
        {5, 6, 7, 8, 5, 6, 7, 8},
        {-100000, 0, 20, 10, 40, 0, 20, 10},  // centred in the target
        {90, 70, 30, 30, 90, 70, 30, 30},     // overhanging stays as given
    };
    for (const Case& c : cases) {
        // Each pass reuses id 1, so from the second on it also replaces the region of the pass
        // before.
        Ok("createclipregion", {1, BOX, c.x, c.y, c.w, c.h});
        vcClipRegion* r = Region(1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::vector<int32_t>({r->x, r->y, r->width, r->height}),
                  std::vector<int32_t>({c.rx, c.ry, c.rw, c.rh}));
        EXPECT_EQ(r->shape, nullptr);
    }
}

TEST_F(ClipRegions, RegionsLeftOfOrAboveTheTargetAreWrongUsage) {
    // A box at -20 that is 20 wide ends exactly at column 0, so nothing of it is left; that
    // boundary counts as outside, just like -30. The last entry fails for its kind, 99, not its
    // position.
    for (std::vector<Arg> args : {std::vector<Arg>{1, BOX, -20, 0, 20, 20}, {1, BOX, 0, -20, 20, 20},
                                  {1, BOX, -30, 0, 20, 20}, {1, 99, 0, 0, 5, 5}})
        EXPECT_EQ(Call("createclipregion", args), ERR_WRONGUSAGE);
}

TEST_F(ClipRegions, AutomaticIdAndReplacementById) {
    // With nil for the id, the command chooses the identity itself and returns it as a light
    // userdata handle, which later calls take in place of a number.
    ASSERT_EQ(Call("createclipregion", {Nil{}, BOX, 1, 2, 3, 4}), 0);
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    void* handle = GetUserData(L, 1);
    Ok("createclipregion", {7, BOX, 1, 1, 5, 5});
    Ok("createclipregion", {7, BOX, 2, 2, 6, 6});
    EXPECT_EQ(Region(7)->width, 6);
    // Two, not three: the automatic region and the second region 7, which took the place of the
    // first.
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_CLIPREGION), 2);
    Ok("freeclipregion", {vctest::Pointer{handle}});
    Ok("freeclipregion", {7});
    EXPECT_EQ(Call("freeclipregion", {7}), ERR_FINDCLIPREGION);
    EXPECT_NE(Message(ERR_FINDCLIPREGION).find("7"), std::string::npos);
    // A stale handle gives a different error from an unknown number.
    EXPECT_EQ(Call("freeclipregion", {vctest::Pointer{handle}}), ERR_FINDARRAY);
}

TEST_F(ClipRegions, SetClipRegionChecksTheTargetAndKeepsTheOldRegion) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    Ok("createclipregion", {1, BOX, 10, 0, 20, 20});
    // One column wider than the target. Creation accepts the overhang, and only setting the region
    // checks that it fits.
    Ok("createclipregion", {2, BOX, 0, 0, 101, 10});
    Ok("setclipregion", {1});
    EXPECT_EQ(target.clipRegion, Region(1));
    // The first and third limits match the region's left edge, and the last is its final column,
    // inclusive: 10 + 20 - 1 = 29. With no region they fall back to 0 and 99.
    EXPECT_EQ(std::vector<int32_t>(d->drawLimits, d->drawLimits + 4), std::vector<int32_t>({10, 0, 10, 29}));
    EXPECT_EQ(Call("setclipregion", {2}), ERR_WRONGCLIPREG);
    EXPECT_EQ(target.clipRegion, Region(1));
    Ok("setclipregion", {NONE});
    EXPECT_EQ(target.clipRegion, nullptr);
    EXPECT_EQ(std::vector<int32_t>(d->drawLimits, d->drawLimits + 4), std::vector<int32_t>({0, 0, 0, 99}));
    // Freeing the current region takes it off the target.
    Ok("setclipregion", {1});
    Ok("freeclipregion", {1});
    EXPECT_EQ(target.clipRegion, nullptr);
    // While output goes to a mask, even removing the region is refused, so the kind is put back
    // afterwards.
    d->outputKind = OUTPUTKIND_MASK;
    EXPECT_EQ(Call("setclipregion", {NONE}), ERR_WRONGUSAGE);
    d->outputKind = OUTPUTKIND_DISPLAY;
}

TEST_F(ClipRegions, FreeingARegionTakesItOffTheSpritesOnScreen) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    Ok("createclipregion", {1, BOX, 0, 0, 50, 50});
    Ok("createclipregion", {2, BOX, 0, 0, 60, 60});
    vcClipRegion* kept = Region(2);
    vcScreenEntry second{};
    // The region to be freed sits on the second entry, so the whole chain must be walked, and the
    // first entry holds another region to show that only matching pointers are cleared.
    second.clipRegion = Region(1);
    vcScreenEntry first{};
    first.next = &second;
    first.clipRegion = kept;
    target.screenEntries = &first;
    d->bgpic = &target;
    Ok("freeclipregion", {1});
    EXPECT_EQ(second.clipRegion, nullptr);
    EXPECT_EQ(first.clipRegion, kept);
    d->bgpic = nullptr;
    target.screenEntries = nullptr;
}

// Freeing the region or making another onto its id: targets that are not
// the current one let go too, whatever display they belong to, and so do
// the entries of a bgpic no display shows.
TEST_F(ClipRegions, EveryTargetAndEntryLetsGoOfAFreedOrReplacedRegion) {
    vcDisplay* other = NewDisplay(2, 50, 40);
    vcBGPic* listed = nullptr;
    // This bgpic is only registered under id 3 and attached to no display, so it can be reached
    // only through the list of bgpics.
    ASSERT_EQ(AddBGPic({3, nullptr}, BGPICKIND_RASTER, 50, 40, 50, nullptr, nullptr, nullptr, 0xFFFFFFFF, nullptr,
                       nullptr, nullptr, &listed),
              0);
    vcBGPic selection{}, doubleBuffer{}, shown{};
    other->selectionBGPic = &selection;
    other->doubleBufferBGPic = &doubleBuffer;
    other->bgpic = &shown;
    // Both steps destroy the record behind id 1, one by freeing it and one by making a new region
    // over it. The old pointer dangles afterwards, so the checks only compare the holders with
    // null.
    for (const char* step : {"freeclipregion", "createclipregion"}) {
        Ok("createclipregion", {1, BOX, 0, 0, 10, 10});
        vcClipRegion* region = Region(1);
        vcScreenEntry entry{};
        entry.clipRegion = region;
        listed->screenEntries = &entry;
        for (vcBGPic* b : {&selection, &doubleBuffer, &shown, listed}) b->clipRegion = region;
        if (std::string(step) == "freeclipregion") Ok(step, {1});
        else Ok(step, {1, BOX, 1, 1, 4, 4});
        EXPECT_EQ(entry.clipRegion, nullptr) << step;
        for (vcBGPic* b : {&selection, &doubleBuffer, &shown, listed}) EXPECT_EQ(b->clipRegion, nullptr) << step;
        // The entry lives for one pass of the loop, so the listed bgpic must let go of it here.
        listed->screenEntries = nullptr;
    }
    other->selectionBGPic = other->doubleBufferBGPic = other->bgpic = nullptr;
}

TEST_F(ClipRegions, ShapeKeepsACroppedCopyOfTheBrushMask) {
    // A 12 x 3 mask whose column i is set in row i % 3.
    BitMapPtr colour = bitmap_test::NewColour(12, 3), mask = bitmap_test::NewMask(12, 3);
    for (int x = 0; x < 12; ++x) WritePixelBitMap(mask.get(), x, x % 3, 0, 1);  // mode 0 sets the bit
    AddTestBrush(5, colour.get(), mask.get());
    // For a shape the arguments after the kind are the brush, x and y. At x = -4 the first four
    // mask columns are cut off, which leaves 12 - 4 = 8.
    Ok("createclipregion", {1, SHAPE, 5, -4, 0});
    vcClipRegion* r = Region(1);
    ASSERT_NE(r->shape, nullptr);
    EXPECT_NE(r->shape, mask.get());
    EXPECT_EQ(std::vector<int32_t>({r->x, r->y, r->width, r->height}), std::vector<int32_t>({0, 0, 8, 3}));
    // Column x of the copy is column x + 4 of the mask: column 0 comes from column 4, whose bit is
    // in row 4 % 3 = 1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(ReadMaskOrPixel(r->shape, x, y, 1), uint32_t((x + 4) % 3 == y)) << x << "," << y;
    EXPECT_NE(GetShapeMergeBuffer()->bytes, nullptr);
    EXPECT_GE(GetShapeMergeBuffer()->size, SHAPEMERGE_INITIAL_BYTES);

    AddTestBrush(6, colour.get(), nullptr);
    // A brush without a mask and a missing brush are told apart by their errors.
    EXPECT_EQ(Call("createclipregion", {2, SHAPE, 6, 0, 0}), ERR_NOMASKBRUSH);
    EXPECT_EQ(Call("createclipregion", {2, SHAPE, 8, 0, 0}), ERR_FINDBRUSH);
}

}  // namespace
}  // namespace graphicstest
