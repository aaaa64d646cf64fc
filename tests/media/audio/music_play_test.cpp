// Musics from files through the in-process adapter on the test's clock:
// the state rules and the one-music rule, pausing and resuming where the
// output was, passes looping inside a half, the end event and its second
// of grace, seeking, the format questions and the music attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/host/threads.h"
#include "core/runtime/memory.h"
#include "core/streams/adapters.h"

#include "media/audio/music_fixture.h"
#include "support/allocation_budget.h"

namespace soundtest {
namespace {

using vctest::SoundHandlers;
using vctest::SystemEvent;
using vctest::TakeSystemEvents;

class MusicPlay : public MusicTest {
public:
    vctest::FakeAudioClock clock;
};

TEST_F(MusicPlay, StateRulesAndOneMusicAtATime) {
    CountingWave("a.wav", 1, 8000, 8, 8000);
    CountingWave("b.wav", 1, 8000, 8, 8000);
    Ok("openmusic", {1, File("a.wav")});
    Ok("loadmodule", {2, File("b.wav")});  // the module names are the same commands
    EXPECT_EQ(Call("playmusic", {3}), ERR_FINDMUSIC);
    EXPECT_EQ(Call("stopmusic"), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("resumemusic"), ERR_WRONGUSAGE);

    Ok("playmusic", {1, Fields({{"volume", 80}, {"times", 2}})});
    EXPECT_EQ(ChannelOf(1)->volume.load(), 64u);  // kept within 0..64
    EXPECT_EQ(ChannelOf(1)->playsWanted, 2u);
    EXPECT_EQ(Call("playmusic", {1}), ERR_MUSPLAYING);
    EXPECT_EQ(Call("resumemusic", {1}), ERR_MUSNOTPAUSED);
    Ok("pausemusic");  // the music started last
    EXPECT_EQ(ChannelOf(1), nullptr);
    EXPECT_EQ(Call("playmusic", {1}), ERR_MUSPAUSED);
    Ok("resumemusic");  // the music paused last
    Ok("ismusicplaying", {1});
    EXPECT_EQ(Num(1), 1);
    Ok("stopmusic", {1});
    EXPECT_EQ(Call("resumemusic", {1}), ERR_MUSNOTPAUSED);

    // With the default switch a new music stops the one that plays.
    Ok("playmusic", {1});
    Ok("playmusic", {2});
    EXPECT_EQ(Music(1)->state, MUSICSTATE_STOPPED);
    EXPECT_EQ(ChannelOf(1), nullptr);
    Ok("ischannelplaying", {1});
    EXPECT_EQ(Num(2), OBJTYPE_MUSIC);
    EXPECT_EQ(Num(3), 2);
    // Switched off, both play; StopChannel stops a music fully.
    GetSystemLibState()->singleMusicMode = 0;
    Ok("playmusic", {1});
    EXPECT_EQ(Music(2)->state, MUSICSTATE_PLAYING);
    Ok("setchannelvolume", {2, 20});
    EXPECT_EQ(Music(1)->volume, 20u);
    Ok("stopchannel", {2});
    EXPECT_EQ(Music(1)->state, MUSICSTATE_STOPPED);
    Ok("closemusic", {2});
    EXPECT_EQ(ChannelOf(2), nullptr);
    EXPECT_EQ(Call("ismusicplaying", {2}), ERR_FINDMUSIC);
}

// A 2 s stream played without end: 2.5 s in, the pause is in pass 2 at 0.5 s.
TEST_F(MusicPlay, APauseKeepsThePassAndThePosition) {
    CountingWave("two.wav", 1, 8000, 8, 16000);
    Ok("openmusic", {1, File("two.wav")});
    Ok("playmusic", {1, 0});
    vctest::FakeAudioAdapter::Channel* out = adapter.Last();
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> played;
    adapter.Pull(out, 100, &played);  // the output starts
    clock.Advance(2500);
    Ok("pausemusic", {1});
    EXPECT_EQ(Music(1)->playCount, 2u);
    EXPECT_EQ(Music(1)->pausedPosition, 4000u);
    vcSoundAttrQuery q{{1, nullptr}, 0, {0, 0}, nullptr};
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q), 1);
    EXPECT_EQ(q.values[0], 500);
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPAUSED, &q), 1);
    EXPECT_EQ(q.values[0], 1);

    Ok("resumemusic", {1});
    // The pass it starts with (the server may already read on into pass 3).
    EXPECT_EQ(static_cast<vcSoundStream*>(Music(1)->source)->startPlayCount, 2u);
    out = adapter.Last();
    adapter.Pull(out, 10, &played);
    EXPECT_EQ(played, (std::vector<uint8_t>{4000 % 251, 4001 % 251, 4002 % 251, 4003 % 251, 4004 % 251, 4005 % 251,
                                            4006 % 251, 4007 % 251, 4008 % 251, 4009 % 251}));
    clock.Advance(300);
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q), 1);
    EXPECT_EQ(q.values[0], 800);
    // Stopping the paused music keeps the place; a play goes on from there.
    Ok("pausemusic", {1});
    Ok("stopmusic", {1});
    Ok("playmusic", {1});
    adapter.Pull(adapter.Last(), 2, &played);
    EXPECT_EQ(played, (std::vector<uint8_t>{6400 % 251, 6401 % 251}));
}

