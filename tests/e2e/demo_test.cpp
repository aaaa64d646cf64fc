// The demo applet that `make run` shows: its three scenes appear in turn
// (the title with the picture on a layer, the button and the ball that
// moves; the faded pictures; the last words), the button lights up while it
// is pressed, and the run ends by itself with status 0; Esc and the close
// button end it earlier; its music and click are sounds of its own; its run
// script says in one line when no X server answers.
//
// The runs here have no sound: a module never ends, and the tests' ALSA
// device would keep all of it as a file. The sounds are checked where they
// are made.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/audio/module_fixture.h"
#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/x_screenshot.h"
#include "support/x_windows.h"

namespace {

using vctest::PlayerResult;

constexpr int kWidth = 640, kHeight = 480;
using Pixels = std::vector<uint32_t>;

std::string DemoApplet() { return vctest::BinaryDir() + "/examples/demo/demo.vca"; }

bool Near(uint32_t argb, uint32_t rgb, int tolerance) {
    for (int shift : {16, 8, 0}) {
        int a = static_cast<int>((argb >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// c1 and c2 mixed, weight of c1 out of 255.
uint32_t Mix(uint32_t c1, uint32_t c2, int weight) {
    uint32_t rgb = 0;
    for (int shift : {16, 8, 0}) {
        int a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        rgb |= static_cast<uint32_t>((a * weight + b * (255 - weight)) / 255) << shift;
    }
    return rgb;
}

// A scene's background in row y: its gradient runs from top to bottom.
uint32_t Gradient(uint32_t top, uint32_t bottom, int y) { return Mix(bottom, top, 255 * y / (kHeight - 1)); }

struct Spot {
    const char* what;
    int x, y;
    uint32_t rgb;
    int tolerance;
};

bool Shows(const Pixels& pixels, const Spot& spot) {
    return pixels.size() == static_cast<size_t>(kWidth * kHeight) &&
           Near(pixels[spot.y * kWidth + spot.x], spot.rgb, spot.tolerance);
}

// Reads the window until `until` holds (true) or thirty seconds passed; the
// last pixels read are left in `pixels`.
bool WaitForPixels(Display* display, Window window, Pixels& pixels,
                   const std::function<bool(const Pixels&)>& until) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        pixels = vctest::ReadDrawableArgb(display, window, kWidth, kHeight);
        if (until(pixels)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void ExpectSpots(const Pixels& pixels, const std::vector<Spot>& spots) {
    for (const Spot& s : spots) {
        uint32_t seen = pixels[s.y * kWidth + s.x];
        EXPECT_TRUE(Near(seen, s.rgb, s.tolerance))
            << s.what << std::hex << ": 0x" << (seen & 0xFFFFFF) << " instead of 0x" << s.rgb;
    }
}

// The x of the first pixel in row y that is the ball's red, -1 for none.
int BallX(const Pixels& pixels, int y) {
    if (pixels.size() != static_cast<size_t>(kWidth * kHeight)) return -1;
    for (int x = 0; x < kWidth; ++x)
        if (Near(pixels[y * kWidth + x], 0xD02030, 40)) return x;
    return -1;
}

constexpr uint32_t kTile = 0xF4B400;  // the picture's yellow
const Spot kScene1Picture = {"scene 1: the picture on its layer", 76, 300, kTile, 6};
const Spot kButtonUp = {"the button", 256, 276, 0x5AA0E0, 2};
const Spot kButtonDown = {"the pressed button", 256, 276, 0xFFC040, 2};
const Spot kScene2 = {"scene 2: its background", 8, 470, Gradient(0x2A0C3A, 0xC8643C, 470), 8};
const Spot kScene3 = {"scene 3: its background", 8, 470, Gradient(0x0A3024, 0x50B088, 470), 8};

// The demo running on an X server of its own, with a window manager (the
// pointer, focus and the close button are the test's), and its window.
struct DemoRun {
    vctest::PrivateXServer server{24, true, 800, 600};
    std::optional<EnvGuard> displayName;
    vctest::TempDir dir;
    std::optional<vctest::PlayerProcess> player;
    vctest::IgnoreXErrors ignoreErrors;
    std::unique_ptr<Display, int (*)(Display*)> display{nullptr, XCloseDisplay};
    Window window = None;

    // False when the server or the window does not come.
    bool Start() {
        if (!server.ok()) return false;
        displayName.emplace("DISPLAY", server.name().c_str());
        player.emplace(std::vector<std::string>{"-QUIET", "-NOSOUND", DemoApplet()}, dir.path());
        display.reset(XOpenDisplay(server.name().c_str()));
        if (!display) return false;
        window = vctest::WaitForWindowTitled(display.get(), "Vellacort demo");
        return window != None;
    }
    bool WaitFor(Pixels& pixels, const std::function<bool(const Pixels&)>& until) {
        return WaitForPixels(display.get(), window, pixels, until);
    }
};

TEST(Demo, ShowsItsThreeScenesAnswersTheButtonAndEndsByItself) {
    auto start = std::chrono::steady_clock::now();
    DemoRun demo;
    ASSERT_TRUE(demo.Start());
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(demo.display.get(), demo.window, &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);

    // Scene 1: once the picture's layer and the button are there, so is
    // the rest.
    Pixels pixels;
    ASSERT_TRUE(demo.WaitFor(pixels, [](const Pixels& p) { return Shows(p, kScene1Picture) && Shows(p, kButtonUp); }));
    vctest::SavePicture(pixels.data(), kWidth, kHeight, "demo_scene1");
    ExpectSpots(pixels, {{"the background at the top", 620, 4, Gradient(0x0C1838, 0x3C8CB4, 4), 4},
                         {"the background lower down", 620, 400, Gradient(0x0C1838, 0x3C8CB4, 400), 4},
                         {"the title's letters", 349, 75, 0xFFFFFF, 0},
                         {"the title's shadow", 218, 95, 0x081020, 4},
                         kButtonUp});
    // The ball moves along its row.
    const int firstX = BallX(pixels, 434);
    Pixels later;
    EXPECT_TRUE(demo.WaitFor(later, [&](const Pixels& p) {
        const int x = BallX(p, 434);
        return x >= 0 && firstX >= 0 && x != firstX;
    })) << "the ball stays at " << firstX;

    // The button lights up while it is held and goes back when let go.
    const std::string id = std::to_string(demo.window);
    ASSERT_EQ(demo.server.Run("xdotool mousemove --window " + id + " 320 292 mousedown 1"), 0);
    EXPECT_TRUE(demo.WaitFor(pixels, [](const Pixels& p) { return Shows(p, kButtonDown); }));
    vctest::SavePicture(pixels.data(), kWidth, kHeight, "demo_pressed");
    ASSERT_EQ(demo.server.Run("xdotool mouseup 1"), 0);
    EXPECT_TRUE(demo.WaitFor(pixels, [](const Pixels& p) { return Shows(p, kButtonUp); }));

    // Scene 2: the picture as it is, half faded over the background, and
    // faded further and turned.
    ASSERT_TRUE(demo.WaitFor(pixels, [](const Pixels& p) { return Shows(p, kScene2); }));
    // The pictures go on one after another; on a busy machine a read can
    // fall between them, so wait until the second one covers its spot.
    const uint32_t behind = Gradient(0x2A0C3A, 0xC8643C, 260);
    ASSERT_TRUE(demo.WaitFor(pixels, [&](const Pixels& p) {
        return Shows(p, {"", 130, 260, kTile, 6}) && !Shows(p, {"", 282, 260, behind, 8});
    }));
    vctest::SavePicture(pixels.data(), kWidth, kHeight, "demo_scene2");
    ExpectSpots(pixels, {{"the first picture", 130, 260, kTile, 6},
                         {"the half faded picture", 282, 260, Mix(kTile, behind, 127), 10}});

    // Scene 3, then the end.
    ASSERT_TRUE(demo.WaitFor(pixels, [](const Pixels& p) { return Shows(p, kScene3); }));
    vctest::SavePicture(pixels.data(), kWidth, kHeight, "demo_scene3");
    PlayerResult r = demo.player->Finish(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::printf("the demo ran %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TEST(Demo, EscAndTheCloseButtonEndTheRunWithStatusZero) {
    for (bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "the close button");
        DemoRun demo;
        ASSERT_TRUE(demo.Start());
        Pixels pixels;
        ASSERT_TRUE(demo.WaitFor(pixels, [](const Pixels& p) { return Shows(p, kScene1Picture); }));
        if (esc) {
            const std::string id = std::to_string(demo.window);
            ASSERT_EQ(demo.server.Run("timeout 30 xdotool windowactivate --sync " + id), 0);
            ASSERT_EQ(demo.server.Run("xdotool key Escape"), 0);
        } else {
            ASSERT_TRUE(vctest::SendCloseRequest(demo.display.get(), demo.window));
        }
        PlayerResult r = demo.player->Finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The module the build writes for the demo: four channels that all sound,
// music from its first second; and the click, a short 16-bit WAVE.
TEST(Demo, ItsMusicAndClickAreSoundsOfItsOwn) {
    const std::string module = vctest::ReadFile(vctest::BinaryDir() + "/examples/demo/demo.mod");
    LoadedModule loaded(std::vector<uint8_t>(module.begin(), module.end()));
    ASSERT_NE(loaded.player, nullptr);
    std::vector<Frame> frames = RenderFrames(loaded.player, 48000 * 8);
    int loudest = 0;
    for (const Frame& f : frames) loudest = std::max({loudest, std::abs(f.left), std::abs(f.right)});
    EXPECT_GT(loudest, 2000);
    // Within the first bars every channel plays a note.
    for (int c = 0; c < 4; ++c) EXPECT_NE(loaded.channel(c).lastSample, 0u) << "channel " << c;

    const std::string click = vctest::ReadFile(vctest::BinaryDir() + "/examples/demo/click.wav");
    ASSERT_GT(click.size(), 44u);
    EXPECT_EQ(click.substr(0, 4), "RIFF");
    EXPECT_EQ(click.substr(8, 8), "WAVEfmt ");
    auto le16 = [&](size_t at) { return uint8_t(click[at]) | uint8_t(click[at + 1]) << 8; };
    EXPECT_EQ(le16(20), 1);      // PCM
    EXPECT_EQ(le16(22), 1);      // mono
    EXPECT_EQ(le16(34), 16);     // bits
    EXPECT_LT(click.size(), 44u + 22050u * 2 / 5);  // well under 0.2 s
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
