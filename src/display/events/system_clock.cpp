#include "display/events/system_clock.h"

#include "core/host/poll_wait.h"
#include "core/host/time.h"
#include "display/events/event_message.h"
#include "platform/timers.h"

namespace {

// Handlers, timers and input keep being served while a script waits.
vcErrorCode ServedSleep(vcState* L, int32_t ms) { return ms > 0 ? WaitTimed(L, ms) : 0; }

// The frame-rate limiter's pause, cut short by a termination signal.
void StoppableDelay(int32_t ms) { SleepStoppably(ms); }

// The event library stamps its opening; before that (tests that never open
// it) the first question fixes the time.
double OpenTime() {
    if (double base = GetEventMessageState()->eventTimeBase) return base;
    static const double first = GetTimeSeconds();
    return first;
}

const vcSystemClock kDefaultClock = {GetSysTime, ServedSleep, OpenTime, StoppableDelay};

vcSystemClock& Clock() {
    static vcSystemClock clock = kDefaultClock;
    return clock;
}

}  // namespace

void SetSystemClock(const vcSystemClock* clock) {
    vcSystemClock& c = Clock();
    c.now = clock && clock->now ? clock->now : kDefaultClock.now;
    c.sleepMillis = clock && clock->sleepMillis ? clock->sleepMillis : kDefaultClock.sleepMillis;
    c.startTime = clock && clock->startTime ? clock->startTime : kDefaultClock.startTime;
    c.delayMs = clock && clock->delayMs ? clock->delayMs : kDefaultClock.delayMs;
}

const vcSystemClock& SystemClock() { return Clock(); }

double SystemClockSeconds() {
    vcTimeVal now;
    Clock().now(&now);
    return now.seconds + now.microseconds / 1000000.0;
}