// A 0.4 s stream played 3 times: the passes loop inside the halves, the
// end event comes once, and the channel stays busy for a second of grace.
TEST_F(MusicPlay, PassesLoopInsideTheHalvesAndTheEndHasGrace) {
    SoundHandlers handlers(false, false, true);
    CountingWave("short.wav", 1, 8000, 8, 3200);
    Ok("openmusic", {1, File("short.wav")});
    Ok("playmusic", {1, 3});
    vcAudioChannel* c = ChannelOf(1);
    vctest::FakeAudioAdapter::Channel* out = adapter.Last();
    std::vector<uint8_t> all, piece;
    EXPECT_EQ(adapter.Pull(out, 8000, &piece), 8000);
    all = piece;
    EXPECT_EQ(c->playCount.load(), 3u);  // both loops were in the first half
    WaitFilled(c);
    EXPECT_EQ(adapter.Pull(out, 8000, &piece), 1600);
    all.insert(all.end(), piece.begin(), piece.end());
    ASSERT_EQ(all.size(), 9600u);
    for (size_t i = 0; i < all.size(); i += 397) EXPECT_EQ(all[i], (i % 3200) % 251) << i;
    std::vector<SystemEvent> events = TakeSystemEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SYSEVENT_MUSICEND);
    EXPECT_EQ(events[0].id, (vcObjectId{1, nullptr}));
    EXPECT_EQ(adapter.Pull(out, 100), 0);  // nothing more, and no second end
    EXPECT_TRUE(TakeSystemEvents().empty());

    ReapFinishedChannels();
    EXPECT_EQ(Music(1)->state, MUSICSTATE_PLAYING);
    clock.Advance(1001);
    ReapFinishedChannels();
    EXPECT_EQ(Music(1)->state, MUSICSTATE_STOPPED);
    EXPECT_EQ(ChannelOf(1), nullptr);
    EXPECT_TRUE(out->freed);
    // Played out is stopped: the next play starts at the beginning.
    Ok("playmusic", {1});
    adapter.Pull(adapter.Last(), 3, &piece);
    EXPECT_EQ(piece, (std::vector<uint8_t>{0, 1, 2}));
}

// Ten frames at 44100 Hz: a pass of 0 ms has no place to be in.
TEST_F(MusicPlay, APassShorterThanAMillisecondIsAtPositionZero) {
    CountingWave("tiny.wav", 1, 44100, 8, 10);
    Ok("openmusic", {1, File("tiny.wav")});
    Ok("playmusic", {1, 0});
    std::vector<uint8_t> played;
    adapter.Pull(adapter.Last(), 12, &played);
    EXPECT_EQ(played, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    clock.Advance(7);
    vcSoundAttrQuery q{{1, nullptr}, 0, {0, 0}, nullptr};
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q), 1);
    EXPECT_EQ(q.values[0], 0);
    Ok("pausemusic", {1});
    EXPECT_EQ(Music(1)->pausedPosition, 0u);
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q), 1);
    EXPECT_EQ(q.values[0], 0);
}

TEST_F(MusicPlay, SeekingAndItsRefusals) {
    CountingWave("two.wav", 1, 8000, 8, 16000);
    Ok("openmusic", {1, File("two.wav")});
    EXPECT_EQ(Call("seekmusic", {1, 2000}), ERR_SEEKRANGE);
    EXPECT_EQ(Call("seekmusic", {1, -1}), ERR_SEEKRANGE);
    Ok("seekmusic", {1, 1500});
    Ok("playmusic", {1});
    std::vector<uint8_t> played;
    adapter.Pull(adapter.Last(), 2, &played);
    EXPECT_EQ(played, (std::vector<uint8_t>{12000 % 251, 12001 % 251}));
    // A playing music is paused, sought and started again.
    Ok("seekmusic", {1, 250});
    EXPECT_EQ(Music(1)->state, MUSICSTATE_PLAYING);
    adapter.Pull(adapter.Last(), 2, &played);
    EXPECT_EQ(played, (std::vector<uint8_t>{2000 % 251, 2001 % 251}));
    vcSoundAttrQuery q{{1, nullptr}, 0, {0, 0}, nullptr};
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q), 1);
    EXPECT_EQ(q.values[0], 250);
}

