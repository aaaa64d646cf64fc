/*
 * Waits for descriptors or time by polling a private copy of the caller's entries with the
 * termination notice added at the end. PollDescriptor and SleepStoppably are thin callers of
 * WaitForDescriptors, with one entry and with none. Its loop goes round after interruptions and
 * outdated notices, measuring the time left against one fixed deadline.
 */
#include "core/host/poll_wait.h"

#include <cerrno>
#include <ctime>
#include <vector>

#include "core/runtime/termination.h"

namespace {

// Waits on most callers' entries without allocating.
constexpr size_t kInlineEntries = 8;

// Whole seconds and the rest in nanoseconds: 1500000 gives 1 s and 500000000 ns.
timespec ToTimespec(int64_t us) {
    return {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
}

int Terminated() {
    errno = EINTR;
    return -1;
}

}  // namespace

int64_t MonotonicMicros() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int WaitForDescriptors(pollfd* entries, size_t count, int64_t timeoutUs) {
    pollfd inlineAll[kInlineEntries + 1];
    std::vector<pollfd> heapAll;
    pollfd* all = inlineAll;
    if (count > kInlineEntries) {
        heapAll.resize(count + 1);
        all = heapAll.data();
    }
    for (size_t i = 0; i < count; ++i) all[i] = {entries[i].fd, entries[i].events, 0};
    // Last, so the caller's entries keep their places.
    pollfd& notice = all[count];
    notice = {TerminationNoticeDescriptor(), POLLIN, 0};
    // Fixed once, so restarts do not lengthen the wait: with a limit of 500000, an interruption
    // after 200000 leaves 300000.
    const int64_t deadline = timeoutUs >= 0 ? MonotonicMicros() + timeoutUs : -1;
    for (;;) {
        if (TerminationSignal()) return Terminated();
        int64_t left = -1;
        if (deadline >= 0) {
            left = deadline - MonotonicMicros();
            if (left < 0) left = 0;
        }
        const timespec limit = ToTimespec(left);
        int rc = ppoll(all, count + 1, left >= 0 ? &limit : nullptr, nullptr);
        if (rc < 0) {
            if (errno != EINTR) return -1;
            continue;
        }
        if (notice.revents) {
            if (TerminationSignal()) return Terminated();
            // The notice of a note that has since been cleared.
            ClearTerminationNotice();
            notice.revents = 0;
            // The caller's result must not count the notice entry.
            --rc;
        }
        // A poll that times out with time left at its start goes round once more; the following
        // pass finds nothing left, polls without waiting and returns.
        if (rc > 0 || left == 0) {
            for (size_t i = 0; i < count; ++i) entries[i].revents = all[i].revents;
            return rc;
        }
    }
}

int PollDescriptor(int fd, short events, int64_t timeoutUs, short* revents) {
    pollfd entry = {fd, events, 0};
    const int rc = WaitForDescriptors(&entry, 1, timeoutUs);
    if (revents) *revents = rc > 0 ? entry.revents : 0;
    return rc;
}

// A zero or negative time returns true at once, without looking for a termination signal.
bool SleepStoppably(int64_t ms) { return ms <= 0 || WaitForDescriptors(nullptr, 0, ms * 1000) == 0; }
