// Display option tables: every key into the record, its checks and codes.
#include "display/display_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/applet/applet.h"
#include "core/runtime/run_state.h"
#include "display/display_fixture.h"
#include "support/fake_display_adapter.h"

namespace {

using namespace displaytest;

// Both helpers put a kept table on the stack by its registry reference, hand that stack position
// to the reader under test, and return the reader's code. All of it runs inside Protected, so the
// lambda's return value is what the tests compare.
class DisplayOptions : public DisplayLibraryTest {
protected:
    vcErrorCode Parse(vcDisplay* d, Kept table, int creating) {
        return Protected([&] {
            GetTableIndexRaw(L, VM_REGISTRYINDEX, table.ref);
            return ParseDisplayAttrTable(L, GetStackTop(L), d, creating, nullptr, nullptr);
        });
    }
    vcErrorCode Modes(vcDisplay* d, Kept table) {
        return Protected([&] {
            GetTableIndexRaw(L, VM_REGISTRYINDEX, table.ref);
            return ReadModeOptions(L, d, GetStackTop(L));
        });
    }
    // A region list of n boxes; `entry` may change the last one.
    template <typename Entry>
    void Regions(const char* key, int n, Entry entry) {
        // Boxes sit at indices 0 to n - 1 and start out identical. The callback runs while the
        // last box's table is still open, after its four fields are set, so a Field call inside it
        // overwrites a good value with a bad one. With n 0 it is not called at all.
        SubTable(key, [&] {
            for (int i = 0; i < n; ++i)
                SubTable(i, [&] {
                    Field("x", 1);
                    Field("y", 2);
                    Field("width", 3);
                    Field("height", 4);
                    if (i == n - 1) entry();
                });
        });
    }
};

TEST_F(DisplayOptions, KeysAreCheckedWithTheirCodes) {
    struct Case {
        const char* name;
        std::function<void()> fill;
        vcErrorCode code;
    };
    // The lambdas capture this pointer to reach the fixture's helpers. They are called further
    // down in the same body, while the fixture is alive.
    auto self = this;
    const std::vector<Case> cases = {
        {"scalewidth 0", [self] { self->Field("scalewidth", 0); }, ERR_WRONGUSAGE},
        {"scalewidth 0%", [self] { self->Field("scalewidth", "0%"); }, ERR_WRONGUSAGE},
        {"scalemode 3", [self] { self->Field("scalemode", 3); }, ERR_WRONGUSAGE},
        {"monitor 0", [self] { self->Field("monitor", 0); }, ERR_MONITORRANGE},
        {"region without height", [self] { self->Regions("dragregion", 1, [self] {
             // Storing nil under a key removes it, so this takes out the height that Regions has
             // just written. The offset -3 is the box's table, below the pushed key and value.
             PushString(self->L, "height"); PushNil(self->L); SetTableRaw(self->L, -3); }); }, ERR_MISSINGPARAMTR},
        {"region of type 15", [self] { self->Regions("sizeregion", 1, [self] { self->Field("type", 15); }); },
         ERR_WRONGUSAGE},
        {"region at x -1", [self] { self->Regions("dragregion", 1, [self] { self->Field("x", -1); }); },
         ERR_WRONGUSAGE},
        {"65 regions", [self] { self->Regions("dragregion", 65, [] {}); }, ERR_WRONGUSAGE},
        {"64 regions", [self] { self->Regions("dragregion", 64, [] {}); }, 0},
        {"width 0", [self] { self->Field("width", 0); }, ERR_WRONGUSAGE},
        {"fillstyle 5", [self] { self->Field("fillstyle", 5); }, ERR_WRONGUSAGE},
        {"missing bgpic", [self] { self->Field("bgpic", 7); }, ERR_FINDBGPIC},
    };
    for (const Case& c : cases) {
        // The display number is the case's index plus one, 1 to 12, so each case parses into a
        // record of its own and a table refused halfway can't colour the next result.
        vcDisplay* d = NewDisplay(int32_t(&c - cases.data()) + 1);
        Kept table = Table(c.fill);
        EXPECT_EQ(Parse(d, table, 1), c.code) << c.name;
    }
}

TEST_F(DisplayOptions, ScaledSizesAndRegionsAreStored) {
    vcDisplay* d = NewDisplay(1);
    Kept table = Table([&] {
        Field("width", 640);
        Field("height", 400);
        // Percentages are taken from the sizes in the same table: 50% of the width 640 gives 320,
        // and 150% of the height 400 gives 600.
        Field("scalewidth", "50%");
        Field("scaleheight", "150%");
        Field("scalemode", 1);
        Field("borderless", 1);
        Field("nocyclermenu", 1);
        Field("title", "Game");
        Regions("dragregion", 2, [] {});
        // The key is present but holds no boxes, which is a different input from leaving the key
        // out.
        SubTable("sizeregion", [] {});
    });
    ASSERT_EQ(Parse(d, table, 1), 0);
    EXPECT_EQ(d->scaleWidth, 320);
    EXPECT_EQ(d->scaleHeight, 600);
    EXPECT_EQ(d->autoScale, 1u);
    // Masking with both flags and comparing with both requires the two bits to be set while
    // leaving other flags of the record out of the check.
    EXPECT_EQ(d->flags & (DISPFLAG_BORDERLESS | DISPFLAG_AUTOSCALE), DISPFLAG_BORDERLESS | DISPFLAG_AUTOSCALE);
    EXPECT_EQ(d->flags2, DISPFLAG2_NOCYCLERMENU);
    EXPECT_STREQ(d->title, "Game");
    EXPECT_EQ(d->dragRegionCount, 2);
    EXPECT_EQ(d->hasDragRegions, 1u);
    EXPECT_EQ(d->dragRegionsGiven[1].height, 4);
    // The boxes carry no type field, so 14 is what the parser fills in when none is given.
    EXPECT_EQ(d->dragRegions[1].type, 14);
    // An empty list gives no regions and leaves the flag clear.
    EXPECT_EQ(d->sizeRegionCount, 0);
    EXPECT_EQ(d->hasSizeRegions, 0u);

    // Scale mode 0 drops the scaled size and the borders.
    d->borderLeft = d->borderTop = 5;
    ASSERT_EQ(Parse(d, Table([&] { Field("scalemode", 0); }), 0), 0);
    EXPECT_EQ(d->scaleWidth, 0);
    EXPECT_EQ(d->borderTop, 0);
    EXPECT_EQ(d->flags & DISPFLAG_AUTOSCALE, 0u);
}

TEST_F(DisplayOptions, MenusAreAttachedAndDetachedButNotThroughAnAdapter) {
    vcDisplay* d = NewDisplay(1);
    Kept tree = Table([&] { SubTable(0, [&] { Index(0, "File"); }); });
    // The menu has to exist before a display can name it. The parses below refer to it by the
    // number 1.
    Ok("createmenu", {1, tree});
    ASSERT_EQ(Parse(d, Table([&] { Field("menu", 1); }), 0), 0);
    ASSERT_NE(d->menu, nullptr);
    EXPECT_EQ(Parse(d, Table([&] { Field("menu", 2); }), 0), ERR_FINDMENU);
    // -1 is no menu number but the request to detach. The pointer on the display must then be
    // null.
    ASSERT_EQ(Parse(d, Table([&] { Field("menu", -1); }), 0), 0);
    EXPECT_EQ(d->menu, nullptr);
    vctest::FakeDisplayAdapter adapter;
    // The adapter comes in only now, with menu 1 still present, so the refusal is about the
    // adapter and can't be a failed lookup.
    adapter.Install();
    EXPECT_EQ(Parse(d, Table([&] { Field("menu", 1); }), 0), ERR_DISPLAYADAPTERSUPPORT);
}

TEST_F(DisplayOptions, APictureShownElsewhereIsRefused) {
    vcBGPic* shown;
    // The picture gets number 5 and a size of 320 x 200, the values the last checks look for.
    ASSERT_EQ(AddBGPic({5, nullptr}, BGPICKIND_RASTER, 320, 200, 320, nullptr, nullptr, nullptr, 0xFFFFFFFF, nullptr,
                       nullptr, nullptr, &shown),
              0);
    vcDisplay* first = NewDisplay(1);
    // The picture is attached by hand, which makes the first display its holder before the second
    // one asks for it.
    first->bgpic = shown;
    vcDisplay* second = NewDisplay(2);
    EXPECT_EQ(Parse(second, Table([&] { Field("bgpic", 5); }), 1), ERR_MULTIBGPIC);
    // The current display may keep its own picture; it takes the size.
    ASSERT_EQ(Parse(first, Table([&] { Field("bgpic", 5); }), 0), 0);
    // The table names only the picture, so the display's new width and height can only be the
    // picture's own.
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->height, 200);
}

