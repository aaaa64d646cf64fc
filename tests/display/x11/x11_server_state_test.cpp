// What display windows change on the whole server: the pointer and
// keyboard grab of full-screen displays and the screen saver of
// disableblanker displays. A private server, as these are server-global.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <X11/extensions/scrnsaver.h>

namespace x11test {
namespace {

using vctest::FakeRandR;
using vctest::FakeScreenSaver;

// The server is started once for the suite, and what a display changes on it is judged from
// outside, over the connection test_. A trial grab tells whether the pointer is held, and the
// screen saver's settings are read back and compared as one value. Both probes sync the back end
// first, because X gives no order between the requests of two connections.
class X11ServerStateTest : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 800, 600); }

    // Whether another client can grab the pointer now.
    bool PointerIsFree() {
        SyncBackEnd();
        const int result = XGrabPointer(test_, DefaultRootWindow(test_), False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        // The trial is itself a grab, so it is given back at once. The sync below has the server
        // handle that before the next display opens and tries for its own grab.
        if (result == GrabSuccess) XUngrabPointer(test_, CurrentTime);
        XSync(test_, False);
        return result == GrabSuccess;
    }

    struct Saver {
        int timeout, interval, preferBlanking, allowExposures;
        bool operator==(const Saver&) const = default;
    };
    void SetScreenSaver(const Saver& s) {
        XSetScreenSaver(test_, s.timeout, s.interval, s.preferBlanking, s.allowExposures);
        // Without the sync a display opened next could read the old settings, as its requests
        // travel on another connection.
        XSync(test_, False);
    }
    Saver ScreenSaver() {
        SyncBackEnd();
        Saver s{};
        XGetScreenSaver(test_, &s.timeout, &s.interval, &s.preferBlanking, &s.allowExposures);
        return s;
    }
};

TEST_F(X11ServerStateTest, AFullScreenDisplayGrabsUntilASecondShowsUp) {
    FakeRandR randr;
    randr.modes = {{800, 600, 60}};
    // The second CRTC begins at x 800, just where the second display is placed. The server's
    // screen is only 800 wide, so the two monitors exist in the faked RandR answers alone.
    randr.crtcs = {{0, 0, 0, {0}}, {800, 0, 0, {1}}};
    randr.outputs = {{true, 0, {0}}, {true, 1, {0}}};
    randr.Install();
    TestDisplay first(server(), 0, 0, 800, 600, DISPFLAG_BORDERLESS);
    TestDisplay second(server(), 800, 0, 800, 600, DISPFLAG_BORDERLESS);
    first.d.fullscreenActive = second.d.fullscreenActive = 1;
    second.d.monitor = 1;
    // Both displays are listed before either opens. The first still takes its grab below, so a
    // full-screen display that is listed but not open does not count as a second one.
    ListDisplays({&first.d, &second.d});
    ASSERT_TRUE(PointerIsFree());
    ASSERT_EQ(first.Open(), 0);
    EXPECT_EQ(first.record()->grabbed, 1u);
    EXPECT_FALSE(PointerIsFree());
    // Two full-screen displays share the input: neither holds a grab.
    ASSERT_EQ(second.Open(), 0);
    // The first display held the grab until now: opening the second has to take it away, not
    // merely go without one itself.
    EXPECT_EQ(first.record()->grabbed, 0u);
    EXPECT_EQ(second.record()->grabbed, 0u);
    EXPECT_TRUE(PointerIsFree());
    second.Close();
    first.Close();
    // Closing a grabbing display lets the grab go.
    ListDisplays({&first.d});
    ASSERT_EQ(first.Open(), 0);
    EXPECT_FALSE(PointerIsFree());
    first.Close();
    EXPECT_TRUE(PointerIsFree());
    // Backfill displays and windows that are not full screen take none.
    TestDisplay backfill(server(), 0, 0, 800, 600, DISPFLAG_BORDERLESS);
    backfill.d.fullscreenActive = backfill.d.isBackfill = 1;
    TestDisplay window(server(), 0, 0, 100, 100);
    ListDisplays({&backfill.d, &window.d});
    ASSERT_EQ(backfill.Open(), 0);
    ASSERT_EQ(window.Open(), 0);
    EXPECT_TRUE(PointerIsFree());
}

