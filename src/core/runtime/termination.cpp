#include "core/runtime/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

std::atomic<int> vcTerminationSignal{0};

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<long (*)()> terminationWake{nullptr};

// The notice pipe: read end, write end; made once per process.
std::atomic<int> noticeRead{-1}, noticeWrite{-1};
std::once_flag noticeMade;

void MakeNotice() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    noticeWrite.store(fds[1], std::memory_order_release);
    noticeRead.store(fds[0], std::memory_order_release);
}

struct vcTerminationState {
    struct sigaction previous[kSignalCount];
    bool installed[kSignalCount];
};

vcTerminationState& State() {
    static vcTerminationState state{};
    return state;
}

void OnTerminationSignal(int signal) {
    if (vcTerminationSignal) {
        // The second one: end now, the way the signal ends a process. It
        // arrives once this handler returns.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    NoteTerminationSignal(signal);
}

}  // namespace

void NoteTerminationSignal(int signal) {
    const int saved = errno;
    vcTerminationSignal = signal;
    // One byte is enough: the pipe stays readable until it is cleared, and
    // a full pipe is readable as well.
    if (const int fd = noticeWrite.load(std::memory_order_acquire); fd >= 0) {
        const char byte = 1;
        (void)!write(fd, &byte, 1);
    }
    if (long (*wake)() = terminationWake.load(std::memory_order_acquire)) wake();
    errno = saved;
}

int TerminationNoticeDescriptor() {
    std::call_once(noticeMade, MakeNotice);
    return noticeRead.load(std::memory_order_acquire);
}

void ClearTerminationNotice() {
    const int fd = noticeRead.load(std::memory_order_acquire);
    char buffer[64];
    while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
}

void InstallTerminationHandlers() {
    vcTerminationSignal = 0;
    // Ready before a signal can come: the handler only writes to it.
    TerminationNoticeDescriptor();
    ClearTerminationNotice();
    vcTerminationState& s = State();
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < kSignalCount; ++i) {
        s.installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &s.previous[i]) != 0) continue;
        // nohup and background jobs start with some of them ignored.
        if (s.previous[i].sa_handler == SIG_IGN) continue;
        s.installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void SetTerminationWake(long (*wake)()) { terminationWake.store(wake, std::memory_order_release); }

void RestoreTerminationHandlers() {
    vcTerminationState& s = State();
    for (int i = 0; i < kSignalCount; ++i) {
        if (s.installed[i]) sigaction(kSignals[i], &s.previous[i], nullptr);
        s.installed[i] = false;
    }
}

void RaiseTerminationSignal() {
    int signal = vcTerminationSignal;
    if (!signal) return;
    // The signal ends the process without flushing stdio: what the script
    // printed goes out first.
    std::fflush(stdout);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
}
