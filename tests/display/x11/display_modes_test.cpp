// Monitors and video modes: the real XRandR of Xvfb (one output, one mode)
// and fake XRandR and VidMode slot groups for what Xvfb lacks.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <array>

#include "core/runtime/memory.h"
#include "display/monitor_list.h"
#include "display/x11/display_modes.h"
#include "platform/env_guard.h"

namespace x11test {
namespace {

using vctest::FakeRandR;
using vctest::FakeVidMode;

class DisplayModesTest : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 800, 600); }

    // A display on the suite's server whose record has its connection.
    std::unique_ptr<TestDisplay> NewDisplay(int32_t monitor = 0) {
        auto d = std::make_unique<TestDisplay>(server(), 0, 0, 320, 200);
        d->d.monitor = monitor;
        EXPECT_EQ(X11OpenScreen(&d->d), 0);
        return d;
    }

    // Modes 1920x1080 at 50 and 60 Hz and 1280x720 on one output, CRTC in
    // the 1280x720 mode; a second monitor beside it.
    static void TwoMonitors(FakeRandR& randr) {
        randr.modes = {{1920, 1080, 50}, {1920, 1080, 60}, {1280, 720, 60}, {1024, 600, 0}};
        randr.crtcs = {{0, 0, 2, {0}}, {1280, 0, 3, {2}}};
        randr.outputs = {{true, 0, {0, 1, 2}}, {false, -1, {3}}, {true, 1, {3}}};
    }
};

std::vector<std::array<int32_t, 4>> Rects(vcMonitorRect* list) {
    std::vector<std::array<int32_t, 4>> out;
    for (vcMonitorRect* m = list; m; m = m->next) out.push_back({m->x, m->y, m->width, m->height});
    FreeMonitorList(list);
    return out;
}

std::vector<vcDisplayModeEntry> Modes(vcDisplay* display) {
    const int32_t bound = X11GetDisplayModes(display, nullptr);
    std::vector<vcDisplayModeEntry> modes(size_t(std::max(bound, 0)));
    modes.resize(size_t(X11GetDisplayModes(display, modes.data())));
    return modes;
}

TEST_F(DisplayModesTest, XvfbHasOneMonitorOfTheScreensSize) {
    auto d = NewDisplay();
    using R = std::vector<std::array<int32_t, 4>>;
    EXPECT_EQ(Rects(X11GetMonitors(&d->d)), (R{{0, 0, 800, 600}}));
    EnvGuard display("DISPLAY", server().c_str());
    EXPECT_EQ(Rects(X11GetMonitors(nullptr)), (R{{0, 0, 800, 600}}));
    const std::vector<vcDisplayModeEntry> modes = Modes(&d->d);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].width, 800);
    EXPECT_EQ(modes[0].height, 600);
    EXPECT_EQ(modes[0].isCurrent, 1u);
    // Without XRandR the screen stands for the one monitor.
    WithoutLibrary(VCLIB_XRANDR);
    EXPECT_EQ(Rects(X11GetMonitors(&d->d)), (R{{0, 0, 800, 600}}));
    EXPECT_EQ(X11GetDisplayModes(&d->d, nullptr), 0);
}

TEST_F(DisplayModesTest, MonitorsAreTheConnectedOutputsThatDriveACrtc) {
    FakeRandR randr;
    TwoMonitors(randr);
    randr.outputs.push_back({true, -1, {}});  // connected, but off
    randr.Install();
    auto d = NewDisplay();
    using R = std::vector<std::array<int32_t, 4>>;
    EXPECT_EQ(Rects(X11GetMonitors(&d->d)), (R{{0, 0, 1280, 720}, {1280, 0, 1024, 600}}));
    // Short memory gives no list and keeps nothing.
    FailHostAllocationAt(2);
    EXPECT_EQ(X11GetMonitors(&d->d), nullptr);
    FailHostAllocationAt(0);
    EXPECT_EQ(randr.recordsOut, 0);
    // XRandR older than 1.3 is not used.
    X11CloseConnections();
    randr.minor = 2;
    auto old = NewDisplay();
    EXPECT_EQ(Rects(X11GetMonitors(&old->d)), (R{{0, 0, 800, 600}}));
}

TEST_F(DisplayModesTest, OfOneSizeTheModeNearest60HzIsListed) {
    FakeRandR randr;
    TwoMonitors(randr);
    randr.modes.push_back({640, 480, 59});
    randr.modes.push_back({640, 480, 61});
    randr.outputs[0].modes = {0, 1, 2, 4, 5};
    randr.Install();
    auto d = NewDisplay();
    EXPECT_EQ(X11GetDisplayModes(&d->d, nullptr), 5);
    const std::vector<vcDisplayModeEntry> modes = Modes(&d->d);
    struct Want {
        int32_t width, height, rate;
        uint32_t current;
        RRMode id;
    };
    const Want want[] = {{1920, 1080, 60, 0, FakeRandR::ModeId(1)},
                         {1280, 720, 60, 1, FakeRandR::ModeId(2)},
                         {640, 480, 59, 0, FakeRandR::ModeId(4)}};  // a tie keeps the first
    ASSERT_EQ(modes.size(), std::size(want));
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i].width, want[i].width) << i;
        EXPECT_EQ(modes[i].height, want[i].height) << i;
        EXPECT_EQ(modes[i].rate, want[i].rate) << i;
        EXPECT_EQ(modes[i].isCurrent, want[i].current) << i;
        EXPECT_EQ(modes[i].modeId, want[i].id) << i;
    }
    // The second monitor's CRTC drives the output with the untimed mode.
    auto second = NewDisplay(1);
    const std::vector<vcDisplayModeEntry> other = Modes(&second->d);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].rate, 0);
    EXPECT_EQ(randr.recordsOut, 0);
}