// A loader plugin's stream of half a second at 8000 Hz that counts its
// frames; its seek is where the thread that refills a playing music can be
// held in the middle of a loop wrap.
struct WrapHold {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id testThread;
    bool armed = false, held = false, released = false;
};
WrapHold wrapHold;

void* OpenHalfSecond(const char* name, vcStreamInfo* info) {
    if (std::string(name).find(".halfsecond") == std::string::npos) return nullptr;
    info->frames = 4000;
    info->bits = 8;
    info->channels = 1;
    info->flags = SOUNDFLAG_SEEKABLE;
    info->rate = 8000;
    return new uint32_t(0);
}
void CloseHalfSecond(void* handle) { delete static_cast<uint32_t*>(handle); }
int32_t SamplesOfHalfSecond(void* handle, vcStreamRequest* r) {
    uint32_t* at = static_cast<uint32_t*>(handle);
    const uint32_t n = std::min(r->framesWanted, 4000 - std::min(*at, 4000u));
    for (uint32_t f = 0; f < n; ++f) static_cast<uint8_t*>(r->buffer)[f] = uint8_t((*at + f) % 251);
    *at += n;
    r->framesDelivered = n;
    r->endFlag = n < r->framesWanted;
    return 1;
}
int32_t SeekHalfSecond(void* handle, uint32_t frame) {
    *static_cast<uint32_t*>(handle) = frame;
    std::unique_lock<std::mutex> hold(wrapHold.lock);
    if (!wrapHold.armed || std::this_thread::get_id() == wrapHold.testThread) return 1;
    wrapHold.armed = false;
    wrapHold.held = true;
    wrapHold.changed.notify_all();
    wrapHold.changed.wait(hold, [] { return wrapHold.released; });
    return 1;
}

void ReleaseWrap() {
    std::lock_guard<std::mutex> hold(wrapHold.lock);
    wrapHold.released = true;
    wrapHold.changed.notify_all();
}

// The position read while the refill thread wraps the stream, and after,
// is the time the output has played: a wrap keeps the pass's time.
TEST_F(MusicPlay, ALoopWrapWhileThePositionIsReadKeepsTheTime) {
    vcPluginInfo loader{};
    loader.capabilities = PLUGINCAPS_SOUND;
    loader.moduleName = "halfsecond.vcp";
    loader.soundEntries[SOUNDENTRY_OPENSTREAM] = reinterpret_cast<void*>(OpenHalfSecond);
    loader.soundEntries[SOUNDENTRY_CLOSESTREAM] = reinterpret_cast<void*>(CloseHalfSecond);
    loader.soundEntries[SOUNDENTRY_SEEKSTREAM] = reinterpret_cast<void*>(SeekHalfSecond);
    loader.soundEntries[SOUNDENTRY_STREAMSAMPLES] = reinterpret_cast<void*>(SamplesOfHalfSecond);
    ASSERT_EQ(RegisterAdapter(&loader, PLUGINCAPS_SOUND), 0);
    {
        std::lock_guard<std::mutex> hold(wrapHold.lock);
        wrapHold.testThread = std::this_thread::get_id();
        wrapHold.armed = true;
        wrapHold.held = wrapHold.released = false;
    }
    // The first half (filled here) wraps twice; the refill thread holds in
    // the first wrap of the second half.
    Ok("openmusic", {1, "loop.halfsecond"});
    Ok("playmusic", {1, 0});
    bool held = false;
    {
        std::unique_lock<std::mutex> hold(wrapHold.lock);
        held = wrapHold.changed.wait_for(hold, std::chrono::seconds(10), [] { return wrapHold.held; });
    }
    vcSoundAttrQuery q{{1, nullptr}, 0, {0, 0}, nullptr};
    double during = -1;
    if (held) {
        adapter.Pull(adapter.Last(), 10);  // the output starts
        clock.Advance(300);
        EXPECT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q), 1);
        during = q.values[0];
    }
    ReleaseWrap();
    ASSERT_TRUE(held);
    EXPECT_EQ(during, 300);
    WaitFilled(ChannelOf(1));
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICPOSITION, &q), 1);
    EXPECT_EQ(q.values[0], 300);
    Ok("stopmusic", {1});
    Ok("closemusic", {1});
    UnregisterAdapter(&loader, PLUGINCAPS_SOUND);
}

