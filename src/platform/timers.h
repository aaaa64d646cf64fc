// POSIX timers behind the script's intervals and timeouts, the timed wait
// that keeps the event loop running, and the shared 20 ms interval.
//
// A timer signals SIGRTMIN; the handler only writes a pipe message (the
// record as data). The pipe's reader marks the record expired under the
// timer mutex and the event dispatcher takes expired records one by one.
#pragma once

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/host/mutex.h"
#include "core/runtime/object_registry.h"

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

// One running interval or timeout; (kind, key) identifies it.
struct vcOSTimer {
    vcOSTimer* next;
    uint32_t kind;
    vcObjectId key;    // the event library's object id
    uint32_t expired;  // its message was read; cleared when the dispatcher takes it
    timer_t timerId;
};

// sigaction, replaceable so tests can see a refused handler.
using vcSigactionFn = int (*)(int, const struct sigaction*, struct sigaction*);

struct vcTimerState {
    vcOSTimer* timerList = nullptr;
    vcMutex* timerMutex = nullptr;  // every list access holds it
    std::atomic<int> waitTimerFired{0};  // set by the handler for WaitTimed's timer
    uint32_t intervalUsers[2] = {0, 0};
    vcObjectId sharedInterval = {0, reinterpret_cast<void*>(1)};
    vcSigactionFn installSignal = sigaction;
};
vcTimerState* GetTimerState();

// SIGRTMIN handler (ERR_SIGNAL), then the timer mutex (ERR_SEMAPHORE).
vcErrorCode InstallTimerSignal();
// A POSIX timer on the real-time clock signalling SIGRTMIN with `value`,
// first after ms, then every ms when periodic. 1 armed, 0 failed (nothing
// left behind).
int ArmPosixTimer(int periodic, int32_t ms, void* value, timer_t* timerId);

// Adds, removes or re-arms a record by operation (TIMEROP_*), under the
// timer mutex. 0, ERR_MEM or ERR_TIMER; removing or changing a key that is
// not listed is 0.
vcErrorCode ControlTimer(uint32_t operation, vcObjectId key, int32_t ms);
// The record of that kind and key, or null; its successor goes to *next so
// a caller's cursor can step past it before it is removed.
vcOSTimer* FindTimer(uint32_t kind, vcObjectId key, vcOSTimer** next);
// Sets the expired flag when the record is still listed.
void MarkTimerExpired(vcOSTimer* record);
// The receiver of a timer message read from the event pipe.
void OnTimerMessage(uintptr_t data);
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
