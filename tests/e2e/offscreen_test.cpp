// Drawing off screen in the real player: a brush drawn into between
// SelectBrush and EndSelect, a double-buffered frame, and Flip without
// double buffering ending the run with its message.
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/player_run.h"

using vctest::CallLine;
using vctest::PlayerResult;
using vctest::PrintFirstResult;
using vctest::TempDir;

namespace {

TEST(Offscreen, ABrushDrawnIntoAndAFlipWithoutDoubleBuffering) {
    TempDir dir;
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    body += CallLine("createbrush", {"1", "8", "8", "16711680"});
    body += CallLine("createbrush", {"2", "2", "2", "65280"});
    body += ".line 2\n" + CallLine("selectbrush", {"1"});
    body += CallLine("displaybrush", {"2", "0", "0"});
    body += CallLine("endselect", {});
    body += ".line 3\n" + PrintFirstResult("readbrushpixel", {"1", "1", "1"});
    body += PrintFirstResult("readbrushpixel", {"1", "4", "4"});
    body += ".line 4\n" + CallLine("begindoublebuffer", {});
    body += CallLine("displaybrush", {"2", "5", "5"});
    body += CallLine("flip", {"0"});
    body += CallLine("enddoublebuffer", {});
    body += ".line 5\n" + CallLine("flip", {});
    body += "    RETURN R0 1\n.end\n";
    vctest::WriteWindowlessApplet(dir.file("a.vca"), body);
    PlayerResult r = vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "65280\n16711680\n");
    EXPECT_EQ(r.err, "main.vcs:5: Double buffering mode is not currently active!\n");
}

}  // namespace
