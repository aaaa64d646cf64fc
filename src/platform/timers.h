// The timers behind the script's intervals and timeouts, the timed wait
// that keeps the event loop running, and the shared 20 ms interval.
//
// Every interval and timeout is a record with its next expiry in one queue;
// one POSIX timer, the clock, is armed for the earliest. Its signal only
// writes one pipe message, and each event pass looks at the clock: the
// records whose time has come are marked expired under the timer mutex
// (expiries missed meanwhile fold into one), and the clock is armed for the
// next. However many timers run and however short their periods, the
// process takes at most one timer signal per pass, and the event
// dispatcher takes expired records one by one.
#pragma once

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/mutex.h"
#include "core/runtime/object_registry.h"
#include "platform/timer_queue.h"

struct vcState;

enum : uint32_t {
    OSTIMER_INTERVAL = 0,  // periodic
    OSTIMER_TIMEOUT = 1,   // one-shot
    OSTIMER_NONE = 9,      // TakeExpiredTimer: the record was missing or not expired
};

enum : uint32_t {
    TIMEROP_ADDINTERVAL = 0,
    TIMEROP_ADDTIMEOUT = 1,
    TIMEROP_REMOVEINTERVAL = 2,
    TIMEROP_REMOVETIMEOUT = 3,
    TIMEROP_CHANGEINTERVAL = 4,
};

// sigaction, replaceable so tests can see a refused handler.
using vcSigactionFn = int (*)(int, const struct sigaction*, struct sigaction*);

struct vcTimerState {
    vcOSTimer* timerList = nullptr;
    vcMutex* timerMutex = nullptr;  // every list and queue access holds it
    vcTimerQueue queue;             // the listed records that are still to expire
    timer_t clock{};                // made for the first record
    bool hasClock = false;
    int64_t clockDueUs = 0;  // what the clock is armed for, 0 = not armed
    std::atomic<int> waitTimerFired{0};  // set by the handler for WaitTimed's timer
    uint32_t intervalUsers[2] = {0, 0};
    vcObjectId sharedInterval = {0, reinterpret_cast<void*>(1)};
    vcSigactionFn installSignal = sigaction;
};
vcTimerState* GetTimerState();

// SIGRTMIN handler (ERR_SIGNAL), then the timer mutex (ERR_SEMAPHORE).
vcErrorCode InstallTimerSignal();

// Adds, removes or re-arms a record by operation (TIMEROP_*), under the
// timer mutex: an added record first expires ms after now, an interval
// then every ms; a changed interval next expires ms after now. 0, ERR_MEM,
// or ERR_TIMER (a period below 1 ms, or no clock); removing or changing a
// key that is not listed is 0.
vcErrorCode ControlTimer(uint32_t operation, vcObjectId key, int32_t ms);
// The record of that kind and key, or null; its successor goes to *next so
// a caller's cursor can step past it before it is removed.
vcOSTimer* FindTimer(uint32_t kind, vcObjectId key, vcOSTimer** next);
// Marks the records whose time has come (the event pass, or the adapter
// event thread for a timer message) and arms the clock for the next.
void CollectDueTimers();
// Moves the record's next expiry to dueUs (MonotonicMicros' clock), as if
// time had passed: tests play expiries with it.
void SetTimerDue(vcOSTimer* record, int64_t dueUs);
// Looks at the cursor's record (the head for null) and returns its
// successor. An expired interval gives OSTIMER_INTERVAL and its key and
// stays; an expired timeout gives OSTIMER_TIMEOUT and its key and is
// deleted; anything else gives OSTIMER_NONE.
vcOSTimer* TakeExpiredTimer(vcOSTimer* cursor, uint32_t* kind, vcObjectId* key);
void DeleteAllTimers();
// DeleteAllTimers, then the mutex goes.
void ShutdownTimers();

// Sleeps ms while the event loop keeps running: 0, the error of a wait or
// pass, or ERR_USERABORT when the pass asked to stop. A timer that cannot
// be armed means no wait.
vcErrorCode WaitTimed(vcState* L, int32_t ms);

// The shared 20 ms interval, created for its first user (0 or 1) and
// removed with its last.
vcErrorCode AddIntervalUser(vcState* L, uint32_t user);
vcErrorCode RemoveIntervalUser(vcState* L, uint32_t user);
