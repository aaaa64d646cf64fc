// Intervals and timeouts (object types INTERVAL and TIMEOUT): each record is
// backed by a platform timer keyed by its id, or by a timer of the timer
// adapter when a plugin installed one. Expiry never calls the script at
// once: the dispatcher runs the handler at its next pass, or the adapter
// calls DispatchTimerById.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcEventMessage;
struct vcPluginInfo;
struct vcState;

struct vcTimer : vcObjectHeader {
    int32_t handler;   // registry reference of the function, -1 = none
    int32_t period;    // milliseconds
    int32_t userData;  // registry reference, -1 = none
    uintptr_t adapterTimer;  // the timer adapter's handle, 0 = none
};

struct vcIntervalState {
    vcObjectList intervalList;
    vcObjectList timeoutList;
    vcPluginInfo* timerAdapter = nullptr;
};
vcIntervalState* GetIntervalState();

// Timer adapter entries.
using vcRegisterTimerFn = uintptr_t (*)(vcState* L, int32_t ms, int32_t oneShot);
using vcFreeTimerFn = void (*)(uintptr_t handle);

// Appends an interval of `ms` and starts its timer. An automatic id
// ({0, non-null}) is completed in place with the record's address. Without
// noFunction the function is argument 2 and the user data argument 4 (when
// the command has 4 arguments); with it the record calls nothing (the
// shared 20 ms interval only wakes the loop). 0, ERR_MEM, ERR_TIMER or the
// platform's error; a failure leaves nothing behind.
vcErrorCode AddInterval(vcState* L, vcObjectId* id, int32_t ms, int noFunction);
// The same for a one-shot timeout (function argument 2, user data 4).
vcErrorCode AddTimeout(vcState* L, vcObjectId* id, int32_t ms);
// Stops the timer and frees the record: 0, or ERR_FINDARRAY for an
// automatic id nothing has, ERR_FINDINTERVAL / ERR_FINDTIMEOUT (the number
// in the message) for a number.
vcErrorCode RemoveInterval(vcState* L, vcObjectId id);
vcErrorCode RemoveTimeout(vcState* L, vcObjectId id);
// The record, or the errors of the removals.
vcErrorCode FindInterval(vcObjectId id, vcTimer** record);
vcErrorCode FindTimeout(vcObjectId id, vcTimer** record);
// Re-arms an interval with a new period (stored too): 0, the find errors,
// or ERR_TIMER. 0 disarms the platform timer.
vcErrorCode ChangeInterval(vcState* L, vcObjectId id, int32_t ms);

// An expired timeout: unlinks and frees the record, then calls its handler
// with action "Timeout" and the id it had.
vcErrorCode CallTimeoutHandler(vcState* L, vcEventMessage* msg, vcTimer* record, int discard);
// Fills msg for an interval's handler: 1, or 0 when it has none.
int PrepareIntervalMessage(const vcTimer* record, vcEventMessage* msg);
// The timer adapter's expiry of `handle`: runs that interval's or
// timeout's handler (results dropped). 0 while shutdown runs or for an
// unknown handle.
vcErrorCode DispatchTimerById(vcState* L, uintptr_t handle);
// Installs a timer adapter during the preload: 0, ERR_OLDAPPLET,
// ERR_WRONGUSAGE (not a timer adapter) or ERR_SETADAPTER.
vcErrorCode SetTimerAdapter(vcPluginInfo* info, uint32_t flags);
void StopAdapterTimer(uintptr_t handle);

// Shutdown: frees every interval and timeout with its references, the
// custom events and the dispatcher's record. Platform timers go with the
// platform's shutdown.
void FreeAllTimers(vcState* L);
