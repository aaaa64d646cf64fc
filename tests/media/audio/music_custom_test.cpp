// Custom musics fed from a FillMusicBuffer handler, through the in-process
// adapter: the first call for two seconds, blocks of script values,
// silence and samples, a dry queue, the end block and the music-end event,
// the buffer space the dispatcher asks for, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/memory.h"
#include "media/audio/music_fixture.h"

namespace soundtest {
namespace {

using vctest::SoundHandlers;
using vctest::TakeSystemEvents;

class CustomMusic : public MusicTest {
public:
    struct HandlerCall {
        double samples;
        double count;
    };
    // A handler that records its calls and runs `feed` on each.
    void Handler(std::function<void(int call)> feed) {
        InstallFillHandler([this, feed](vcState* S) {
            PushString(S, "samples");
            GetTable(S, 1);
            PushString(S, "count");
            GetTable(S, 1);
            calls.push_back({GetNumber(S, -2), GetNumber(S, -1)});
            SetStackTop(S, 1);
            feed(int(calls.size()));
            return 0;
        });
    }
    // FillMusicBuffer(1, "pcm", n, {data = {first, first + 1, ...}}).
    vcErrorCode FeedCounting(int first, int frames) {
        NewTable(L);
        PushString(L, "data");
        NewTable(L);
        for (int i = 0; i < frames; ++i) {
            PushNumber(L, first + i);
            SetTableIndexRaw(L, -2, i);
        }
        SetTableRaw(L, -3);
        Kept t = Keep();
        return CallInside("fillmusicbuffer", {1, "pcm", frames, t});
    }
    std::vector<HandlerCall> calls;
    std::vector<vcErrorCode> results;
    vctest::FakeAudioClock clock;
};

TEST_F(CustomMusic, WithoutAHandlerNothingIsMade) {
    EXPECT_EQ(Call("createmusic", {1, 8000, MONO8}), ERR_NOFMBHANDLER);
    EXPECT_EQ(Call("ismusicplaying", {1}), ERR_FINDMUSIC);
    EXPECT_EQ(GetSoundLibState()->musicList.head, nullptr);
    // Outside a handler FillMusicBuffer is refused.
    EXPECT_EQ(Call("fillmusicbuffer", {1, "mute", 10}), ERR_NOMUSICCB);
}

TEST_F(CustomMusic, TheHandlerFeedsBlocksThatPlayInOrder) {
    Handler([this](int call) {
        if (call == 1) {
            results.push_back(FeedCounting(10, 3));
            results.push_back(CallInside("fillmusicbuffer", {1, "MUTE", 2}));
        }
    });
    EXPECT_EQ(Call("createmusic", {1, 200, MONO8}), ERR_LOWFREQ);
    EXPECT_EQ(Call("createmusic", {1, 8000, 7}), ERR_WRONGUSAGE);
    Ok("createmusic", {1, 8000, MONO8});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].samples, 16000);  // two seconds at once
    EXPECT_EQ(calls[0].count, 0);
    EXPECT_EQ(results, (std::vector<vcErrorCode>{0, 0}));
    EXPECT_EQ(static_cast<vcSoundStream*>(Music(1)->source)->feed->framesFed, 5u);
    vcObjectId id{};
    uint32_t fed = 0;
    EXPECT_EQ(GetMusicBufferSpace(&id, &fed), 0u);  // not playing yet

    Ok("playmusic", {1});
    std::vector<uint8_t> played;
    adapter.Pull(adapter.Last(), 8, &played);
    // Script values are the bytes as they come; silence and a dry queue are 128.
    EXPECT_EQ(played, (std::vector<uint8_t>{10, 11, 12, 128, 128, 128, 128, 128}));
    EXPECT_EQ(GetMusicBufferSpace(&id, &fed), 8000u);
    EXPECT_EQ(id, (vcObjectId{1, nullptr}));
    EXPECT_EQ(fed, 5u);
    EXPECT_EQ(GetSoundStreamFormatName(static_cast<vcSoundStream*>(Music(1)->source)), std::string("Custom stream"));
    EXPECT_EQ(Call("seekmusic", {1, 0}), ERR_SEEKFORMAT);
}

