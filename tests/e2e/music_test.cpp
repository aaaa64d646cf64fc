// Musics in a running player: with the one-music switch off, a WAVE music
// and a custom music fed by the script's FillMusicBuffer handler play
// together through ALSA's file output; OnMusicEnd runs from WaitEvent once
// for each, and the second end ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/alsa_capture.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/sound_files.h"

using vctest::PlayerResult;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteScriptApplet;

namespace {

// Assembles a bytecode script that plays two musics, runs it in the player and checks both the
// printed lines and the samples ALSA wrote. Main installs its handlers before it creates or plays
// a music, then loops on waitevent, so a good run ends through onend calling end. The fill handler
// queues four samples and then the end mark, while onend counts in the global ends. The second
// test uses two short scripts that must fail instead. CALL takes the arguments plus one and the
// results plus one: CALL R0 4 1 passes R1 to R3 and keeps nothing.
const char* kMusicScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    LOADK R0 K0\n"
    "    SETGLOBAL R0 K\"ends\"\n"
    "    GETGLOBAL R0 K\"installeventhandler\"\n"
    "    NEWTABLE R1 0 0\n"
    "    CLOSURE R2 onend\n"
    "    SETTABLE R1 K\"onmusicend\" R2\n"
    "    CLOSURE R2 onfill\n"
    "    SETTABLE R1 K\"fillmusicbuffer\" R2\n"
    "    CALL R0 2 1\n"
    ".line 2\n"
    "    GETGLOBAL R0 K\"legacycontrol\"\n"
    "    LOADK R1 K\"singlemusic\"\n"
    "    LOADK R2 K0\n"
    "    CALL R0 3 1\n"
    ".line 3\n"
    "    GETGLOBAL R0 K\"createmusic\"\n"
    "    LOADK R1 K2\n"
    "    LOADK R2 K11025\n"
    "    LOADK R3 K0\n"
    "    CALL R0 4 1\n"
    ".line 4\n"
    "    GETGLOBAL R0 K\"openmusic\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"a.wav\"\n"
    "    CALL R0 3 1\n"
    ".line 5\n"
    "    GETGLOBAL R0 K\"playmusic\"\n"
    "    LOADK R1 K1\n"
    "    CALL R0 2 1\n"
    "    GETGLOBAL R0 K\"playmusic\"\n"
    "    LOADK R1 K2\n"
    "    CALL R0 2 1\n"
    "loop:\n"
    ".line 6\n"
    "    GETGLOBAL R0 K\"waitevent\"\n"
    "    CALL R0 1 1\n"
    "    JMP @loop\n"
    "    RETURN R0 1\n"
    ".function onfill params=1\n"
    ".line 10\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"action\"\n"
    "    GETTABLE R3 R0 K\"samples\"\n"
    "    GETTABLE R4 R0 K\"count\"\n"
    "    CALL R1 4 1\n"
    ".line 11\n"
    "    GETGLOBAL R1 K\"fillmusicbuffer\"\n"
    "    GETTABLE R2 R0 K\"id\"\n"
    "    LOADK R3 K\"pcm\"\n"
    "    LOADK R4 K4\n"
    "    NEWTABLE R5 0 0\n"
    "    NEWTABLE R6 0 0\n"
    "    SETTABLE R6 K0 K1\n"
    "    SETTABLE R6 K1 K2\n"
    "    SETTABLE R6 K2 K3\n"
    "    SETTABLE R6 K3 K4\n"
    "    SETTABLE R5 K\"data\" R6\n"
    "    CALL R1 5 1\n"
    ".line 12\n"
    "    GETGLOBAL R1 K\"fillmusicbuffer\"\n"
    "    GETTABLE R2 R0 K\"id\"\n"
    "    LOADK R3 K\"end\"\n"
    "    LOADK R4 K0\n"
    "    CALL R1 4 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".function onend params=1\n"
    ".line 20\n"
    "    GETGLOBAL R1 K\"consoleprint\"\n"
    "    GETTABLE R2 R0 K\"action\"\n"
    "    GETTABLE R3 R0 K\"id\"\n"
    "    CALL R1 3 1\n"
    "    GETGLOBAL R1 K\"ends\"\n"
    "    ADD R1 R1 K1\n"
    "    SETGLOBAL R1 K\"ends\"\n"
    "    EQ 1 R1 K2\n"
    "    JMP @finish\n"
    "    RETURN R0 1\n"
    "finish:\n"
    "    GETGLOBAL R1 K\"end\"\n"
    "    CALL R1 1 1\n"
    "    RETURN R0 1\n"
    ".end\n"
    ".end\n";

// The global ends goes 0, 1, 2, and EQ 1 R1 K2 lets the jump to finish run only at 2; after the
// first end the handler returns to the loop. A lost end event would leave the script waiting in
// waitevent.
TEST(Music, AFileAndAFedMusicPlayAndEachEndRunsItsHandler) {
    TempDir dir;
    vctest::AlsaCapture capture;
    vctest::Bytes8 frames(2400);
    // The cast keeps the low eight bits, so sample 37 is 259 - 256 = 3. The pattern repeats only
    // after 256 samples, so a dropped or doubled one shows when the capture is compared.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = uint8_t(i * 7);
    vctest::WriteBytes(dir.file("a.wav"), vctest::PcmWave(1, 8000, 8, frames));
    WriteScriptApplet(dir.file("a.vca"), kMusicScript);
    PlayerResult r = RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::istringstream lines(r.out);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) seen.push_back(line);
    // A wrong count stops the test here, because the lines are indexed below. The 22050 samples
    // asked for are 2 x 11025, the rate given to createmusic.
    ASSERT_EQ(seen.size(), 3u) << r.out;
    // The handler was called at once for two seconds, before anything played.
    EXPECT_EQ(seen[0], "FillMusicBuffer 22050 0");
    // Either music may end first, so the two end lines are sorted; starting at the second line
    // keeps the fill request in front.
    std::sort(seen.begin() + 1, seen.end());
    EXPECT_EQ(seen[1], "OnMusicEnd 1");
    EXPECT_EQ(seen[2], "OnMusicEnd 2");
    EXPECT_EQ(capture.Read("8000-1-U8"), frames);
    // Exactly the four bytes the handler supplied: padding after them would fail here.
    EXPECT_EQ(capture.Read("11025-1-U8"), (vctest::Bytes8{1, 2, 3, 4}));
}

