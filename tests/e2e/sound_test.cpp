// Samples in a running player: a script makes a sample (eight frames: a
// pass of at least a millisecond, so it can play twice), saves it as WAVE,
// loads it again and plays it through ALSA's file output; its end handler
// runs from WaitEvent. Without sound the objects are still made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/alsa_capture.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/sound_files.h"

using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

const char* kSoundScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 0\n"
    "    CLOSURE R2 onend\n"
    "    SETTABLE R1 K\"onsampleend\" R2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"createsample\"\n"
    "    LOADK R1 K1\n"
    "    NEWTABLE R2 0 0\n"
    "    SETTABLE R2 K0 K100\n"
    "    SETTABLE R2 K1 K27\n"
    "    SETTABLE R2 K2 K5\n"
    "    SETTABLE R2 K3 K6\n"
    "    SETTABLE R2 K4 K7\n"
    "    SETTABLE R2 K5 K8\n"
    "    SETTABLE R2 K6 K9\n"
    "    SETTABLE R2 K7 K10\n"
    "    LOADK R3 K8000\n"
    "    CALL R0 4 1\n"
    ".line 3\n"
    "    GETGLOBAL R0 K\"savesample\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"s.wav\"\n"
    "    CALL R0 3 1\n"
    ".line 4\n"
    "    GETGLOBAL R0 K\"loadsample\"\n"
    "    LOADK R1 K2\n"
    "    LOADK R2 K\"s.wav\"\n"
    "    CALL R0 3 1\n"
    ".line 5\n"
    "    GETGLOBAL R0 K\"playsample\"\n"
    "    LOADK R1 K2\n"
    "    LOADK R2 K2\n"
    "    CALL R0 3 1\n"
    ".line 6\n"
    "    GETGLOBAL R0 K\"getchannels\"\n"
    "    CALL R0 1 2\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    MOVE R2 R0\n"
    "    CALL R1 2 1\n"
    "loop:\n"
    ".line 7\n"
    "    GETGLOBAL R0 K\"waitevent\"\n"
    "    CALL R0 1 1\n"
    "    JMP @loop\n"
    "    RETURN R0 1\n"
    ".function onend params=1\n"
    ".line 10\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"action\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"id\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"starts\"\n"
    "    CALL R1 2 1\n"
    "    GETGLOBAL R1 K\"end\"\n"
    "    CALL R1 1 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

TEST(Sound, ASavedSamplePlaysAndItsEndHandlerRuns) {
    TempDir dir;
    vctest::AlsaCapture capture;
    WriteScriptApplet(dir.file("a.vca"), kSoundScript);
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "8\nOnSampleEnd\n2\n2\n");
    vctest::Bytes8 wav = vctest::ReadBytes(dir.file("s.wav"));
    const vctest::Bytes8 stored = {228, 155, 133, 134, 135, 136, 137, 138};
    ASSERT_EQ(wav.size(), 52u);
    EXPECT_EQ(vctest::Bytes8(wav.begin() + 44, wav.end()), stored);
    // Two passes of the unsigned bytes.
    vctest::Bytes8 twice = stored;
    twice.insert(twice.end(), stored.begin(), stored.end());
    EXPECT_EQ(capture.Read("8000-1-U8"), twice);
}

