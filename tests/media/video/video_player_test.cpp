// The player's threads on the test clock: frames show at their timestamps,
// jumps and steps back reuse the last delay, a video without soundtrack
// pauses with its clock standing, the end is reported once per start, a
// seek while stopped is kept for the next start, and only the newest
// picture of a player waits for the main thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/audio/audio_engine.h"
#include "media/video/video_fixture.h"

namespace videotest {
namespace {

TEST_F(VideoPlayerTest, FramesShowAtTheirTimestampsOnePictureWaiting) {
    Frames({0.0, 0.04, 0.08});
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitShown(ColorOf(0)));
    // The second picture is not due before 40 ms have passed.
    clock.Set(kStart + 0.039);
    ASSERT_TRUE(clock.WaitUntilSeen());
    EXPECT_EQ(Shown(), ColorOf(0));
    EXPECT_TRUE(ShowAt(1, 3, 0.04));
    EXPECT_TRUE(ShowAt(2, 3, 0.08));
    EXPECT_EQ(PendingFrames().size(), 1u);
    EXPECT_EQ(PendingFrames()[0].player, Player());
}

TEST_F(VideoPlayerTest, JumpsOfTenSecondsAndStepsBackReuseTheLastDelay) {
    // Due times: 0, 0.04, then the jump and the step back keep 0.04 each.
    Frames({0.0, 0.04, 10.04, 10.0, 10.05});
    const double due[] = {0.0, 0.04, 0.08, 0.12, 0.17};
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Start(), 0);
    for (size_t k = 0; k < 5; ++k) EXPECT_TRUE(ShowAt(k, 5, due[k])) << "frame " << k;
}

TEST_F(VideoPlayerTest, WithoutSoundtrackNoSoundThreadRunsAndPausingStopsTheClock) {
    std::vector<double> stamps;
    for (int k = 0; k < 20; ++k) stamps.push_back(k * 0.04);
    Frames(stamps);
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Player()->soundThread, nullptr);
    ASSERT_TRUE(ShowAt(1, 20, 0.04));
    EXPECT_NEAR(GetVideoPosition(handle), 40, 1);
    clock.Set(kStart + 0.06 + kJustAfter);
    EXPECT_NEAR(GetVideoPosition(handle), 60, 1);  // the video clock follows the wall clock
    PauseVideoPlayer(handle);
    ASSERT_TRUE(Player()->paused.load());
    // Frames queued before the pause drain; then nothing moves.
    ASSERT_TRUE(DrainPaused());
    const uint32_t position = GetVideoPosition(handle);
    const uint32_t picture = Shown();
    clock.Advance(5.0);
    ASSERT_TRUE(clock.WaitUntilSeen());
    EXPECT_EQ(GetVideoPosition(handle), position);
    EXPECT_EQ(Shown(), picture);
    EXPECT_NE(picture, 0u);
    // Resumed, the video goes on from where it stood.
    ResumeVideoPlayer(handle);
    const uint32_t before = GetVideoPosition(handle);
    clock.Advance(0.2);
    EXPECT_TRUE(WaitFor([&] { return Shown() != picture; }));
    EXPECT_GT(GetVideoPosition(handle), before);
}

// A resume while the decoder waits for a free slot returns at once, and
// the pause is added to the frame timing exactly once.
TEST_F(VideoPlayerTest, AResumeWhileTheDecoderWaitsForAFreeSlot) {
    Frames({0.0, 0.2, 0.4, 0.6});
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Start(), 0);
    vcVideoPlayer* p = Player();
    // The first picture is shown, two wait for their time and the decoder
    // holds the fourth until there is room.
    ASSERT_TRUE(WaitFor([&] {
        return Shown() == ColorOf(0) && p->displaying.load() == 0 && p->framesQueued.load() == 2 &&
               p->decoderBusy.load() == 1;
    }));
    PauseVideoPlayer(handle);
    ASSERT_TRUE(p->paused.load());
    EXPECT_EQ(p->decoderBusy.load(), 1u);
    clock.Advance(5.0);
    ResumeVideoPlayer(handle);
    EXPECT_FALSE(p->paused.load());
    // The late pictures make room: the fourth is queued, due 5 s after
    // its own time.
    ASSERT_TRUE(WaitFor([&] { return p->decoderBusy.load() == 0; }));
    LockMutex(p->frameMutex);
    const double due = p->frameTimer;
    UnlockMutex(p->frameMutex);
    EXPECT_DOUBLE_EQ(due, kStart + 5.6);
    clock.Set(kStart + 5.6 + kJustAfter);
    EXPECT_TRUE(WaitShown(ColorOf(3)));
}