// A WAVE whose rate no output plays: PlaySample of it and OpenMusic of it
// end the script with the same error, and no device is opened at that rate.
TEST(Music, ARateNoOutputPlaysIsRefusedAsPlaySampleRefusesIt) {
    TempDir dir;
    vctest::AlsaCapture capture;
    // 0xFFFFFFFF is 4294967295, the most a 32-bit rate field holds; the capture name checked below
    // starts with the same number.
    vctest::WriteBytes(dir.file("fast.wav"), vctest::PcmWave(1, 0xFFFFFFFFu, 8, vctest::Bytes8(156, 0x80)));
    const std::string sample = vctest::CallLine("loadsample", {"1", "\"fast.wav\""}) +
                               vctest::CallLine("playsample", {"1"});
    const std::string music = vctest::CallLine("openmusic", {"1", "\"fast.wav\""}) +
                              vctest::CallLine("playmusic", {"1"});
    // Each pass overwrites a.vca and starts a new player, so the second error cannot be left over
    // from the first. Neither script turns exitonerror off, so the error ends the run with status
    // 1.
    for (const std::string& calls : {sample, music}) {
        WriteScriptApplet(dir.file("a.vca"),
                          ".function main vararg source=\"main.vcs\"\n.line 1\n" + calls + "    RETURN R0 1\n.end\n");
        PlayerResult r = RunPlayerBinary({"-QUIET", "-DEBUGDEVICE", "con", dir.file("a.vca")}, dir.path());
        EXPECT_EQ(r.status, 1) << calls;
        EXPECT_NE(r.err.find("Error configuring ALSA PCM output stream! (#4)"), std::string::npos) << r.err;
        EXPECT_FALSE(capture.Exists("4294967295-1-U8"));
    }
}

}  // namespace
