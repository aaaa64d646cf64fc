// Anims in the real player: an anim declared by the applet is loaded by
// the preload (frames kept as pixels until the first display opens) and
// shown by the script.
#include <gtest/gtest.h>

#include <string>

#include "support/paths.h"
#include "support/pil_images.h"
#include "support/player_run.h"

namespace {

using vctest::MainScript;
using vctest::TempDir;

TEST(Anims, DeclaredAnimsAreReadyWhenTheScriptRuns) {
    TempDir dir;
    // Three 8 x 8 frames: red, green, blue.
    vctest::RunPil(R"(
frames = [Image.new('RGB', (8, 8), c) for c in ((255, 0, 0), (0, 255, 0), (0, 0, 255))]
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[100, 200, 300])
)",
                   {dir.file("a.gif")});
    // Frame 2 shown at (0, 0) of the hidden display; then its frame count
    // and the pixel at (3, 3).
    const std::string script = MainScript(vctest::CallLine("displayanimframe", {"1", "0", "0", "2"}) +
                                          vctest::PrintFirstResult("getattribute", {"4", "1", "11"}) +
                                          vctest::PrintFirstResult("readpixel", {"3", "3"}));
    vcapplet::Applet applet = vctest::ScriptApplet(script);
    vcapplet::Decl display;
    display.type = 10;
    display.display.title = "Vellacort";
    display.display.flags = 0x800;  // hidden
    vcapplet::Decl anim;
    anim.type = 2;
    anim.id = 1;
    anim.name = std::string("a.gif\0", 6);
    anim.line = 2;
    applet.sections.insert(applet.sections.end() - 1, vcapplet::DeclSection{{display, anim}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    const vctest::PlayerResult r = vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", "a.vca"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "3\n65280\n");
}

}  // namespace
