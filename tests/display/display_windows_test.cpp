// Monitors, modes and window operations through the X11 back end on a
// private server (focus changes stay there), read back over a second
// connection; monitors and modes of an adapter.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <array>

#include "display/display_fixture.h"
#include "display/display_routing.h"
#include "display/monitors.h"
#include "support/fake_display_adapter.h"

namespace {

using namespace displaytest;
using namespace x11test;
using vctest::FakeRandR;

// Joins two sets of helpers: one base supplies the private X server and the test's own connection,
// test_, the other the script session and its commands. The tests act through the session and
// check the result over test_.
class DisplayWindows : public WindowTest, public DisplaySessionHelpers {
protected:
    // The screen size given here is the one monitor that getmonitors must report when no fake
    // RandR is installed.
    static void SetUpTestSuite() { StartServer(24, true, 1280, 1024); }
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(L = OpenDisplaySession(), nullptr);
    }
    void TearDown() override {
        // Windows and window records go before the session is closed, because the loop still needs
        // the display list. Only the window record is freed here, so stepping on from d stays
        // valid.
        for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
            X11CloseWindow(d);
            X11FreeWindowRecord(d);
        }
        CloseDisplaySession(L);
        WindowTest::TearDown();
    }
    // A display of the suite's server, with its window open when asked.
    vcDisplay* ServerDisplay(int32_t number, bool open) {
        vcDisplay* d = NewDisplay(number, 320, 200);
        // The server name must be in the record before the window record is made, so that the back
        // end uses the suite's private server.
        CopyStringBounded(d->xServer, sizeof d->xServer, server().c_str());
        EXPECT_EQ(X11AllocWindowRecord(L, d), 0);
        if (open) {
            EXPECT_EQ(X11OpenWindow(d, 1, nullptr, nullptr), 0);
            d->state = DISPSTATE_OPEN;
        }
        return d;
    }
    std::string WindowName(const vcDisplay* d) {
        // The title is sent over one connection and read over another, so the back end is
        // synchronised first. A window without a name gives an empty string.
        SyncBackEnd();
        char* name = nullptr;
        std::string text;
        if (XFetchName(test_, X11WindowOf(d)->window, &name) && name) text = name;
        if (name) XFree(name);
        return text;
    }
    // {x, y, width, height} of every entry of the table at the stack top.
    std::vector<std::array<int, 4>> Rects(const char* first, const char* second, int fields) {
        std::vector<std::array<int, 4>> out;
        for (int i = 0;; ++i) {
            // The lists are indexed from 0 and end at the first nil.
            GetTableIndexRaw(L, 1, i);
            if (GetValueType(L, -1) == VMT_NIL) break;
            std::array<int, 4> r{};
            const char* keys[] = {"x", "y", first, second};
            // With fields 2 the loop starts at the third key and reads only the two named ones, so
            // x and y stay 0 in the result. That is why the mode lists below are written as {0, 0,
            // width, height}.
            for (int k = 4 - fields; k < 4; ++k) {
                PushString(L, keys[k]);
                GetTable(L, -2);
                r[k] = int(GetNumber(L, -1));
                // Setting the top to -2 drops one value, which puts the entry's table back on top
                // for the next key.
                SetStackTop(L, -2);
            }
            SetStackTop(L, -2);
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(DisplayWindows, TitlesReachTheWindowOnlyWhileItIsOpen) {
    vcDisplay* d = ServerDisplay(1, true);
    Ok("settitle", {"Level 1"});
    EXPECT_EQ(WindowName(d), "Level 1");
    X11CloseWindow(d);
    d->state = DISPSTATE_CLOSED;
    Ok("settitle", {"Level 2"});
    EXPECT_STREQ(d->title, "Level 2");
    // The title was changed while no window existed, so the new window can only have got it from
    // the display's record.
    ASSERT_EQ(X11OpenWindow(d, 1, nullptr, nullptr), 0);
    EXPECT_EQ(WindowName(d), "Level 2");
}

TEST_F(DisplayWindows, HideAndShowIconifyAndRestore) {
    vcDisplay* d = ServerDisplay(1, true);
    Ok("hidedisplay");
    SyncBackEnd();
    auto iconic = [&] {
        const Property state = ReadProperty(test_, X11WindowOf(d)->window, "WM_STATE");
        return !state.items.empty() && state.items[0] == IconicState;
    };
    // Iconifying takes effect some time after the command, so the state is polled up to 100 times
    // with 20 ms between, about two seconds, and checked once more after the loop.
    for (int i = 0; i < 100 && !iconic(); ++i) usleep(20000);
    EXPECT_TRUE(iconic());
    EXPECT_EQ(d->state, DISPSTATE_MINIMIZED);
    Ok("showdisplay");
    for (int i = 0; i < 100 && iconic(); ++i) usleep(20000);
    EXPECT_FALSE(iconic());
    // The display is already shown again, so asking a second time is a usage error and not a
    // silent success.
    EXPECT_EQ(Call("showdisplay"), ERR_WRONGUSAGE);
}

TEST_F(DisplayWindows, ActivateDisplayGivesTheFocus) {
    vcDisplay* first = ServerDisplay(1, true);
    vcDisplay* second = ServerDisplay(2, true);
    Ok("activatedisplay", {1});
    SyncBackEnd();
    Window focus = 0;
    int revert = 0;
    // Focus changes also arrive late, so this polls until the first window has it or about two
    // seconds are over. The assertion after the loop decides.
    for (int i = 0; i < 100; ++i, usleep(20000)) {
        XGetInputFocus(test_, &focus, &revert);
        if (focus == X11WindowOf(first)->window) break;
    }
    EXPECT_EQ(focus, X11WindowOf(first)->window);
    // Selecting does two things that are checked separately: the display becomes the current one,
    // and its window gets the focus.
    Ok("selectdisplay", {2});
    SyncBackEnd();
    EXPECT_EQ(GetDisplayListState()->currentDisplay, second);
    for (int i = 0; i < 100; ++i, usleep(20000)) {
        XGetInputFocus(test_, &focus, &revert);
        if (focus == X11WindowOf(second)->window) break;
    }
    EXPECT_EQ(focus, X11WindowOf(second)->window);
}

TEST_F(DisplayWindows, XvfbIsOneMonitor) {
    // The window stays closed here: the monitor query needs only a display with a window record on
    // the server.
    ServerDisplay(1, false);
    Ok("getmonitors");
    EXPECT_EQ(Rects("width", "height", 4), (std::vector<std::array<int, 4>>{{0, 0, 1280, 1024}}));
    // Monitors are counted from 1 in the command, so with a single one both 0 and 2 are out of
    // range.
    EXPECT_EQ(Call("getdisplaymodes", {0}), ERR_MONITORRANGE);
    EXPECT_EQ(Call("getdisplaymodes", {2}), ERR_MONITORRANGE);
}

TEST_F(DisplayWindows, ModesComeBackSorted) {
    FakeRandR randr;
    // The later lists refer to these modes by index. The first controller sits at 0, 0 with mode
    // 0, the second at 800, 0 with mode 3. The first output offers modes 0, 1 and 2, the second
    // only mode 3.
    randr.modes = {{800, 600, 60}, {640, 480, 60}, {800, 480, 60}, {1024, 768, 60}};
    randr.crtcs = {{0, 0, 0, {0}}, {800, 0, 3, {1}}};
    randr.outputs = {{true, 0, {0, 1, 2}}, {true, 1, {3}}};
    randr.Install();
    vcDisplay* d = ServerDisplay(1, false);
    Ok("getdisplaymodes");
    // The order is by width, then height: 800 x 480 comes before 800 x 600 although it is listed
    // after it. The 1024 x 768 mode belongs to the other monitor and is absent.
    EXPECT_EQ(Rects("width", "height", 2),
              (std::vector<std::array<int, 4>>{{0, 0, 640, 480}, {0, 0, 800, 480}, {0, 0, 800, 600}}));
    Ok("getdisplaymodes", {2});
    EXPECT_EQ(Rects("width", "height", 2), (std::vector<std::array<int, 4>>{{0, 0, 1024, 768}}));
    EXPECT_EQ(d->monitor, 0);  // put back after the query
    EXPECT_EQ(Call("getdisplaymodes", {3}), ERR_MONITORRANGE);
    Ok("getmonitors");
    EXPECT_EQ(Rects("width", "height", 4),
              (std::vector<std::array<int, 4>>{{0, 0, 800, 600}, {800, 0, 1024, 768}}));
    // The window at x 900 lies on the second monitor.
    d->x = 900;
    // The functions count monitors from 0, unlike the commands. The display is 320 wide, so from x
    // 900 it lies wholly within the second monitor, which runs from 800 to 1823.
    EXPECT_EQ(FindMonitorOfRect(d), 1);
    EXPECT_EQ(FindMonitorOfDisplay(d), 1);
    int32_t x, y, w, h;
    d->monitor = 1;
    ASSERT_EQ(GetMonitorGeometry(d, &x, &y, &w, &h), 0);
    EXPECT_EQ(x, 800);
    // Index 2 would be a third monitor. Besides the error, the width is set to 0, so the 1024 from
    // the call before doesn't linger.
    d->monitor = 2;
    EXPECT_EQ(GetMonitorGeometry(d, &x, &y, &w, &h), ERR_GETMONITORINFO);
    EXPECT_EQ(w, 0);
}

TEST_F(DisplayWindows, AnAdapterAnswersMonitorsAndModes) {
    vctest::FakeDisplayAdapter adapter;
    adapter.SetFlags(DISPLAYADAPTER_MONITORINFO);
    adapter.monitorInfo = {{0, 0, 1920, 1080}, {1920, 0, 800, 600}};
    adapter.modeInfo = {{800, 600, 32}, {640, 480, 32}, {800, 480, 16}};
    adapter.Install();
    // This display has no window record and no server name, so the answers below have to come from
    // the adapter.
    NewDisplay(1);
    Ok("getmonitors");
    EXPECT_EQ(Rects("width", "height", 4),
              (std::vector<std::array<int, 4>>{{0, 0, 1920, 1080}, {1920, 0, 800, 600}}));
    Ok("getdisplaymodes", {2});
    // The adapter's list is sorted in the same way as the server's, and the 16-bit mode is kept
    // among the 32-bit ones.
    EXPECT_EQ(Rects("width", "height", 2),
              (std::vector<std::array<int, 4>>{{0, 0, 640, 480}, {0, 0, 800, 480}, {0, 0, 800, 600}}));
    // Every list the adapter handed out must have been given back to it by now.
    EXPECT_EQ(adapter.infoListsOut, 0);
    // No list at all is no monitor information; an adapter's error stays its own.
    adapter.fail[DISPLAYENTRY_GETMONITORINFO] = true;
    adapter.results[DISPLAYENTRY_GETMONITORINFO] = ERR_NODISPMODES;
    EXPECT_EQ(Call("getmonitors"), ERR_GETMONITORINFO);
    adapter.results[DISPLAYENTRY_GETMONITORINFO] = ERR_SCREEN;
    EXPECT_EQ(Call("getdisplaymodes", {1}), ERR_MONITORRANGE);  // no monitors to choose from
    // The adapter is a local, so it is taken out before it goes out of scope and before the
    // fixture closes the session.
    adapter.Remove();
}

}  // namespace