TEST_F(MusicPlay, FormatQuestionsAndAttributes) {
    Bytes8 module(1084, 0);
    std::copy_n("M.K.", 4, module.begin() + 1080);
    Write("song.mod", module);
    module.resize(1083);
    Write("short.mod", module);
    CountingWave("cd.wav", 2, 44100, 16, 100);
    struct Case {
        const char* file;
        double found;
        const char* format;
    };
    const Case cases[] = {{"song.mod", 1, "Protracker"}, {"short.mod", 0, "Unknown"}, {"cd.wav", 1, "RIFF WAVE"},
                          {"missing.wav", 0, "Unknown"}};
    for (const Case& c : cases) {
        Ok("ismusic", {File(c.file)});
        EXPECT_EQ(Num(1), c.found) << c.file;
        EXPECT_EQ(Str(2), c.format) << c.file;
        Ok("ismodule", {File(c.file)});
        EXPECT_EQ(Str(2), c.format) << c.file;
    }

    // A playable module: the header's one pattern follows it.
    Write("song.mod", BuildModule(ModuleSpec{}));
    Ok("openmusic", {1, File("cd.wav")});
    Ok("openmusic", {2, File("song.mod")});
    struct Attr {
        int music;
        int32_t attribute;
        double value;
        const char* text;
    };
    const Attr attrs[] = {
        {1, 9, STEREO16, nullptr}, {1, 14, 2, nullptr},  {1, 15, 44100, nullptr},    {1, 19, 0, "RIFF WAVE"},
        {1, 20, 1376, nullptr},    {1, 72, 1, nullptr},  {1, 80, 1, nullptr},        {1, 81, 1, nullptr},
        {1, 83, 0, nullptr},       {1, 91, 0, "inbuilt"}, {2, 9, STEREO16, nullptr}, {2, 14, -1, nullptr},
        {2, 18, -1, nullptr},      {2, 15, 48000, nullptr}, {2, 19, 0, "Protracker"}, {2, 20, -1, nullptr},
        {2, 72, 0, nullptr},
    };
    for (const Attr& a : attrs) {
        uint32_t tag = MusicQueryTag(a.attribute);
        ASSERT_NE(tag, 0u) << a.attribute;
        vcSoundAttrQuery q{{a.music, nullptr}, 0, {0, 0}, nullptr};
        ASSERT_EQ(GetSoundObjectAttr(tag, &q), 1) << a.attribute;
        if (a.text) EXPECT_STREQ(q.text, a.text) << a.attribute;
        else EXPECT_EQ(q.values[0], a.value) << a.music << " " << a.attribute;
    }
    vcSoundAttrQuery q{{9, nullptr}, 0, {0, 0}, nullptr};
    EXPECT_EQ(GetSoundObjectAttr(SOUNDQUERY_MUSICTYPE, &q), 0);
    EXPECT_EQ(MusicQueryTag(11), 0u);
    EXPECT_EQ(Call("seekmusic", {2, 0}), ERR_SEEKFORMAT);
}

TEST_F(MusicPlay, BadFilesAreRefusedNamingThem) {
    // The order list names pattern 3: four patterns must follow the header.
    ModuleSpec spec;
    spec.orders = {0, 3};
    Bytes8 module = BuildModule(spec);
    module.resize(1084 + 4 * 1024 - 1);
    Write("cut.mod", module);
    for (const char* name : {"cut.mod", "text.txt"}) {
        if (std::string(name) == "text.txt") Write(name, {'h', 'i'});
        EXPECT_EQ(Call("openmusic", {1, File(name)}), ERR_OPENSOUND2) << name;
        EXPECT_NE(Message(ERR_OPENSOUND2).find(name), std::string::npos) << Message(ERR_OPENSOUND2);
    }
    EXPECT_EQ(Call("openmusic", {1, File("missing.wav")}), ERR_READFILE);
    EXPECT_EQ(Call("playmusic", {1}), ERR_FINDMUSIC);
}