TEST_F(VideoPlayerTest, TheEndIsReportedOncePerStartOnlyWithAHandler) {
    Frames({0.0, 0.04});
    ASSERT_EQ(Open(), 0);
    for (uint32_t wanted : {1u, 0u, 1u}) {
        SetSoundHandlerFlag("onvideoend", wanted);
        ASSERT_EQ(Start(), 0);
        clock.Set(kStart + 0.04 + kJustAfter);
        ASSERT_TRUE(WaitFor([&] { return Player()->ended.load() != 0; }));
        clock.Advance(1.0);
        ASSERT_TRUE(clock.WaitUntilSeen());
        int events = 0;
        while (GetSystemEvent(&kind, &id, &value, &count)) {
            ++events;
            EXPECT_EQ(kind, 8u);
            EXPECT_EQ(id.number, 7);
        }
        EXPECT_EQ(events, int(wanted));
        EXPECT_EQ(GetVideoPosition(handle), Player()->endPosition);
        StopVideoPlayer(handle, display, 0);
    }
    SetSoundHandlerFlag("onvideoend", 0);
}

TEST_F(VideoPlayerTest, ASeekWhileStoppedIsKeptForTheNextStart) {
    Frames({0.0, 0.04, 0.08, 0.12});
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(SeekVideoPlayer(handle, 80), 0);
    EXPECT_EQ(GetVideoPosition(handle), 80u);
    EXPECT_TRUE(decoder.seeks.empty());  // nothing read yet
    ASSERT_EQ(Start(), 0);
    {
        std::lock_guard<std::mutex> guard(decoder.lock);
        ASSERT_FALSE(decoder.seeks.empty());
        EXPECT_EQ(decoder.seeks.back(), 80u);
    }
    EXPECT_TRUE(WaitShown(ColorOf(2)));
}

// A player thread never reads the display: its request carries the whole
// picture at the video's place, and the main thread clips it to the
// display when it takes it.
TEST_F(VideoPlayerTest, RequestsCarryTheWholePictureForTheMainThreadToClip) {
    Frames({0.0});
    struct Case {
        int32_t x, y;
        std::vector<int32_t> visible;  // x, y, width, height; empty: none
    };
    const Case cases[] = {
        {10, 20, {10, 20, 8, 4}},
        {-2, -1, {0, 0, 6, 3}},
        {95, 78, {95, 78, 5, 2}},
        {100, 0, {}},
        {-8, 0, {}},
    };
    ASSERT_EQ(Open(), 0);
    for (const Case& c : cases) {
        ASSERT_EQ(Start(c.x, c.y), 0);
        ASSERT_TRUE(WaitFor([&] { return Player()->ended.load() != 0; }));
        const std::vector<Pending> p = PendingFrames();
        ASSERT_EQ(p.size(), 1u) << c.x;
        EXPECT_EQ((std::vector<int32_t>{p[0].x, p[0].y, p[0].width, p[0].height}),
                  (std::vector<int32_t>{c.x, c.y, 8, 4}));
        EXPECT_EQ(p[0].firstPixel, ColorOf(0));
        const vcVideoClip clip = ClipVideoArea(p[0].x, p[0].y, 8, 4, display->width, display->height);
        if (c.visible.empty())
            EXPECT_TRUE(clip.width < 1 || clip.height < 1) << c.x;
        else
            EXPECT_EQ((std::vector<int32_t>{clip.dstX, clip.dstY, clip.width, clip.height}), c.visible);
        StopVideoPlayer(handle, display, 0);
        EXPECT_TRUE(PendingFrames().empty());  // a stop takes its requests back
    }
}

TEST_F(VideoPlayerTest, UnscaledDirectRGBPicturesTradeBuffersInsteadOfCopying) {
    // Each picture trades once: five trades leave the buffers rotated.
    std::vector<double> stamps;
    for (int k = 0; k < 5; ++k) stamps.push_back(k * 0.04);
    Frames(stamps);
    ASSERT_EQ(Open(), 0);
    uint32_t* const decoderBuffer = Player()->rgbBuffer;
    ASSERT_EQ(Start(), 0);
    vcVideoPlayer* p = Player();
    for (size_t k = 0; k < 5; ++k) ASSERT_TRUE(ShowAt(k, 5, k * 0.04));
    ASSERT_TRUE(WaitFor([&] { return p->ended.load() != 0; }));
    // The decoder's first buffer went into a slot, and a slot's buffer to
    // the decoder: three buffers circulate.
    std::vector<uint32_t*> buffers = {p->slots[0].pixels, p->slots[1].pixels, p->rgbBuffer};
    EXPECT_NE(p->rgbBuffer, decoderBuffer);
    EXPECT_NE(std::find(buffers.begin(), buffers.end(), decoderBuffer), buffers.end());
    std::sort(buffers.begin(), buffers.end());
    EXPECT_EQ(std::unique(buffers.begin(), buffers.end()), buffers.end());
    EXPECT_EQ(p->slots[p->lastDisplayedSlot].pixels[0] & 0xFFFFFF, ColorOf(4));
}

}  // namespace
}  // namespace videotest