TEST_F(DisplayModesTest, SwitchingTakesTheSmallestModeThatHoldsTheRequest) {
    struct Case {
        int32_t width, height;
        vcErrorCode result;
        RRMode mode;  // set on the CRTC
    };
    const Case cases[] = {
        {1024, 768, 0, FakeRandR::ModeId(1)},  // 1280x720 is too low; of 1920x1080 the 60 Hz one
        {1280, 720, 0, FakeRandR::ModeId(2)},
        {640, 480, 0, FakeRandR::ModeId(2)},
        {2000, 2000, ERR_SCREEN, None},
    };
    for (const Case& c : cases) {
        FakeRandR randr;
        TwoMonitors(randr);
        randr.Install();
        auto d = NewDisplay();
        EXPECT_EQ(X11SwitchDisplayMode(&d->d, c.width, c.height), c.result) << c.width << "x" << c.height;
        ASSERT_EQ(randr.sets.size(), c.mode ? 1u : 0u);
        if (!c.mode) continue;
        EXPECT_EQ(randr.sets[0].crtc, 0);
        EXPECT_EQ(randr.sets[0].mode, c.mode);
        // Restoring sets the mode the CRTC had before.
        EXPECT_EQ(X11RestoreDisplayMode(&d->d), 0);
        ASSERT_EQ(randr.sets.size(), 2u);
        EXPECT_EQ(randr.sets[1].mode, FakeRandR::ModeId(2));
        EXPECT_EQ(randr.recordsOut, 0);
    }
}

TEST_F(DisplayModesTest, ASecondSwitchWhileFullScreenKeepsTheDesktopMode) {
    FakeRandR randr;
    TwoMonitors(randr);
    randr.Install();
    auto d = NewDisplay();
    ASSERT_EQ(X11SwitchDisplayMode(&d->d, 1920, 1080), 0);
    d->d.fullscreenActive = 1;
    ASSERT_EQ(X11SwitchDisplayMode(&d->d, 1280, 720), 0);
    ASSERT_EQ(X11RestoreDisplayMode(&d->d), 0);
    ASSERT_EQ(randr.sets.size(), 3u);
    EXPECT_EQ(randr.sets[2].mode, FakeRandR::ModeId(2));
}

TEST_F(DisplayModesTest, VidModeStandsInWithoutXRandR) {
    WithoutLibrary(VCLIB_XRANDR);
    FakeVidMode vidmode;
    vidmode.lines = {{800, 600}, {1024, 768}, {640, 480}, {1024, 768}};
    vidmode.Install();
    auto d = NewDisplay();
    const std::vector<vcDisplayModeEntry> modes = Modes(&d->d);
    ASSERT_EQ(modes.size(), 3u);  // sizes once each
    EXPECT_EQ(modes[1].width, 1024);
    ASSERT_EQ(X11SwitchDisplayMode(&d->d, 700, 500), 0);
    ASSERT_EQ(vidmode.switches.size(), 1u);
    EXPECT_EQ(vidmode.switches[0].width, 800);
    EXPECT_EQ(vidmode.viewPorts, 1);
    // The first line, the mode of the desktop, comes back.
    ASSERT_EQ(X11SwitchDisplayMode(&d->d, 1000, 700), 0);
    EXPECT_EQ(vidmode.switches[1].width, 1024);
    ASSERT_EQ(X11RestoreDisplayMode(&d->d), 0);
    ASSERT_EQ(vidmode.switches.size(), 3u);
    EXPECT_EQ(vidmode.switches[2].width, 800);
    EXPECT_EQ(vidmode.switches[2].height, 600);
    EXPECT_EQ(X11SwitchDisplayMode(&d->d, 2000, 2000), ERR_SCREEN);
    vidmode.lines.clear();
    EXPECT_EQ(X11SwitchDisplayMode(&d->d, 640, 480), ERR_SCREEN);
}

TEST_F(DisplayModesTest, WhatCannotSwitchSaysWhy) {
    {
        // Neither extension.
        WithoutLibrary(VCLIB_XRANDR);
        auto d = NewDisplay();
        EXPECT_EQ(X11SwitchDisplayMode(&d->d, 640, 480), ERR_XF86VIDMODEEXT);
        // Nothing was switched: restoring touches nothing.
        EXPECT_EQ(X11RestoreDisplayMode(&d->d), 0);
    }
    X11CloseConnections();
    {
        // XRandR whose output offers no mode, and no VidMode.
        FakeRandR randr;
        TwoMonitors(randr);
        randr.outputs[0].modes.clear();
        WithoutLibrary(VCLIB_XVIDMODE);
        randr.Install();
        auto d = NewDisplay();
        EXPECT_EQ(X11SwitchDisplayMode(&d->d, 640, 480), ERR_NODISPMODES);
        FailHostAllocationAt(1);
        randr.outputs[0].modes = {0};
        EXPECT_EQ(X11SwitchDisplayMode(&d->d, 640, 480), ERR_MEM);
        FailHostAllocationAt(0);
        EXPECT_TRUE(randr.sets.empty());
        // The monitor number has no CRTC: VidMode is asked, and is absent.
        d->d.monitor = 5;
        EXPECT_EQ(X11SwitchDisplayMode(&d->d, 640, 480), ERR_NODISPMODES);
    }
    // A server that cannot be reached.
    TestDisplay nowhere(":99999", 0, 0, 10, 10);
    EXPECT_EQ(X11SwitchDisplayMode(&nowhere.d, 640, 480), ERR_XDISPLAY);
    EXPECT_EQ(X11GetMonitors(&nowhere.d), nullptr);
    EXPECT_EQ(X11GetDisplayModes(&nowhere.d, nullptr), 0);
}

}  // namespace
}  // namespace x11test
