/*
 * Turns a realtime signal into an event-pipe record, so that work on the channel happens outside
 * signal context.
 */
#include "platform/audio_signal.h"

#include <signal.h>

#include <cerrno>

#include "platform/timers.h"
#include "platform/x11/event_pipe.h"

namespace {

void OnAudioTimerSignal(int, siginfo_t* info, void*) {
    // The pipe write may change errno, which the interrupted code could be about to test.
    int saved = errno;
    if (info && info->si_value.sival_ptr)
        WriteEventPipe(EVPIPE_AUDIOLOOP, reinterpret_cast<uintptr_t>(info->si_value.sival_ptr));
    errno = saved;
}

}  // namespace

vcErrorCode InstallAudioTimerSignal() {
    struct sigaction action = {};
    action.sa_sigaction = OnAudioTimerSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return GetTimerState()->installSignal(SIGRTMIN + 1, &action, nullptr) == 0 ? 0 : ERR_SIGNAL;
}

int IsAudioTimerSignalInstalled() {
    struct sigaction current = {};
    if (sigaction(SIGRTMIN + 1, nullptr, &current) != 0) return 0;
    // The flag is tested first because sa_sigaction may share storage with sa_handler and means
    // something only with SA_SIGINFO.
    return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnAudioTimerSignal;
}
