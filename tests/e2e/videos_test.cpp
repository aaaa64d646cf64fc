// A video in the real player: a CDXL clip plays at (10, 20) of the window,
// goes on after the window is opened anew, keeps the display from closing,
// and its end runs OnVideoEnd once from WaitEvent. A clip with a soundtrack
// plays its pictures on a machine without sound. A clip closed while a
// layer plays it plays on in that layer.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/env_guard.h"
#include "support/cdxl_writer.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/x_screenshot.h"
#include "support/x_windows.h"

namespace {

// The window reopened by "sizeable" must still get the video's pictures;
// CloseDisplay is refused while the video plays on it (its error printed);
// the end handler prints "end" and what IsVideoPlaying says then.
const char* kVideoScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 1\n"
    "    CLOSURE R2 onend\n"
    "    SETTABLE R1 K\"onvideoend\" R2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"openvideo\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"clip.cdxl\"\n"
    "    CALL R0 3 1\n"
    ".line 3\n"
    "    GETGLOBAL R0 K\"playvideo\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K10\n"
    "    LOADK R3 K20\n"
    "    CALL R0 4 1\n"
    ".line 4\n"
    "    GETGLOBAL R0 K\"setdisplayattributes\"\n"
    "    NEWTABLE R1 0 1\n"
    "    SETTABLE R1 K\"sizeable\" K1\n"
    "    CALL R0 2 1\n"
    ".line 5\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    GETGLOBAL R1 K\"isvideoplaying\"\n"
    "    LOADK R2 K1\n"
    "    CALL R1 2 2\n"
    "    CALL R0 2 1\n"
    ".line 6\n"
    "    GETGLOBAL R0 K\"exitonerror\"\n"
    "    LOADK R1 K0\n"
    "    CALL R0 2 1\n"
    ".line 7\n"
    "    GETGLOBAL R0 K\"closedisplay\"\n"
    "    LOADK R1 K1\n"
    "    CALL R0 2 1\n"
    ".line 8\n"
    "    GETGLOBAL R0 K\"consoleprint\"\n"
    "    GETGLOBAL R1 K\"getlasterror\"\n"
    "    CALL R1 1 2\n"
    "    CALL R0 2 1\n"
    ".line 9\n"
    "    GETGLOBAL R0 K\"exitonerror\"\n"
    "    LOADK R1 K1\n"
    "    CALL R0 2 1\n"
    ".line 10\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".function onend params=1\n"
    ".line 20\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    LOADK R2 K\"end\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETGLOBAL R2 K\"isvideoplaying\"\n"
    "    LOADK R3 K1\n"
    "    CALL R2 2 2\n"
    "    CALL R1 2 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

constexpr uint32_t kSide = 16;
constexpr uint32_t kRed = 0xFF0000;

// Twelve red 16 x 16 frames padded to 12288 bytes: 12.5 frames a second.
std::string RedClip() {
    vctest::CdxlSpec spec;
    spec.width = spec.height = kSide;
    spec.depth = 1;
    spec.frameSize = 12288;
    for (int n = 0; n < 12; ++n) {
        vctest::CdxlFrame f;
        f.palette = {0x000, 0xF00};
        f.pixels.assign(kSide * kSide, 1);
        spec.frames.push_back(f);
    }
    return vctest::CdxlFile(spec);
}

// The viewable window whose title begins with "Vellacort" under w, or None.
Window FindPlayerWindow(Display* display, Window w) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, w, &name) && name) {
        const bool match = std::string(name).rfind("Vellacort", 0) == 0;
        XFree(name);
        if (match && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable) return w;
    }
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) found = FindPlayerWindow(display, children[i]);
    if (children) XFree(children);
    return found;
}

