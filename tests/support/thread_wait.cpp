/*
 * Tells what another thread of this process is doing by reading its entries under /proc/self/task.
 * BlockedCall parses the system call the thread sleeps in, and the ThreadIs...,
 * ThreadSleepsForGood and PollTimeoutMicros functions judge its number and arguments. Each answer
 * is a snapshot that can be outdated at once, so callers repeat the question through WaitUntil.
 */
#include "support/thread_wait.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace vctest {

bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the clock, so one that already holds succeeds without a
    // sleep, even with a limit of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Must be called on the thread to be watched, which then passes its id to the watcher.
pid_t ThisThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

namespace {

// The number and arguments of the call the thread is blocked in; a running
// thread shows "running" there, and gives false.
bool BlockedCall(pid_t tid, long* number, unsigned long args[4]) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    return static_cast<bool>(in >> *number >> std::hex >> args[0] >> args[1] >> args[2] >> args[3]);
}

}  // namespace

bool ThreadIsPolling(pid_t tid) {
    long number = -1;
    unsigned long args[4] = {};
    if (!BlockedCall(tid, &number, args)) return false;
    switch (number) {
    case SYS_poll:
    case SYS_ppoll:
    case SYS_select:
    case SYS_pselect6:
    case SYS_epoll_wait:
    case SYS_epoll_pwait:
        return true;
    default:
        return false;
    }
}

bool ThreadIsNapping(pid_t tid) {
    long number = -1;
    unsigned long args[4] = {};
    return BlockedCall(tid, &number, args) && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
}

int64_t PollTimeoutMicros(pid_t tid) {
    long number = -1;
    unsigned long args[4] = {};
    if (!BlockedCall(tid, &number, args)) return -2;
    // The argument is read as a whole register, so it is cut back to poll's int before the sign
    // test: 0xFFFFFFFF becomes -1, no limit. 250 ms gives 250000.
    if (number == SYS_poll) return static_cast<int>(args[2]) < 0 ? -1 : int64_t(static_cast<int>(args[2])) * 1000;
    if (number != SYS_ppoll) return -2;
    // ppoll takes a pointer to its time-out, and a null one means no limit.
    if (!args[2]) return -1;
    // The time-out lies in this process's memory, on the sleeper's stack.
    timespec limit = {};
    iovec local = {&limit, sizeof limit};
    iovec remote = {reinterpret_cast<void*>(args[2]), sizeof limit};
    // The sleeper may wake and leave that stack frame at any moment. Copying through the kernel
    // makes an unmapped address a failed call, where following the pointer would crash.
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != ssize_t(sizeof limit)) return -2;
    // For example, 1 s and 5000000 ns give 1005000.
    return int64_t(limit.tv_sec) * 1000000 + limit.tv_nsec / 1000;
}

bool ThreadSleepsForGood(pid_t tid) {
    long number = -1;
    unsigned long args[4] = {};
    if (!BlockedCall(tid, &number, args)) return false;
    switch (number) {
    case SYS_futex: return args[3] == 0;  // a condition or lock wait with no time-out
    case SYS_poll: return static_cast<int>(args[2]) < 0;
    case SYS_ppoll: return args[2] == 0;
    default: return false;
    }
}

uint64_t ThreadSleepCount(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoull(line.substr(24));
    return 0;
}

bool WaitUntilPolling(pid_t tid) {
    return WaitUntil([tid] { return ThreadIsPolling(tid); });
}

}  // namespace vctest
