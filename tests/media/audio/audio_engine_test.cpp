// The audio engine through the in-process audio adapter: the test pulls
// each channel's data as the adapter's thread would and moves the clock.
#include <gtest/gtest.h>

#include "core/applet/applet.h"
#include "core/applet/applet_version.h"
#include "core/runtime/run_state.h"
#include "media/audio/audio_adapter.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_output.h"
#include "media/audio/module_fixture.h"
#include "media/audio/module_player.h"
#include "media/audio/sound_stream.h"
#include "media/audio/video_sound.h"
#include "plugins/base_table.h"
#include "support/audio_samples.h"
#include "support/fake_audio_adapter.h"

namespace {

using vctest::FakeAudioAdapter;
using vctest::SoundHandlers;
using vctest::SystemEvent;
using vctest::TakeSystemEvents;

// Starts samples, music, modules and video sound on an engine whose adapter is a fake in the same
// process, then checks what reaches the adapter, which system events are posted and who owns each
// channel. The fixture opens the engine over an adapter of eight channels, and a test then pulls
// frames from its own thread, so data moves just when the test asks for it. Time comes from a fake
// clock, which lets delays and play positions be checked exactly. The last two tests do without
// the fixture because they build the locks, the channel table or the adapter entry themselves.
vcObjectId Id(int32_t n) { return {n, nullptr}; }

class AudioEngineTest : public ::testing::Test {
protected:
    // The order matters: the globals hold the locks the engine works with, and opening the engine
    // opens the adapter, so the adapter has to be installed by then.
    void SetUp() override {
        adapter.Install(8);
        ASSERT_EQ(InitAudioGlobals(), 0);
        ASSERT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
    }
    // The engine closes first because channels that loop without end may still play the samples
    // freed after it.
    void TearDown() override {
        CloseAudioEngine();
        for (vcAudioSample* s : samples) FreeAudioSample(s);
    }
    // The fixture owns the sample and frees it in TearDown. Samples stay in the order they were
    // made, so tests can find one again by its index.
    vcAudioSample* Sample(uint32_t frames, uint32_t rate, uint32_t format = SAMPLEFMT_MONO16) {
        samples.push_back(vctest::MakeSample(frames, rate, format));
        return samples.back();
    }
    // Gives the owner type of a channel; the tests below expect 7 for a channel that nobody holds.
    int32_t OwnerType(int32_t index) {
        int32_t type = 0;
        vcObjectId owner{};
        EXPECT_EQ(GetChannelOwner(index, &type, &owner, nullptr), 0);
        return type;
    }
    // Pulls in pieces of `step` frames until the channel delivers less.
    uint32_t PullToEnd(FakeAudioAdapter::Channel* c, uint32_t step, std::vector<uint8_t>* all = nullptr) {
        uint32_t total = 0;
        // The guard bounds the loop if a channel never ends, so a failure shows as a wrong total
        // and not as a hang. A channel of 10 frames pulled in steps of 4 gives 4, 4 and 2, and the
        // short third pull ends the loop.
        for (int guard = 0; guard < 100000; ++guard) {
            std::vector<uint8_t> bytes;
            int32_t n = adapter.Pull(c, step, &bytes);
            if (all) all->insert(all->end(), bytes.begin(), bytes.end());
            total += static_cast<uint32_t>(n);
            if (n < static_cast<int32_t>(step)) break;
        }
        return total;
    }

