// The demo applet that `make run` shows: its window holds the gradient, the
// box and the picture, a click changes the circle's colour, a key prints its
// name, Esc and the close button end the run with status 0 and so does the
// time running out; its run script says in one line when no X server answers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/x_screenshot.h"

namespace {

using vctest::PlayerResult;

constexpr int kWidth = 640, kHeight = 480;

std::string DemoApplet() { return vctest::BinaryDir() + "/examples/demo/demo.vca"; }

// While the tests walk the window tree, the window manager makes and
// removes windows of its own: a request on one that has just gone fails
// that request only, instead of ending the test program.
class IgnoreXErrors {
public:
    IgnoreXErrors() : previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoreXErrors() { XSetErrorHandler(previous_); }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    XErrorHandler previous_;
};

// The window titled "Vellacort demo" under w, or None.
Window FindDemoWindow(Display* display, Window w) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) {
        bool match = std::string(name) == "Vellacort demo";
        XFree(name);
        if (match) return w;
    }
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) found = FindDemoWindow(display, children[i]);
    if (children) XFree(children);
    return found;
}

// Waits (up to twenty seconds) until the demo's window is on the screen;
// None when it does not come.
Window WaitForDemoWindow(Display* display) {
    for (int i = 0; i < 200; ++i) {
        Window window = FindDemoWindow(display, DefaultRootWindow(display));
        XWindowAttributes attributes;
        if (window != None && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return None;
}

bool Near(uint32_t argb, uint32_t rgb, int tolerance) {
    for (int shift : {16, 8, 0}) {
        int a = static_cast<int>((argb >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// The background's colour in row y: from 0x10204A at the top to 0x3C8CB4
// at the bottom.
uint32_t Background(int y) {
    uint32_t rgb = 0;
    for (int shift : {16, 8, 0}) {
        int top = (0x10204A >> shift) & 0xFF, bottom = (0x3C8CB4 >> shift) & 0xFF;
        rgb |= static_cast<uint32_t>(top + (bottom - top) * y / kHeight) << shift;
    }
    return rgb;
}

struct Spot {
    const char* what;
    int x, y;
    uint32_t rgb;
    int tolerance;
};

// Waits (up to twenty seconds) until the window's pixel at the spot has the
// spot's colour; the last pixels read are left in `pixels`.
bool WaitForSpot(Display* display, Window window, const Spot& spot, std::vector<uint32_t>& pixels) {
    for (int i = 0; i < 200; ++i) {
        pixels = vctest::ReadDrawableArgb(display, window, kWidth, kHeight);
        if (pixels.size() == static_cast<size_t>(kWidth * kHeight) &&
            Near(pixels[spot.y * kWidth + spot.x], spot.rgb, spot.tolerance)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

const Spot kBrushTile = {"the picture's tile", 450, 308, 0xF4B400, 2};
const Spot kBlueCircle = {"the circle after a click", 440, 120, 0x48A8E8, 0};

TEST(Demo, DrawsItsPictureAnswersTheMouseAndKeysAndEndsOnEsc) {
    // Keys, focus and the pointer on a server of this test alone.
    vctest::PrivateXServer server(24, true, 800, 600);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::PlayerProcess player({"-QUIET", "-FORCEFLUSH", DemoApplet(), "-seconds", "600"}, dir.path());
    IgnoreXErrors ignoreErrors;
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(server.name().c_str()), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    Window window = WaitForDemoWindow(display.get());
    ASSERT_NE(window, None);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.get(), window, &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);

    // The picture is drawn last: once it is there, so is the rest.
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(WaitForSpot(display.get(), window, kBrushTile, pixels));
    vctest::SavePicture(pixels.data(), kWidth, kHeight, "demo");
    const Spot spots[] = {
        {"the background at the top", 600, 4, Background(4), 3},
        {"the background lower down", 600, 400, Background(400), 3},
        {"the box", 170, 125, 0xF0ECE0, 0},
        kBrushTile,
        {"the picture's letter", 488, 330, 0x1A237E, 2},
        {"the circle", 440, 120, 0xE04848, 0},
    };
    for (const Spot& s : spots) {
        uint32_t seen = pixels[s.y * kWidth + s.x];
        EXPECT_TRUE(Near(seen, s.rgb, s.tolerance)) << s.what << std::hex << ": 0x" << (seen & 0xFFFFFF)
                                                    << " instead of 0x" << s.rgb;
    }

    const std::string id = std::to_string(window);
    ASSERT_EQ(server.Run("timeout 30 xdotool windowactivate --sync " + id), 0);
    ASSERT_EQ(server.Run("xdotool mousemove --window " + id + " 300 300 click 1"), 0);
    EXPECT_TRUE(WaitForSpot(display.get(), window, kBlueCircle, pixels));
    vctest::SavePicture(pixels.data(), kWidth, kHeight, "demo_clicked");

    ASSERT_EQ(server.Run("xdotool key b"), 0);
    EXPECT_TRUE(player.WaitForOutput("b\n")) << player.out();
    server.Run("xdotool key Escape");
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "b\n");
}

TEST(Demo, TheCloseButtonEndsTheRunWithStatusZero) {
    // A server of its own, where no other run's window has the same title,
    // with a window manager: the close button is its.
    vctest::PrivateXServer server(24, true, 800, 600);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::PlayerProcess player({"-QUIET", DemoApplet(), "-seconds", "600"}, dir.path());
    IgnoreXErrors ignoreErrors;
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(server.name().c_str()), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    Window window = WaitForDemoWindow(display.get());
    ASSERT_NE(window, None);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(WaitForSpot(display.get(), window, kBrushTile, pixels));
    // What a window manager sends when the close button is pressed.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    ASSERT_TRUE(XSendEvent(display.get(), window, False, NoEventMask, &close));
    XFlush(display.get());
    PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Demo, EndsByItselfWhenItsTimeIsUp) {
    vctest::TempDir dir;
    auto start = std::chrono::steady_clock::now();
    PlayerResult r = vctest::RunPlayerBinary({"-QUIET", DemoApplet(), "-seconds", "1"}, dir.path());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_GE(took, std::chrono::seconds(1));
}

TEST(Demo, TheRunScriptSaysInOneLineThatNoXServerAnswers) {
    vctest::TempDir dir;
    // Unset, and a display number no server has.
    for (const char* name : {static_cast<const char*>(nullptr), ":4321"}) {
        EnvGuard displayName("DISPLAY", name);
        const std::string command = "sh '" + vctest::SourceDir() + "/scripts/run-demo.sh' '" + vctest::BinaryDir() +
                                    "' >'" + dir.file("out") + "' 2>&1";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::string out = vctest::ReadFile(dir.file("out"));
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
        EXPECT_NE(out.find("X server"), std::string::npos) << out;
    }
}

}  // namespace
