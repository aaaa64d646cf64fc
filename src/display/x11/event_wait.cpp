#include "display/x11/event_wait.h"

#include <vector>

#include "core/host/poll_wait.h"
#include "core/host/time.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_events.h"
#include "display/x11/x11_window.h"
#include "media/audio/audio_engine.h"
#include "platform/joystick.h"
#include "platform/programs.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

constexpr size_t DRAIN_BATCH = 64;
constexpr size_t DRAIN_LIMIT = 1024;

// The pointer of a connection moved: the active display on it learns when.
void OnPointerMessage(uintptr_t data) {
    auto* connection = reinterpret_cast<vcX11Connection*>(data);
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        vcX11Window* w = X11WindowOf(d);
        if (!d->active || !w || w->connection != connection) continue;
        GetSysTime(&d->motionTime);
        d->pointerMoved = 1;
        return;
    }
}

}  // namespace

long WakeMainLoop() {
    if (WakeEventLoop()) return 1;
    return WriteEventPipe(EVPIPE_WAKE, 0);
}

void DrainEventPipe() {
    vcEventPipeState& s = *GetEventPipeState();
    if (s.eventPipe[0] < 0) return;
    s.pipePending.exchange(0, std::memory_order_acq_rel);
    // Writers that outpace the reader must not keep one pass reading for
    // ever: what is left waits for the next pass.
    vcEventPipeMessage batch[DRAIN_BATCH];
    size_t read = 0, n = DRAIN_BATCH;
    while (n == DRAIN_BATCH && read < DRAIN_LIMIT) {
        n = ReadEventPipeMessages(s.eventPipe[0], batch, DRAIN_BATCH);
        read += n;
        for (size_t i = 0; i < n; ++i) {
            switch (batch[i].kind) {
            case EVPIPE_POINTER: OnPointerMessage(batch[i].data); break;
            case EVPIPE_AUDIOLOOP: PostSampleLoopEvent(reinterpret_cast<void*>(batch[i].data)); break;
            default: break;  // a wake-up, or the timer's: the wait has ended
            }
        }
    }
    if (n == DRAIN_BATCH) s.pipePending.store(1, std::memory_order_release);
    // Every pass looks at the clock, so no expiry waits on a message that
    // a full pipe lost.
    CollectDueTimers();
}

vcErrorCode X11WaitEvents() { return X11WaitEventsFor(-1); }

vcErrorCode X11WaitEventsFor(int32_t timeoutMs) {
    vcEventPipeState& s = *GetEventPipeState();
    if (s.eventsPending) {
        s.eventsPending = 0;
        RequestEventPass();
        return 0;
    }
    std::vector<pollfd> fds;
    if (s.eventPipe[0] >= 0) fds.push_back({s.eventPipe[0], POLLIN, 0});
    for (vcX11Connection* c = GetX11ConnectionState()->x11Connections; c; c = c->next) {
        // What the script drew since the last pass must reach the screen
        // before the program sleeps. Flushing may read events off the
        // socket as well, and events Xlib holds leave the socket quiet: both
        // are counted after the flush, or the wait would sleep past them.
        if (XEventsQueued(c->display, QueuedAfterFlush) > 0) {
            RequestEventPass();
            return 0;
        }
        fds.push_back({c->descriptor, POLLIN, 0});
    }
    // Also a termination signal ends the wait.
    if (!fds.empty()) WaitForDescriptors(fds.data(), fds.size(), timeoutMs < 0 ? -1 : int64_t(timeoutMs) * 1000);
    RequestEventPass();
    return 0;
}

vcErrorCode RunBackgroundTasks(vcState*) {
    ReapFinishedChannels();
    ReadJoystickEvents();
    ReapExternalPrograms();
    return 0;
}