    // Declared before the adapter, so the clock is made first and outlives it.
    vctest::FakeAudioClock clock;
    FakeAudioAdapter adapter;
    std::vector<vcAudioSample*> samples;
};

TEST_F(AudioEngineTest, APlayTimePlaysWholePassesAndTheEndReportsIt) {
    // The flags ask for loop events and end events, in that order. With loop events off, three
    // passes leave a single event in the queue.
    SoundHandlers handlers(false, true);
    vcAudioSample* s = Sample(1000, 1000);  // one pass: 1000 ms
    // The last three arguments are the play time in ms, the number of passes (0 for endless) and
    // the channel (-1 for a free one). The time overrides the single pass: 2500 ms over passes of
    // 1000 ms rounds up to 3 passes, or 3000 frames.
    ASSERT_EQ(StartSampleChannel(nullptr, s, Id(7), 1000, 64, 128, 2500, 1, -1), 0);
    FakeAudioAdapter::Channel* c = adapter.Last();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->format, SAMPLEFMT_MONO16);
    EXPECT_EQ(c->rate, 1000u);
    EXPECT_EQ(c->volume, 64u);
    std::vector<uint8_t> played;
    // Steps of 300 do not divide the 1000 frames of a pass, so some pulls run over the seam
    // between two passes: the fourth covers frames 900 to 1199.
    EXPECT_EQ(PullToEnd(c, 300, &played), 3000u);
    std::vector<uint8_t> pass(s->data, s->data + 2000);
    ASSERT_EQ(played.size(), 6000u);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(std::equal(pass.begin(), pass.end(), played.begin() + p * 2000)) << "pass " << p;
    std::vector<SystemEvent> events = TakeSystemEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SYSEVENT_SAMPLEEND);
    EXPECT_EQ(events[0].id.number, 7);
    EXPECT_EQ(events[0].count, 3u);
    // The event gives 2500 ms although the three whole passes last 3000 ms.
    EXPECT_EQ(events[0].value, 2500u);
    // Nothing more, and no second end, while it waits to be freed.
    EXPECT_EQ(adapter.Pull(c, 100), 0);
    EXPECT_TRUE(TakeSystemEvents().empty());
}

TEST_F(AudioEngineTest, AFinishedChannelStaysBusyForOneSecond) {
    ASSERT_EQ(StartSampleChannel(nullptr, Sample(100, 1000), Id(1), 1000, 64, 128, -1, 1, -1), 0);
    FakeAudioAdapter::Channel* c = adapter.Last();
    PullToEnd(c, 64);
    struct Step {
        uint32_t advanceMs;
        int32_t ownerType;
        bool freed;
    };
    // The advances add up: the channel is looked at 0, 999 and 1001 ms after its end. It keeps its
    // owner and its adapter channel until the first reap after a full second.
    const Step steps[] = {{0, OBJTYPE_SAMPLE, false}, {999, OBJTYPE_SAMPLE, false}, {2, 7, true}};
    for (const Step& step : steps) {
        clock.Advance(step.advanceMs);
        ReapFinishedChannels();
        EXPECT_EQ(OwnerType(0), step.ownerType) << step.advanceMs;
        EXPECT_EQ(c->freed, step.freed) << step.advanceMs;
    }
}

TEST_F(AudioEngineTest, EndlessLoopsPostALoopEventAtEveryStart) {
    SoundHandlers handlers(true, true);
    vcAudioSample* s = Sample(1000, 1000);
    ASSERT_EQ(StartSampleChannel(nullptr, s, Id(3), 1000, 64, 128, -1, 0, -1), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(adapter.Pull(adapter.Last(), 500), 500);
    std::vector<SystemEvent> events = TakeSystemEvents();
    // Four pulls of 500 frames are exactly two passes, yet there are three starts, at 0, 1000 and
    // 2000 ms. The third is posted when the data wraps, before a frame of that pass is pulled.
    ASSERT_EQ(events.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, SYSEVENT_SAMPLELOOP);
        EXPECT_EQ(events[i].count, i + 1);
        EXPECT_EQ(events[i].value, i * 1000);
    }
}

TEST_F(AudioEngineTest, ASampleTooShortToMeasurePlaysOnePass) {
    SoundHandlers handlers(false, true);
    // 10 frames at 48000 Hz: a pass of 0 ms.
    ASSERT_EQ(StartSampleChannel(nullptr, Sample(10, 48000), Id(1), 48000, 64, 128, 500, 0, -1), 0);
    // 10 frames at 48000 Hz last about 0.2 ms, which is 0 in whole ms, so no number of passes can
    // be worked out from the 500 ms asked for. One pass is played, even though the pass count of 0
    // would otherwise mean endless.
    EXPECT_EQ(PullToEnd(adapter.Last(), 4), 10u);
    std::vector<SystemEvent> events = TakeSystemEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].count, 1u);
    EXPECT_EQ(events[0].value, 0u);
}

