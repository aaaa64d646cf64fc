/*
 * Reads the wall clock into unsigned second and microsecond pairs, does arithmetic on them, and
 * puts threads to sleep. The arithmetic relies on normalised pairs, and differences are guarded by
 * a comparison because the seconds would wrap below zero.
 */
#include "core/host/time.h"

#include <cerrno>

#include <sys/time.h>
#include <time.h>

int GetSysTime(vcTimeVal* tv) {
    struct timeval now;
    int rc = gettimeofday(&now, nullptr);
    tv->seconds = static_cast<uint32_t>(now.tv_sec);
    tv->microseconds = static_cast<uint32_t>(now.tv_usec);
    return rc;
}

uint64_t MicrosecondsBetween(vcTimeVal from, vcTimeVal to) {
    // Also covers a wall clock that was set back between the two readings.
    if (CmpTime(&to, &from) <= 0) return 0;
    SubTime(&to, &from);
    // Widened before multiplying, as 32 bits would overflow after about 4294 seconds.
    return uint64_t(to.seconds) * 1000000u + to.microseconds;
}

void SubTime(vcTimeVal* a, const vcTimeVal* b) {
    // Borrows one second: 5 s 200000 minus 3 s 700000 gives 1 s 500000.
    if (a->microseconds < b->microseconds) {
        a->seconds = a->seconds - 1 - b->seconds;
        a->microseconds = a->microseconds + 1000000u - b->microseconds;
    } else {
        a->seconds -= b->seconds;
        a->microseconds -= b->microseconds;
    }
}

void AddTime(vcTimeVal* a, const vcTimeVal* b) {
    a->seconds += b->seconds;
    a->microseconds += b->microseconds;
    if (a->microseconds > 999999u) {
        a->seconds += 1;
        a->microseconds -= 1000000u;
    }
}

int CmpTime(const vcTimeVal* a, const vcTimeVal* b) {
    if (a->seconds != b->seconds) return a->seconds < b->seconds ? -1 : 1;
    if (a->microseconds != b->microseconds) return a->microseconds < b->microseconds ? -1 : 1;
    return 0;
}

double GetTimeSeconds() {
    vcTimeVal now;
    GetSysTime(&now);
    return now.seconds + now.microseconds / 1000000.0;
}

namespace {

// nanosleep resumed after signals: the timer signals must not cut a delay short.
void SleepFor(time_t seconds, long nanoseconds) {
    struct timespec req = {seconds, nanoseconds}, rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace

void DelayMs(int32_t ms) {
    if (ms <= 0) return;
    // nanosleep rejects a nanosecond part of a full second or more, hence the split: 2500 ms
    // sleeps 2 s, then 500000000 ns.
    if (ms / 1000) SleepFor(ms / 1000, 0);
    if (ms % 1000) SleepFor(0, (ms % 1000) * 1000000L);
}
