// The X11 back end's start and end with the player: the display scale,
// the locale, the attribute answers, and nothing left running afterwards
// (the pointer watcher: pointer_watch_test.cpp).
#include <gtest/gtest.h>

#include "display/x11/x11_init.h"

#include <clocale>
#include <string>

#include "core/runtime/player_settings.h"
#include "display/x11/x11_window.h"
#include "platform/env_guard.h"
#include "platform/x11/pipe_fixture.h"
#include "platform/x11/runtime_libs.h"
#include "support/private_xserver.h"

namespace {

using vctest::PrivateXServer;

class X11InitTest : public PipeTest {
protected:
    // Runs after a failed ASSERT too, so a test that stops halfway leaves no connection to the
    // next one. The locale test has already shut down by the time this runs, so a second
    // X11Shutdown in a row must do no harm.
    void TearDown() override {
        X11Shutdown();
        PipeTest::TearDown();
        PlayerSettings()->noPointerWatch = 0;
    }
};

// The scale is the leading number divided by 96: 120.0 / 96 = 1.25, and text after the number is
// ignored, as in 144dpi. The expected scales are exact in binary, so doubles can be compared with
// EXPECT_EQ.
TEST(X11Scale, FromTheDpiResource) {
    struct Case {
        const char* value;
        double scale;
    };
    const Case cases[] = {
        {"144", 1.5}, {"96", 1.0}, {"120.0", 1.25}, {"144dpi", 1.5},
        // Unusable values count as missing.
        {"", 1.0}, {"abc", 1.0}, {"0", 1.0}, {"-96", 1.0}, {"nan", 1.0}, {"inf", 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleFromDpiResource(c.value), c.scale) << '"' << c.value << '"';
}

TEST_F(X11InitTest, TheScaleComesFromTheDefaultServersXftDpi) {
    PrivateXServer server;
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* resources;  // null: none
        double scale;
    };
    const Case cases[] = {{"Xft.dpi: 144", 1.5}, {"Xft.dpi: 192", 2.0}, {nullptr, 1.0},
                          {"Xft.dpi:", 1.0},     {"Xft.dpi: big", 1.0}};
    EnvGuard display("DISPLAY", server.name().c_str());
    // Xlib takes the resource string when a connection opens, so the resources must be in place
    // before X11Init, and the shutdown at the end of the round makes the next one connect afresh.
    for (const Case& c : cases) {
        std::string command = c.resources ? "echo '" + std::string(c.resources) + "' | xrdb -load -"
                                          : std::string("xrdb -remove");
        ASSERT_EQ(server.Run(command), 0) << command;
        ASSERT_EQ(X11Init(), 0);
        // Starts at 0, which no row expects, so a call that leaves it unwritten fails.
        double scale = 0;
        GetDisplayScale(&scale);
        EXPECT_EQ(scale, c.scale) << (c.resources ? c.resources : "none");
        // Read on the connection displays of the default server use.
        vcX11Connection* connection = nullptr;
        ASSERT_EQ(X11OpenConnection(nullptr, &connection), 0);
        EXPECT_EQ(GetX11ConnectionState()->x11Connections, connection);
        EXPECT_EQ(connection->next, nullptr);
        X11Shutdown();
    }
    // A display opened first brings the scale along.
    ASSERT_EQ(server.Run("echo 'Xft.dpi: 120' | xrdb -load -"), 0);
    // GetDisplayScale is not called in this part; the state field is read directly, so 120 / 96 =
    // 1.25 must have been stored by then.
    ASSERT_EQ(X11Init(), 0);
    vcX11Connection* connection = nullptr;
    ASSERT_EQ(X11OpenConnection("", &connection), 0);
    EXPECT_EQ(GetX11ConnectionState()->displayScale, 1.25);
    X11Shutdown();
    EnvGuard noDisplay("DISPLAY", nullptr);
    // Having no server to ask is no error: X11Init still returns 0, the scale falls back to 1.0
    // and the connection list stays empty.
    ASSERT_EQ(X11Init(), 0);
    double scale = 0;
    GetDisplayScale(&scale);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(GetX11ConnectionState()->x11Connections, nullptr);
}

TEST_F(X11InitTest, ACLocaleTakesTheEnvironmentsCharacterType) {
    // Copied into a string because a later setlocale call may overwrite the returned text.
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    // LC_ALL outranks LC_CTYPE, which outranks LANG, so the first two must be unset for LANG to
    // decide.
    EnvGuard all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr), lang("LANG", "de_DE.UTF-8");
    struct Case {
        const char* before;
        const char* after;
    };
    // Only the C locale is replaced from the environment; a character type the program has already
    // chosen stays. Both locales must be installed on the machine.
    for (Case c : {Case{"C", "de_DE.UTF-8"}, Case{"en_US.UTF-8", "en_US.UTF-8"}}) {
        ASSERT_NE(std::setlocale(LC_CTYPE, c.before), nullptr) << c.before;
        ASSERT_EQ(X11Init(), 0);
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), c.after);
        X11Shutdown();
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(X11InitTest, AttributesOfTheBackEnd) {
    PrivateXServer server;
    ASSERT_TRUE(server.ok());
    EnvGuard env("DISPLAY", server.name().c_str());
    ASSERT_EQ(X11Init(), 0);
    struct Case {
        int32_t code;
        int32_t value;
    };
    // Without a display the pointer codes 6 and 7 answer 0, as does the unknown code 99. Codes 8
    // and 10 start at 1 and 0, and the option words below turn both round.
    for (Case c : {Case{5, 32}, Case{8, 1}, Case{9, 0}, Case{10, 0}, Case{11, 16}, Case{12, 16}, Case{16, 1},
                   Case{17, 0}, Case{6, 0}, Case{7, 0}, Case{99, 0}})
        EXPECT_EQ(X11GetAttribute(nullptr, c.code), c.value) << c.code;
    SetDisplayOptionWord(nullptr, X11OPTION_QUITONCTRLC, 0);
    SetDisplayOptionWord(nullptr, X11OPTION_QUITONESCAPE, 1);
    SetDisplayOptionWord(nullptr, 3, 1);
    EXPECT_EQ(X11GetAttribute(nullptr, 8), 0);
    EXPECT_EQ(X11GetAttribute(nullptr, 10), 1);

    // The pointer in window coordinates, also outside the window.
    Display* x = XOpenDisplay(server.name().c_str());
    ASSERT_NE(x, nullptr);
    Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 20, 50, 40, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
    vcDisplay display{};
    vcX11Window record{};
    record.display = x;
    record.window = window;
    display.windowHandle = &record;
    struct Point {
        int rootX, rootY, x, y;
    };
    // The window's corner is at 10,20 with no border, so root 30,50 reads as 20,30 and root 0,0 as
    // -10,-20.
    for (Point p : {Point{30, 50, 20, 30}, Point{0, 0, -10, -20}, Point{200, 100, 190, 80}}) {
        ASSERT_EQ(server.Run("xdotool mousemove " + std::to_string(p.rootX) + " " + std::to_string(p.rootY)), 0);
        EXPECT_EQ(X11GetAttribute(&display, 6), p.x) << p.rootX;
        EXPECT_EQ(X11GetAttribute(&display, 7), p.y) << p.rootY;
    }

    // An X error is recorded and the program goes on.
    uint32_t errors = GetX11InitState()->xErrorCount;
    // No window has this id, so the server answers BadWindow. Xlib's default handler would end the
    // process here.
    XDestroyWindow(x, window + 1000);
    // Errors arrive asynchronously; the round trip makes sure this one has been handled before the
    // counter is read.
    XSync(x, False);
    EXPECT_EQ(GetX11InitState()->xErrorCount, errors + 1);
    EXPECT_EQ(GetX11InitState()->lastXError, BadWindow);
    XCloseDisplay(x);
}

}  // namespace