// A rate no output plays is refused before anything is made, with the code
// PlaySample gives it; a create whose first feed fails leaves no music.
TEST_F(CustomMusic, ARefusedCreateLeavesNoMusic) {
    Handler([](int) {});
    struct Case {
        double rate;
        vcErrorCode code;
    };
    const Case cases[] = {
        {255.9, ERR_LOWFREQ}, {256, 0}, {768000, 0}, {768001, ERR_ALSAPCM}, {4294967295.0, ERR_ALSAPCM},
        {1e300, ERR_ALSAPCM}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call("createmusic", {5, c.rate, MONO8}), c.code) << c.rate;
        vcMusic* m = nullptr;
        EXPECT_EQ(FindMusicById({5, nullptr}, &m), c.code ? ERR_FINDMUSIC : 0) << c.rate;
        if (c.code) continue;
        Ok("playmusic", {5});
        Ok("closemusic", {5});
    }
    InstallFillHandler([](vcState* S) { return RaiseError(S, ERR_WRONGUSAGE); });
    EXPECT_EQ(Call("createmusic", {6, 8000, MONO8}), ERR_WRONGUSAGE);
    EXPECT_EQ(GetSoundLibState()->musicList.head, nullptr);
    EXPECT_EQ(Call("playmusic", {6}), ERR_FINDMUSIC);
}

// A handler that stops feeding (at the end of its data, say) leaves the
// stream wanting: CheckEvents asks it once and returns. (At its 50th call
// the handler ends the stream, so a CheckEvents that kept asking ends too.)
TEST_F(CustomMusic, CheckEventsCallsAHandlerThatStopsFeedingOnce) {
    Handler([this](int call) {
        if (call == 50) results.push_back(CallInside("fillmusicbuffer", {1, "end", 0}));
    });
    Ok("createmusic", {1, 8000, MONO8});
    Ok("playmusic", {1});
    for (int round = 1; round <= 3; ++round) {
        const size_t before = calls.size();
        Ok("checkevents");
        EXPECT_EQ(calls.size(), before + 1) << round;
    }
    EXPECT_TRUE(results.empty());
}

TEST_F(CustomMusic, BlockKindsAndWidths) {
    Ok("createsample", {5, List({100, -100}), 8000, MONO16});
    Handler([this](int call) {
        if (call != 1) return;
        // 16-bit values are signed and big-endian; a missing or odd value is silence.
        NewTable(L);
        PushString(L, "data");
        NewTable(L);
        PushNumber(L, 258);
        SetTableIndexRaw(L, -2, 0);
        PushString(L, "x");
        SetTableIndexRaw(L, -2, 1);
        PushNumber(L, -2.7);
        SetTableIndexRaw(L, -2, 2);
        SetTableRaw(L, -3);
        Kept t = Keep();
        results.push_back(CallInside("fillmusicbuffer", {1, "pcm", 2, t}));
        // A sample's frames, converted to the stream's format, looping.
        results.push_back(CallInside("fillmusicbuffer", {1, "sample", 3, Fields({{"id", 5}})}));
        results.push_back(CallInside("fillmusicbuffer", {1, "sample", 1, Fields({{"id", 9}})}));
        results.push_back(CallInside("fillmusicbuffer", {1, "pcm", 1, Fields({{"data", 1}})}));
        results.push_back(CallInside("fillmusicbuffer", {1, "noise", 1}));
        results.push_back(CallInside("fillmusicbuffer", {1, "mute", -1}));
        results.push_back(CallInside("fillmusicbuffer", {2, "mute", 1}));
        FailHostAllocationAt(1);
        results.push_back(CallInside("fillmusicbuffer", {1, "mute", 1000}));
        FailHostAllocationAt(0);
    });
    Ok("createmusic", {1, 8000, STEREO16});
    EXPECT_EQ(results, (std::vector<vcErrorCode>{0, 0, ERR_FINDSAMPLE, ERR_WRONGUSAGE, ERR_WRONGUSAGE, ERR_WRONGUSAGE,
                                                  ERR_FINDMUSIC, ERR_MEM}));
    Ok("playmusic", {1});
    std::vector<uint8_t> played;
    adapter.Pull(adapter.Last(), 6, &played);
    EXPECT_EQ(played, (std::vector<uint8_t>{1, 2, 0, 0, 0xFF, 0xFE, 0, 0,          // pcm
                                            0, 100, 0, 100, 0xFF, 0x9C, 0xFF, 0x9C,  // sample
                                            0, 100, 0, 100, 0, 0, 0, 0}));           // sample, then dry
}

