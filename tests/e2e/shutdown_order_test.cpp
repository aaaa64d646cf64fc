// The player ends while a display draws into a selection or a double
// buffer and a clip region lives: however the run ends, shutdown frees
// nothing that something freed later still reads. The player runs under
// the sanitizer build, which reports the first freed read on standard error.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>

#include "support/applet_lines.h"
#include "support/paths.h"
#include "support/player_run.h"

using vctest::AppletLines;
using vctest::PlayerResult;
using vctest::TempDir;

namespace {

// What the current display draws into when the run ends. Region 9 clips
// the display's picture from the start; where the target takes a clip
// region (a mask or alpha channel does not), it clips the target too.
struct DrawTarget {
    const char* name;
    const char* select;
    bool clipped = true;
};

const DrawTarget kDrawTargets[] = {
    {"a brush", "createbrush 1 32 32; selectbrush 1"},
    {"a brush with its mask and alpha channel", "createbrush 1 32 32; selectbrush 1 1"},
    {"a bgpic", "createbgpic 1 32 32; selectbgpic 1 0"},
    {"the layers of a bgpic", "createbgpic 1 32 32; enablelayers; selectbgpic 1"},
    {"the layers of the shown bgpic", "enablelayers; selectbgpic nil"},
    {"the mask of a brush", "createbrush 1 32 32; selectmask 1", false},
    {"the mask of a bgpic", "createbgpic 1 32 32; selectmask 1 1", false},
    {"the mask of an anim frame", "createbrush 2 64 32; createanim 1 2 32 32 2 2; selectmask 1 4 2", false},
    {"the alpha channel of a brush", "createbrush 1 32 32; selectalphachannel 1", false},
    {"the alpha channel of a bgpic", "createbgpic 1 32 32; selectalphachannel 1 1", false},
    {"the alpha channel of an anim frame",
     "createbrush 2 64 32; createanim 1 2 32 32 2 2; selectalphachannel 1 4 2", false},
    {"an anim frame", "createbrush 2 64 32; createanim 1 2 32 32 2 2; selectanim 1 2"},
    {"a layer", "enablelayers; box 0 0 20 20 255; selectlayer 1"},
    {"a frame of an anim layer",
     "createbrush 2 64 32; createanim 1 2 32 32 2 2; enablelayers; displayanimframe 1 0 0 1; selectlayer 1 0 2"},
    {"the alpha channel of a layer", "enablelayers; box 0 0 20 20 255; selectalphachannel 1 22", false},
    {"the double buffer", "begindoublebuffer"},
    {"the double buffer asked for in hardware", "begindoublebuffer 1"},
    {"a brush while double buffering", "createbrush 1 32 32; begindoublebuffer; selectbrush 1"},
    {"the double buffer of a display not current",
     "createdisplay 2 {width=64,height=48,hidden=1}; opendisplay 2; selectdisplay 2; begindoublebuffer;"
     "setclipregion 9; selectdisplay 1"},
};

enum class Ending { End, ScriptEnd, Error, Signal };
const struct {
    const char* name;
    Ending how;
} kEndings[] = {
    {"End", Ending::End},
    {"the end of the script", Ending::ScriptEnd},
    {"an unhandled error", Ending::Error},
    {"SIGTERM", Ending::Signal},
};

class ShutdownWithATarget : public testing::TestWithParam<DrawTarget> {};

TEST_P(ShutdownWithATarget, FreesNothingStillRead) {
    const DrawTarget& target = GetParam();
    for (const auto& ending : kEndings) {
        SCOPED_TRACE(std::string("ended by ") + ending.name);
        AppletLines script;
        script.Run("createclipregion 9 14 0 0 20 20; setclipregion 9");
        script.Run(target.select);
        // Region 8 only lives.
        script.Run("createclipregion 8 14 0 0 20 20");
        if (target.clipped) script.Run("setclipregion 9");
        script.Run("box 2 2 8 8 255");
        script.Print("done");
        std::string expectedErr;
        switch (ending.how) {
        case Ending::End: script.Run("end"); break;
        case Ending::ScriptEnd: break;
        case Ending::Error:
            expectedErr = "main.vcs:" + std::to_string(script.NextLine()) + ": broken\n";
            script.Run("error \"broken\"");
            break;
        case Ending::Signal: script.WaitForever(); break;
        }
        TempDir dir;
        vctest::WriteWindowlessApplet(dir.file("a.vca"), script.Script());
        PlayerResult r;
        if (ending.how == Ending::Signal) {
            vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
            ASSERT_TRUE(player.WaitForOutput("done\n")) << player.out();
            player.Signal(SIGTERM);
            r = player.Finish();
            EXPECT_EQ(r.signal, SIGTERM) << r.err;
        } else {
            r = vctest::RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", "a.vca"}, dir.path());
            EXPECT_EQ(r.status, ending.how == Ending::Error ? 1 : 0) << r.err;
        }
        EXPECT_EQ(r.out, "done\n");
        EXPECT_EQ(r.err, expectedErr);
    }
}

std::string DrawTargetName(const testing::TestParamInfo<DrawTarget>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Targets, ShutdownWithATarget, testing::ValuesIn(kDrawTargets), DrawTargetName);

}  // namespace
