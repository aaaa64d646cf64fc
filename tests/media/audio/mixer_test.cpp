// The built-in sound output: bytes and codes through ALSA's file plugin
// over the null device, timing and recovery through the fake libasound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/host/threads.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "display/x11/event_wait.h"
#include "media/audio/audio_engine.h"
#include "media/audio/mixer.h"
#include "media/audio/module_fixture.h"
#include "media/audio/module_player.h"
#include "media/audio/video_sound.h"
#include "platform/alsa_pcm.h"
#include "platform/audio_signal.h"
#include "platform/waiting.h"
#include "platform/x11/event_pipe.h"
#include "platform/x11/lib_slots_alsa.h"
#include "platform/x11/runtime_libs.h"
#include "support/alsa_capture.h"
#include "support/audio_samples.h"
#include "support/fake_alsa.h"
#include "support/fake_audio_adapter.h"
#include "support/thread_wait.h"

namespace {

using vctest::SoundHandlers;
using vctest::SystemEvent;
using vctest::TakeSystemEvents;

vcObjectId OutputOwner(int32_t n) { return {n, nullptr}; }

uint32_t StateOf(int32_t index) { return GetAudioEngineState()->channelTable[index].state.load(); }

// Polls until the channel reaches `state` (at most five seconds).
bool WaitForState(int32_t index, uint32_t state) {
    auto start = Clock::now();
    while (StateOf(index) != state) {
        if (Clock::now() - start > std::chrono::seconds(5)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Rings the mixer's bell and waits until the pass it starts is over and
// the mixer rests again, `passes` times: the passes that run while the
// engine's clock stands still.
bool MixerPassesGoBy(int passes) {
    const vcMixerState* d = GetMixerState();
    for (int i = 0; i < passes; ++i) {
        const uint64_t before = d->wakeUps.load();
        WakeMixer();
        if (!vctest::WaitUntil([d, before] { return d->wakeUps.load() > before && d->restUntil.load() != 0; }))
            return false;
    }
    return true;
}

std::vector<uint8_t> Big16(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(uint8_t(uint16_t(v) >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

std::vector<uint8_t> Little16(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

// A sample over the given bytes.
vcAudioSample* SampleOf(const std::vector<uint8_t>& bytes, uint32_t rate, uint32_t format, uint32_t flags) {
    uint32_t bpf = GetSampleFrameSize(format);
    vcAudioSample* s = vctest::MakeSample(static_cast<uint32_t>(bytes.size() / bpf), rate, format);
    std::memcpy(s->data, bytes.data(), bytes.size());
    s->pcm.flags = flags;
    return s;
}

class AlsaOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitAudioGlobals(), 0);
        ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    }
    void TearDown() override {
        CloseAudioEngine();
        for (vcAudioSample* s : samples) FreeAudioSample(s);
    }
    vcAudioSample* Keep(vcAudioSample* s) {
        samples.push_back(s);
        return s;
    }
    // Plays the sample once on channel 0 to its end.
    void PlayToEnd(vcAudioSample* s, uint32_t volume, uint32_t times = 1) {
        ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(1), s->rate, volume, 128, -1, times, 0), 0);
        EXPECT_EQ(StateOf(0), CHANNEL_SAMPLERESERVED);
        ReleaseStartedChannels();
        ASSERT_TRUE(WaitForState(0, CHANNEL_FINISHED));
        ReapFinishedChannels();
        EXPECT_EQ(StateOf(0), CHANNEL_FREE);
    }
    std::vector<vcAudioSample*> samples;
};

class AlsaCaptureTest : public AlsaOutputTest {
protected:
    vctest::AlsaCapture capture;
};

TEST_F(AlsaCaptureTest, TheVolumeScalesWhatThePcmGets) {
    struct Case {
        const char* name;
        uint32_t format, flags, volume, rate;
        std::vector<uint8_t> data, captured;
        const char* file;
    };
    const Case cases[] = {
        {"big-endian halved", SAMPLEFMT_MONO16, 3, 32, 11025, Big16({1000, -1000, 3, -3, 32767, -32768}),
         Big16({500, -500, 1, -1, 16383, -16384}), "11025-1-S16_BE"},
        // A loader plugin's little-endian data: swapped, scaled, swapped back.
        {"little-endian halved", SAMPLEFMT_STEREO16, 2, 32, 22050, Little16({1000, -1000, 258, -258}),
         Little16({500, -500, 129, -129}), "22050-2-S16_LE"},
        {"unity untouched", SAMPLEFMT_MONO16, 3, 64, 8000, Big16({1, -1, 12345}), Big16({1, -1, 12345}),
         "8000-1-S16_BE"},
        {"unsigned around 128", SAMPLEFMT_MONO8U, 0, 32, 16000, {128, 0, 255, 130, 126}, {128, 64, 191, 129, 127},
         "16000-1-U8"},
        {"signed 8-bit", SAMPLEFMT_STEREO8, 2, 16, 12000, {100, 0x9C, 3, 0xFD}, {25, 0xE7, 0, 0}, "12000-2-S8"},
    };
    for (const Case& c : cases) {
        PlayToEnd(Keep(SampleOf(c.data, c.rate, c.format, c.flags)), c.volume);
        EXPECT_EQ(capture.Read(c.file), c.captured) << c.name;
    }
}

TEST_F(AlsaCaptureTest, UnsignedSilenceStaysSilentAtEveryVolume) {
    std::vector<uint8_t> silence(64, 128);
    for (uint32_t volume : {0u, 1u, 17u, 32u, 63u, 64u}) {
        PlayToEnd(Keep(SampleOf(silence, 8000, SAMPLEFMT_STEREO8U, 0)), volume);
        EXPECT_EQ(capture.Read("8000-2-U8"), silence) << volume;
    }
}

TEST_F(AlsaCaptureTest, LoopsAndTheEndAreReportedThroughAlsa) {
    SoundHandlers handlers(true, true);
    vcAudioSample* s = Keep(SampleOf(Big16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 1000, SAMPLEFMT_MONO16, 3));
    PlayToEnd(s, 64, 3);
    EXPECT_EQ(capture.Read("1000-1-S16_BE").size(), 60u);
    std::vector<SystemEvent> events = TakeSystemEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, SYSEVENT_SAMPLELOOP);
    EXPECT_EQ(events.front().count, 1u);
    EXPECT_EQ(events.front().value, 0u);
    EXPECT_EQ(events.back().kind, SYSEVENT_SAMPLEEND);
    EXPECT_EQ(events.back().count, 3u);
    EXPECT_EQ(events.back().value, 30u);  // two passes of 10 ms and the last one
}

// The file plugin over null takes everything at once; the mixer still
// feeds it no faster than the engine's clock plays: one buffer ahead at the
// start, then what the clock has played, and the whole sample in the end.
TEST_F(AlsaCaptureTest, AnOutputThatNeverBlocksIsFedAtThePlayingRate) {
    vctest::FakeAudioClock clock;
    std::vector<uint8_t> data(16000);  // two seconds at 8000 Hz
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    vcAudioSample* s = Keep(SampleOf(data, 8000, SAMPLEFMT_MONO8U, 0));
    ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(1), 8000, 64, 128, -1, 1, 0), 0);
    ReleaseStartedChannels();
    vcAudioChannel* c = &GetAudioEngineState()->channelTable[0];
    // Frames of the sample handed to the PCM.
    auto written = [c] {
        vcMixerLock lock;
        return uint64_t(c->position);
    };
    auto waitFor = [&](uint64_t frames) {
        auto start = Clock::now();
        while (written() < frames && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return written() >= frames;
    };
    const uint64_t buffer = c->pcmBufferSize, chunk = PcmWakeFrames(c->pcmBufferSize);
    ASSERT_GT(buffer, 0u);
    ASSERT_TRUE(waitFor(buffer));
    // Passes go by, the clock stands still: nothing more.
    ASSERT_TRUE(MixerPassesGoBy(2));
    EXPECT_EQ(written(), buffer);
    // The clock moves in steps shorter than the buffer; after each the
    // mixer keeps within a buffer of what has played.
    for (int ms = 20; ms <= 500; ms += 20) {
        clock.Advance(20);
        WakeMixer();
        const uint64_t due = uint64_t(ms) * 8 * 1001 / 1000;
        ASSERT_TRUE(waitFor(due + buffer - chunk)) << ms;
        EXPECT_LE(written(), due + buffer) << ms;
    }
    auto start = Clock::now();
    while (StateOf(0) != CHANNEL_FINISHED && Clock::now() - start < std::chrono::seconds(5)) {
        clock.Advance(20);
        WakeMixer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(StateOf(0), CHANNEL_FINISHED);
    ReapFinishedChannels();
    EXPECT_EQ(capture.Read("8000-1-U8"), data);
}

TEST_F(AlsaCaptureTest, AudioDeviceTakesSamplesWhileModulesUseTheDefault) {
    std::strcpy(PlayerSettings()->audioDeviceName, "vctest2");
    PlayToEnd(Keep(SampleOf(Big16({7, 8}), 9000, SAMPLEFMT_MONO16, 3)), 64);
    EXPECT_EQ(capture.Read("vctest2-9000-1-S16_BE"), Big16({7, 8}));
    EXPECT_FALSE(capture.Exists("9000-1-S16_BE"));

    ModuleSpec spec;
    ModuleSampleSpec tone;
    for (int i = 0; i < 32; ++i) tone.data.push_back(static_cast<int8_t>(i < 16 ? 100 : -100));
    tone.loopLengthWords = 16;
    spec.samples = {tone};
    spec.orders = {0};
    spec.notes = {{0, 0, 0, 214, 1, 0, 0}, {0, 0, 1, 428, 1, 0, 0}};
    LoadedModule song(spec), reference(spec);
    int32_t index = -1;
    vcAudioChannel* c = vctest::ClaimModuleChannel(song.player, &index);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(StartModuleChannel(index), 0);
    ASSERT_TRUE(vctest::WaitUntil([c] {
        vcMixerLock lock;
        return c->moduleWritten >= 4000;
    }));
    FreeModuleChannel(index);
    PlayerSettings()->audioDeviceName[0] = 0;
    std::vector<uint8_t> heard = capture.Read("48000-2-S16_BE"), expected(4000 * 4);
    RenderModuleSamples(reference.player, expected.data(), 4000);
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin()));
    EXPECT_FALSE(capture.Exists("vctest2-48000-2-S16_BE"));
}

