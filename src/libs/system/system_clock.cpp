/*
 * Keeps one process-wide clock made of three function pointers, so time, sleeping and the start
 * time can each be replaced while a null pointer falls back to its default.
 */
#include "libs/system/system_clock.h"

#include "platform/time.h"

namespace {

// Until the event library's own SleepMillis serves the event machinery, a
// sleep is a plain delay.
vcErrorCode DelaySleep(vcState*, int32_t ms) {
    DelayMs(ms);
    return 0;
}

double OpenTime() {
    // The first call fixes this value and later calls return it unchanged, so the moment of that
    // first call matters.
    static const double opened = GetTimeSeconds();
    return opened;
}

const vcSystemClock kDefaultClock = {GetSysTime, DelaySleep, OpenTime};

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
}

const vcSystemClock& SystemClock() { return Clock(); }

double SystemClockSeconds() {
    vcTimeVal now;
    Clock().now(&now);
    return now.seconds + now.microseconds / 1000000.0;
}