TEST_F(AudioEngineTest, ClaimingChannels) {
    // Endless samples fill the whole table, so nothing can be reaped and no channel is free.
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(StartSampleChannel(nullptr, Sample(100, 1000), Id(i), 1000, 64, 128, -1, 0, -1), 0);
    struct Case {
        int32_t index;
        vcErrorCode result;
    };
    // Only -1 means any free channel, and it fails because the table is full. Other negative
    // numbers are range errors like 8 and 99, as valid indexes run from 0 to 7.
    const Case cases[] = {{-1, ERR_NOCHANNEL}, {8, ERR_CHANNELRANGE}, {-2, ERR_CHANNELRANGE}, {99, ERR_CHANNELRANGE}};
    for (const Case& c : cases)
        EXPECT_EQ(StartSampleChannel(nullptr, Sample(10, 1000), Id(50), 1000, 64, 128, -1, 1, c.index), c.result)
            << c.index;
    // Nothing was stopped by the refusals.
    for (int32_t i = 0; i < 8; ++i) EXPECT_FALSE(adapter.channels[i]->freed);

    // An explicit busy channel is taken over.
    vcAudioSample* next = Sample(10, 1000);
    ASSERT_EQ(StartSampleChannel(nullptr, next, Id(60), 1000, 64, 128, -1, 1, 3), 0);
    EXPECT_TRUE(adapter.channels[3]->freed);
    int32_t type = 0;
    vcObjectId owner{};
    ASSERT_EQ(GetChannelOwner(3, &type, &owner, nullptr), 0);
    EXPECT_EQ(type, OBJTYPE_SAMPLE);
    EXPECT_EQ(owner.number, 60);
    EXPECT_EQ(GetChannelOwner(8, &type, &owner, nullptr), ERR_CHANNELRANGE);
    EXPECT_EQ(IsAudioSamplePlaying(next), 1);
    // The eight looping samples were made first, so this is the one that channel 3 played before
    // the takeover.
    EXPECT_EQ(IsAudioSamplePlaying(samples[3]), 0);
}

TEST_F(AudioEngineTest, AClaimReapsFinishedChannelsFirst) {
    // Only channel 5 gets a single pass; the others loop and can never become free by themselves.
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_EQ(StartSampleChannel(nullptr, Sample(100, 1000), Id(i), 1000, 64, 128, -1, i == 5 ? 1 : 0, -1), 0);
    PullToEnd(adapter.channels[5].get(), 64);
    // This passes the one second a finished channel is held. The test does not call
    // ReapFinishedChannels, so the claim below finds a channel only if it reaps by itself.
    clock.Advance(1001);
    // The index goes in as a request, -1 for any channel, and comes back as the channel that was
    // claimed.
    int32_t index = -1;
    vcAudioChannel* c = nullptr;
    ASSERT_EQ(ClaimAudioChannel(nullptr, CHANNEL_MUSICSETUP, Id(77), &index, &c), 0);
    EXPECT_EQ(index, 5);
    EXPECT_TRUE(adapter.channels[5]->freed);
    EXPECT_EQ(OwnerType(5), OBJTYPE_MUSIC);
}