// The player's window once it is viewable (None after about ten seconds).
Window WaitForPlayerWindow(Display* display) {
    Window window = None;
    for (int i = 0; i < 100 && window == None; ++i) {
        window = FindPlayerWindow(display, DefaultRootWindow(display));
        if (window == None) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return window;
}

// Reads the window until the pixel at (10, 20) has the colour; the last
// picture read goes to *pixels.
bool WaitForClipColour(Display* display, Window window, int w, int h, uint32_t colour,
                       std::vector<uint32_t>* pixels) {
    for (int i = 0; i < 100; ++i) {
        *pixels = vctest::ReadDrawableArgb(display, window, w, h);
        if (pixels->size() == size_t(w) * size_t(h) && ((*pixels)[size_t(20) * w + 10] & 0xFFFFFF) == colour)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The player's window on the test's own connection, once the clip's
// pixel at (10, 20) has a colour; the last picture read is kept.
struct ClipWindow {
    vctest::IgnoreXErrors ignoreErrors;
    std::unique_ptr<Display, int (*)(Display*)> display{nullptr, XCloseDisplay};
    Window window = None;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
};

// Fails the test when the window or the colour never comes.
void WaitForClipWindow(const vctest::PrivateXServer& server, uint32_t colour, ClipWindow* c) {
    c->display.reset(XOpenDisplay(server.name().c_str()));
    ASSERT_NE(c->display, nullptr);
    c->window = WaitForPlayerWindow(c->display.get());
    ASSERT_NE(c->window, None);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(c->display.get(), c->window, &attributes));
    c->w = attributes.width;
    c->h = attributes.height;
    ASSERT_GE(c->w, 40);
    ASSERT_GE(c->h, 40);
    ASSERT_TRUE(WaitForClipColour(c->display.get(), c->window, c->w, c->h, colour, &c->pixels));
}

TEST(Videos, AClipPlaysInTheWindowThroughAReopenAndEndsOnce) {
    vctest::PrivateXServer server(24, true, 800, 600);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("clip.cdxl"), RedClip());
    vctest::WriteScriptApplet(dir.file("a.vca"), kVideoScript);
    vctest::PlayerProcess player({"-QUIET", "-FORCEFLUSH", "-NOSOUND", dir.file("a.vca")}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    EXPECT_EQ(player.out(), "1\n1455\nready\n");

    // The pictures keep coming after the reopen; the last one stays.
    ClipWindow shown;
    WaitForClipWindow(server, kRed, &shown);
    if (HasFatalFailure()) return;
    const std::vector<uint32_t>& pixels = shown.pixels;
    const int w = shown.w;
    vctest::SavePicture(pixels.data(), w, shown.h, "video_clip");
    const auto at = [&](int x, int y) { return pixels[size_t(y) * w + size_t(x)] & 0xFFFFFF; };
    EXPECT_EQ(at(10 + 15, 20 + 15), kRed);
    EXPECT_NE(at(9, 20), kRed);
    EXPECT_NE(at(10, 19), kRed);
    EXPECT_NE(at(10 + 16, 20), kRed);
    EXPECT_NE(at(10, 20 + 16), kRed);

    // One end up to the close (that a start reports one end only, the
    // player's own tests show on their clock).
    ASSERT_TRUE(player.WaitForOutput("end\n")) << player.out();
    ASSERT_TRUE(vctest::SendCloseRequest(shown.display.get(), shown.window));
    vctest::PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n1455\nready\nend\n0\n");
}

// Plays the clip at (10, 20) and prints "ready"; the end handler prints "end".
const char* kSilentVideoScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 1\n"
    "    CLOSURE R2 onend\n"
    "    SETTABLE R1 K\"onvideoend\" R2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"openvideo\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"sound.cdxl\"\n"
    "    CALL R0 3 1\n"
    ".line 3\n"
    "    GETGLOBAL R0 K\"playvideo\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K10\n"
    "    LOADK R3 K20\n"
    "    CALL R0 4 1\n"
    ".line 4\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".function onend params=1\n"
    ".line 20\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    LOADK R2 K\"end\"\n"
    "    CALL R1 2 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

constexpr uint32_t kGreen = 0x00FF00;

// Twenty-five 16 x 16 frames at 12.5 a second, silent or with 8000 Hz of
// 8-bit sound: a second of red, then green.
std::string RedThenGreenClip(bool withSound) {
    vctest::CdxlSpec spec;
    spec.width = spec.height = kSide;
    spec.depth = 1;
    spec.frameSize = 12288;
    for (int n = 0; n < 25; ++n) {
        vctest::CdxlFrame f;
        f.palette = {0x000, uint16_t(n < 12 ? 0xF00 : 0x0F0)};
        f.pixels.assign(kSide * kSide, 1);
        if (withSound) f.sound.assign(640, int8_t(n * 4));
        spec.frames.push_back(f);
    }
    return vctest::CdxlFile(spec);
}

// A default device on a card that does not exist: libasound has lines of
// its own to say so.
const char* kAbsentCardConfiguration = "pcm.!default { type hw card \"vcnocard\" }\n";

bool MapsLibasound(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libasound") != std::string::npos;
}

// Without sound the soundtrack is left out and the pictures run on the video
// clock: the green second comes and the end follows. NOSOUND never maps
// libasound; a default device that will not open gives the player's one
// warning and none of libasound's own lines.
TEST(Videos, AClipWithASoundtrackPlaysItsPicturesWithoutSound) {
    vctest::PrivateXServer server(24, true, 800, 600);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("sound.cdxl"), RedThenGreenClip(true));
    vctest::WriteFile(dir.file("asound.conf"), kAbsentCardConfiguration);
    vctest::WriteScriptApplet(dir.file("a.vca"), kSilentVideoScript);
    struct Case {
        const char* name;
        bool noSound;
    };
    for (const Case c : {Case{"NOSOUND", true}, Case{"no device", false}}) {
        SCOPED_TRACE(c.name);
        const char* saved = std::getenv("ALSA_CONFIG_PATH");
        EnvGuard alsa("ALSA_CONFIG_PATH", c.noSound && saved ? saved : dir.file("asound.conf").c_str());
        std::vector<std::string> args = {"-QUIET", "-FORCEFLUSH", dir.file("a.vca")};
        if (c.noSound) args.insert(args.begin(), "-NOSOUND");
        vctest::PlayerProcess player(args, dir.path());
        ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();

        ClipWindow shown;
        WaitForClipWindow(server, kGreen, &shown);
        if (HasFatalFailure()) return;
        if (c.noSound) {
            EXPECT_FALSE(MapsLibasound(player.pid()));
        }
        EXPECT_TRUE(player.WaitForOutput("end\n")) << player.out();
        ASSERT_TRUE(vctest::SendCloseRequest(shown.display.get(), shown.window));
        vctest::PlayerResult r = player.Finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ready\nend\n");
        EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
        const std::string warning = "WARNING: Cannot open audio device \"default\"!\n";
        EXPECT_EQ(r.err, c.noSound ? "" : warning);
    }
}

// Plays the clip in a layer at (10, 20), closes it at once and opens
// another video onto its id, then prints "ready" and waits; the end
// handler prints "end".
const char* kClosedLayerVideoScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 1\n"
    "    CLOSURE R2 onend\n"
    "    SETTABLE R1 K\"onvideoend\" R2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"enablelayers\"\n"
    "    CALL R0 1 1\n"
    ".line 3\n"
    "    GETGLOBAL R0 K\"openvideo\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"clip.cdxl\"\n"
    "    CALL R0 3 1\n"
    ".line 4\n"
    "    GETGLOBAL R0 K\"playvideo\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K10\n"
    "    LOADK R3 K20\n"
    "    NEWTABLE R4 0 1\n"
    "    SETTABLE R4 K\"uselayer\" K1\n"
    "    CALL R0 5 1\n"
    ".line 5\n"
    "    GETGLOBAL R0 K\"closevideo\"\n"
    "    LOADK R1 K1\n"
    "    CALL R0 2 1\n"
    ".line 6\n"
    "    GETGLOBAL R0 K\"openvideo\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"clip.cdxl\"\n"
    "    CALL R0 3 1\n"
    ".line 7\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".function onend params=1\n"
    ".line 20\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    LOADK R2 K\"end\"\n"
    "    CALL R1 2 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

// The closed clip's layer keeps getting its pictures (the green second
// comes), its end reaches the handler, and the video opened onto the old id
// meanwhile changes nothing of it.
TEST(Videos, AClipClosedWhileItsLayerPlaysItPlaysOn) {
    vctest::PrivateXServer server(24, true, 800, 600);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("clip.cdxl"), RedThenGreenClip(false));
    vctest::WriteScriptApplet(dir.file("a.vca"), kClosedLayerVideoScript);
    vctest::PlayerProcess player({"-QUIET", "-FORCEFLUSH", "-NOSOUND", dir.file("a.vca")}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();

    ClipWindow shown;
    WaitForClipWindow(server, kGreen, &shown);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(player.WaitForOutput("end\n")) << player.out();
    ASSERT_TRUE(vctest::SendCloseRequest(shown.display.get(), shown.window));
    vctest::PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ready\nend\n");
}

}  // namespace
