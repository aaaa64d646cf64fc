// Display windows opened, changed and closed by the display commands on a
// private server with a window manager; full-screen switches go through
// the faked RandR modes of a 1024 x 768 monitor. Read back over a second
// connection.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <unistd.h>

#include "core/abi/vcplugin.h"
#include "core/runtime/runtime_attrs.h"
#include "display/display_fixture.h"
#include "display/lifecycle/display_close.h"
#include "display/requesters.h"
#include "platform/waiting.h"
#include "support/fake_display_adapter.h"
#include "support/x_screenshot.h"

namespace {

using namespace displaytest;
using namespace x11test;
using vctest::FakeRandR;

// A global, because the adapter's entry is a plain function pointer. Each case sets it before
// opening the display.
int32_t gAnswer = 0;  // what the test requester adapter's system requester answers

// The return value 0 reports that the request itself worked. The answer goes out through the
// pointer, so a cancelled request is still a successful call.
int32_t AnswerSystemRequest(void*, const char*, const char*, uint32_t, int32_t* choice, const vcTagItem*, void*) {
    *choice = gAnswer;
    return 0;
}

// Commands act through the session in L, while the results are read back over test_, a connection
// of its own. What is checked is therefore what the server knows and not what the display records
// claim.
class DisplayLifecycleWindows : public WindowTest, public DisplaySessionHelpers {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 1024, 768); }
    void SetUp() override {
        WindowTest::SetUp();
        // Modes are referred to by their index below: 0 is 640 x 480 and 2 is 1024 x 768, the one
        // the monitor starts in.
        randr.modes = {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}};
        randr.crtcs = {{0, 0, 2, {0}}};
        randr.outputs = {{true, 0, {0, 1, 2}}};
        // Installed before the session opens, so that the display code meets the faked modes from
        // its first query on.
        randr.Install();
        ASSERT_NE(L = OpenDisplaySession(), nullptr);
    }
    void TearDown() override {
        // Windows are closed while the session and the server are still there. The requester
        // adapter is reset only after the session has ended.
        FreeAllDisplays(L);
        CloseDisplaySession(L);
        *GetRequesterAdapterState() = vcRequesterAdapterState{};
        WindowTest::TearDown();
    }
    // Display n of the suite's server from the options, current when asked.
    vcDisplay* Create(int32_t n, std::function<void()> options, bool current = true) {
        Kept table = Table([&] {
            options();
        });
        EXPECT_EQ(Call("createdisplay", {n, table}), 0);
        vcDisplay* d = FindListedDisplay({n, nullptr});
        if (!d) return nullptr;
        // Written into the record after creation and before any opendisplay, so the window opens
        // on the suite's private server whatever the environment names.
        CopyStringBounded(d->xServer, sizeof d->xServer, server().c_str());
        if (current) GetDisplayListState()->currentDisplay = d;
        return d;
    }
    Window WindowOf(const vcDisplay* d) {
        // Requests of the display code have to reach the server before the second connection asks
        // about them, or the test would read an older state.
        SyncBackEnd();
        const vcX11Window* w = X11WindowOf(d);
        // Gives 0 for a display without a window, which the tests use to tell open from closed.
        return w ? w->window : 0;
    }
    // The client area's size and whether the window manager framed it.
    XRectangle Geometry(const vcDisplay* d) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        // The position is relative to the parent, which is the frame once a window manager has put
        // one around the window. The tests therefore use only width and height. The zeros above
        // remain if the query fails.
        XGetGeometry(test_, WindowOf(d), &root, &x, &y, &w, &h, &border, &depth);
        return {short(x), short(y), static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
    }
    std::string Title(const vcDisplay* d) {
        char* name = nullptr;
        std::string text;
        // XFetchName allocates the name, so it is copied into the string and then released with
        // XFree. A window without a name gives an empty string.
        if (XFetchName(test_, WindowOf(d), &name) && name) text = name;
        if (name) XFree(name);
        return text;
    }
    void InstallRequesterAdapter() {
        requester.capabilities = PLUGINCAPS_REQUESTERADAPTER;
        requester.requesterEntries[REQENTRY_SYSTEM] = reinterpret_cast<void*>(AnswerSystemRequest);
        // Raised for the one registration and lowered again, so that the commands of the test run
        // in the normal state.
        GetRuntimeAttrState()->preloadActive = 1;
        ASSERT_EQ(SetRequesterAdapter(&requester, REQADAPTER_SYSTEM), 0);
        GetRuntimeAttrState()->preloadActive = 0;
    }
    FakeRandR randr;
    // Registered by its address, so it lives in the fixture and not in the helper that fills it
    // in. TearDown resets the adapter state before the fixture goes.
    vcPluginInfo requester{};
};

