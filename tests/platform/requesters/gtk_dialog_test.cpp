// A system requester shown as a real GTK dialog, in a program of its own
// (GTK starts once per process) on a private X server: the dialog is made
// transient for the full-screen display, which lends it its grab; Escape
// answers 0; in ISO 8859-1 mode the title reaches GTK as UTF-8.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/x_screenshot.h"

namespace {

constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 600;

// What a shell command printed, with DISPLAY set to the server.
std::string CommandOutput(const vctest::PrivateXServer& server, const std::string& command) {
    std::string output;
    FILE* pipe = popen(("DISPLAY=" + server.name() + " " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The dialog's window as xdotool finds it by its title, 0 when none shows
// up within ten seconds.
Window FindDialog(const vctest::PrivateXServer& server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string found = CommandOutput(server, "xdotool search --onlyvisible --name '^Probe'");
        if (!found.empty()) return Window(std::stoul(found));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

bool PointerIsFree(Display* display) {
    const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return result == GrabSuccess;
}

std::string WindowName(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

TEST(GtkDialog, ASystemRequesterAboveAFullScreenDisplay) {
    vctest::PrivateXServer server(24, false, SCREEN_WIDTH, SCREEN_HEIGHT);
    ASSERT_TRUE(server.ok());
    Display* test = XOpenDisplay(server.name().c_str());
    ASSERT_NE(test, nullptr);
    vctest::TempDir dir;
    vctest::PlayerProcess probe({server.name(), std::to_string(SCREEN_WIDTH), std::to_string(SCREEN_HEIGHT), "latin1"},
                                dir.path(), vctest::TestProgramPath("vc_requester_probe"));
    ASSERT_TRUE(probe.WaitForOutput("grabbed 1\n")) << probe.out();
    const unsigned long display = std::stoul(probe.out().substr(probe.out().find(' ') + 1));

    const Window dialog = FindDialog(server);
    ASSERT_NE(dialog, 0u);
    char transient[64];
    std::snprintf(transient, sizeof transient, "window id # 0x%lx", display);
    EXPECT_NE(CommandOutput(server, "xprop -id " + std::to_string(dialog) + " WM_TRANSIENT_FOR").find(transient),
              std::string::npos);
    // The title's byte E9 reached GTK as the two bytes of that letter.
    EXPECT_EQ(WindowName(test, dialog), "Probe \xC3\xA9");
    EXPECT_TRUE(PointerIsFree(test));
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(test, dialog, &attributes))
        vctest::SaveScreenshot(test, dialog, attributes.width, attributes.height, "requester_system_dialog");

    EXPECT_EQ(CommandOutput(server, "xdotool key --window " + std::to_string(dialog) + " Escape; echo sent"),
              "sent\n");
    ASSERT_TRUE(probe.WaitForOutput("answer 0 grabbed 1\n")) << probe.out();
    // GTK's X error handler would have ended the program.
    EXPECT_NE(probe.out().find("xerror 3\n"), std::string::npos) << probe.out();
    EXPECT_FALSE(PointerIsFree(test));

    probe.Send("done\n");
    const vctest::PlayerResult result = probe.Finish();
    EXPECT_EQ(result.status, 0) << result.out;
    // X11 shutdown joined the dialog thread.
    EXPECT_NE(result.out.find("thread 0\n"), std::string::npos) << result.out;
    XCloseDisplay(test);
}

}  // namespace
