/*
 * Waits for one descriptor through ppoll, with a signal-proof variant on top. PollOnce makes a
 * single call, and PollDescriptor repeats it against a monotonic deadline.
 */
#include "platform/poll_wait.h"

#include <cerrno>
#include <ctime>

int64_t MonotonicMicros() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int PollOnce(int fd, short events, int64_t timeoutUs, short* revents) {
    struct pollfd entry = {fd, events, 0};
    struct timespec limit;
    if (timeoutUs >= 0) {
        limit.tv_sec = static_cast<time_t>(timeoutUs / 1000000);
        // 1500000 microseconds become 1 second and 500000000 nanoseconds.
        limit.tv_nsec = static_cast<long>(timeoutUs % 1000000) * 1000;
    }
    int rc = ppoll(&entry, 1, timeoutUs >= 0 ? &limit : nullptr, nullptr);
    if (revents) *revents = rc > 0 ? entry.revents : 0;
    return rc;
}

int PollDescriptor(int fd, short events, int64_t timeoutUs, short* revents) {
    // Fixed once, so that repeated signals can't stretch the total wait.
    int64_t deadline = timeoutUs >= 0 ? MonotonicMicros() + timeoutUs : -1;
    for (;;) {
        int rc = PollOnce(fd, events, timeoutUs, revents);
        if (rc >= 0 || errno != EINTR) return rc;
        if (deadline >= 0) {
            timeoutUs = deadline - MonotonicMicros();
            // A negative time-out would mean waiting without limit, so a passed deadline becomes
            // one last immediate look.
            if (timeoutUs < 0) timeoutUs = 0;
        }
    }
}