TEST_F(AlsaCaptureTest, AVideoSoundtrackArrivesBigEndian) {
    vctest::RampSoundtrack track;
    vcVideoSoundLink link = track.Link(1, 11025, 8);
    ASSERT_EQ(OpenVideoSoundChannel(&link), 0);
    vcThread thread{};
    vcVideoSoundRing* ring = CreateVideoSoundRing(&link, &thread);
    ASSERT_NE(ring, nullptr);
    auto drained = [ring] {
        auto start = Clock::now();
        while (ring->fill.load() && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ring->fill.load() == 0;
    };
    for (int step = 0; step < 2; ++step) {
        ASSERT_EQ(FeedVideoSound(&thread, ring, &link), 0);
        ASSERT_TRUE(drained());
    }
    FreeVideoSoundRing(ring);
    EXPECT_EQ(capture.Read("11025-1-S16_BE"), vctest::BigEndianRamp(1, 16));
}

TEST_F(AlsaCaptureTest, AFailingConfigurationStageIsNamedInTheMessage) {
    vcAlsaFuncs group = *GetAlsaFuncs();
    group.snd_pcm_hw_params_set_format = [](snd_pcm_t*, snd_pcm_hw_params_t*, snd_pcm_format_t) { return -EINVAL; };
    InstallSlotGroup(VCLIB_ALSA, &group, sizeof group);
    vcAudioSample* s = Keep(SampleOf(Big16({1, 2}), 8000, SAMPLEFMT_MONO16, 3));
    EXPECT_EQ(StartSampleChannel(nullptr, s, OutputOwner(1), 8000, 64, 128, -1, 1, -1), ERR_ALSAPCM);
    EXPECT_EQ(GetErrorState()->errorArgument, 3);
    char text[256];
    FormatErrorMessage(ERR_ALSAPCM, text, sizeof text);
    EXPECT_STREQ(text, "Error configuring ALSA PCM output stream! (#3)");
    int32_t type = 0;
    vcObjectId owner{};
    ASSERT_EQ(GetChannelOwner(0, &type, &owner, nullptr), 0);
    EXPECT_EQ(type, 7);  // the channel is free again
    CloseAudioEngine();
    UnloadRuntimeLibraries();
}

TEST(AlsaDriver, WithoutLibasoundThereIsNoOutput) {
    UnloadRuntimeLibraries();
    ASSERT_EQ(InitAudioGlobals(), 0);
    EXPECT_EQ(OpenAudioEngine(nullptr, nullptr), ERR_OPENAUDIO);
    EXPECT_EQ(GetAudioEngineState()->audioEngineOpen, 0u);
    EXPECT_EQ(StartMixerThread(), ERR_OPENAUDIO);
}

TEST(AlsaDriver, ScalingTruncatesTowardsZero) {
    struct Case {
        uint32_t format, flags, volume;
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        {SAMPLEFMT_MONO16, 3, 48, Big16({-1, -2, 1, 2, -32768}), Big16({0, -1, 0, 1, -24576})},
        {SAMPLEFMT_MONO16, 2, 1, Little16({127, -127, 64, -64}), Little16({1, -1, 1, -1})},
        {SAMPLEFMT_MONO8, 2, 1, {127, 0x81, 0x80, 64}, {1, 0xFF, 0xFE, 1}},
        {SAMPLEFMT_MONO8U, 0, 0, {0, 255, 128}, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.in.size());
        uint32_t frames = static_cast<uint32_t>(c.in.size() / GetSampleFrameSize(c.format));
        ScalePcmFrames(out.data(), c.in.data(), frames, c.volume, c.format, c.flags);
        EXPECT_EQ(out, c.out) << c.format << "/" << c.volume;
    }
}

// Every 16-bit value at a spread of volumes, in both byte orders: the
// vector path and its scalar tail agree with v * volume / 64 in integers.
TEST(AlsaDriver, ScalingEverySixteenBitValue) {
    std::vector<uint8_t> big(65536 * 2 + 2), little(big.size()), out(big.size());
    for (uint32_t i = 0; i <= 65536; ++i) {
        uint16_t w = uint16_t(i);
        big[2 * i] = uint8_t(w >> 8);
        big[2 * i + 1] = uint8_t(w);
        little[2 * i] = uint8_t(w);
        little[2 * i + 1] = uint8_t(w >> 8);
    }
    for (uint32_t volume : {0u, 1u, 31u, 32u, 33u, 63u}) {
        for (bool bigEndian : {true, false}) {
            const std::vector<uint8_t>& in = bigEndian ? big : little;
            // 65537 mono frames: whole vectors and a tail.
            ScalePcmFrames(out.data(), in.data(), 65537, volume, SAMPLEFMT_MONO16, bigEndian ? 3 : 2);
            int wrong = 0;
            for (uint32_t i = 0; i <= 65536; ++i) {
                int v = int16_t(uint16_t(i));
                int expected = v * int(volume) / 64;
                int got = bigEndian ? int16_t(out[2 * i] << 8 | out[2 * i + 1]) : int16_t(out[2 * i + 1] << 8 | out[2 * i]);
                wrong += got != expected;
            }
            EXPECT_EQ(wrong, 0) << volume << (bigEndian ? " big" : " little");
        }
    }
}

class FakeAlsaTest : public AlsaOutputTest {
protected:
    explicit FakeAlsaTest(bool withAvail = true) : alsa(withAvail) {}
    void SetUp() override {}  // each test opens the engine after setting its knobs
    vctest::FakeAlsa alsa;
};

// Loop timers: with a device that plays in real time, each pass after the
// first is reported when it is heard.
TEST_F(FakeAlsaTest, LoopTimersReportEachPassWhenItIsHeard) {
    ASSERT_EQ(InstallAudioTimerSignal(), 0);
    ASSERT_EQ(CreateEventPipe(nullptr, nullptr), 1);
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    SoundHandlers handlers(true, true);
    // The end waits until the loops are read, however slow this machine is.
    alsa.settings.neverDrained = true;
    vcAudioSample* s = Keep(vctest::MakeSample(250, 1000, SAMPLEFMT_MONO16));  // 250 ms a pass
    ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(4), 1000, 64, 128, -1, 3, -1), 0);
    auto start = Clock::now();
    ReleaseStartedChannels();
    std::vector<SystemEvent> events;
    auto collect = [&events, start](size_t n) {
        while (events.size() < n && Clock::now() - start < std::chrono::seconds(5)) {
            DrainEventPipe();
            for (const SystemEvent& e : TakeSystemEvents()) events.push_back(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    collect(3);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    alsa.settings.neverDrained = false;
    collect(4);
    ASSERT_EQ(events.size(), 4u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, SYSEVENT_SAMPLELOOP) << i;
        EXPECT_EQ(events[i].count, i + 1) << i;
        EXPECT_EQ(events[i].value, i * 250) << i;
    }
    EXPECT_EQ(events[3].kind, SYSEVENT_SAMPLEEND);
    EXPECT_EQ(events[3].count, 3u);
    EXPECT_EQ(events[3].value, 750u);
}

TEST_F(FakeAlsaTest, UnderrunsPrepareThePcmAndPlaybackGoesOn) {
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    alsa.settings.instant = true;
    alsa.settings.writeError = -EPIPE;
    alsa.settings.failWrites = 2;
    int preparesAtOpen = 0;
    vcAudioSample* s = Keep(vctest::MakeSample(100, 8000, SAMPLEFMT_MONO16));
    ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(1), 8000, 64, 128, -1, 1, 0), 0);
    preparesAtOpen = alsa.settings.prepares.load();
    ReleaseStartedChannels();
    ASSERT_TRUE(WaitForState(0, CHANNEL_FINISHED));
    EXPECT_EQ(alsa.settings.prepares.load() - preparesAtOpen, 2);
    EXPECT_EQ(alsa.settings.framesWritten.load(), 100);
}

