// Protracker modules as musics: through the adapter a stop starts the song
// again while a pause keeps its place, and PlaySubsong jumps; through ALSA
// WaitSongPosition waits for what is heard. Streams through ALSA: the
// decoder thread and the single buffer, the captured bytes in file order;
// an output that cannot be configured.
#include <gtest/gtest.h>

#include <cerrno>

#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/host/threads.h"
#include "media/audio/music_fixture.h"
#include "media/audio/stream_channels.h"
#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/runtime_libs.h"
#include "support/alsa_capture.h"
#include "support/noted_termination.h"

namespace soundtest {
namespace {

// Speed 1 from the first row on: a row a tick, 960 frames at 48000 Hz.
// With breaks every position is one row long.
std::string WriteSong(MusicTest* t, const std::string& name, bool breaks) {
    ModuleSpec spec;
    spec.samples.push_back(MakeSample(FlatSampleData(1000, 100)));
    spec.orders = {0, 0, 0, 0, 0};
    spec.notes = {{0, 0, 0, 428, 1, 0xF, 1}};
    if (breaks) spec.notes.push_back({0, 0, 1, 0, 0, 0xD, 0});
    return t->Write(name, BuildModule(spec));
}

constexpr uint32_t kPatternFrames = 64 * 960;

class ModuleMusic : public MusicTest {
public:
    int32_t Position() {
        Ok("getsongposition");
        return int32_t(Num(1));
    }
    int32_t Row() {
        Ok("getpatternposition");
        return int32_t(Num(1));
    }
};

TEST_F(ModuleMusic, StopStartsAgainAndPauseKeepsThePlace) {
    WriteSong(this, "song.mod", false);
    Ok("loadmodule", {1, File("song.mod")});
    EXPECT_EQ(Position(), -1);  // not playing
    Ok("playmodule", {1});
    EXPECT_EQ(adapter.Last()->rate, 48000u);
    adapter.Pull(adapter.Last(), 2 * kPatternFrames + 5000);
    EXPECT_EQ(Position(), 2);
    EXPECT_GT(Row(), 0);
    Ok("stopmodule");
    Ok("playmodule", {1});
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(Row(), 0);

    adapter.Pull(adapter.Last(), kPatternFrames + 5000);
    int32_t row = Row();
    EXPECT_EQ(Position(), 1);
    Ok("pausemodule");
    EXPECT_EQ(Position(), -1);
    Ok("resumemodule");
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(Row(), row);
    Ok("pausemodule", {1});
    Ok("stopmodule", {1});
    Ok("playmodule", {1});
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(Row(), row);

    // PlaySubsong jumps to a song position with the next render.
    Ok("playsubsong", {3});
    adapter.Pull(adapter.Last(), 1);
    EXPECT_EQ(Position(), 3);
    EXPECT_EQ(Row(), 0);
    Ok("stopmodule", {1});
    Ok("playsubsong", {4, 1});
    EXPECT_EQ(Music(1)->state, MUSICSTATE_PLAYING);
    adapter.Pull(adapter.Last(), 1);
    EXPECT_EQ(Position(), 4);
}

// A termination signal ends the waits for a position while the song plays
// on: the pass of the event loop stops them without an error of its own.
TEST_F(ModuleMusic, ATerminationSignalEndsTheWaitsForAPosition) {
    WriteSong(this, "song.mod", false);
    Ok("loadmodule", {1, File("song.mod")});
    Ok("playmodule", {1});
    vctest::NotedTermination termination;
    for (const char* wait : {"waitsongposition", "waitpatternposition"}) EXPECT_EQ(Call(wait, {1000}), 0) << wait;
    EXPECT_EQ(Position(), 0);
}

class AlsaMusic : public MusicTest {
public:
    AlsaMusic() { useAdapter = false; }
    vctest::AlsaCapture capture;
};

TEST_F(AlsaMusic, WaitSongPositionWaitsForWhatIsHeard) {
    WriteSong(this, "breaks.mod", true);
    Ok("openmusic", {1, File("breaks.mod")});
    Ok("playmusic", {1});
    Ok("waitsongposition", {2});
    Ok("getsongposition");
    EXPECT_GE(Num(1), 2);
    Ok("waitpatternposition", {0});
    Ok("stopmusic");
    // Nothing plays: nothing is waited for.
    Ok("waitsongposition", {4});
    EXPECT_FALSE(capture.Read("48000-2-S16_BE").empty());
}

TEST_F(AlsaMusic, StreamsPlayTheirFramesInOrder) {
    struct Case {
        const char* name;
        uint32_t channels, bits, frames, times;
        bool decoder;  // more than fits one half
        const char* capture;
    };
    const uint32_t half = 8000 * STREAM_HALF_SECONDS;
    // Forty seconds of sound: the output takes it as the engine's clock
    // plays it, and the test moves that clock.
    vctest::FakeAudioClock clock;
    const Case cases[] = {
        {"short16.wav", 2, 16, 4000, 1, false, "8000-2-S16_BE"},
        {"twice8.wav", 1, 8, half * 5 / 2, 2, true, "8000-1-U8"},
        {"halves8.wav", 1, 8, half * 2, 1, true, "8000-1-U8"},  // ends exactly at a half's end
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = CountingWave(c.name, c.channels, 8000, c.bits, c.frames);
        Bytes8 file = vctest::ReadBytes(path);
        Bytes8 frames(file.begin() + 44, file.end());
        // 16-bit values go out big-endian.
        if (c.bits == 16)
            for (size_t i = 0; i + 1 < frames.size(); i += 2) std::swap(frames[i], frames[i + 1]);
        Bytes8 expected;
        for (uint32_t t = 0; t < c.times; ++t) expected.insert(expected.end(), frames.begin(), frames.end());
        Ok("openmusic", {id, path});
        Ok("playmusic", {id, double(c.times)});
        vcAudioChannel* channel = ChannelOf(id);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->decoderThread != 0, c.decoder);
        EXPECT_EQ(channel->singleBuffer != 0, !c.decoder);
        WaitStopped(id, &clock);
        EXPECT_EQ(capture.Read(c.capture), expected);
        ++id;
    }
}

TEST_F(AlsaMusic, ADecoderThatCannotStartGivesTheChannelBack) {
    Ok("openmusic", {1, CountingWave("long.wav", 1, 8000, 8, 8000 * STREAM_HALF_SECONDS * 5 / 2)});
    GetThreadState()->createThread = RefuseThreads;
    EXPECT_EQ(Call("playmusic", {1}), ERR_THREAD);
    ResetThreadState();
    EXPECT_EQ(ChannelOf(1), nullptr);
    EXPECT_EQ(GetAudioEngineState()->channelTable[0].pcm, nullptr);
    // A short one needs no thread.
    Ok("openmusic", {2, CountingWave("short.wav", 1, 8000, 8, 2000)});
    GetThreadState()->createThread = RefuseThreads;
    Ok("playmusic", {2});
    ResetThreadState();
    WaitStopped(2);
}

TEST_F(AlsaMusic, AnOutputThatCannotBeConfiguredGives1439) {
    Ok("openmusic", {1, CountingWave("long.wav", 1, 8000, 8, 8000 * STREAM_HALF_SECONDS * 5 / 2)});
    Ok("openmusic", {2, WriteSong(this, "song.mod", false)});
    struct Case {
        int id;
        void (*refuse)(vcAlsaFuncs*);
        int stage;
    };
    const Case cases[] = {
        {1,
         [](vcAlsaFuncs* g) {
             g->snd_pcm_hw_params_set_rate_near = [](snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int*, int*) {
                 return -EINVAL;
             };
         },
         4},
        {2,
         [](vcAlsaFuncs* g) {
             g->snd_pcm_hw_params_set_channels = [](snd_pcm_t*, snd_pcm_hw_params_t*, unsigned int) {
                 return -EINVAL;
             };
         },
         5},
    };
    const vcAlsaFuncs real = *GetAlsaFuncs();
    for (const Case& c : cases) {
        vcAlsaFuncs group = real;
        c.refuse(&group);
        InstallSlotGroup(VCLIB_ALSA, &group, sizeof group);
        EXPECT_EQ(Call("playmusic", {c.id}), ERR_ALSAPCM) << c.id;
        InstallSlotGroup(VCLIB_ALSA, &real, sizeof real);
        char text[256];
        FormatErrorMessage(ERR_ALSAPCM, text, sizeof text);
        EXPECT_EQ(text, "Error configuring ALSA PCM output stream! (#" + std::to_string(c.stage) + ")");
        // Nothing is left playing: no channel, no PCM, no decoder thread.
        EXPECT_EQ(ChannelOf(c.id), nullptr);
        EXPECT_EQ(GetAudioEngineState()->channelTable[0].pcm, nullptr);
        EXPECT_EQ(GetAudioEngineState()->channelTable[0].decoderThread, 0u);
        EXPECT_EQ(Music(c.id)->state, MUSICSTATE_STOPPED);
    }
    // The same musics play once the output can be configured.
    Ok("playmusic", {1});
    EXPECT_EQ(Music(1)->state, MUSICSTATE_PLAYING);
    Ok("stopmusic", {1});
    Ok("playmusic", {2});
    EXPECT_EQ(Music(2)->state, MUSICSTATE_PLAYING);
    Ok("stopmusic", {2});
}

}  // namespace
}  // namespace soundtest