TEST_F(CustomMusic, AnEndBlockEndsTheMusicOnceItsFramesPlayed) {
    Handler([this](int call) {
        if (call != 1) return;
        results.push_back(FeedCounting(1, 100));
        results.push_back(CallInside("fillmusicbuffer", {1, "End", 0}));
    });
    SoundHandlers handlers(false, false, true);  // after the installation, which sets them too
    Ok("createmusic", {1, 8000, MONO8});
    Ok("playmusic", {1});
    vctest::FakeAudioAdapter::Channel* out = adapter.Last();
    std::vector<uint8_t> played;
    EXPECT_EQ(adapter.Pull(out, 60, &played), 60);
    EXPECT_TRUE(TakeSystemEvents().empty());
    EXPECT_EQ(adapter.Pull(out, 60, &played), 40);
    EXPECT_EQ(played.back(), 100);
    std::vector<vctest::SystemEvent> events = TakeSystemEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SYSEVENT_MUSICEND);
    vcObjectId id{};
    uint32_t fed = 0;
    EXPECT_EQ(GetMusicBufferSpace(&id, &fed), 0u);  // ended: no more calls for data
    clock.Advance(1001);
    ReapFinishedChannels();
    EXPECT_EQ(Music(1)->state, MUSICSTATE_STOPPED);
    // The next play empties the queue and asks the handler afresh.
    Ok("playmusic", {1});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].samples, 16000);
}

TEST_F(CustomMusic, MusicCommandsInsideAHandlerAreRefused) {
    Handler([this](int call) {
        if (call != 2) return;
        results.push_back(CallInside("stopmusic", {1}));
        results.push_back(CallInside("playmusic", {2}));
        results.push_back(CallInside("closemusic", {1}));
        results.push_back(CallInside("createmusic", {3, 8000, MONO8}));
        results.push_back(CallInside("flushmusicbuffer", {1}));
    });
    Ok("createmusic", {1, 8000, MONO8});
    CountingWave("a.wav", 1, 8000, 8, 100);
    Ok("openmusic", {2, File("a.wav")});
    Ok("playmusic", {1});
    vcEventMessage msg{};
    ASSERT_EQ(CallFillMusicBufferHandler(L, &msg, {1, nullptr}, 10, 0, 1), 0);
    EXPECT_EQ(results, (std::vector<vcErrorCode>(5, ERR_NOCALLBACK)));
    EXPECT_EQ(Music(1)->state, MUSICSTATE_PLAYING);
    // FlushMusicBuffer outside: a full stop and a fresh start.
    EXPECT_EQ(Call("flushmusicbuffer", {2}), ERR_WRONGUSAGE);
    Ok("flushmusicbuffer", {1});
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(Music(1)->state, MUSICSTATE_PLAYING);
}

