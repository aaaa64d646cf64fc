// Play and resume commands on objects that already play, in the real
// player under the sanitizer build: each answers the code of the object's
// state, or plays anew where a second play is the command's own (a sample
// on another channel, an anim in another run, a video in a layer of its
// own), and never starts a second player on one object. Each script then
// ends with everything still playing, so the shutdown stops them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/errors/error_codes.h"
#include "support/applet_lines.h"
#include "support/cdxl_writer.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/sound_files.h"

using vctest::AppletLines;
using vctest::PlayerResult;
using vctest::TempDir;

namespace {

// A play or resume command and what it answers.
struct Ask {
    const char* call;
    int code;
};

// One kind of object that plays: `start` makes it play, then each ask is
// made in turn.
struct PlayingKind {
    const char* name;
    std::string start;
    std::vector<Ask> asks;
};

const std::string kInLayer = "enablelayers; openvideo 1 \"v.cdxl\"; playvideo 1 0 0 {uselayer=1}";

const PlayingKind kKinds[] = {
    {"video on the display",
     "openvideo 1 \"v.cdxl\"; playvideo 1",
     {{"playvideo 1", ERR_VIDPLAYING}, {"resumevideo 1", ERR_VIDNOTPAUSED}}},
    {"video paused on the display",
     "openvideo 1 \"v.cdxl\"; playvideo 1; pausevideo 1",
     {{"playvideo 1", ERR_VIDPAUSED}, {"resumevideo 1", 0}, {"playvideo 1", ERR_VIDPLAYING}}},
    // A new layer of a playing video plays a copy with a player of its own.
    {"video in a layer",
     kInLayer,
     {{"playlayer 1", ERR_VIDPLAYING},
      {"resumelayer 1", ERR_VIDNOTPAUSED},
      {"playvideo 1", ERR_VIDPLAYING},
      {"resumevideo 1", ERR_VIDNOTPAUSED},
      {"playvideo 1 0 0 {uselayer=1}", 0},
      {"playlayer 2", ERR_VIDPLAYING}}},
    {"video paused in a layer",
     kInLayer + "; pauselayer 1",
     {{"playlayer 1", ERR_VIDPAUSED},
      {"playvideo 1", ERR_VIDPAUSED},
      {"resumelayer 1", 0},
      {"playlayer 1", ERR_VIDPLAYING}}},
    {"video closed while its layer plays it",
     kInLayer + "; closevideo 1",
     {{"playlayer 1", ERR_VIDPLAYING}, {"resumelayer 1", ERR_VIDNOTPAUSED}}},
    // The video opened onto the id is another one, played in a layer of its own.
    {"video replaced while its layer plays it",
     kInLayer + "; openvideo 1 \"v.cdxl\"",
     {{"playlayer 1", ERR_VIDPLAYING}, {"playvideo 1 0 0 {uselayer=1}", 0}, {"playlayer 2", ERR_VIDPLAYING}}},
    {"module",
     "openmusic 1 \"t.mod\"; playmusic 1",
     {{"playmusic 1", ERR_MUSPLAYING}, {"resumemusic 1", ERR_MUSNOTPAUSED}}},
    {"module paused",
     "openmusic 1 \"t.mod\"; playmusic 1; pausemusic 1",
     {{"playmusic 1", ERR_MUSPAUSED}, {"resumemusic 1", 0}, {"playmusic 1", ERR_MUSPLAYING}}},
    {"wave music",
     "openmusic 1 \"a.wav\"; playmusic 1 0",
     {{"playmusic 1", ERR_MUSPLAYING}, {"resumemusic 1", ERR_MUSNOTPAUSED}}},
    {"sample", "loadsample 1 \"a.wav\"; playsample 1 0", {{"playsample 1 0", 0}, {"playsample 1 0 1 0", 0}}},
    {"anim",
     "createbrush 1 32 16 65280; createanim 1 1 16 16 2 2; playanim 1 0 0 {async=1,times=0}",
     {{"playanim 1 20 0 {async=1,times=0}", 0}}},
};

// Eight seconds of 16 x 16 red pictures: the clip plays on to the end of
// the script.
std::string LongClip() {
    vctest::CdxlSpec spec;
    spec.width = spec.height = 16;
    spec.frameSize = 12288;
    for (int n = 0; n < 100; ++n) {
        vctest::CdxlFrame f;
        f.palette = {0x000, 0xF00};
        f.pixels.assign(16 * 16, 1);
        spec.frames.push_back(f);
    }
    return vctest::CdxlFile(spec);
}

// A Protracker module of one silent pattern (a module plays until stopped).
vctest::Bytes8 SilentModule() {
    vctest::Bytes8 m(1084 + 1024, 0);
    m[950] = 1;    // song length
    m[951] = 127;  // restart position
    const char tag[] = "M.K.";
    std::copy(tag, tag + 4, m.begin() + 1080);
    return m;
}

std::string KindName(const testing::TestParamInfo<PlayingKind>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

class PlayingObjects : public testing::TestWithParam<PlayingKind> {};

TEST_P(PlayingObjects, AnswerTheirStateAndKeepOnePlayer) {
    const PlayingKind& kind = GetParam();
    TempDir dir;
    vctest::WriteFile(dir.file("v.cdxl"), LongClip());
    vctest::WriteBytes(dir.file("a.wav"), vctest::PcmWave(1, 8000, 8, vctest::Bytes8(16000, 128)));
    vctest::WriteBytes(dir.file("t.mod"), SilentModule());
    AppletLines script;
    script.Run(kind.start);
    std::string expected;
    for (const Ask& ask : kind.asks) {
        script.Run(std::string("exitonerror 0; ") + ask.call +
                   "; code=getlasterror; consoleprint @code; exitonerror 1");
        expected += std::to_string(ask.code) + "\n";
    }
    script.Print("end");
    vctest::WriteScriptApplet(dir.file("a.vca"), script.Script());
    PlayerResult r = vctest::RunPlayerBinary({"-QUIET", dir.file("a.vca")}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, expected + "end\n") << r.err;
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlayingObjects, testing::ValuesIn(kKinds), KindName);

}  // namespace