TEST_F(DisplayLifecycleWindows, OpenAndCloseThroughTheCommands) {
    vcDisplay* d = Create(1, [this] { Field("width", 320), Field("height", 200), Field("title", "One"); });
    ASSERT_NE(d, nullptr);
    Ok("opendisplay", {1});
    EXPECT_EQ(d->state, uint32_t(DISPSTATE_OPEN));
    ASSERT_NE(WindowOf(d), 0u);
    const XRectangle g = Geometry(d);
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 200);
    EXPECT_EQ(Title(d), "One");
    // The default drag and size regions of the window's size.
    EXPECT_EQ(d->dragRegions[0].width, 320);
    // The size region is 10 pixels wide at the right edge: 320 - 10 = 310.
    EXPECT_EQ(d->sizeRegions[0].x, 310);
    EXPECT_EQ(Call("opendisplay", {1}), ERR_WRONGUSAGE);
    Ok("closedisplay", {1});
    EXPECT_EQ(WindowOf(d), 0u);
    EXPECT_EQ(d->state, uint32_t(DISPSTATE_CLOSED));
    // Closing is refused the second time just as opening was: both check the state and do not
    // quietly succeed.
    EXPECT_EQ(Call("closedisplay", {1}), ERR_WRONGUSAGE);
    // Still the current display, open or not.
    EXPECT_EQ(Call("freedisplay", {1}), ERR_FREEADISPLAY);
}

TEST_F(DisplayLifecycleWindows, ATitleKeepsTheWindowAndSizeableMakesANewOne) {
    vcDisplay* d = Create(1, [this] { Field("width", 300), Field("height", 200); });
    ASSERT_NE(d, nullptr);
    Ok("opendisplay", {1});
    const Window first = WindowOf(d);
    ASSERT_NE(first, 0u);
    Ok("setdisplayattributes", {Table([this] { Field("title", "x"); })});
    // The same window id shows that the title was changed in place, without a close and reopen
    // that would flicker and lose the position.
    EXPECT_EQ(WindowOf(d), first);
    EXPECT_EQ(Title(d), "x");
    Ok("setdisplayattributes", {Table([this] { Field("sizeable", 1); })});
    const Window second = WindowOf(d);
    // Checked against 0 as well, since a window that was merely closed would also differ from the
    // first.
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(d->state, uint32_t(DISPSTATE_OPEN));
    // The title was set on the old window, so the new one can only have it from the display's
    // record.
    EXPECT_EQ(Title(d), "x");
    // A new size resizes the window it has; the window manager applies it
    // in its own time.
    Ok("changedisplaysize", {400, 250});
    EXPECT_EQ(WindowOf(d), second);
    XRectangle g = Geometry(d);
    // Asks every 5 ms and gives up after 3 seconds. The checks below then fail with the last size
    // read instead of hanging the test.
    for (const auto start = Clock::now(); (g.width != 400 || g.height != 250) && MsSince(start) < 3000;) {
        usleep(5000);
        g = Geometry(d);
    }
    EXPECT_EQ(g.width, 400);
    EXPECT_EQ(g.height, 250);
    EXPECT_EQ(d->bgpic->width, 400);
}

TEST_F(DisplayLifecycleWindows, FullScreenAndBackWithABackfillAround) {
    vcDisplay* d = Create(1, [this] { Field("width", 640), Field("height", 480); });
    ASSERT_NE(d, nullptr);
    Ok("opendisplay", {1});
    // The display has to start with a border, or the flag set by full screen below would prove
    // nothing.
    ASSERT_EQ(d->flags & DISPFLAG_BORDERLESS, 0u);
    EXPECT_EQ(Call("changedisplaymode", {2, 320, 200}), ERR_WRONGUSAGE);
    Ok("changedisplaymode", {2});
    EXPECT_EQ(d->fullscreenActive, 1u);
    EXPECT_NE(d->flags & DISPFLAG_BORDERLESS, 0u);
    EXPECT_EQ(d->screenWidth, 640);
    // The monitor switched to 640 x 480.
    ASSERT_FALSE(randr.sets.empty());
    EXPECT_EQ(randr.sets.back().mode, FakeRandR::ModeId(0));
    // A black window as big as the monitor (in its new mode) behind it.
    vcDisplay* backfill = FindListedDisplay(d->backfillDisplayId);
    ASSERT_NE(backfill, nullptr);
    EXPECT_EQ(backfill->isBackfill, 1u);
    EXPECT_EQ(backfill->state, uint32_t(DISPSTATE_OPEN));
    // 640 is the width of the switched mode. At 1024 it would have been sized before the switch.
    EXPECT_EQ(backfill->width, 640);
    Ok("changedisplaymode", {1});
    EXPECT_EQ(d->fullscreenActive, 0u);
    EXPECT_EQ(d->flags & DISPFLAG_BORDERLESS, 0u);
    // Leaving full screen frees the backfill, so the stored id leads nowhere any more.
    EXPECT_EQ(FindListedDisplay(d->backfillDisplayId), nullptr);
    // Mode 2, the 1024 x 768 from before the switch, is back in place.
    EXPECT_EQ(randr.sets.back().mode, FakeRandR::ModeId(2));
    EXPECT_NE(WindowOf(d), 0u);
    // Windowed again while windowed: nothing happens.
    const Window window = WindowOf(d);
    Ok("changedisplaymode", {1});
    // An unchanged id shows that the second call did not even reopen the window.
    EXPECT_EQ(WindowOf(d), window);
}