// A suspended device is resumed once a second on the engine's clock, never
// by sleeping in the mixer, and prepared after a bounded number of tries.
TEST_F(FakeAlsaTest, ASuspendedPcmIsRetriedWithoutSleeping) {
    vctest::FakeAudioClock clock;
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    alsa.settings.instant = true;
    alsa.settings.writeError = -ESTRPIPE;
    alsa.settings.failWrites = 1;
    alsa.settings.resumeResult = -EAGAIN;
    vcAudioSample* s = Keep(vctest::MakeSample(100, 8000, SAMPLEFMT_MONO16));
    ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(1), 8000, 64, 128, -1, 1, 0), 0);
    int prepares = alsa.settings.prepares.load();
    ReleaseStartedChannels();
    auto waitFor = [](const std::atomic<int>& counter, int value) {
        auto start = Clock::now();
        while (counter.load() < value && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return counter.load();
    };
    EXPECT_EQ(waitFor(alsa.settings.resumes, 1), 1);
    ASSERT_TRUE(MixerPassesGoBy(2));
    EXPECT_EQ(alsa.settings.resumes.load(), 1);  // waits for the clock
    // The bell makes the mixer look at the clock now rather than after its
    // nap of real time.
    for (int second = 1; second <= 9; ++second) {
        clock.Advance(1000);
        WakeMixer();
        EXPECT_EQ(waitFor(alsa.settings.resumes, 1 + second), 1 + second);
    }
    EXPECT_EQ(alsa.settings.prepares.load(), prepares);
    clock.Advance(1000);
    WakeMixer();
    // Written at last, the sample ends once the clock has played it.
    EXPECT_EQ(waitFor(alsa.settings.writes, 1), 1);
    clock.Advance(13);
    WakeMixer();
    ASSERT_TRUE(WaitForState(0, CHANNEL_FINISHED));
    EXPECT_EQ(alsa.settings.resumes.load(), 11);
    EXPECT_EQ(alsa.settings.prepares.load(), prepares + 1);
    EXPECT_EQ(alsa.settings.framesWritten.load(), 100);
}

