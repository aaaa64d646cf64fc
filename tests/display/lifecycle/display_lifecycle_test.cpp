// Display records through the display commands, without windows: what
// CreateDisplay makes, what FreeDisplay and CloseDisplay refuse, the
// placement a closing window leaves in the preferences and what the
// start-up makes of it, and the settings SetDisplayAttributes takes over.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/applet/applet.h"
#include "core/applet/applet_decls.h"
#include "core/applet/applet_registry.h"
#include "core/applet/display_decls.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/startup/preload.h"
#include "core/text/strings_bounded.h"
#include "display/display_callbacks.h"
#include "display/display_fixture.h"
#include "display/graphics/scaled_size.h"
#include "display/lifecycle/display_close.h"
#include "display/lifecycle/placement_store.h"
#include "libs/system/prefs_file.h"
#include "platform/env_guard.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "support/paths.h"
#include "surface/bitmap.h"

namespace {

using namespace displaytest;

// Does nothing when called. What counts is that it is registered, since a display with a callback
// attached cannot be freed.
int32_t NoCallback(vcDisplayCallback*, int32_t, void*, void*) { return 0; }

class DisplayLifecycle : public DisplayLibraryTest {
protected:
    // Placements go into the preferences file of an applet with an
    // identifier, under a home of the test's own.
    void SetUp() override {
        DisplayLibraryTest::SetUp();
        // Placements go to the preferences file, as the system library
        // arranges when it opens.
        *GetPlacementStore() = {ReadPrefsFile, WritePrefsFile};
        CopyStringBounded(applet_.identifier, sizeof applet_.identifier, "com.x.lifecycle");
        PublishAppletRecords(L, &applet_, nullptr);
    }
    void TearDown() override {
        // Displays go while the state L still exists, and this also clears a current display,
        // which the freedisplay command would refuse to free.
        FreeAllDisplays(L);
        DisplayLibraryTest::TearDown();
    }
    // Looks up by number, so it finds only displays created with one. An automatic display has to
    // be looked up by its pointer.
    vcDisplay* Display(int32_t number) { return FindListedDisplay({number, nullptr}); }
    // The colour (0xRRGGBB) at (x, y) of the display's picture.
    static uint32_t PicturePixel(const vcDisplay* d, int32_t x, int32_t y) {
        uint32_t color = 0;
        WithBitMapLock(d->bgpic->bitmap, LOCKBITMAP_READ, [&](const vcBitMapLock& lock) {
            // The row length counts pixels here, not bytes, as it indexes 32-bit words. The top
            // byte is masked off so that callers can compare plain colours.
            color = static_cast<const uint32_t*>(lock.pixels)[y * lock.rowLength + x] & 0xFFFFFF;
        });
        return color;
    }
    // prefs["__placement"][number][key] as a number; -1 when absent.
    double PlacementField(int32_t number, const char* key) {
        // The walk below may stop at any level and leave its values on the stack. Restoring this
        // height at the end covers all those exits alike.
        const int top = GetStackTop(L);
        double value = -1;
        // Leaves the preferences table on top of the stack. Once a key is pushed the table sits at
        // -2, and each GetTable then replaces the key with the value found, one level deeper every
        // time.
        if (ReadPrefsFile(L, 0) == 0) {
            PushString(L, "__placement");
            GetTable(L, -2);
            if (GetValueType(L, -1) == VMT_TABLE) {
                PushNumber(L, number);
                GetTable(L, -2);
                if (GetValueType(L, -1) == VMT_TABLE) {
                    PushString(L, key);
                    GetTable(L, -2);
                    if (GetValueType(L, -1) != VMT_NIL) value = GetNumber(L, -1);
                }
            }
        }
        SetStackTop(L, top);
        return value;
    }