TEST_F(MusicPlay, RatesNoOutputTakesAreRefusedAsPlaySampleRefusesThem) {
    // Refused before a device is asked or a buffer sized from the rate.
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    struct Case {
        uint32_t rate;
        vcErrorCode code;
    };
    const Case cases[] = {
        {0, ERR_LOWFREQ}, {255, ERR_LOWFREQ}, {768001, ERR_ALSAPCM}, {0xFFFFFFFFu, ERR_ALSAPCM}, {768000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string name = Write("rate.wav", vctest::PcmWave(1, c.rate, 8, Bytes8(200, 0x80)));
        Ok("loadsample", {1, name});
        EXPECT_EQ(Call("playsample", {1}), c.code);
        EXPECT_EQ(Call("openmusic", {1, name}), c.code);
        if (c.code == 0) {
            Ok("stopsample", {1});
            Ok("playmusic", {1});
            Ok("stopmusic", {1});
        }
        if (c.code == ERR_ALSAPCM) {
            EXPECT_NE(Message(ERR_ALSAPCM).find("#4"), std::string::npos);
        }
    }
    EXPECT_EQ(budget.Exceeded(), 0);
}

TEST_F(MusicPlay, OutputFailuresGiveTheirCodesAndLeaveNothingBehind) {
    CountingWave("a.wav", 1, 8000, 8, 16000);
    adapter.refuseOpen = true;
    Ok("forcesound", {1});
    EXPECT_EQ(Call("openmusic", {1, File("a.wav")}), ERR_OPENAUDIO);
    adapter.refuseOpen = false;
    Ok("openmusic", {1, File("a.wav")});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"channel", [this] { adapter.refuseChannels = true; }, ERR_ALLOCCHANNEL},
        {"thread", [] { GetThreadState()->createThread = RefuseThreads; }, ERR_THREAD},
        {"halves", [] { FailHostAllocationAt(1); }, ERR_MEM},
        {"lock", [] { FailHostAllocationAt(2); }, ERR_SEMAPHORE},
        {"range", [] {}, ERR_CHANNELRANGE},
    };
    for (const Case& c : cases) {
        c.arrange();
        if (c.code == ERR_CHANNELRANGE) EXPECT_EQ(Call("playmusic", {1, Fields({{"channel", 9}})}), c.code);
        else EXPECT_EQ(Call("playmusic", {1}), c.code) << c.what;
        adapter.refuseChannels = false;
        ResetThreadState();
        FailHostAllocationAt(0);
        EXPECT_EQ(ChannelOf(1), nullptr) << c.what;
        EXPECT_EQ(Music(1)->state, MUSICSTATE_STOPPED) << c.what;
    }
    // The channel asked for last is kept until a stop forgets it.
    EXPECT_EQ(Call("playmusic", {1}), ERR_CHANNELRANGE);
    Ok("stopmusic", {1});
    Ok("playmusic", {1});
    EXPECT_EQ(Music(1)->state, MUSICSTATE_PLAYING);
}

class NoMusic : public MusicTest {};

// Without sound musics are still made and answer as stopped ones; playing,
// stopping and their settings do nothing, and the device is never opened.
TEST_F(NoMusic, NoSoundMakesMusicsThatPlayNothing) {
    GetSoundLibState()->noSound = 1;
    CountingWave("a.wav", 1, 8000, 8, 100);
    InstallFillHandler([](vcState*) { return 0; });
    Ok("openmusic", {1, File("a.wav")});
    Ok("createmusic", {2, 8000, MONO8});
    const std::vector<std::pair<const char*, std::vector<Arg>>> calls = {
        {"playmusic", {1}},  {"stopmusic", {}},        {"pausemusic", {1}},        {"resumemusic", {}},
        {"playmusic", {2}},  {"seekmusic", {1, 10}},   {"setmusicvolume", {1, 3}},
    };
    for (const auto& [name, args] : calls) {
        EXPECT_EQ(Call(name, args), 0) << name;
        EXPECT_EQ(GetStackTop(L), 0) << name;
    }
    for (int id : {1, 2}) {
        Ok("ismusicplaying", {id});
        EXPECT_EQ(Num(1), 0) << id;
        EXPECT_EQ(Music(id)->state, MUSICSTATE_STOPPED) << id;
    }
    Ok("closemusic", {1});
    EXPECT_EQ(Call("ismusicplaying", {1}), ERR_FINDMUSIC);
    // A file that is not there is an error, as it is with sound.
    EXPECT_EQ(Call("openmusic", {3, "missing.wav"}), ERR_READFILE);
    EXPECT_EQ(adapter.opened, 0);
}

}  // namespace
}  // namespace soundtest