class FakeAlsaPollTest : public AlsaOutputTest {
protected:
    void SetUp() override {}
    vctest::FakeAlsa alsa{true, true};
};

// A device with room only now and then: between writes the mixer rests on
// the PCM's descriptor (ready when a quarter of the buffer, 25 ms, is free)
// instead of trying again every half millisecond.
TEST_F(FakeAlsaPollTest, TheMixerWaitsOnThePcmForRoom) {
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    vcAudioSample* s = Keep(vctest::MakeSample(4000, 8000, SAMPLEFMT_MONO16));  // half a second
    ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(1), 8000, 64, 128, -1, 1, 0), 0);
    ReleaseStartedChannels();
    ASSERT_TRUE(WaitForState(0, CHANNEL_FINISHED));
    EXPECT_EQ(alsa.settings.framesWritten.load(), 4000);
    // A write that fills the room and one that finds none, every 25 ms:
    // about forty; naps of half a millisecond would make a thousand.
    EXPECT_LT(alsa.settings.writes.load(), 100);
}

class FakeAlsaWithoutAvailTest : public FakeAlsaTest {
protected:
    FakeAlsaWithoutAvailTest() : FakeAlsaTest(false) {}
};

TEST_F(FakeAlsaWithoutAvailTest, WithoutAvailTheEndComesASecondAfterTheLastWrite) {
    vctest::FakeAudioClock clock;
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    alsa.settings.instant = true;
    vcAudioSample* s = Keep(vctest::MakeSample(100, 8000, SAMPLEFMT_MONO16));
    ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(1), 8000, 64, 128, -1, 1, 0), 0);
    ReleaseStartedChannels();
    auto start = Clock::now();
    while (alsa.settings.framesWritten.load() < 100 && Clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock.Advance(999);
    ASSERT_TRUE(MixerPassesGoBy(2));
    EXPECT_EQ(StateOf(0), CHANNEL_SAMPLE);
    clock.Advance(1);
    EXPECT_TRUE(WaitForState(0, CHANNEL_FINISHED));
}

