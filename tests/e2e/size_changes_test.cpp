// Two size changes in a row in the player, under openbox: the box drawn
// after them is still there after the next event pass, at the last size.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/x_screenshot.h"
#include "support/x_windows.h"

namespace {

constexpr int kSizesWidth = 500, kSizesHeight = 400;
constexpr uint32_t kSizesRed = 0xFF0000;

// Prints the stage's name and waits for a line on standard input: no event
// pass runs meanwhile.
std::string SizesStage(const std::string& name) {
    return vctest::CallLine("consoleprint", {"\"" + name + "\""}) + vctest::CallLine("consoleprompt", {"\"\""});
}

std::string SizesScript() {
    std::string body = ".line 1\n";
    body += vctest::CallLine("changedisplaysize", {"300", "200"});
    body += vctest::CallLine("changedisplaysize", {std::to_string(kSizesWidth), std::to_string(kSizesHeight)});
    body += vctest::CallLine("setfillstyle", {"1"});  // #FILLCOLOR
    body += vctest::CallLine("box", {"0", "0", std::to_string(kSizesWidth), std::to_string(kSizesHeight),
                                     std::to_string(kSizesRed)});
    body += vctest::PrintFirstResult("readpixel", {"499", "399"}) + SizesStage("drawn");
    // The pass that reads the window manager's answers.
    body += vctest::CallLine("wait", {"1"});
    body += vctest::PrintFirstResult("readpixel", {"499", "399"});
    body += vctest::PrintFirstResult("getattribute", {"21", "1", "67"});  // #DISPLAY, #ATTRRAWWIDTH
    body += vctest::PrintFirstResult("getattribute", {"21", "1", "68"});  // #ATTRRAWHEIGHT
    return vctest::MainScript(body + SizesStage("passed"));
}

// The window's size as the server holds it.
std::pair<int, int> SizesOf(Display* x, Window window) {
    Window root = 0;
    int wx = 0, wy = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(x, window, &root, &wx, &wy, &w, &h, &border, &depth);
    return {int(w), int(h)};
}

TEST(SizeChanges, TwoInARowKeepTheBoxDrawnAfterThem) {
    vctest::PrivateXServer server(24, true, 1024, 768);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    vcapplet::Applet applet = vctest::ScriptApplet(SizesScript());
    vcapplet::Decl display;
    display.type = 10;
    display.display.title = "Sizes";
    display.display.width = 400;
    display.display.height = 300;
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{display}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    vctest::PlayerProcess player({"-QUIET", "-NOSOUND", "-FORCEFLUSH", dir.file("a.vca")}, dir.path());
    vctest::IgnoreXErrors ignoreErrors;
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(server.name().c_str()), XCloseDisplay);
    ASSERT_TRUE(x);
    const Window window = vctest::WaitForWindowTitled(x.get(), "Sizes");
    ASSERT_NE(window, None);
    ASSERT_TRUE(player.WaitForOutput("drawn\n")) << player.out();
    // openbox answers both requests in its own time; the answers wait in
    // the player's queue for the next pass.
    XSelectInput(x.get(), window, StructureNotifyMask);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SizesOf(x.get(), window) != std::pair{kSizesWidth, kSizesHeight}) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openbox never gave the window its size";
        pollfd connection{ConnectionNumber(x.get()), POLLIN, 0};
        poll(&connection, 1, 100);
        while (XPending(x.get())) {
            XEvent event;
            XNextEvent(x.get(), &event);
        }
    }
    player.Send("\n");
    ASSERT_TRUE(player.WaitForOutput("passed\n")) << player.out();
    EXPECT_EQ(SizesOf(x.get(), window), (std::pair{kSizesWidth, kSizesHeight}));
    const std::vector<uint32_t> shown = vctest::ReadDrawableArgb(x.get(), window, kSizesWidth, kSizesHeight);
    ASSERT_EQ(shown.size(), size_t(kSizesWidth) * kSizesHeight);
    size_t other = 0;
    for (uint32_t p : shown) other += (p & 0xFFFFFF) != kSizesRed;
    EXPECT_EQ(other, 0u) << "pixels of the window that are not the box";
    vctest::SaveScreenshot(x.get(), DefaultRootWindow(x.get()), 1024, 768, "sizes_in_a_row_player");
    player.Send("\n");
    vctest::PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "16711680\ndrawn\n16711680\n500\n400\npassed\n");
}

}  // namespace