TEST_F(AudioEngineTest, AttributeListsInTheirOrder) {
    ASSERT_EQ(StartSampleChannel(nullptr, Sample(100, 1000), Id(1), 1000, 64, 128, -1, 0, -1), 0);
    using List = std::vector<std::pair<uint32_t, uintptr_t>>;
    struct Case {
        // A value of -1 leaves that attribute out of the list. 0 is a real value, so a volume of 0
        // is sent.
        int32_t pitch, volume, panning;
        List sent;  // empty: no call
    };
    const Case cases[] = {
        {22050, -1, -1, {{AUDIOATTR_PITCH, 22050}, {0, 0}}},
        {8000, 32, 255, {{AUDIOATTR_VOLUME, 32}, {AUDIOATTR_PANNING, 255}, {AUDIOATTR_PITCH, 8000}, {0, 0}}},
        {-1, 0, -1, {{AUDIOATTR_VOLUME, 0}, {0, 0}}},
        {-1, -1, -1, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the comparison sees the lists of this call alone.
        adapter.Last()->attributes.clear();
        ApplyChannelAttributes(0, c.pitch, c.volume, c.panning);
        if (c.sent.empty()) EXPECT_TRUE(adapter.Last()->attributes.empty());
        else ASSERT_EQ(adapter.Last()->attributes, std::vector<List>{c.sent});
    }
    // Through the sample: the first channel that plays it.
    adapter.Last()->attributes.clear();
    SetSampleChannelAttributes(samples[0], -1, 10, -1, -1);
    EXPECT_EQ(adapter.Last()->attributes, (std::vector<List>{{{AUDIOATTR_VOLUME, 10}, {0, 0}}}));
}

TEST_F(AudioEngineTest, AdapterRefusals) {
    adapter.refuseChannels = true;
    EXPECT_EQ(StartSampleChannel(nullptr, Sample(100, 1000), Id(1), 1000, 64, 128, -1, 0, -1), ERR_ALLOCCHANNEL);
    // The engine had already picked a slot when the adapter refused, so the failed start has to
    // give it back.
    EXPECT_EQ(OwnerType(0), 7);
    // Closed first so that the next open really goes to the adapter, which now refuses.
    CloseAudioEngine();
    adapter.refuseOpen = true;
    EXPECT_EQ(OpenAudioEngine(nullptr, nullptr), ERR_OPENAUDIO);
    EXPECT_EQ(GetAudioEngineState()->audioEngineOpen, 0u);
}

TEST_F(AudioEngineTest, PlayPositionAndPlayingState) {
    vcAudioSample* s = Sample(1000, 1000);
    // 77 is a marker that shows whether the call wrote to the variables.
    uint32_t ms = 77, loops = 77;
    GetSamplePlayPosition(s, &ms, &loops);
    EXPECT_EQ(ms, 77u);  // not playing: untouched
    ASSERT_EQ(StartSampleChannel(nullptr, s, Id(1), 1000, 64, 128, -1, 0, -1), 0);
    EXPECT_EQ(IsEngineSamplePlaying(s), 1);
    adapter.Pull(adapter.Last(), 600);
    // The position follows the clock and not the data handed out: 600 frames, or 600 ms, have been
    // pulled, but 250 ms have passed.
    clock.Advance(250);
    GetSamplePlayPosition(s, &ms, &loops);
    EXPECT_EQ(ms, 250u);
    EXPECT_EQ(loops, 0u);
    // This brings the total to 1200 frames, past the end of the 1000-frame pass, so one loop is
    // counted.
    adapter.Pull(adapter.Last(), 600);
    GetSamplePlayPosition(s, &ms, &loops);
    EXPECT_EQ(loops, 1u);
    StopSampleChannels(s, -1);
    EXPECT_EQ(IsEngineSamplePlaying(s), 0);
    EXPECT_TRUE(adapter.Last()->freed);
}

TEST_F(AudioEngineTest, StoppingAChannelReachesItsOwner) {
    // Static so that the hook, a lambda without captures, can reach it. It outlives the test, so
    // it is cleared before use.
    static std::vector<int32_t> stops;
    stops.clear();
    GetAudioEngineState()->hooks.stopMusic = [](vcState*, vcObjectId id) -> vcErrorCode {
        stops.push_back(id.number);
        return 0;
    };
    int32_t music = 2, video = 4;
    vcAudioChannel* c = nullptr;
    ASSERT_EQ(ClaimAudioChannel(nullptr, CHANNEL_MUSICSETUP, Id(20), &music, &c), 0);
    ASSERT_EQ(ClaimAudioChannel(nullptr, CHANNEL_VIDEORESERVED, Id(40), &video, &c), 0);
    EXPECT_EQ(StopAudioChannel(nullptr, music), 0);
    // The hook is given the number of the owner, 20, and not the channel index, 2.
    EXPECT_EQ(stops, std::vector<int32_t>{20});
    // Without a hook the engine frees the channel itself.
    EXPECT_EQ(StopAudioChannel(nullptr, video), 0);
    EXPECT_EQ(OwnerType(video), 7);
    EXPECT_EQ(StopAudioChannel(nullptr, 8), ERR_CHANNELRANGE);
    // The engine state is global, so a hook left here would be called in later tests.
    GetAudioEngineState()->hooks = {};
}

TEST_F(AudioEngineTest, ALoopTimerPostsOnlyForTheStartItWasArmedFor) {
    SoundHandlers handlers(true, false);
    vcAudioSample* s = Sample(1000, 1000);
    ASSERT_EQ(StartSampleChannel(nullptr, s, Id(9), 1000, 64, 128, -1, 0, 2), 0);
    // The token joins the channel index with the serial of the current start, which is how a late
    // timer is told from a valid one.
    void* token = MakeLoopTimerToken(2, GetAudioEngineState()->channelTable[2].startSerial.load());
    PostSampleLoopEvent(token);
    // No data has been pulled, so the one event here comes from the timer.
    std::vector<SystemEvent> events = TakeSystemEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SYSEVENT_SAMPLELOOP);
    EXPECT_EQ(events[0].id.number, 9);
    // The channel plays another start now: the old timer is stale.
    ASSERT_EQ(StartSampleChannel(nullptr, s, Id(10), 1000, 64, 128, -1, 0, 2), 0);
    PostSampleLoopEvent(token);
    // Neither token matches a start: index 8 is one past the table, and channel 0 has played
    // nothing in this test.
    PostSampleLoopEvent(MakeLoopTimerToken(8, 1));
    PostSampleLoopEvent(MakeLoopTimerToken(0, 0));
    EXPECT_TRUE(TakeSystemEvents().empty());
}