TEST_F(FakeAlsaTest, AClaimReapsADrainedChannelFirst) {
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(StartSampleChannel(nullptr, Keep(vctest::MakeSample(40, 8000, SAMPLEFMT_MONO16)), OutputOwner(i), 8000, 64, 128, -1,
                                     i == 6 ? 1 : 0, -1),
                  0);
    ReleaseStartedChannels();
    ASSERT_TRUE(WaitForState(6, CHANNEL_FINISHED));
    int32_t index = -1;
    vcAudioChannel* c = nullptr;
    EXPECT_EQ(ClaimAudioChannel(nullptr, CHANNEL_MUSICSETUP, OutputOwner(99), &index, &c), 0);
    EXPECT_EQ(index, 6);
    index = -1;
    EXPECT_EQ(ClaimAudioChannel(nullptr, CHANNEL_MUSICSETUP, OutputOwner(99), &index, &c), ERR_NOCHANNEL);
}

// Real-time priority is a wish: refused, the mixer runs all the same.
TEST_F(FakeAlsaTest, TheMixerRunsWhenRealTimePriorityIsRefused) {
    static int refused;
    refused = 0;
    GetThreadState()->createThread = [](pthread_t* id, const pthread_attr_t* attr, vcThreadRoutine routine,
                                        void* argument) {
        if (attr) {
            ++refused;
            return EPERM;
        }
        return pthread_create(id, nullptr, routine, argument);
    };
    ASSERT_EQ(InitAudioGlobals(), 0);
    vcErrorCode opened = OpenAudioEngine(nullptr, nullptr);
    ResetThreadState();
    ASSERT_EQ(opened, 0);
    alsa.settings.instant = true;
    ASSERT_EQ(StartSampleChannel(nullptr, Keep(vctest::MakeSample(10, 8000, SAMPLEFMT_MONO16)), OutputOwner(1), 8000, 64, 128, -1, 1,
                                 0),
              0);
    ReleaseStartedChannels();
    EXPECT_TRUE(WaitForState(0, CHANNEL_FINISHED));
    EXPECT_EQ(refused, 1);
}