TEST_F(X11ServerStateTest, DisableBlankerLeavesTheScreenSaverAsItWas) {
    // The timeout, the interval and the blanking preference all differ from the switched-off state
    // in the second case, so a restore that misses one of them shows.
    const Saver user = {600, 30, PreferBlanking, AllowExposures};
    struct Case {
        const char* what;
        bool extension;  // the screen-saver library bound
        Saver during;
    };
    const Case cases[] = {
        {"suspended through the extension", true, user},
        // DefaultExposures reads back as the server's default.
        {"blanking turned off and back", false, {0, 0, DontPreferBlanking, AllowExposures}},
    };
    for (const Case& c : cases) {
        // Nothing in the loop binds the library again, so the case that uses the extension has to
        // come first.
        if (!c.extension) WithoutLibrary(VCLIB_XSS);
        SetScreenSaver(user);
        TestDisplay d(server(), 0, 0, 64, 48, DISPFLAG_DISABLEBLANKER);
        ASSERT_EQ(d.Open(), 0) << c.what;
        EXPECT_EQ(GetX11WindowState()->screenSaverEnabled, 0u);
        // Read once, so that the message prints the same values that were compared.
        const Saver during = ScreenSaver();
        EXPECT_TRUE(during == c.during) << c.what << ": " << during.timeout << " " << during.interval << " "
                                        << during.preferBlanking << " " << during.allowExposures;
        d.Close();
        EXPECT_TRUE(ScreenSaver() == user) << c.what;
        EXPECT_EQ(GetX11WindowState()->screenSaverEnabled, 1u);
    }
}

TEST_F(X11ServerStateTest, SeveralBlankerDisplaysResumeWhenTheLastCloses) {
    WithoutLibrary(VCLIB_XSS);
    const Saver user = {300, 10, PreferBlanking, AllowExposures};
    const Saver off = {0, 0, DontPreferBlanking, AllowExposures};
    // Display b opens when the saver is already off and would read a timeout of 0. Both closing
    // orders are run so that the last to close is once a, which met the user's 300, and once b.
    for (bool firstClosesFirst : {true, false}) {
        SetScreenSaver(user);
        TestDisplay a(server(), 0, 0, 64, 48, DISPFLAG_DISABLEBLANKER);
        TestDisplay b(server(), 100, 0, 64, 48, DISPFLAG_DISABLEBLANKER);
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(), 0);
        (firstClosesFirst ? a : b).Close();
        EXPECT_TRUE(ScreenSaver() == off) << firstClosesFirst;
        (firstClosesFirst ? b : a).Close();
        // The user's settings, never the zeros of a window that saved none.
        EXPECT_TRUE(ScreenSaver() == user) << firstClosesFirst;
    }
}

TEST_F(X11ServerStateTest, TheExtensionSuspendsAndResumesOnce) {
    FakeScreenSaver saver;
    saver.Install();
    {
        // The displays are not closed by hand: the end of this scope destroys them, and the one
        // resume is expected right after it. The plain display has no blanker flag and must add no
        // entry.
        TestDisplay a(server(), 0, 0, 64, 48, DISPFLAG_DISABLEBLANKER);
        TestDisplay b(server(), 100, 0, 64, 48, DISPFLAG_DISABLEBLANKER);
        TestDisplay plain(server(), 200, 0, 64, 48);
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(), 0);
        ASSERT_EQ(plain.Open(), 0);
        EXPECT_EQ(saver.suspends, std::vector<bool>{true});
    }
    EXPECT_EQ(saver.suspends, (std::vector<bool>{true, false}));
    // A version below 1.1 is not used: the settings way stands in.
    saver.suspends.clear();
    saver.minor = 0;
    // This test sets no screen saver values itself, so it compares with whatever the server held
    // before the display opened.
    const Saver before = ScreenSaver();
    TestDisplay d(server(), 0, 0, 64, 48, DISPFLAG_DISABLEBLANKER);
    ASSERT_EQ(d.Open(), 0);
    EXPECT_EQ(ScreenSaver().timeout, 0);
    d.Close();
    EXPECT_TRUE(ScreenSaver() == before);
    // The timeout of 0 above came from the settings, as the fake extension was not called for
    // either opening or closing.
    EXPECT_TRUE(saver.suspends.empty());
}

}  // namespace
}  // namespace x11test
