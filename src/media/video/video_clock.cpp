/*
 * Sleeps and timed waits turn clock milliseconds into real ones through one shared clockState.
 * GetVideoClock hands it out for changing and ResetVideoClock restores the default. Both waits
 * read it on each call, so a new clock counts from the next wait on.
 */
#include "media/video/video_clock.h"

#include <ctime>

#include "core/host/time.h"

namespace {

int32_t RealWait(int32_t ms) { return ms; }

vcVideoClock clockState = {GetTimeSeconds, RealWait};

}  // namespace

vcVideoClock* GetVideoClock() { return &clockState; }

void ResetVideoClock() { clockState = {GetTimeSeconds, RealWait}; }

void VideoSleepMs(int32_t ms) { DelayMs(clockState.realWaitMs(ms)); }

int TimedSignalWait(int32_t ms, vcSignal* signal, vcMutex* mutex, vcThread* thread) {
    const int32_t real = clockState.realWaitMs(ms);
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += real / 1000;
    deadline.tv_nsec += long(real % 1000) * 1000000L;
    // Keeps the nanoseconds below one second, as pthread_cond_timedwait requires: 900 ms plus 250
    // ms becomes one more second and 150000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    LockMutex(mutex);
    int rc = 0;
    // A condition can wake without cause, so the flag is tested again; the deadline is absolute,
    // so repeated waits don't lengthen the total.
    while (!signal->flag && !IsThreadStopRequested(thread) && rc == 0)
        rc = pthread_cond_timedwait(&signal->condition, mutex, &deadline);
    int result = 0;
    // A stop wins over a signal and leaves the signal's flag set.
    if (IsThreadStopRequested(thread)) {
        result = 1;
    } else if (signal->flag) {
        signal->flag = 0;
        result = 2;
    }
    UnlockMutex(mutex);
    return result;
}
