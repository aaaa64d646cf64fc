/*
 * Reads the event pipe on a thread of its own, sleeping in poll without a timeout and emptying the
 * pipe after each wake-up, and turns the messages into calls that end in waking the main loop. The
 * thread ends through a quit message written into that same pipe, followed by a join. The thread
 * id in the shared state tells the joining and shutdown code whether there is a thread to wait
 * for.
 */
#include "display/x11/adapter_event_thread.h"

#include <poll.h>

#include "display/x11/event_wait.h"
#include "media/audio/audio_engine.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "surface/display.h"

namespace {

constexpr int32_t ADAPTER_THREAD_PRIORITY = 100;

vcAdapterThreadState& State() {
    static vcAdapterThreadState state;
    return state;
}

void JoinAdapterThread() {
    vcAdapterThreadState& s = State();
    if (!s.thread) return;
    pthread_join(s.thread, nullptr);
    // A thread may be joined only once; the cleared id makes StopAdapterEventThread return at once
    // after PostQuitMessage has joined.
    s.thread = 0;
}

}  // namespace

vcAdapterThreadState* GetAdapterThreadState() { return &State(); }

void* EventPipeThreadMain(void*) {
    int fd = -1;
    if (!CreateEventPipe(&fd, nullptr)) return nullptr;
    bool quit = false;
    while (!quit) {
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, -1);
        vcEventPipeMessage message;
        // A quit message only sets the flag, so messages queued behind it are still handled before
        // the thread ends.
        while (ReadEventPipeMessage(fd, &message)) {
            switch (message.kind) {
            case EVPIPE_WAKE: WakeMainLoop(); break;
            case EVPIPE_TIMER:
                CollectDueTimers();
                WakeMainLoop();
                break;
            case EVPIPE_AUDIOLOOP:
                PostSampleLoopEvent(reinterpret_cast<void*>(message.data));
                WakeMainLoop();
                break;
            case EVPIPE_QUIT: quit = true; break;
            default: break;  // pointer motion reaches an adapter through its own input
            }
        }
    }
    return nullptr;
}

vcErrorCode StartAdapterEventThread() {
    if (!HasDisplayAdapter()) return 0;
    State().thread = StartThread(EventPipeThreadMain, nullptr, ADAPTER_THREAD_PRIORITY);
    return State().thread ? 0 : ERR_THREAD;
}

void PostQuitMessage() {
    if (!HasDisplayAdapter()) return;
    WriteEventPipe(EVPIPE_QUIT, 0);
    JoinAdapterThread();
}

void StopAdapterEventThread() {
    if (!State().thread) return;
    WriteEventPipe(EVPIPE_QUIT, 0);
    JoinAdapterThread();
}