TEST_F(AudioEngineTest, AModuleArrivesRenderedAt48000Hz) {
    ModuleSpec spec;
    ModuleSampleSpec sample;
    // A ramp from -128 to 124. The 64 bytes are 32 words, so the loop set below covers the whole
    // sample.
    for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<int8_t>(i * 4 - 128));
    sample.loopStartWords = 0;
    sample.loopLengthWords = 32;
    spec.samples = {sample};
    spec.orders = {0};
    spec.notes = {{0, 0, 0, 428, 1, 0, 0}};
    // Two players of the same module, so that rendering the expected data does not move the one
    // being played.
    LoadedModule song(spec), reference(spec);
    ASSERT_NE(song.player, nullptr);
    int32_t index = -1;
    vcAudioChannel* c = vctest::ClaimModuleChannel(song.player, &index);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(CurrentAudioOutput()->startModule(c, index), 0);
    EXPECT_EQ(adapter.Last()->format, SAMPLEFMT_STEREO16);
    EXPECT_EQ(adapter.Last()->rate, 48000u);
    // A stereo 16-bit frame takes 4 bytes.
    std::vector<uint8_t> played, want(4000 * 4);
    EXPECT_EQ(adapter.Pull(adapter.Last(), 4000, &played), 4000);
    RenderModuleSamples(reference.player, want.data(), 4000);
    EXPECT_EQ(played, want);
}

// The adapter's server thread fills two halves of one second; the callback
// hands them out and reports the end of the last one.
TEST_F(AudioEngineTest, StreamHalvesAndTheMusicEnd) {
    SoundHandlers handlers(false, false, true);
    vcSoundStream stream{};
    stream.bytesPerFrame = 2;
    stream.rate = 4;  // halves of 4 frames
    stream.format = SAMPLEFMT_MONO16;
    // Two halves of 4 frames at 2 bytes each. Every byte holds its own offset, so the output shows
    // where it was read from.
    std::vector<uint8_t> buffer(16);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i);
    int32_t index = -1;
    vcAudioChannel* c = nullptr;
    ASSERT_EQ(ClaimAudioChannel(nullptr, CHANNEL_MUSICSETUP, Id(12), &index, &c), 0);
    c->stream = &stream;
    c->adapterBuffer = buffer.data();
    // The fields from here on are set by hand to what the server thread would leave: the first
    // half ready to play and the second already read.
    c->framesLeft = 4;
    c->startPending.store(1);
    c->halfFilled.store(1);  // the server has read the second half
    c->state.store(CHANNEL_STREAM);

    std::vector<uint8_t> out(64);
    EXPECT_EQ(AdapterFillChannel(0, 0, out.data(), 6, c), 6);  // first half, then two of the second
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12),
              (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // The pending start is resolved by the first fill, which sets the start time of the stream.
    EXPECT_NE(stream.startTime.load(), 0u);
    c->lastHalfFrames.store(3);  // the stream ended: the next half holds 3 frames
    c->halfFilled.store(1);
    // Two frames are left of the second half, bytes 12 to 15, and three come from the half after
    // it, which wraps to byte 0. That makes 5 of the 8 requested, and the short count goes with
    // the end of the music.
    EXPECT_EQ(AdapterFillChannel(0, 0, out.data(), 8, c), 5);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10),
              (std::vector<uint8_t>{12, 13, 14, 15, 0, 1, 2, 3, 4, 5}));
    std::vector<SystemEvent> events = TakeSystemEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SYSEVENT_MUSICEND);
    EXPECT_EQ(events[0].id.number, 12);
    EXPECT_EQ(c->finished.load(), 1u);
    // The stream and the buffer are locals that are gone before TearDown closes the engine, so the
    // channel has to drop its pointers to them here.
    ClearAudioChannel(c);
}

