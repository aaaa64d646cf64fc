// The clock and the sleep the system library's timers, waits and dates run
// on. One seam, so tests drive time without sleeping: a fake clock and a
// fake sleep that advances it plug in here.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;
struct vcTimeVal;

struct vcSystemClock {
    // Wall-clock time pair (GetSysTime).
    int (*now)(vcTimeVal* out);
    // Sleeps while the event machinery stays served: 0, or the error that
    // cut the sleep short (the user abort 1003 among them).
    vcErrorCode (*sleepMillis)(vcState* L, int32_t ms);
    // Seconds since 1970 when the event library opened (relative timestamps
    // count from it).
    double (*startTime)();
    // Blocks without serving events, up to a termination signal: the
    // frame-rate limiter.
    void (*delayMs)(int32_t ms);
};

// Installs the members that are set; null members return to the defaults.
// Null resets all.
void SetSystemClock(const vcSystemClock* clock);
const vcSystemClock& SystemClock();

// Wall-clock seconds with microseconds, from the seam's time pair.
double SystemClockSeconds();
