// Waiting for another thread to reach a point, rather than sleeping and
// hoping it has: a condition polled until it holds, and whether a thread
// of this process has gone to sleep in a wait for descriptors (the point
// where a wait under test has begun, or where a loop has taken in all
// that was sent to it), or in a nap.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace vctest {

// Polls `done` until it holds; false when it has not after `limitMs`
// (a guard against a hang, not a measure of speed).
bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000);

// The kernel's id of the calling thread.
pid_t ThisThreadId();
// Whether thread `tid` of this process sleeps in poll, ppoll, select,
// pselect or epoll_wait.
bool ThreadIsPolling(pid_t tid);
// Whether thread `tid` of this process sleeps in nanosleep (a loop's nap).
bool ThreadIsNapping(pid_t tid);
// Whether thread `tid` of this process sleeps with no time-out (a lock or
// condition wait, a poll without limit): only another thread wakes it.
bool ThreadSleepsForGood(pid_t tid);
// How many times thread `tid` of this process has gone to sleep.
uint64_t ThreadSleepCount(pid_t tid);
// Waits until thread `tid` sleeps in poll, ppoll, select, pselect or
// epoll_wait.
bool WaitUntilPolling(pid_t tid);
// The time-out, in microseconds, of the poll or ppoll thread `tid` sleeps
// in: -1 for none, -2 when it sleeps in neither.
int64_t PollTimeoutMicros(pid_t tid);

}  // namespace vctest
