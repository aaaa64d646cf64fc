// What the tests that wait for something share: the clock they time the
// wait with, and whether a process is still there.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <string>

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

inline bool ProcessExists(pid_t pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0; }
