// Sound ends when it has been heard. On a device that accepts everything
// at once and drains at once (ALSA's null and file PCMs, the capture path),
// the end events, IsMusicPlaying, IsSamplePlaying and the music position
// follow the engine's clock as they would on real hardware: a music read
// from a file once and twice, a custom music, a sample. An end event never
// reaches a script for a sound freed meanwhile, nor a new sound given its
// id.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "media/audio/music_fixture.h"
#include "support/fake_alsa.h"

namespace soundtest {
namespace {

using vctest::SoundHandlers;
using vctest::SystemEvent;
using vctest::TakeSystemEvents;

constexpr uint32_t kStepMs = 10;

class InstantDeviceEnd : public MusicTest {
public:
    InstantDeviceEnd() {
        useAdapter = false;
        alsa.settings.instant = true;
    }
    // Rings the mixer and waits until a pass after the ring is over and
    // the mixer rests with time still to go on the clock (it has done what
    // this moment asks), with no refill of a stream half pending.
    void WaitForRest() {
        const vcMixerState* d = GetMixerState();
        const uint64_t now = PackTime(clock.Now());
        const uint64_t before = d->wakeUps.load();
        WakeMixer();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto busy = [&] {
            if (d->wakeUps.load() <= before || d->restUntil.load() <= now) return true;
            vcAudioEngineState* e = GetAudioEngineState();
            for (int32_t i = 0; e->channelTable && i < e->channelCount; ++i)
                if (e->channelTable[i].decoderThread && e->channelTable[i].refillRequest.load()) return true;
            return false;
        };
        // Judged once: the mixer may start a pass of its own at any time.
        bool settled = false;
        while (!(settled = !busy()) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_TRUE(settled);
    }
    // Channels that have played out and wait to be reaped.
    int FinishedChannels() {
        vcAudioEngineState* e = GetAudioEngineState();
        int n = 0;
        for (int32_t i = 0; e->channelTable && i < e->channelCount; ++i)
            n += e->channelTable[i].state.load() == CHANNEL_FINISHED;
        return n;
    }
    double Number(const char* command, int id) {
        Ok(command, {id});
        return Num(1);
    }
    int64_t MusicPosition(int id) {
        vcSoundAttrQuery q{{id, nullptr}, 0, {0, 0}, nullptr};
        return GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q) == 1 ? int64_t(q.values[0]) : -1;
    }
    vctest::FakeAlsa alsa;
    vctest::FakeAudioClock clock;
};

TEST_F(InstantDeviceEnd, EndsComeWhenTheClockHasPlayedEverything) {
    struct Case {
        const char* name;
        std::function<void()> start;  // sound 1 starts playing
        bool music;
        uint32_t endMs;   // when real hardware has played it all
        uint32_t passMs;  // a music's pass, which its position counts in
    };
    const Case cases[] = {
        {"file music once",
         [this] {
             CountingWave("five.wav", 1, 8000, 8, 40000);
             Ok("openmusic", {1, File("five.wav")});
             Ok("playmusic", {1});
         },
         true, 5000, 5000},
        {"file music twice",
         [this] {
             CountingWave("two.wav", 2, 11025, 16, 22050);
             Ok("openmusic", {1, File("two.wav")});
             Ok("playmusic", {1, 2});
         },
         true, 4000, 2000},
        {"custom music",
         [this] {
             Ok("createmusic", {1, 8000, MONO8});
             Ok("playmusic", {1});
         },
         true, 1500, 0},
        {"sample",
         [this] {
             CountingWave("one.wav", 1, 22050, 16, 22050);
             Ok("loadsample", {1, File("one.wav")});
             Ok("playsample", {1});
         },
         false, 1000, 0},
    };
    // A second and a half, then the end.
    InstallFillHandler([this](vcState*) {
        EXPECT_EQ(CallInside("fillmusicbuffer", {1, "mute", 12000}), 0);
        EXPECT_EQ(CallInside("fillmusicbuffer", {1, "end", 0}), 0);
        return 0;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundHandlers handlers(false, true, true);
        c.start();
        const uint32_t kind = c.music ? SYSEVENT_MUSICEND : SYSEVENT_SAMPLEEND;
        const char* playing = c.music ? "ismusicplaying" : "issampleplaying";
        WaitForRest();
        uint32_t endedAt = 0;
        for (uint32_t ms = 0; ms <= c.endMs + 1000 && !endedAt; ms += kStepMs) {
            if (ms) {
                clock.Advance(kStepMs);
                WaitForRest();
                ReapFinishedChannels();
            }
            const std::vector<SystemEvent> events = TakeSystemEvents();
            const bool stillPlaying = Number(playing, 1) == 1;
            if (events.empty()) {
                ASSERT_TRUE(stillPlaying) << ms;
                if (c.passMs) {
                    EXPECT_EQ(MusicPosition(1), ms % c.passMs) << ms;
                }
                continue;
            }
            ASSERT_EQ(events.size(), 1u) << ms;
            EXPECT_EQ(events[0].kind, kind);
            EXPECT_EQ(events[0].id, (vcObjectId{1, nullptr}));
            EXPECT_FALSE(stillPlaying) << ms;
            endedAt = ms;
        }
        // The first step of the clock at or past the end.
        EXPECT_GE(endedAt, c.endMs);
        EXPECT_LE(endedAt, c.endMs + kStepMs);
        if (c.music) {
            Ok("closemusic", {1});
        } else {
            Ok("freesample", {1});
        }
    }
}

// A sound that has played out while its channel waits to be reaped is
// stopped, paused, freed or replaced onto its id: its channel lets go of it
// first, so the reap that follows reads nothing the free released, and no
// end reaches the script.
TEST_F(InstantDeviceEnd, APlayedOutSoundLetsGoOfItsChannelWhenStoppedOrFreed) {
    struct Case {
        const char* name;
        bool music;
        const char* first;  // a command on the sound before it goes, or null
        bool replaced;      // another sound loaded onto its id, else freed
    };
    const Case cases[] = {
        {"music stopped, then closed", true, "stopmusic", false},
        {"music paused, then closed", true, "pausemusic", false},
        {"music closed", true, nullptr, false},
        {"music replaced", true, nullptr, true},
        {"sample freed", false, nullptr, false},
        {"sample stopped, then freed", false, "stopsample", false},
        {"sample replaced", false, nullptr, true},
    };
    CountingWave("half.wav", 1, 8000, 8, 4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundHandlers handlers(false, true, true);
        const char* load = c.music ? "openmusic" : "loadsample";
        Ok(load, {1, File("half.wav")});
        Ok(c.music ? "playmusic" : "playsample", {1});
        WaitForRest();
        for (int step = 0; step < 100 && FinishedChannels() == 0; ++step) {
            clock.Advance(kStepMs);
            WaitForRest();
        }
        ASSERT_EQ(FinishedChannels(), 1);
        if (c.first) Call(c.first, {1});
        if (c.replaced) {
            Ok(load, {1, File("half.wav")});
        } else {
            Ok(c.music ? "closemusic" : "freesample", {1});
        }
        ReapFinishedChannels();
        Ok("checkevents");
        EXPECT_EQ(FinishedChannels(), 0);
        EXPECT_TRUE(TakeSystemEvents().empty());
        if (c.replaced) Ok(c.music ? "closemusic" : "freesample", {1});
    }
}

// Two samples, or two musics, end in one pass of the mixer; the handler of
// the first frees the second (and loads a new one under its id, playing
// it when it is a sample). The second's end event never arrives, and the
// new sample's own end comes when it has played.
TEST_F(InstantDeviceEnd, NoEndEventArrivesForAFreedSound) {
    enum class Then { Free, Reload, FreeBeforeThePass, NothingThere };
    struct Case {
        const char* name;
        bool music;
        Then then;
    };
    const Case cases[] = {
        {"sample freed", false, Then::Free},
        {"sample freed and loaded again", false, Then::Reload},
        {"sample freed before the pass", false, Then::FreeBeforeThePass},
        {"an event for a sample nobody has", false, Then::NothingThere},
        {"music closed", true, Then::Free},
        {"music closed and opened again", true, Then::Reload},
        {"music closed before the pass", true, Then::FreeBeforeThePass},
        {"an event for a music nobody has", true, Then::NothingThere},
    };
    CountingWave("half.wav", 1, 8000, 8, 4000);
    CountingWave("two.wav", 1, 8000, 8, 16000);
    GetSystemLibState()->singleMusicMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* load = c.music ? "openmusic" : "loadsample";
        const char* free = c.music ? "closemusic" : "freesample";
        std::vector<double> heard;  // the ids the handler got
        std::vector<vcErrorCode> results;
        auto handler = Native([&](vcState* S) {
            PushString(S, "id");
            GetTable(S, 1);
            heard.push_back(GetNumber(S, -1));
            SetStackTop(S, 1);
            if (heard.size() > 1 || c.then == Then::FreeBeforeThePass) return 0;
            results.push_back(CallInside(free, {2}));
            if (c.then == Then::Reload) {
                results.push_back(CallInside(load, {2, File("two.wav")}));
                if (!c.music) results.push_back(CallInside("playsample", {2}));
            }
            return 0;
        });
        Ok("installeventhandler", {Fields({{c.music ? "onmusicend" : "onsampleend", handler}})});
        Ok(load, {1, File("half.wav")});
        Ok(load, {2, File("half.wav")});
        if (c.then == Then::NothingThere) {
            PostSystemEvent(c.music ? SYSEVENT_MUSICEND : SYSEVENT_SAMPLEEND, {9, nullptr}, 0, 1, 0, 1);
        } else {
            if (c.music) {
                Ok("playmusic", {1});
                Ok("playmusic", {2});
            } else {
                Ok("playsample", {1, 1, 2, 1});
            }
            WaitForRest();
            // Both end at half a second: the pass that finds the one finds
            // the other.
            for (int step = 0; step < 60 && FinishedChannels() == 0; ++step) {
                clock.Advance(kStepMs);
                WaitForRest();
            }
            ASSERT_EQ(FinishedChannels(), 2);
        }
        if (c.then == Then::FreeBeforeThePass) Ok(free, {2});
        Ok("checkevents");
        EXPECT_EQ(heard, c.then == Then::NothingThere ? std::vector<double>{} : std::vector<double>{1});
        for (vcErrorCode r : results) EXPECT_EQ(r, 0);
        if (c.then == Then::Reload && !c.music) {
            // The new sample ends two seconds on, once.
            for (int step = 0; step < 250 && heard.size() < 2; ++step) {
                clock.Advance(kStepMs);
                WaitForRest();
                Ok("checkevents");
            }
            EXPECT_EQ(heard, (std::vector<double>{1, 2}));
        }
        Ok("installeventhandler", {Fields({{c.music ? "onmusicend" : "onsampleend", 0}})});
        for (int id : {1, 2}) Call(free, {id});
        TakeSystemEvents();
    }
}

}  // namespace
}  // namespace soundtest