TEST_F(AudioEngineTest, AVideoSoundtrackReachesTheAdapterBigEndian) {
    vctest::RampSoundtrack track;
    vcVideoSoundLink link = track.Link(2, 22050, 4);
    link.volume = 40;
    ASSERT_EQ(OpenVideoSoundChannel(&link), 0);
    EXPECT_EQ(OwnerType(link.channelIndex), OBJTYPE_VIDEO);
    EXPECT_TRUE(adapter.channels.empty());  // the adapter channel comes with the data
    vcThread thread{};
    vcVideoSoundRing* ring = CreateVideoSoundRing(&link, &thread);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->capacity, 32u);
    // The first feed creates the adapter channel, with the format, rate and volume of the link,
    // and puts 16 of the ring's 32 bytes in place.
    ASSERT_EQ(FeedVideoSound(&thread, ring, &link), 0);
    EXPECT_EQ(link.channel->state.load(), CHANNEL_VIDEO);
    FakeAudioAdapter::Channel* c = adapter.Last();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->format, SAMPLEFMT_STEREO16);
    EXPECT_EQ(c->rate, 22050u);
    EXPECT_EQ(c->volume, 40u);

    // One buffer (4 frames) is there; the rest of a request is silence.
    std::vector<uint8_t> out;
    EXPECT_EQ(adapter.Pull(c, 6, &out), 6);
    std::vector<uint8_t> expected = vctest::BigEndianRamp(1, 8);
    // 8 samples of 2 bytes are real data, and the zeros fill up the 24 bytes of 6 frames.
    expected.resize(24, 0);
    EXPECT_EQ(out, expected);
    // The adapter keeps the ring full.
    ASSERT_EQ(FeedVideoSound(&thread, ring, &link), 0);
    EXPECT_EQ(ring->fill.load(), 32u);
    EXPECT_EQ(adapter.Pull(c, 3, &out), 3);
    // The ramp goes on at 9, right after the last real sample: the silence used up none of the
    // soundtrack.
    EXPECT_EQ(out, vctest::BigEndianRamp(9, 6));
    // 3 frames of 4 bytes were taken from the full ring: 32 - 12 = 20.
    EXPECT_EQ(ring->fill.load(), 20u);

    SetVideoSoundVolume(&link, 10, -1);
    using List = std::vector<std::pair<uint32_t, uintptr_t>>;
    EXPECT_EQ(c->attributes, (std::vector<List>{{{AUDIOATTR_VOLUME, 10}, {0, 0}}}));
    thread.stopRequest = 1;
    EXPECT_EQ(FeedVideoSound(&thread, ring, &link), -1);
    // Copied before the ring is freed, because that also releases the channel and clears it in the
    // link.
    int32_t index = link.channelIndex;
    FreeVideoSoundRing(ring);
    EXPECT_TRUE(c->freed);
    EXPECT_EQ(OwnerType(index), 7);
    EXPECT_EQ(link.channel, nullptr);
}

TEST(AudioEngineAdapter, LocksAndTablesThatCannotBeMade) {
    FakeAudioAdapter adapter;
    adapter.Install(8);
    struct Case {
        int64_t failingAllocation;  // counted from the call below
        bool initGlobals;
        vcErrorCode result;
    };
    const Case cases[] = {
        {1, true, ERR_SEMAPHORE},   // the channel lock
        {2, true, ERR_SEMAPHORE},   // the mixer lock
        {1, false, ERR_MEM},        // the channel table
    };
    for (const Case& c : cases) {
        // Drops what the previous case built, so that InitAudioGlobals has to make both locks
        // again and the allocation count fits the table above.
        FreeAudioGlobals();
        if (!c.initGlobals) {
            ASSERT_EQ(InitAudioGlobals(), 0);
        }
        // Armed only after the setup, since the count starts here. In the last case the locks
        // already exist, so the first allocation is the channel table.
        FailHostAllocationAt(c.failingAllocation);
        vcErrorCode result = c.initGlobals ? InitAudioGlobals() : OpenAudioEngine(nullptr, nullptr);
        FailHostAllocationAt(0);
        EXPECT_EQ(result, c.result) << c.failingAllocation;
        EXPECT_EQ(GetAudioEngineState()->audioEngineOpen, 0u);
    }
    // After the failures a normal start has to work. The globals of the last case still exist, so
    // this also checks that a second init succeeds.
    EXPECT_EQ(InitAudioGlobals(), 0);
    EXPECT_EQ(OpenAudioEngine(nullptr, nullptr), 0);
}