    vcApplet applet_{};
    vctest::TempDir home_;
    // Has to stay below home_: members are set up in order of declaration, and this one reads the
    // path. In the reverse order at the end, HOME is restored before the directory goes.
    EnvGuard homeGuard_{"HOME", home_.path().c_str()};
};

TEST_F(DisplayLifecycle, CreateDisplayWithoutAnIdGivesAClosedDefaultDisplay) {
    // Nil instead of a number asks for an automatic id. The call then returns the record's address
    // as light userdata, the only way to refer to the display later.
    ASSERT_EQ(Call("createdisplay", {Nil{}}), 0);
    ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    auto* d = static_cast<vcDisplay*>(GetUserData(L, -1));
    // Finding the returned pointer in the display list shows that it is a listed record and not
    // just any address.
    ASSERT_EQ(FindListedDisplay({0, d}), d);
    EXPECT_EQ(d->width, 640);
    EXPECT_EQ(d->height, 480);
    EXPECT_EQ(d->state, uint32_t(DISPSTATE_CLOSED));
    EXPECT_STREQ(d->title, "Vellacort");
    // Its own picture, black, of its size.
    ASSERT_NE(d->bgpic, nullptr);
    EXPECT_EQ(d->ownBGPic, 1u);
    EXPECT_EQ(d->bgpic->width, 640);
    // The far corner, the last pixel of a 640 x 480 picture, shows that the fill reached the whole
    // of it.
    EXPECT_EQ(PicturePixel(d, 639, 479), 0u);
}

TEST_F(DisplayLifecycle, OptionsShapeTheNewDisplay) {
    // The fill function writes the options into the table. A scale size of 0 in a row stands for
    // autoscale being off, which the loop derives from it.
    struct Case {
        const char* what;
        std::function<void()> fill;
        int32_t width, height, scaleWidth, scaleHeight;
        uint32_t color;
    };
    // In the second row 320 x 200 times 2.0 gives 640 x 400 for both window and scale size. In the
    // third no size is given, yet the window takes the 800 x 600 of the scale size.
    const Case cases[] = {
        {"size and colour", [this] { Field("width", 320), Field("height", 200), Field("color", 0xFF0000); }, 320, 200,
         0, 0, 0xFF0000},
        // A scale factor scales the window and switches autoscale on.
        {"scale factor", [this] { Field("width", 320), Field("height", 200), Field("scalefactor", 2.0); }, 640, 400,
         640, 400, 0},
        {"scaled size", [this] {
             Field("color", 0x00FF00), Field("scalewidth", 800), Field("scaleheight", 600), Field("scalemode", 1);
         }, 800, 600, 800, 600, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kept options = Table(c.fill);
        ASSERT_EQ(Call("createdisplay", {2, options}), 0);
        vcDisplay* d = Display(2);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->width, c.width);
        EXPECT_EQ(d->height, c.height);
        EXPECT_EQ(d->scaleWidth, c.scaleWidth);
        EXPECT_EQ(d->scaleHeight, c.scaleHeight);
        EXPECT_EQ(d->autoScale, c.scaleWidth ? 1u : 0u);
        EXPECT_EQ(PicturePixel(d, 10, 10), c.color);
        // Possible because creating display 2 did not make it current. Each case then starts
        // without a display of that number.
        Ok("freedisplay", {2});
    }
}

TEST_F(DisplayLifecycle, CreateKeysOfTheSystemItself) {
    Kept options = Table([this] {
        Field("width", 400);
        Field("height", 300);
        Field("hidden", 1);
        Field("__backfill", 1);
        Field("__restorewidth", -50);  // per cent of the display's width
        Field("__restoreheight", 120);
        Field("__placement", "\x01\x02\x03");
    });
    Ok("createdisplay", {3, options});
    vcDisplay* d = Display(3);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->flags & DISPFLAG_HIDDEN, 0u);
    EXPECT_EQ(d->isBackfill, 1u);
    // No key asked for this: being a backfill brings the flag along.
    EXPECT_NE(d->flags & DISPFLAG_HIDEFROMTASKBAR, 0u);
    // A negative value is a percentage: 50 per cent of 400 is 200. The positive 120 for the height
    // is taken as it stands.
    EXPECT_EQ(d->restoreWidth, 200);
    EXPECT_EQ(d->restoreHeight, 120);
    ASSERT_EQ(d->placementLength, 3);
    // Compares exactly the recorded three bytes and does not rely on a terminator behind them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->placement), 3), "\x01\x02\x03");
}

