// Playing samples: through the in-process adapter (channels, volumes,
// times and the loop and end events on the test's clock) and through ALSA's
// file output (the bytes a channel played, channels given back on failure);
// NOSOUND and FORCESOUND.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/audio/sample_plugin_slots.h"
#include "media/audio/sound_fixture.h"
#include "support/alsa_capture.h"
#include "support/noted_termination.h"

namespace soundtest {
namespace {

using vctest::FakeAudioAdapter;
using vctest::SoundHandlers;
using vctest::SystemEvent;
using vctest::TakeSystemEvents;

class SamplePlay : public SoundTest {
public:
    // A MONO8 sample of `frames` frames at 8000 Hz.
    void Make(int id, int frames) {
        std::vector<double> values(size_t(frames), 5);
        Ok("createsample", {id, List(values), 8000, MONO8});
    }
    vcAudioChannel* Channel(int index) { return &GetAudioEngineState()->channelTable[index]; }
};

TEST_F(SamplePlay, UpToFourSamplesStartTogether) {
    Make(1, 100);
    Make(2, 100);
    Ok("playsample", {1, 2, 2, Fields({{"volume", 80}})});
    ASSERT_EQ(adapter.channels.size(), 2u);
    EXPECT_EQ(Channel(0)->playsWanted, 2u);
    EXPECT_EQ(Channel(0)->volume.load(), 64u);
    EXPECT_EQ(Channel(1)->playsWanted, 1u);
    EXPECT_EQ(Channel(1)->volume.load(), 64u);  // 80 is clamped
    EXPECT_EQ(Channel(1)->owner, (vcObjectId{2, nullptr}));

    Ok("ischannelplaying", {1});
    ASSERT_EQ(GetStackTop(L), 3);
    EXPECT_EQ(Num(1), 1);
    EXPECT_EQ(Num(2), OBJTYPE_SAMPLE);
    EXPECT_EQ(Num(3), 1);
    Ok("ischannelplaying", {3});
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(Call("ischannelplaying", {9}), ERR_CHANNELRANGE);
    Ok("havefreechannel");
    EXPECT_EQ(Num(1), 3);
    Ok("issampleplaying", {2});
    EXPECT_EQ(Num(1), 1);

    // A plugin may not take a playing sample's data.
    vcPluginObjectId id{1, nullptr};
    vcSampleDescriptor d{};
    EXPECT_EQ(ObtainSample(&id, 1, 0, &d), nullptr);

    EXPECT_EQ(Call("insertsample", {1, 2, 0}), ERR_MODIFYPSMP);
    EXPECT_EQ(Call("playsample", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("playsample", {1, Fields({{"time", 0}})}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("playsample", {1, Fields({{"pitch", 100}})}), ERR_LOWFREQ);
    // "times" wins over "time"; a channel of its own.
    Ok("playsample", {2, Fields({{"time", 3000}, {"times", 2}, {"channel", 5}})});
    EXPECT_EQ(Channel(4)->playsWanted, 2u);
    Ok("setchannelvolume", {5, 10});
    EXPECT_EQ(Sample(2)->volume, 10u);
    Ok("stopchannel", {5});
    Ok("stopsample", {1});
    Ok("ischannelplaying", {1});
    EXPECT_EQ(Num(1), 0);
}

// A channel option anywhere in the number range: a channel of the engine,
// any free one (0), or out of range, never an index computed past the ends.
TEST_F(SamplePlay, ChannelsAtTheEndsOfTheRangeAreOutOfRange) {
    Make(1, 100);
    struct Case {
        double channel;
        vcErrorCode code;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{-2147483648.0, ERR_CHANNELRANGE}, {-inf, ERR_CHANNELRANGE}, {std::nan(""), ERR_CHANNELRANGE},
                          {-2147483649.0, ERR_CHANNELRANGE}, {-1, ERR_CHANNELRANGE},   {0, 0},
                          {4, 0},                            {9, ERR_CHANNELRANGE},    {2147483647.0, ERR_CHANNELRANGE},
                          {inf, ERR_CHANNELRANGE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(Call("playsample", {1, Fields({{"channel", c.channel}})}), c.code);
        Ok("stopsample", {1});
    }
}

// The commands that store a sample's rate refuse what PlaySample refuses,
// with its code, and change nothing: a stored rate always plays.
// A termination signal ends the wait for a sample's end while it plays on.
TEST_F(SamplePlay, ATerminationSignalEndsTheWaitForTheEnd) {
    Make(1, 100);
    Ok("playsample", {1});
    vctest::NotedTermination termination;
    EXPECT_EQ(Call("waitsampleend", {1}), 0);
    Ok("issampleplaying", {1});
    EXPECT_EQ(Num(1), 1);
}

TEST_F(SamplePlay, RatesAreRefusedWhereTheyAreSet) {
    Make(1, 100);
    Make(3, 100);
    struct Case {
        double rate;
        vcErrorCode code;
    };
    const Case cases[] = {{255.9, ERR_LOWFREQ},
                          {256, 0},
                          {768000, 0},
                          {768000.5, 0},
                          {768001, ERR_ALSAPCM},
                          {1e9, ERR_ALSAPCM},
                          {4294967295.0, ERR_ALSAPCM},
                          {1e300, ERR_ALSAPCM},
                          {std::nan(""), ERR_LOWFREQ}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Call("playsample", {1, Fields({{"pitch", c.rate}})}), c.code);
        Ok("stopsample", {1});
        const uint32_t pitch = Sample(1)->pitch;
        EXPECT_EQ(Call("setpitch", {1, c.rate}), c.code);
        EXPECT_EQ(Sample(1)->pitch, c.code ? pitch : uint32_t(c.rate));
        Ok("playsample", {1});
        Ok("stopsample", {1});
        // A refused create leaves no sample and keeps the one of its id.
        const vcSample* kept = Sample(3);
        EXPECT_EQ(Call("createsample", {2, List({1}), c.rate}), c.code);
        EXPECT_EQ(Call("mixsample", {3, 1, c.rate, MONO8, 1, Fields({})}), c.code);
        EXPECT_EQ(Sample(3) == kept, c.code != 0);
        if (c.code) {
            EXPECT_EQ(Call("playsample", {2}), ERR_FINDSAMPLE);
            continue;
        }
        Ok("playsample", {2, 1, 3, 1});
        Ok("stopsample", {2});
        Ok("stopsample", {3});
        Ok("freesample", {2});
    }
}

TEST_F(SamplePlay, LoopAndEndEventsCarryTimeAndStarts) {
    SoundHandlers handlers(true, true);
    Make(1, 8000);  // one second
    Ok("playsample", {1, Fields({{"time", 2500}})});
    FakeAudioAdapter::Channel* c = adapter.Last();
    ASSERT_NE(c, nullptr);
    uint32_t total = 0;
    while (adapter.Pull(c, 1000) == 1000) total += 1000;
    EXPECT_EQ(total, 24000u);  // three whole passes
    std::vector<SystemEvent> events = TakeSystemEvents();
    ASSERT_EQ(events.size(), 4u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, 6u);
        EXPECT_EQ(events[i].count, i + 1);
    }
    EXPECT_EQ(events[3].kind, 5u);
    EXPECT_EQ(events[3].value, 2500u);
    EXPECT_EQ(events[3].count, 3u);
    EXPECT_EQ(events[3].id, (vcObjectId{1, nullptr}));
}

TEST_F(SamplePlay, PluginsBorrowAndCopySampleData) {
    Make(1, 3);
    vcPluginObjectId id{1, nullptr};
    vcSampleDescriptor d{};
    void* loan = ObtainSample(&id, 0, 0, &d);
    ASSERT_NE(loan, nullptr);
    EXPECT_EQ(d.frames, 3u);
    EXPECT_EQ(d.channels, 1u);
    EXPECT_EQ(d.bits, 8u);
    EXPECT_EQ(d.rate, 8000u);
    EXPECT_EQ(d.flags, 0u);
    EXPECT_NE(d.data, Sample(1)->audio->data);
    static_cast<uint8_t*>(d.data)[0] = 7;
    ReleaseSample(loan);  // the copy goes back
    EXPECT_EQ(Data(1), (Bytes8{7, 133, 133}));
    loan = ObtainSample(&id, 1, 0, &d);
    EXPECT_EQ(d.data, Sample(1)->audio->data);
    ReleaseSample(loan);
    id.number = 2;
    EXPECT_EQ(ObtainSample(&id, 1, 0, &d), nullptr);
}

class NoSound : public SoundTest {};

// Without sound samples are still made, changed, saved and freed, and
// answer as silent ones; playing and the channels do nothing (a channel
// answers that it plays nothing), and the device is never opened.
TEST_F(NoSound, SamplesAreMadeButNothingPlays) {
    GetSoundLibState()->noSound = 1;
    Ok("createsample", {1, List({1, 2, 3}), 8000});
    Ok("savesample", {1, File("x.wav")});
    Ok("loadsample", {2, File("x.wav")});
    Ok("mixsample", {3, 2, 8000, 0, 1, Fields({})});
    Ok("insertsample", {2, 3, 0});
    Ok("getsampledata", {2});
    EXPECT_EQ(Num(2), 5);
    const std::vector<std::pair<const char*, std::vector<Arg>>> calls = {
        {"playsample", {1}},
        {"stopsample", {1}},
        {"setvolume", {1, 3}},
        {"waitsampleend", {1}},
    };
    for (const auto& [name, args] : calls) {
        EXPECT_EQ(Call(name, args), 0) << name;
        EXPECT_EQ(GetStackTop(L), 0) << name;
    }
    Ok("ischannelplaying", {1});
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(Num(1), 0);
    Ok("issampleplaying", {1});
    EXPECT_EQ(Num(1), 0);
    Ok("freesample", {1});
    EXPECT_EQ(Call("issampleplaying", {1}), ERR_FINDSAMPLE);
    EXPECT_EQ(Call("loadsample", {4, "missing.wav"}), ERR_READFILE);
    EXPECT_EQ(adapter.opened, 0);
    Ok("getchannels");
    EXPECT_EQ(Num(1), 0);
    Ok("issound");
    EXPECT_EQ(Num(1), 0);
}

// A device that fails to open: samples are still made and playing stays
// silent, unless sound is forced.
TEST_F(NoSound, AFailedDeviceIsAnErrorOnlyWhenForced) {
    adapter.refuseOpen = true;
    Ok("createsample", {1, List({1, 2, 3}), 8000});
    Ok("playsample", {1});
    EXPECT_EQ(GetStackTop(L), 0);
    Ok("issampleplaying", {1});
    EXPECT_EQ(Num(1), 0);
    Ok("forcesound", {1});
    EXPECT_EQ(Call("createsample", {2, List({1}), 8000}), ERR_OPENAUDIO);
    EXPECT_EQ(Call("playsample", {1}), ERR_OPENAUDIO);
    Ok("forcesound", {0});
    Ok("issound");
    EXPECT_EQ(Num(1), 0);
    adapter.refuseOpen = false;
    Ok("openaudio");
    Ok("issound");
    EXPECT_EQ(Num(1), 1);
}

class AlsaPlay : public SamplePlay {
public:
    AlsaPlay() { useAdapter = false; }
    vctest::AlsaCapture capture;
};

TEST_F(AlsaPlay, APlayingSamplesCaptureHoldsItsBytes) {
    Ok("createsample", {1, List({1, -1, 300, -300, 32767}), 11025, MONO16});
    Ok("playsample", {1});
    Ok("waitsampleend", {1});
    Ok("issampleplaying", {1});
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(capture.Read("11025-1-S16_BE"), Data(1));
}

TEST_F(AlsaPlay, AFailingLaterSampleGivesTheCallsChannelsBack) {
    Make(1, 100);
    EXPECT_EQ(Call("playsample", {1, 1, 99, 1}), ERR_FINDSAMPLE);
    EXPECT_EQ(Channel(0)->state.load(), CHANNEL_FREE);
    Ok("havefreechannel");
    EXPECT_EQ(Num(1), 1);
    EXPECT_EQ(Call("playsample", {1, 1, 1, Fields({{"pitch", 10}})}), ERR_LOWFREQ);
    EXPECT_EQ(Channel(0)->state.load(), CHANNEL_FREE);
}

}  // namespace
}  // namespace soundtest
