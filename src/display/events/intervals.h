// Interval and timeout records of the event library (object types INTERVAL
// and TIMEOUT), each backed by a platform timer keyed by the record's id.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;

struct vcTimer : vcObjectHeader {
    int32_t handler;   // registry reference of the function, -1 = none
    int32_t period;    // milliseconds
    int32_t userData;  // registry reference, -1 = none
    uintptr_t adapterTimer;  // the timer adapter's handle, 0 = none
};

struct vcIntervalState {
    vcObjectHeader* intervalList = nullptr;
    vcObjectHeader* timeoutList = nullptr;
};
vcIntervalState* GetIntervalState();

// Appends an interval of `ms` and starts its platform timer. An automatic
// id ({0, non-null}) is completed in place with the record's address. With
// noFunction the record calls nothing when it expires (the shared 20 ms
// interval only wakes the loop); script functions are bound by the
// SetInterval command. 0, ERR_MEM or the timer's error (nothing is left).
vcErrorCode AddInterval(vcState* L, vcObjectId* id, int32_t ms, int noFunction);
// Stops the platform timer and frees the record: 0, or ERR_FINDARRAY for an
// automatic id no interval has, ERR_FINDINTERVAL (the number in the
// message) for a number.
vcErrorCode RemoveInterval(vcState* L, vcObjectId id);
// Shutdown: frees every interval and timeout record (platform timers go
// with the platform's shutdown).
void FreeAllTimers(vcState* L);