TEST_F(FakeAlsaTest, AMixerThatCannotStartGives1287) {
    GetThreadState()->createThread = [](pthread_t*, const pthread_attr_t*, vcThreadRoutine, void*) { return EAGAIN; };
    ASSERT_EQ(InitAudioGlobals(), 0);
    vcErrorCode opened = OpenAudioEngine(nullptr, nullptr);
    ResetThreadState();
    EXPECT_EQ(opened, ERR_THREAD);
    EXPECT_EQ(GetAudioEngineState()->audioEngineOpen, 0u);
    EXPECT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
}

TEST_F(FakeAlsaTest, ModuleBuffersThatCannotBeMadeGive1000) {
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    vcModulePlayer player{};
    int32_t index = -1;
    vcAudioChannel* c = vctest::ClaimModuleChannel(&player, &index);
    ASSERT_NE(c, nullptr);
    for (int64_t failing : {1, 2}) {
        FailHostAllocationAt(failing);
        EXPECT_EQ(StartModuleChannel(index), ERR_MEM) << failing;
        FailHostAllocationAt(0);
        EXPECT_EQ(c->pcm, nullptr);
        EXPECT_EQ(c->renderCopy, nullptr);
    }
    EXPECT_EQ(alsa.settings.opens.load(), 0);
}