TEST(AudioEngineAdapter, SetAudioAdapter) {
    FakeAudioAdapter adapter;
    FakeAudioAdapter other;
    vcAudioEngineState* e = GetAudioEngineState();
    vcPreloadState* preload = GetPreloadState();
    preload->startupPhase = 0;
    // Plugins reach it through the audio sub-table of their base table.
    auto setAdapter = vcSlot<vcSetAudioAdapterFn>(GetAPIBase()->audioBase, AUDIOSLOT_SETAUDIOADAPTER);
    // In startup phase 0 an adapter is refused, and the engine's pointer stays null.
    EXPECT_EQ(setAdapter(&adapter.info, 0, nullptr), ERR_SETADAPTER);
    EXPECT_EQ(e->audioAdapter, nullptr);

    preload->startupPhase = 1;
    vcTagItem tags[] = {{AUDIOTAG_BUFFERLENGTH, 4096}, {AUDIOTAG_CHANNELS, 4}, {0, 0}};
    EXPECT_EQ(SetAudioAdapter(&adapter.info, AUDIOADAPTER_FIXED, tags), 0);
    EXPECT_EQ(e->audioAdapter, &adapter.info);
    EXPECT_EQ(adapter.info.audioSetting1, 4096u);
    EXPECT_EQ(adapter.info.audioSetting2, 4u);
    EXPECT_EQ(adapter.info.audioAdapterFlags, AUDIOADAPTER_FIXED);
    // A fixed adapter stays; it may still change its buffer length.
    EXPECT_EQ(SetAudioAdapter(&other.info, 0, nullptr), ERR_SETADAPTER);
    // With AUDIOADAPTER_BUFFERONLY only the buffer length is taken, even in phase 0. The channel
    // count of 9 is ignored and 4 stays.
    vcTagItem buffer[] = {{AUDIOTAG_BUFFERLENGTH, 512}, {AUDIOTAG_CHANNELS, 9}, {0, 0}};
    preload->startupPhase = 0;
    EXPECT_EQ(SetAudioAdapter(&adapter.info, AUDIOADAPTER_BUFFERONLY, buffer), 0);
    EXPECT_EQ(adapter.info.audioSetting1, 512u);
    EXPECT_EQ(adapter.info.audioSetting2, 4u);

    // Without the capability; a channel count of 0.
    preload->startupPhase = 1;
    // The fixed adapter is removed by hand; otherwise it would refuse any other adapter before the
    // checks below are reached.
    e->audioAdapter = nullptr;
    other.info.capabilities = 0;
    EXPECT_EQ(SetAudioAdapter(&other.info, 0, nullptr), ERR_WRONGUSAGE);
    // Given back so that the channel count of 0 is the only reason left to refuse.
    other.info.capabilities = PLUGINCAPS_AUDIOADAPTER;
    vcTagItem none[] = {{AUDIOTAG_CHANNELS, 0}, {0, 0}};
    EXPECT_EQ(SetAudioAdapter(&other.info, 0, none), ERR_SETADAPTER);
    EXPECT_EQ(e->audioAdapter, nullptr);

    // Applets compiled before 6.0 cannot install one.
    vcApplet applet{};
    // The version counts only for applets that ask for the check; 5.9 is just below the limit.
    applet.versionCheck = 1;
    applet.compiledMajor = 5;
    applet.compiledMinor = 9;
    SetVersionCheckApplet(&applet);
    EXPECT_EQ(SetAudioAdapter(&other.info, 0, nullptr), ERR_OLDAPPLET);
    SetVersionCheckApplet(nullptr);
    // Phase and adapter are global state, and the adapters of this test are locals, so neither may
    // stay behind for later tests.
    preload->startupPhase = 0;
    e->audioAdapter = nullptr;
}

}  // namespace
