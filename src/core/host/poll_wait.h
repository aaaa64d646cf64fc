// The one wait of the player: every wait for descriptors or for time on
// the main thread goes through WaitForDescriptors, which polls the
// termination notice beside them, so a termination signal ends the wait at
// once, whichever thread the signal landed in. poll() has no descriptor
// limit (select sets stop at 1023). Time-outs are 64-bit microseconds.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

// Monotonic microseconds, for deadlines that clock changes cannot move.
int64_t MonotonicMicros();

// poll() of the entries (none: a sleep) for at most timeoutUs (< 0: no
// limit), resumed after other signals with the time that is left. poll's
// result: the number of entries with events (their revents set), 0 when
// the time ran out, -1 with errno; -1 with errno EINTR once a termination
// signal is noted, also one noted before the call.
int WaitForDescriptors(pollfd* entries, size_t count, int64_t timeoutUs);
// The same for one descriptor; the events that came go to *revents.
int PollDescriptor(int fd, short events, int64_t timeoutUs, short* revents);
// Sleeps through the same wait: true when the whole time passed, false
// when a termination signal ended it.
bool SleepStoppably(int64_t ms);

// What select would call readable or writable: an error or hang-up counts
// as both, so the caller's next call reports it.
inline bool PolledReadable(short revents) { return revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL); }
inline bool PolledWritable(short revents) { return revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL); }
