// The event sources that command libraries own, served in the dispatcher's
// pass: each library fills its members when it opens. A member left null is
// a source that is not there.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDispatchState;
struct vcEventMessage;
struct vcRunRequest;
struct vcState;

// One source of the pass; `resume` is set when the call continues inside
// it. *ran := 1 when a handler was called (its result is returned).
using vcDispatchPhaseFn = vcErrorCode (*)(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume,
                                          int32_t* cb, bool* ran);

struct vcLibraryEventHooks {
    vcDispatchPhaseFn networkArrivals;   // UDP data, then one accept per server
    vcDispatchPhaseFn connectionEvents;  // received data, then closes
    // A run's end has been told to the script, or dropped: its request goes.
    void (*runEnded)(vcState* L, vcRunRequest* request);
};

vcLibraryEventHooks* GetLibraryEventHooks();