// A handler may not close, free or replace its own music, whoever called
// it: CreateMusic, PlayMusic or the event pass. CloseMusic, FreeModule and
// an OpenMusic or LoadModule onto its id answer 1478 there as StopMusic
// does, and the music stays whole.
TEST_F(CustomMusic, AHandlerCannotCloseItsOwnMusicWhoeverCallsIt) {
    enum class Caller { Create, Play, EventPass };
    struct Case {
        const char* name;
        Caller caller;
        const char* command;
    };
    const Case cases[] = {
        {"CreateMusic, CloseMusic", Caller::Create, "closemusic"},
        {"CreateMusic, FreeModule", Caller::Create, "freemodule"},
        {"PlayMusic, CloseMusic", Caller::Play, "closemusic"},
        {"PlayMusic, FreeModule", Caller::Play, "freemodule"},
        {"event pass, CloseMusic", Caller::EventPass, "closemusic"},
        {"event pass, FreeModule", Caller::EventPass, "freemodule"},
        {"CreateMusic, OpenMusic onto its id", Caller::Create, "openmusic"},
        {"PlayMusic, LoadModule onto its id", Caller::Play, "loadmodule"},
        {"event pass, OpenMusic onto its id", Caller::EventPass, "openmusic"},
        {"event pass, LoadModule onto its id", Caller::EventPass, "loadmodule"},
    };
    CountingWave("other.wav", 1, 8000, 8, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        results.clear();
        // CreateMusic makes the first call, PlayMusic after a stop the second,
        // the event pass the third.
        const int closingCall = c.caller == Caller::Create ? 1 : c.caller == Caller::Play ? 2 : 3;
        Handler([this, &c, closingCall](int call) {
            if (call <= 2) FeedCounting(1, 10);  // each start empties the queue
            if (call == closingCall) {
                results.push_back(CallInside("stopmusic", {1}));
                const bool opens = std::strcmp(c.command, "closemusic") && std::strcmp(c.command, "freemodule");
                results.push_back(CallInside(c.command, opens ? std::vector<Arg>{1, File("other.wav")}
                                                               : std::vector<Arg>{1}));
            }
        });
        Ok("createmusic", {1, 8000, MONO8});
        if (c.caller != Caller::Create) {
            Ok("playmusic", {1});
            Ok("stopmusic", {1});
            Ok("playmusic", {1});
        }
        if (c.caller == Caller::EventPass) {
            vcEventMessage msg{};
            ASSERT_EQ(CallFillMusicBufferHandler(L, &msg, {1, nullptr}, 10, 0, 1), 0);
        }
        EXPECT_EQ(results, (std::vector<vcErrorCode>{ERR_NOCALLBACK, ERR_NOCALLBACK}));
        ASSERT_NE(Music(1), nullptr);
        EXPECT_EQ(Music(1)->pin.closed, 0u);
        EXPECT_EQ(Music(1)->state, c.caller == Caller::Create ? MUSICSTATE_STOPPED : MUSICSTATE_PLAYING);
        // Whole: it plays the blocks it was fed, and closes outside.
        if (c.caller == Caller::Create) Ok("playmusic", {1});
        std::vector<uint8_t> played;
        adapter.Pull(adapter.Last(), 3, &played);
        EXPECT_EQ(played, (std::vector<uint8_t>{1, 2, 3}));
        Ok("closemusic", {1});
        EXPECT_EQ(Call("ismusicplaying", {1}), ERR_FINDMUSIC);
        EXPECT_EQ(ChannelOf(1), nullptr);
        EXPECT_EQ(GetSoundLibState()->musicList.head, nullptr);
    }
}