TEST_F(DisplayLifecycle, FreeAndCloseRefuseBeforeTheyChangeAnything) {
    // Two displays are needed: display 1 stays current to bring out the refusals for a current
    // display, while display 2 brings out those that have other causes.
    Ok("createdisplay", {1});
    Ok("createdisplay", {2});
    GetDisplayListState()->currentDisplay = Display(1);
    // The current display, closed or not, and display 1 replaced while current.
    EXPECT_EQ(Call("freedisplay", {1}), ERR_FREEADISPLAY);
    EXPECT_EQ(Call("createdisplay", {1}), ERR_FREEADISPLAY);
    // Display 2 exists but was never opened, which is wrong usage. Numbers not in the list, below,
    // give ERR_FINDDISPLAY instead.
    EXPECT_EQ(Call("closedisplay", {2}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("freedisplay", {9}), ERR_FINDDISPLAY);
    EXPECT_EQ(Call("opendisplay", {9}), ERR_FINDDISPLAY);

    vcAsyncDraw* draw = nullptr;
    // An async draw belongs to the display that is current when it is added, so display 2 is
    // current for just that one call. Display 1 follows again, or the free would be refused
    // because display 2 is current.
    GetDisplayListState()->currentDisplay = Display(2);
    ASSERT_EQ(AddAsyncDraw(ADF_FX, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &draw), 0);
    GetDisplayListState()->currentDisplay = Display(1);
    EXPECT_EQ(Call("freedisplay", {2}), ERR_ADFFREEDISP);
    // The draw goes first, so that the next refusal can only come from the callback.
    FreeAllAsyncDraws(L);
    vcDisplayCallback* node = AddDisplayCallback({2, nullptr}, NoCallback, nullptr, nullptr, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Call("freedisplay", {2}), ERR_SATFREEDISP);
    RemoveDisplayCallback(node);
    // None of the refusals may have removed the display on the way.
    EXPECT_NE(Display(2), nullptr);
    // A closed display is freed with its own picture.
    const vcObjectId picture = GetObjectHeaderId(Display(2)->bgpic);
    Ok("freedisplay", {2});
    EXPECT_EQ(Display(2), nullptr);
    vcBGPic* gone = nullptr;
    // A result other than 0 means that the picture has left the list together with its display.
    EXPECT_NE(FindBGPicById(L, picture, &gone, FIND_DEFERRED), 0);
}

TEST_F(DisplayLifecycle, ClosingARememberedWindowWritesItsPlacement) {
    Kept options = Table([this] {
        Field("width", 300);
        Field("height", 200);
        Field("rememberposition", 1);
        Field("sizeable", 1);
    });
    Ok("createdisplay", {2, options});
    // The same options, but with an automatic id. Both displays ask to be remembered, and only the
    // numbered one can be.
    ASSERT_EQ(Call("createdisplay", {Nil{}, options}), 0);
    auto* automatic = static_cast<vcDisplay*>(GetUserData(L, -1));
    for (vcDisplay* d : {Display(2), automatic}) {
        // As the window left it: open at (70, 80).
        d->state = DISPSTATE_OPEN;
        d->x = 70;
        d->y = 80;
    }
    Ok("closedisplay", {2});
    EXPECT_EQ(Display(2)->state, uint32_t(DISPSTATE_CLOSED));
    // Hides the fixture's Field helper from here to the end of the test, so option tables have to
    // be built above this point.
    struct Field {
        const char* key;
        double value;
    };
    const Field expected[] = {{"active", 1}, {"x", 70},    {"y", 80},         {"width", 300},
                              {"height", 200}, {"sizeable", 1}, {"autoscale", 0}, {"scalefactor", 1}};
    // Reads the file again for each key, so the values come from the disk and not from a table
    // left in memory.
    for (const Field& f : expected) EXPECT_EQ(PlacementField(2, f.key), f.value) << f.key;
    // An automatic id has no number to remember it under.
    ASSERT_EQ(CloseDisplayWindow(L, automatic, nullptr, 0x14), 0);
    const int top = GetStackTop(L);
    ASSERT_EQ(ReadPrefsFile(L, 0), 0);
    PushString(L, "__placement");
    GetTable(L, -2);
    int entries = 0;
    // A nil key starts the walk over the table at its first entry.
    PushNil(L);
    while (GetNextEntry(L, -2)) {
        ++entries;
        // Drops the value and keeps the key, which GetNextEntry needs to find the following entry.
        SetStackTop(L, -2);
    }
    // The one entry is that of display 2, so closing the automatic display added nothing.
    EXPECT_EQ(entries, 1);
    SetStackTop(L, top);
}

TEST_F(DisplayLifecycle, TheStartUpTakesASavedPlacementOfTheSameKindOfWindow) {
    // prefs = {__placement = {[2] = {...}}}
    NewTable(L);
    PushString(L, "__placement");
    NewTable(L);
    // The inner table for display 2. It is filled completely before it is hung into its parent.
    NewTable(L);
    for (auto [key, value] : {std::pair<const char*, double>{"active", 1}, {"x", 11}, {"y", 22}, {"width", 333},
                              {"height", 244}, {"sizeable", 1}, {"autoscale", 0}, {"layerscale", 0}})
        SetTableFieldNumber(L, key, value);
    SetTableFieldString(L, "osdata", "os");
    // Takes the inner table off the top and stores it under the number 2 in the table below it,
    // the same number that the declared display carries further down.
    SetTableIndexRaw(L, -2, 2);
    // Key and placement table are now on top of the outer table, and this call stores the pair
    // there.
    SetTableRaw(L, -3);
    // The index -1 names the finished table on top of the stack as the preferences to write.
    ASSERT_EQ(WritePrefsFile(L, -1), 0);
    SetStackTop(L, 0);

    struct Case {
        uint32_t flags;
        bool restored;
    };
    // Only the first row has both the remember flag and the saved sizeable 1 and autoscale 0. Each
    // other row departs from it in one flag, which is enough to leave the saved placement out.
    const Case cases[] = {
        {0x8000000 | DISPF_SIZEABLE, true},
        {0x8000000, false},                     // not sizeable as saved
        {DISPF_SIZEABLE, false},                // not remembered
        {0x8000000 | DISPF_SIZEABLE | DISPF_AUTOSCALE, false},
    };
    for (const Case& c : cases) {
        vcDisplayDesc desc;
        InitDisplayDesc(&desc);
        desc.flags = c.flags;
        desc.monitor = 1;
        vcPreloadEntry entry{};
        entry.type = DECL_DISPLAY;
        // Matches the index the placement was saved under. The saved table has no other entry.
        entry.id = 2;
        entry.sub = &desc;
        // Leaves the finished options table on top of the stack, where the reads below find it at
        // -1.
        PushDisplayOptions(L, &entry, false, 0);
        // The start values stand if a key is absent. For the restore width that is wanted: an
        // unrestored display may leave the key out or set it to 0.
        int32_t x = 0, restoreWidth = 0, monitor = 0;
        int given = 0;
        GetTableFieldInt(L, -1, "x", &x, nullptr);
        GetTableFieldInt(L, -1, "__restorewidth", &restoreWidth, &given);
        GetTableFieldInt(L, -1, "monitor", &monitor, nullptr);
        char osdata[8] = {};
        GetTableFieldString(L, -1, "__placement", osdata, sizeof osdata, nullptr);
        EXPECT_EQ(x, c.restored ? 11 : -100000) << c.flags;
        EXPECT_EQ(restoreWidth, c.restored ? 333 : 0) << c.flags;
        // The description's monitor 1 comes out as 2 in the options, which count from one. A
        // restored placement replaces it with 1.
        EXPECT_EQ(monitor, c.restored ? 1 : 2) << c.flags;
        EXPECT_STREQ(osdata, c.restored ? "os" : "") << c.flags;
        // Empties the stack, so that -1 in the next round is again the table just pushed.
        SetStackTop(L, 0);
    }
}

TEST_F(DisplayLifecycle, NewAttributesLeaveTheRestOfTheRecordInPlace) {
    Ok("createdisplay", {1});
    vcDisplay* d = Display(1);
    GetDisplayListState()->currentDisplay = d;
    // What other threads and plugins hold on to meanwhile.
    auto* frames = reinterpret_cast<vcPendingVideoFrame*>(uintptr_t(0x40));
    d->pendingFrames = frames;
    vcMutex* lock = d->displayLock;
    void* window = d->windowHandle;
    Kept options = Table([this] {
        Field("title", "Level 2");
        Field("width", 320);
        Field("height", 240);
        Field("color", 0x0000FF);
    });
    Ok("setdisplayattributes", {options});
    EXPECT_STREQ(d->title, "Level 2");
    EXPECT_EQ(d->width, 320);
    // The picture has to follow the new size, or the display would show one that no longer fits
    // it.
    EXPECT_EQ(d->bgpic->width, 320);
    EXPECT_EQ(PicturePixel(d, 5, 5), 0x0000FFu);
    EXPECT_EQ(d->pendingFrames, frames);
    EXPECT_EQ(d->displayLock, lock);
    EXPECT_EQ(d->windowHandle, window);
    // Taken out before the teardown frees the display, since the mark does not point to a real
    // frame.
    d->pendingFrames = nullptr;
    // A table that fails to parse changes nothing.
    Kept bad = Table([this] { Field("title", "Level 3"), Field("scalemode", 7); });
    EXPECT_EQ(Call("setdisplayattributes", {bad}), ERR_WRONGUSAGE);
    EXPECT_STREQ(d->title, "Level 2");
}

TEST_F(DisplayLifecycle, ChangeDisplayModeChecksItsArguments) {
    Ok("createdisplay", {1});
    vcDisplay* d = Display(1);
    GetDisplayListState()->currentDisplay = d;
    // The arguments would be refused as well, as the same call below shows, but the closed display
    // is reported first.
    EXPECT_EQ(Call("changedisplaymode", {2, 320, 200}), ERR_CLOSEDDISPLAY);
    // Only the record says open, there is no window behind it. That is enough for calls that are
    // refused or have nothing to do.
    d->state = DISPSTATE_OPEN;  // checked before any window is touched
    EXPECT_EQ(Call("changedisplaymode", {3}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("changedisplaymode", {2, 320, 200}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("changedisplaymode", {2, 640, 0}), ERR_WRONGUSAGE);
    // Windowed while windowed: nothing to do.
    EXPECT_EQ(Call("changedisplaymode", {1}), 0);
    // Closed again before the teardown, which would otherwise try to free a display whose window
    // does not exist.
    d->state = DISPSTATE_CLOSED;
}

TEST_F(DisplayLifecycle, ChangeDisplaySizeKeepsTheProportionsForKeepAspRat) {
    struct Case {
        int32_t width, height;  // arguments
        vcErrorCode err;
        int32_t newWidth, newHeight;
    };
    // The display is 300 x 200. A height of 100 gives 300 * 100 / 200 = 150 for the width, and a
    // width of 600 gives 200 * 600 / 300 = 400 for the height. With both sides left to the
    // proportion there is nothing to derive them from, and a side of 0 is refused. Both refusals
    // keep the old size.
    const Case cases[] = {{KEEPASPRAT, 100, 0, 150, 100},
                          {600, KEEPASPRAT, 0, 600, 400},
                          {KEEPASPRAT, KEEPASPRAT, ERR_WRONGUSAGE, 300, 200},
                          {KEEPASPRAT, 0, ERR_BADDIMENSIONS, 300, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Kept options = Table([this] { Field("width", 300), Field("height", 200); });
        ASSERT_EQ(Call("createdisplay", {1, options}), 0);
        vcDisplay* d = Display(1);
        ASSERT_NE(d, nullptr);
        // Set by hand, because no window is opened here from which the frame sizes could be
        // learned.
        d->frameSizesKnown = 1;
        GetDisplayListState()->currentDisplay = d;
        EXPECT_EQ(Call("changedisplaysize", {c.width, c.height}), c.err);
        EXPECT_EQ(d->width, c.newWidth);
        EXPECT_EQ(d->height, c.newHeight);
        EXPECT_EQ(d->bgpic->width, c.newWidth);
        EXPECT_EQ(d->bgpic->height, c.newHeight);
        // The freedisplay command would refuse, as the display is current. This call frees it
        // regardless.
        FreeAllDisplays(L);
    }
}

}  // namespace