// NOSOUND still makes samples: a missing file is the loader's error, as it
// is with sound; FORCESOUND changes nothing there.
TEST(Sound, NoSoundStillLoadsSamples) {
    TempDir dir;
    vctest::AlsaCapture capture;
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    body += vctest::CallLine("loadsample", {"1", "\"missing.wav\""});
    body += "    RETURN R0 1\n.end\n";
    WriteScriptApplet(dir.file("a.vca"), body);
    for (const char* option : {"-NOSOUND", "-FORCESOUND"}) {
        SCOPED_TRACE(option);
        PlayerResult r = RunPlayerBinary({"-QUIET", option, "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("missing.wav"), std::string::npos) << r.err;
    }
}

// A default device on a card that does not exist: libasound has lines of
// its own to say so.
const char* kNoCardConfiguration = "pcm.!default { type hw card \"vcnocard\" }\n";

// A machine without sound (NOSOUND, or a default device that will not open)
// still makes samples and musics: the queries answer as for stopped
// objects and playing does nothing. NOSOUND never touches ALSA; a device
// that fails gives the player's one warning and none of libasound's lines.
TEST(Sound, WithoutSoundObjectsAreMadeAndPlayNothing) {
    TempDir dir;
    vctest::WriteFile(dir.file("asound.conf"), kNoCardConfiguration);
    vctest::WriteBytes(dir.file("m.wav"), vctest::PcmWave(1, 8000, 8, vctest::Bytes8(800, 140)));
    std::string body = ".function main vararg source=\"main.vcs\"\n.line 1\n";
    body += vctest::CallLine("loadsample", {"1", "\"m.wav\""}) + vctest::CallLine("playsample", {"1"});
    body += vctest::PrintFirstResult("issampleplaying", {"1"});
    body += vctest::CallLine("openmusic", {"2", "\"m.wav\""}) + vctest::CallLine("playmusic", {"2"});
    body += vctest::PrintFirstResult("ismusicplaying", {"2"});
    body += vctest::PrintFirstResult("getchannels", {});
    body += vctest::CallLine("closemusic", {"2"}) + vctest::CallLine("freesample", {"1"});
    body += vctest::PrintFirstResult("ismusic", {"\"m.wav\""});
    body += "    RETURN R0 1\n.end\n";
    WriteScriptApplet(dir.file("a.vca"), body);
    struct Case {
        const char* name;
        bool noSound;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"NOSOUND", true, "0\n0\n0\n1\n", ""},
        {"no device", false, "0\n0\n8\n1\n", "WARNING: Cannot open audio device \"default\"!\n"},
    };
    const char* saved = std::getenv("ALSA_CONFIG_PATH");
    const std::string previous = saved ? saved : "";
    setenv("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-QUIET", dir.file("a.vca")};
        if (c.noSound) args.insert(args.begin(), "-NOSOUND");
        PlayerResult r = RunPlayerBinary(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    if (saved) setenv("ALSA_CONFIG_PATH", previous.c_str(), 1);
    else unsetenv("ALSA_CONFIG_PATH");
}

// A machine whose default device cannot be opened: the engine starts, and
// the device fails when playing starts. That counts as the device failing
// to open: PlaySample and PlayMusic stay silent, with one warning for the
// run, unless FORCESOUND asks for the error.
TEST(Sound, ADeviceThatWillNotOpenLeavesPlayingSilentUnlessForced) {
    TempDir dir;
    vctest::WriteFile(dir.file("asound.conf"), "pcm.!default { type hw card 37 }\nctl.!default { type hw card 37 }\n");
    vctest::WriteBytes(dir.file("m.wav"), vctest::PcmWave(1, 8000, 8, vctest::Bytes8(800, 140)));
    struct Case {
        const char* name;
        std::string calls;
    };
    const Case cases[] = {
        {"samples", vctest::CallLine("loadsample", {"1", "\"m.wav\""}) + vctest::CallLine("playsample", {"1"}) +
                        vctest::CallLine("playsample", {"1"})},
        {"musics", vctest::CallLine("openmusic", {"1", "\"m.wav\""}) + vctest::CallLine("playmusic", {"1"}) +
                       vctest::CallLine("stopmusic", {"1"}) + vctest::CallLine("playmusic", {"1"})},
    };
    const char* saved = std::getenv("ALSA_CONFIG_PATH");
    const std::string previous = saved ? saved : "";
    setenv("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScriptApplet(dir.file("a.vca"), ".function main vararg source=\"main.vcs\"\n.line 1\n" + c.calls +
                                                 vctest::CallLine("consoleprint", {"\"done\""}) +
                                                 "    RETURN R0 1\n.end\n");
        PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "done\n");
        const std::string warning = "WARNING: Cannot open audio device \"default\"!";
        const size_t at = r.err.find(warning);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "once: " << r.err;
        EXPECT_EQ(r.err.find("Cannot open audio device!"), std::string::npos) << r.err;

        r = RunPlayerBinary({"-QUIET", "-FORCESOUND", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("done"), std::string::npos) << r.out;
        EXPECT_NE((r.out + r.err).find("Cannot open audio device!"), std::string::npos) << r.out << r.err;
    }
    if (saved) setenv("ALSA_CONFIG_PATH", previous.c_str(), 1);
    else unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
