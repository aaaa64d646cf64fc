// A declared display on a 16-bit screen: its own background picture is
// shown, Cls brings it back over drawings, DisplayBGPic returns to it and
// BGPicToBrush copies it, as the window shows them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/env_guard.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/private_xserver.h"
#include "support/x_screenshot.h"
#include "support/x_windows.h"

namespace {

// Runs a generated script in the player on a private 16-bit X server and compares two pixels of
// its window after each drawing step. The script and the test move in lockstep: each stage prints
// its name and then blocks on a console prompt, the test reads the window until the expected
// colours appear, and a newline sent to the player starts the next stage. The stage names and
// their order in the script must therefore match the table of cases in the test.
constexpr int kDepth16Width = 640, kDepth16Height = 480;
constexpr uint32_t kDisplayColour = 0x2050A0, kBoxColour = 0xE02020, kOtherColour = 0x20C040;

// Prints the stage's name and waits for a line on standard input, so the
// test reads the window while nothing changes it.
std::string Depth16Stage(const std::string& name) {
    return vctest::CallLine("consoleprint", {"\"" + name + "\""}) + vctest::CallLine("consoleprompt", {"\"\""});
}

std::string Depth16Script() {
    std::string body = ".line 1\n" + Depth16Stage("start");
    body += vctest::CallLine("setfillstyle", {"1"});  // filled shapes
    body += vctest::CallLine("box", {"20", "20", "200", "100", std::to_string(kBoxColour)}) + Depth16Stage("drawn");
    body += vctest::CallLine("cls", {}) + Depth16Stage("cleared");
    body += vctest::CallLine("createbgpic", {"2", "640", "480", std::to_string(kOtherColour)});
    body += vctest::CallLine("displaybgpic", {"2"}) + Depth16Stage("other");
    body += vctest::CallLine("displaybgpic", {"1"}) + Depth16Stage("own");
    // The brush is taken from picture 1 and then drawn over picture 2, so its colour stands out
    // from the background it lands on.
    body += vctest::CallLine("bgpictobrush", {"1", "1"});
    body += vctest::CallLine("displaybgpic", {"2"});
    body += vctest::CallLine("displaybrush", {"1", "300", "200"}) + Depth16Stage("brush");
    return vctest::MainScript(body);
}

void WriteDepth16Applet(const std::string& path) {
    vcapplet::Applet applet = vctest::ScriptApplet(Depth16Script());
    vcapplet::Decl display;
    display.type = 10;
    display.display.title = "Depth16";
    display.display.color = kDisplayColour;
    // Goes in front of the last section, which stays last; the section list must not be empty for
    // end() - 1 to be valid.
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{display}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(path, vcapplet::BuildApplet(applet).bytes));
}

// Within what 5 and 6 bits a channel keep.
bool Near16(uint32_t argb, uint32_t rgb) {
    // Dropping the low three bits of a 5-bit channel changes it by at most 7, so 8 still passes.
    // The test's colours stay distinct: the greens of 0x2050A0 and 0x20C040 are 112 apart. The top
    // byte is ignored.
    for (int shift : {16, 8, 0})
        if (std::abs(int((argb >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 8) return false;
    return true;
}

struct Depth16Spot {
    int x, y;
    uint32_t rgb;
};

TEST(Depth16Display, ShowsItsOwnPictureThroughClsDisplayBGPicAndBGPicToBrush) {
    vctest::PrivateXServer server(16, false, 800, 600);
    ASSERT_TRUE(server.ok());
    EnvGuard displayName("DISPLAY", server.name().c_str());
    vctest::TempDir dir;
    WriteDepth16Applet(dir.file("a.vca"));
    vctest::PlayerProcess player({"-QUIET", "-NOSOUND", "-FORCEFLUSH", dir.file("a.vca")}, dir.path());
    vctest::IgnoreXErrors ignoreErrors;
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(server.name().c_str()), XCloseDisplay);
    ASSERT_TRUE(x);
    const Window window = vctest::WaitForWindowTitled(x.get(), "Depth16");
    ASSERT_NE(window, None);

    struct Case {
        const char* stage;
        std::vector<Depth16Spot> spots;
    };
    // The point (50, 50) lies inside the box from (20, 20) to (200, 100), and (600, 400) outside
    // it. The brush drawn at (300, 200) reverses this: it covers only the second point, so the
    // first keeps the colour of picture 2.
    const Case cases[] = {
        {"start", {{50, 50, kDisplayColour}, {600, 400, kDisplayColour}}},
        {"drawn", {{50, 50, kBoxColour}, {600, 400, kDisplayColour}}},
        {"cleared", {{50, 50, kDisplayColour}, {600, 400, kDisplayColour}}},
        {"other", {{50, 50, kOtherColour}, {600, 400, kOtherColour}}},
        {"own", {{50, 50, kDisplayColour}, {600, 400, kDisplayColour}}},
        {"brush", {{50, 50, kOtherColour}, {600, 400, kDisplayColour}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        ASSERT_TRUE(player.WaitForOutput(std::string(c.stage) + "\n")) << player.out();
        std::vector<uint32_t> pixels;
        auto shows = [&] {
            for (const Depth16Spot& s : c.spots)
                if (!Near16(pixels[size_t(s.y) * kDepth16Width + s.x], s.rgb)) return false;
            return true;
        };
        // The window gets the stage's picture soon after the line is printed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Running out of time is no failure here: the last pixels read are saved and then checked
        // spot by spot, which names each wrong colour.
        do {
            pixels = vctest::ReadDrawableArgb(x.get(), window, kDepth16Width, kDepth16Height);
            // Guards the indexing in shows() and in the checks below.
            ASSERT_EQ(pixels.size(), size_t(kDepth16Width) * kDepth16Height);
            if (shows()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        vctest::SavePicture(pixels.data(), kDepth16Width, kDepth16Height, std::string("depth16_") + c.stage);
        for (const Depth16Spot& s : c.spots)
            EXPECT_TRUE(Near16(pixels[size_t(s.y) * kDepth16Width + s.x], s.rgb))
                << std::hex << "at " << std::dec << s.x << "," << s.y << std::hex << ": 0x"
                << (pixels[size_t(s.y) * kDepth16Width + s.x] & 0xFFFFFF) << " instead of 0x" << s.rgb;
        // Answers the prompt the script is blocked on; after the last stage it lets the script run
        // to its end, which Finish() waits for.
        player.Send("\n");
    }
    vctest::PlayerResult r = player.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