// Three patterns of one note each: a jump to position 2 shows at once.
ModuleSpec ThreePatternSong() {
    ModuleSpec spec;
    ModuleSampleSpec tone;
    tone.data.assign(32, 50);
    spec.samples = {tone};
    spec.orders = {0, 1, 2};
    spec.notes = {{0, 0, 0, 214, 1, 0, 0}, {1, 0, 0, 214, 1, 0, 0}, {2, 0, 0, 214, 1, 0, 0}};
    return spec;
}

// The song position the channel's render copy is at once it reaches
// `wanted`, or after five seconds.
int RenderedPosition(vcAudioChannel* c, int wanted) {
    auto start = Clock::now();
    int rendered = -1;
    while (Clock::now() - start < std::chrono::seconds(5)) {
        {
            vcMixerLock lock;
            rendered = c->renderCopy->songPosition;
        }
        if (rendered == wanted) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return rendered;
}

// A jump on the song's own player reaches the player that renders what
// is heard.
TEST_F(FakeAlsaTest, AModuleJumpIsHeard) {
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    LoadedModule song(ThreePatternSong());
    int32_t index = -1;
    vcAudioChannel* c = vctest::ClaimModuleChannel(song.player, &index);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(StartModuleChannel(index), 0);
    AccessModulePosition(song.player, 0, 2);
    EXPECT_EQ(RenderedPosition(c, 2), 2);
    EXPECT_EQ(AccessModulePosition(song.player, 2, 0), 2);
    FreeModuleChannel(index);
}

// A jump asked for after the mixer looked for one, while it writes, is
// heard too: the song's own player, which follows the time heard after
// the write, must not take it alone.
vcModulePlayer* jumpingSong = nullptr;
vctest::FakeAudioClock* jumpClock = nullptr;
std::atomic<int> jumpWrites{0};

void JumpDuringTheSecondWrite() {
    if (++jumpWrites == 2) AccessModulePosition(jumpingSong, 0, 2);
    // Time heard that the song's player renders after this write; more than
    // half the module's buffer, it also lets the paced mixer write again.
    jumpClock->Advance(300);
}

TEST_F(FakeAlsaTest, AModuleJumpBetweenTheCheckAndTheRenderIsHeard) {
    vctest::FakeAudioClock clock;
    ASSERT_EQ(InitAudioGlobals(), 0);
    ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    LoadedModule song(ThreePatternSong());
    jumpingSong = song.player;
    jumpClock = &clock;
    jumpWrites = 0;
    alsa.settings.onWrite = JumpDuringTheSecondWrite;
    int32_t index = -1;
    vcAudioChannel* c = vctest::ClaimModuleChannel(song.player, &index);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(StartModuleChannel(index), 0);
    const int rendered = RenderedPosition(c, 2);
    alsa.settings.onWrite = nullptr;
    EXPECT_EQ(rendered, 2);
    EXPECT_EQ(AccessModulePosition(song.player, 2, 0), 2);
    FreeModuleChannel(index);
}

// A device that plays by the engine's clock at exactly the rate it was
// given, and a clock the test moves a millisecond at a time, letting the
// mixer come to rest after each step: every rest the mixer ends is one the
// clock (or the bell) ended.
class PacedAlsaTest : public AlsaOutputTest {
protected:
    void SetUp() override {
        alsa.settings.audioClock = true;
        ASSERT_EQ(InitAudioGlobals(), 0);
        ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    }
    // Until the mixer rests with time still to go on the clock.
    void WaitForRest() {
        const vcMixerState* d = GetMixerState();
        const uint64_t now = PackTime(clock.Now());
        const auto start = Clock::now();
        uint64_t until = 0;
        while ((until = d->restUntil.load()) <= now && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::yield();
        ASSERT_GT(until, now);
    }
    void Play(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            clock.Advance(1);
            WaitForRest();
        }
    }
    vctest::FakePcmRecord Pcm(int32_t index) {
        vcMixerLock lock;
        return vctest::InspectFakePcm(GetAudioEngineState()->channelTable[index].pcm);
    }
    double Seconds(vcTimeVal t) { return t.seconds + t.microseconds / 1e6; }
    vctest::FakeAudioClock clock;
    vctest::FakeAlsa alsa;
};

// A module is fed half its buffer at a time: the mixer wakes a few times
// a second of playback, not tens of times, and the device never runs dry.
TEST_F(PacedAlsaTest, AModuleWakesTheMixerAFewTimesASecond) {
    LoadedModule song(ThreePatternSong());
    int32_t index = -1;
    ASSERT_NE(vctest::ClaimModuleChannel(song.player, &index), nullptr);
    ASSERT_EQ(StartModuleChannel(index), 0);
    WaitForRest();
    Play(1000);
    const uint64_t before = GetMixerState()->wakeUps.load();
    Play(10000);
    const double perSecond = double(GetMixerState()->wakeUps.load() - before) / 10.0;
    // Twice per half-second buffer; a quarter of a 100 ms one was forty.
    EXPECT_LE(perSecond, 4.5);
    EXPECT_GE(perSecond, 3.5);
    const vctest::FakePcmRecord pcm = Pcm(index);
    EXPECT_EQ(pcm.underruns, 0);
    EXPECT_GE(pcm.written, long(11 * MODULE_OUTPUT_RATE));
    FreeModuleChannel(index);
}

// A sample started while the module's PCM is half full is written, and so
// heard, at once on its own short buffer; neither device runs dry.
TEST_F(PacedAlsaTest, ASampleStartedMidBufferIsHeardAtOnce) {
    LoadedModule song(ThreePatternSong());
    int32_t index = -1;
    ASSERT_NE(vctest::ClaimModuleChannel(song.player, &index), nullptr);
    ASSERT_EQ(StartModuleChannel(index), 0);
    WaitForRest();
    Play(1000);
    // On until the module's next write is a good while away.
    auto restsLong = [this] {
        vcTimeVal later = clock.Now();
        const vcTimeVal step = {0, 100000};
        AddTime(&later, &step);
        return GetMixerState()->restUntil.load() > PackTime(later);
    };
    for (int ms = 0; ms < 1000 && !restsLong(); ++ms) Play(1);
    ASSERT_TRUE(restsLong());
    vcAudioSample* s = Keep(vctest::MakeSample(4000, 8000, SAMPLEFMT_MONO16));  // half a second
    const double started = Seconds(clock.Now());
    ASSERT_EQ(StartSampleChannel(nullptr, s, OutputOwner(2), 8000, 64, 128, -1, 1, -1), 0);
    int32_t sampleIndex = -1;
    for (int32_t i = 0; i < GetAudioEngineState()->channelCount; ++i)
        if (GetAudioEngineState()->channelTable[i].sample == s) sampleIndex = i;
    ASSERT_GE(sampleIndex, 0);
    ReleaseStartedChannels();
    const auto start = Clock::now();
    while (!Pcm(sampleIndex).wrote && Clock::now() - start < std::chrono::seconds(5)) std::this_thread::yield();
    const vctest::FakePcmRecord first = Pcm(sampleIndex);
    ASSERT_TRUE(first.wrote);
    EXPECT_LE(first.firstWrite - started, PCM_BUFFER_US / 1e6);
    EXPECT_EQ(first.bufferFrames, 800);
    WaitForRest();
    Play(400);
    EXPECT_EQ(Pcm(sampleIndex).underruns, 0);
    EXPECT_EQ(Pcm(index).underruns, 0);
    FreeModuleChannel(index);
}

}  // namespace