// Nor may a handler stop a music that plays from a file by closing it or
// loading another onto its id, whoever called the handler: 1478, and the
// music plays on. One that does not play, or has played out and waits for
// its end to be told, is replaced.
TEST_F(CustomMusic, AHandlerCannotCloseOrReplaceAPlayingMusic) {
    enum class Caller { Create, EventPass };
    enum class Other { Playing, Stopped, PlayedOut };
    struct Case {
        const char* name;
        Caller caller;
        const char* command;
        Other other;
    };
    const Case cases[] = {
        {"CreateMusic, OpenMusic", Caller::Create, "openmusic", Other::Playing},
        {"CreateMusic, LoadModule", Caller::Create, "loadmodule", Other::Playing},
        {"CreateMusic, CloseMusic", Caller::Create, "closemusic", Other::Playing},
        {"event pass, OpenMusic", Caller::EventPass, "openmusic", Other::Playing},
        {"event pass, LoadModule", Caller::EventPass, "loadmodule", Other::Playing},
        {"event pass, CloseMusic", Caller::EventPass, "closemusic", Other::Playing},
        {"event pass, FreeModule", Caller::EventPass, "freemodule", Other::Playing},
        {"event pass, OpenMusic onto a stopped one", Caller::EventPass, "openmusic", Other::Stopped},
        {"event pass, OpenMusic onto one played out", Caller::EventPass, "openmusic", Other::PlayedOut},
    };
    CountingWave("playing.wav", 1, 8000, 8, 100);
    CountingWave("other.wav", 1, 8000, 8, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        calls.clear();
        const int call = c.caller == Caller::Create ? 1 : 2;
        Handler([this, &c, call](int n) {
            if (n != call) return;
            const bool opens = std::strcmp(c.command, "closemusic") && std::strcmp(c.command, "freemodule");
            results.push_back(
                CallInside(c.command, opens ? std::vector<Arg>{2, File("other.wav")} : std::vector<Arg>{2}));
        });
        Ok("openmusic", {2, File("playing.wav")});
        if (c.other != Other::Stopped) Ok("playmusic", {2});
        if (c.other == Other::PlayedOut) {
            std::vector<uint8_t> played;
            adapter.Pull(adapter.Last(), 200, &played);
            ASSERT_EQ(played.size(), 100u);
            ASSERT_EQ(Music(2)->state, MUSICSTATE_PLAYING);  // until the reaper marks it stopped
        }
        Ok("createmusic", {1, 8000, MONO8});
        if (c.caller == Caller::EventPass) {
            vcEventMessage msg{};
            ASSERT_EQ(CallFillMusicBufferHandler(L, &msg, {1, nullptr}, 10, 0, 1), 0);
        }
        ASSERT_EQ(results.size(), 1u);
        const bool playing = c.other == Other::Playing;
        EXPECT_EQ(results[0], playing ? ERR_NOCALLBACK : 0);
        ASSERT_NE(Music(2), nullptr);
        if (playing) {
            EXPECT_EQ(Music(2)->state, MUSICSTATE_PLAYING);
            EXPECT_NE(ChannelOf(2), nullptr);
            EXPECT_STREQ(Music(2)->fileName, File("playing.wav").c_str());
        } else {
            EXPECT_STREQ(Music(2)->fileName, File("other.wav").c_str());
        }
        Ok("closemusic", {1});
        Ok("closemusic", {2});
        EXPECT_EQ(GetSoundLibState()->musicList.head, nullptr);
    }
}

// A handler that runs the event pass itself (CheckEvent calls the handler
// again, nested) still feeds its music after the nested call returns.
TEST_F(CustomMusic, AHandlerFeedsBeforeAndAfterANestedEventPass) {
    int depth = 0;
    bool nestedRan = false, done = false;
    Handler([&](int) {
        if (depth > 0) {
            nestedRan = true;
            return;
        }
        if (done || Music(1)->state != MUSICSTATE_PLAYING) return;
        done = true;
        ++depth;
        results.push_back(FeedCounting(1, 10));
        results.push_back(CallInside("checkevent", {}));
        results.push_back(FeedCounting(11, 10));
        --depth;
    });
    Ok("createmusic", {1, 8000, MONO8});
    Ok("playmusic", {1});
    Ok("checkevent");
    ASSERT_TRUE(done);
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(results, (std::vector<vcErrorCode>{0, 0, 0}));
    EXPECT_EQ(static_cast<vcSoundStream*>(Music(1)->source)->feed->framesFed, 20u);
    // Outside every handler it is refused again.
    EXPECT_EQ(Call("fillmusicbuffer", {1, "mute", 10}), ERR_NOMUSICCB);
}

}  // namespace
}  // namespace soundtest
