#include "display/events/event_pump.h"

#include <time.h>

#include "core/runtime/event_queue.h"
#include "core/runtime/hooks.h"
#include "core/runtime/termination.h"
#include "core/vm/interp.h"
#include "display/events/event_intake.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_events.h"
#include "platform/x11/event_pipe.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

constexpr int64_t EXPIRY_INTERVAL_SECONDS = 9;
constexpr uint32_t EXPIRY_CHECK_MASK = 255;

vcEventPumpState& State() {
    static vcEventPumpState state;
    return state;
}

}  // namespace

vcEventPumpState* GetEventPumpState() { return &State(); }

int64_t PumpClockSeconds() {
    // The coarse clock costs a few nanoseconds; the pump runs at every line.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now.tv_sec;
}

int PumpEvents(vcState* L, uint32_t flags, void*, vcErrorCode* result) {
    *result = 0;
    // A termination signal ends waits (poll returned EINTR) as End would.
    if (TerminationSignal()) {
        SetQuitRequested(1);
        return 1;
    }
    if (flags & PUMP_RUNHOOKS) {
        if (intptr_t r = CallHooks(L, HOOK_EVENTPUMP, nullptr, 0)) {
            *result = static_cast<vcErrorCode>(r);
            return 1;
        }
        // The clock is the dearest step of an idle pass; the expiry is due
        // only every 10 seconds, so only every 256th pass looks at it.
        vcEventPumpState& s = State();
        if ((++s.passCount & EXPIRY_CHECK_MASK) == 0) {
            int64_t now = PumpClockSeconds();
            if (now - s.lastExpiryTime > EXPIRY_INTERVAL_SECONDS) {
                s.lastExpiryTime = now;
                ExpireQueuedEvents(L);
            }
        }
    }
    // Work other threads left for the main thread (one relaxed load).
    if (IntakeRequestsPending()) {
        if (vcErrorCode err = RunIntakeRequests(L)) {
            *result = err;
            return 1;
        }
    }
    if (HasDisplayAdapter()) {
        int32_t r = AdapterHandleEvents(L, flags);
        *result = r;
        if (r == ERR_USERABORT) {
            SetQuitRequested(1);
            *result = 0;
            return 1;
        }
        if (r) return 1;
        return IsQuitRequested() ? 1 : 0;
    }
    return X11HandleEvents(L, result);
}

vcErrorCode WaitForEvent(vcState* L, uint32_t flags, int32_t pass, int32_t* out) {
    if (HasDisplayAdapter()) {
        int32_t r = AdapterWaitEvents(L, flags);
        if (out) *out = pass;
        return r;
    }
    if (out) *out = 0;
    return X11WaitEvents();
}