TEST_F(DisplayLifecycleWindows, AFramedWindowAsBigAsTheScreenLosesItsFrame) {
    vcDisplay* d = Create(1, [this] { Field("width", 1024), Field("height", 768); });
    ASSERT_NE(d, nullptr);
    Ok("opendisplay", {1});
    // A precondition: without a frame to begin with, losing it could not be seen.
    ASSERT_GT(d->frameVertical, 0);  // openbox framed it
    Ok("changedisplaymode", {2, 1024, 768});
    EXPECT_NE(d->flags & DISPFLAG_BORDERLESS, 0u);
    EXPECT_EQ(d->screenWidth, 1024);
    EXPECT_EQ(d->screenHeight, 768);
    // The recorded frame size has to drop to 0 with the frame, since the client area alone now
    // fills the 1024 x 768 screen.
    EXPECT_EQ(d->frameVertical, 0);
    const XRectangle g = Geometry(d);
    EXPECT_EQ(g.width, 1024);
    EXPECT_EQ(g.height, 768);
}

TEST_F(DisplayLifecycleWindows, AskedForAModeTheAnswerDecides) {
    InstallRequesterAdapter();
    struct Case {
        int32_t answer;
        vcErrorCode result;
        uint32_t state;
    };
    // Answer 0 cancels: the command reports ERR_USERABORT and the display stays closed without a
    // window. Answer 2 opens it in mode 1, windowed.
    const Case cases[] = {{0, ERR_USERABORT, DISPSTATE_CLOSED}, {2, 0, DISPSTATE_OPEN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        gAnswer = c.answer;
        vcDisplay* d = Create(2, [this] { Field("width", 200), Field("height", 100), Field("mode", "ask"); }, false);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Call("opendisplay", {2}), c.result);
        EXPECT_EQ(d->state, c.state);
        EXPECT_EQ(WindowOf(d) != 0, c.state == DISPSTATE_OPEN);
        if (c.state == DISPSTATE_OPEN) {
            EXPECT_EQ(d->displayMode, 1u);
        }
        // The freedisplay command refuses the current display, and an opened one may have become
        // current. Clearing the pointer lets both cases be freed the same way.
        GetDisplayListState()->currentDisplay = nullptr;
        Ok("freedisplay", {2});
    }
}

TEST_F(DisplayLifecycleWindows, AColourFilledDisplayShowsItsColourPlainAndAutoscaled) {
    struct Case {
        const char* name;
        bool scaled;
        int width, height;  // the window's
        int x, y;           // a pixel that must be red
    };
    // The pixel of the second row, (799, 599), lies outside the unscaled 640 x 480 picture. It is
    // red only if the picture was stretched over the whole window.
    const Case cases[] = {{"display_red", false, 640, 480, 10, 10},
                          {"display_red_autoscaled", true, 800, 600, 799, 599}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vcDisplay* d = Create(1, [&] {
            Field("color", 0xFF0000u);
            if (c.scaled) Field("scalewidth", 800), Field("scaleheight", 600), Field("scalemode", 1);
        });
        ASSERT_NE(d, nullptr);
        Ok("opendisplay", {1});
        const XRectangle g = Geometry(d);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        const std::vector<uint32_t> shown = vctest::ReadDrawableArgb(test_, WindowOf(d), c.width, c.height);
        // Saved before the pixel checks, so that a failing run leaves its picture behind.
        vctest::SaveScreenshot(test_, WindowOf(d), c.width, c.height, c.name);
        // An assertion, as the indexing below would run past the end of a short read.
        ASSERT_EQ(shown.size(), size_t(c.width) * c.height);
        EXPECT_EQ(shown[10 * c.width + 10] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(shown[c.y * c.width + c.x] & 0xFFFFFF, 0xFF0000u);
        // Display 1 is current here and could not be freed by the command. The next case creates
        // it afresh.
        FreeAllDisplays(L);
    }
}

}  // namespace