TEST_F(DisplayOptions, BackfillColourTheLaterKeyWinsAndTransparencyComesFromStartUp) {
    vcDisplay* d = NewDisplay(1);
    vcApplet applet{};
    InitBackfillOptions(&applet.backfill);
    applet.backfill.pictureTransparency = 0x123456;
    // The start-up configuration is a local, so the run state points at it only around the one
    // read.
    GetRunState()->applet = &applet;
    Kept table = Table([&] {
        Field("mode", "FullScreen");
        Field("scrwidth", 800);
        SubTable("backfill", [&] {
            Field("type", "color");
            // Both colour keys are given with different values, and the one from startcolor,
            // 0x00FF00, is expected in startColor.
            Field("color", 0xFF0000);
            Field("startcolor", 0x00FF00);
            // This value must not arrive in the record: the transparency expected below is
            // 0x123456, from the start-up configuration.
            Field("transparency", 0xABCDEF);
            Field("brushfile", "fill.png");
        });
    });
    const vcErrorCode err = Modes(d, table);
    // The pointer is taken back before the first assertion, because a failing ASSERT leaves the
    // function at once and would keep the run state pointing at a dead local.
    GetRunState()->applet = nullptr;
    ASSERT_EQ(err, 0);
    EXPECT_EQ(d->displayMode, 2u);
    EXPECT_EQ(d->screenWidth, 800);
    EXPECT_EQ(d->backfill.kind, 1u);
    EXPECT_EQ(d->backfill.startColor, 0x00FF00u);
    // No end colour is in the table, so the field shows the value 0xFFFFFFFF, which stands for
    // none given.
    EXPECT_EQ(d->backfill.endColor, 0xFFFFFFFFu);
    EXPECT_EQ(d->backfill.pictureTransparency, 0x123456);
    EXPECT_STREQ(d->backfill.brushFile, "fill.png");

    EXPECT_EQ(Modes(d, Table([&] { Field("mode", "bigscreen"); })), ERR_WRONGUSAGE);
    EXPECT_EQ(Modes(d, Table([&] { SubTable("backfill", [&] { Field("type", "stripes"); }); })), ERR_WRONGUSAGE);
    // No start-up configuration: no transparent colour.
    ASSERT_EQ(Modes(d, Table([] {})), 0);
    EXPECT_EQ(d->backfill.pictureTransparency, -1);
}

}  // namespace
