// What a sound-loader plugin announces is checked in a running player: a
// stream of a channel count the outputs do not play is refused as a WAVE
// file of that count is, by LoadSample and OpenMusic alike, and no device
// is opened for it; a stereo stream from the same plugin plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/alsa_capture.h"
#include "support/kit_plugins.h"
#include "support/paths.h"
#include "support/player_run.h"

using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;

namespace {

TEST(PluginAnswers, SoundStreamsOfChannelCountsTheOutputsDoNotPlayAreRefused) {
    TempDir dir;
    const std::string program = dir.file("vellacort");
    std::filesystem::copy_file(vctest::PlayerPath(), program);
    std::filesystem::create_directory(dir.file("Plugins"));
    vctest::InstallKitPlugin("kitsound", dir.file("Plugins"), "kitsound.vcp");
    vctest::AlsaCapture capture;
    struct Case {
        const char* channels;
        const char* load;  // the command that opens the file
        const char* play;
        int status;
    };
    const Case cases[] = {
        {"0", "loadsample", "playsample", 1},  {"7", "loadsample", "playsample", 1},
        {"200", "loadsample", "playsample", 1}, {"7", "openmusic", "playmusic", 1},
        {"200", "openmusic", "playmusic", 1},  {"2", "loadsample", "playsample", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channels) + " " + c.load);
        const std::string file = std::string("c") + c.channels + ".kitsnd";
        vctest::WriteFile(dir.file(file), c.channels);
        vctest::WriteScriptApplet(dir.file("a.vca"),
                                  vctest::MainScript(".line 1\n" + vctest::CallLine(c.load, {"1", "\"" + file + "\""}) +
                                                     vctest::CallLine(c.play, {"1"})));
        PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path(), 0, program);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status) {
            EXPECT_EQ(r.err, "main.vcs:1: Sound file \"" + file + "\" is in an unknown/unsupported format!\n");
        }
    }
    // No device was opened for the refused layouts.
    for (const char* layout : {"8000-7-U8", "8000-200-U8"}) EXPECT_FALSE(capture.Exists(layout)) << layout;
}

}  // namespace
