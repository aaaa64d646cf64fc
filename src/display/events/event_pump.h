// One pass of the event pump and the blocking wait, routed to the display
// adapter when one is installed, else to the X11 back end. The event
// library installs PumpEvents behind the runtime's pump seam (SetEventPump),
// so the VM line hook runs it while a script runs.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "platform/event_loop_hooks.h"

struct vcState;

struct vcEventPumpState {
    int64_t lastExpiryTime = 0;  // seconds of the pump clock
    uint32_t passCount = 0;      // line-hook passes, for the expiry's clock
    uint32_t checksOff = 0;      // a plugin turned CheckEvent and CheckEvents off
};
vcEventPumpState* GetEventPumpState();

// Stores 0 in *result, then: with PUMP_RUNHOOKS the kind-1 hooks (a nonzero
// result goes to *result and ends the pass with 1) and, every 10 seconds,
// the expiry of old queued events; then the requests other threads left
// for the main thread (a resize, a refresh, a quit); then the adapter's
// HandleEvents or X11HandleEvents. 1 when the caller must stop
// (quitRequested, or an error in *result), else 0. An adapter's
// ERR_USERABORT sets quitRequested.
int PumpEvents(vcState* L, uint32_t flags, void* hookRecord, vcErrorCode* result);
// Blocks until an event may be there: the adapter's WaitEvents (its result;
// `pass` goes to *out) or the built-in wait (0; *out := 0).
vcErrorCode WaitForEvent(vcState* L, uint32_t flags, int32_t pass, int32_t* out);
// Seconds of the clock the expiry runs on.
int64_t PumpClockSeconds();
