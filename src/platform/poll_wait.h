// Waiting for one descriptor with poll(), which has no descriptor limit
// (select sets stop at 1023). Time-outs are 64-bit microseconds.
#pragma once

#include <poll.h>

#include <cstdint>

// Monotonic microseconds, for deadlines that clock changes cannot move.
int64_t MonotonicMicros();

// One poll of fd for `events`; timeoutUs < 0 waits without limit. poll's
// result (1 ready, 0 timed out, -1 with errno, EINTR included); the events
// that came go to *revents.
int PollOnce(int fd, short events, int64_t timeoutUs, short* revents);
// As PollOnce, resumed after signals with the time that is left.
int PollDescriptor(int fd, short events, int64_t timeoutUs, short* revents);

// What select would call readable or writable: an error or hang-up counts
// as both, so the caller's next call reports it.
inline bool PolledReadable(short revents) { return revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL); }
inline bool PolledWritable(short revents) { return revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL); }
