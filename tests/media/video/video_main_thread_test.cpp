// Player threads and the main thread: the wake-ups of player threads reach
// a display adapter only through the event pipe (read by the adapter event
// thread), and a player stopped while the main thread holds the video
// list's lock ends, its end state left to the stop.
#include <gtest/gtest.h>

#include <poll.h>

#include <mutex>
#include <vector>

#include "display/x11/adapter_event_thread.h"
#include "display/x11/event_wait.h"
#include "media/audio/audio_engine.h"
#include "media/video/video_fixture.h"
#include "media/video/video_list.h"
#include "platform/x11/event_pipe.h"
#include "support/fake_display_adapter.h"

namespace videotest {
namespace {

// Threads that called the adapter's ForceEventLoopIteration.
std::mutex callersLock;
std::vector<pthread_t> callers;

int32_t RecordCaller(void*) {
    std::lock_guard<std::mutex> guard(callersLock);
    callers.push_back(pthread_self());
    return 0;
}

std::vector<pthread_t> Callers() {
    std::lock_guard<std::mutex> guard(callersLock);
    return callers;
}

// Wake-up messages waiting in the pipe (read off).
int TakeWakeMessages() {
    int n = 0;
    vcEventPipeMessage message;
    while (ReadEventPipeMessage(GetEventPipeState()->eventPipe[0], &message))
        if (message.kind == EVPIPE_WAKE) ++n;
    return n;
}

uint32_t StateUnderLock(const vcVideo* video) {
    vcMutex* lock = GetVideoListState()->videoListLock;
    LockMutex(lock);
    const uint32_t state = video->state;
    UnlockMutex(lock);
    return state;
}

class VideoWakeTest : public VideoPlayerTest {
protected:
    void SetUp() override {
        VideoPlayerTest::SetUp();
        ASSERT_EQ(CreateEventPipe(nullptr, nullptr), 1);
        TakeWakeMessages();
        adapter.info.displayEntries[DISPLAYENTRY_FORCEEVENTLOOPITERATION] = reinterpret_cast<void*>(RecordCaller);
        adapter.Install();
        std::lock_guard<std::mutex> guard(callersLock);
        callers.clear();
    }
    void TearDown() override {
        StopAdapterEventThread();
        VideoPlayerTest::TearDown();
        SetSoundHandlerFlag("onvideoend", 0);
        adapter.Remove();
        DrainEventPipe();
    }
    vctest::FakeDisplayAdapter adapter;
};

TEST_F(VideoWakeTest, PicturesAndTheEndWakeThroughThePipe) {
    Frames({0.0, 0.04});
    SetSoundHandlerFlag("onvideoend", 1);
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitShown(ColorOf(0)));
    clock.Set(kStart + 0.04 + kJustAfter);
    ASSERT_TRUE(WaitFor([&] { return Player()->ended.load() != 0; }));
    ASSERT_TRUE(WaitFor([&] { return GetSystemEvent(&kind, &id, &value, &count) != 0; }));
    EXPECT_EQ(kind, 8u);
    // A picture (or two) and the end: a message each, and no adapter call.
    EXPECT_GE(TakeWakeMessages(), 2);
    EXPECT_TRUE(Callers().empty());
    StopVideoPlayer(handle, display, 0);

    // While the adapter runs the main loop its event thread passes them on.
    ASSERT_EQ(StartAdapterEventThread(), 0);
    const pthread_t forwarder = GetAdapterThreadState()->thread;
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitShown(ColorOf(0)));
    ASSERT_TRUE(WaitFor([] { return !Callers().empty(); }));
    StopVideoPlayer(handle, display, 0);
    for (pthread_t caller : Callers()) EXPECT_TRUE(pthread_equal(caller, forwarder));
}

TEST_F(VideoWakeTest, APlayerStopsWhileTheMainThreadHoldsTheListLock) {
    vcVideoListState* list = GetVideoListState();
    list->videoListLock = CreateMutex();
    ASSERT_NE(list->videoListLock, nullptr);
    Frames({0.0});
    ASSERT_EQ(Open(), 0);
    vcVideo video{};
    video.player = handle;
    AppendObjectToList(&list->videoList, &video);
    struct Case {
        bool held;
        uint32_t state;  // the video's state after the player ended
    };
    for (const Case& c : {Case{true, VIDEOSTATE_PLAYING}, Case{false, VIDEOSTATE_ENDED}}) {
        video.state = VIDEOSTATE_PLAYING;
        if (c.held) LockMutex(list->videoListLock);
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(WaitFor([&] { return Player()->ended.load() != 0; }));
        if (!c.held) {
            ASSERT_TRUE(WaitFor([&] { return StateUnderLock(&video) == VIDEOSTATE_ENDED; }));
        }
        // The refresh thread meets the busy lock and goes on waiting for
        // its stop, which joins it.
        StopVideoPlayer(handle, display, 0);
        EXPECT_EQ(video.state, c.state) << c.held;
        if (c.held) UnlockMutex(list->videoListLock);
    }
    ClearObjectList(&list->videoList);
    FreeMutex(list->videoListLock);
    list->videoListLock = nullptr;
}

}  // namespace
}  // namespace videotest
