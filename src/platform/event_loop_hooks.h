// Waits in the platform layer (a timed sleep, a connect, a dialog) keep the
// script's event loop running, and the timers share one interval of the
// event library. The loop lives above the platform: the display installs
// these hooks at start-up (X11Init); until then a wait only waits.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;

// Flags of a pump pass.
enum : uint32_t {
    PUMP_RUNHOOKS = 0x1,  // also the event-pump hooks and the queue expiry (the line hook)
    PUMP_WAIT = 0x2,      // the Wait commands and other loops: no script code runs
};

struct vcEventLoopHooks {
    // One pass of the event pump: 1 when the caller must stop (an error in
    // *result), else 0.
    int (*pump)(vcState* L, uint32_t flags, void* hookRecord, vcErrorCode* result);
    // Blocks until an event may be there.
    vcErrorCode (*wait)(vcState* L, uint32_t flags, int32_t pass, int32_t* out);
    // An interval of the event library that calls nothing (noFunction 1)
    // and its removal.
    vcErrorCode (*addInterval)(vcState* L, vcObjectId* id, int32_t ms, int noFunction);
    vcErrorCode (*removeInterval)(vcState* L, vcObjectId id);
};

void SetEventLoopHooks(const vcEventLoopHooks* hooks);

// The installed hooks, or: no pass (0), no wait (0), no interval (0).
int PumpEventLoop(vcState* L, uint32_t flags, vcErrorCode* result);
vcErrorCode WaitEventLoop(vcState* L, uint32_t flags);
vcErrorCode AddLoopInterval(vcState* L, vcObjectId* id, int32_t ms);
vcErrorCode RemoveLoopInterval(vcState* L, vcObjectId id);
