// Sound ends when it has been heard. On a device that accepts everything
// at once and drains at once (ALSA's null and file PCMs, the capture path),
// the end events, IsMusicPlaying, IsSamplePlaying and the music position
// follow the engine's clock as they would on real hardware: a music read
// from a file once and twice, a custom music, a sample.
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
        while (busy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_FALSE(busy());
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

}  // namespace
}  // namespace soundtest
