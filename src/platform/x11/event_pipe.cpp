#include "platform/x11/event_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/runtime/system_events.h"

namespace {

// At namespace scope, ready before main: signal handlers reach it, and a
// first use there must not run a guarded initialisation.
vcEventPipeState eventPipeState;

vcEventPipeState& State() { return eventPipeState; }

bool MakeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

vcEventPipeState* GetEventPipeState() { return &State(); }

int CreateEventPipe(int* readEnd, int* writeEnd) {
    vcEventPipeState& s = State();
    SetSystemEventWake(WakeMainLoopFromWorker);
    if (s.eventPipe[0] < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return 0;
        if (!MakeNonBlocking(fds[0]) || !MakeNonBlocking(fds[1])) {
            close(fds[0]);
            close(fds[1]);
            return 0;
        }
        s.eventPipe[0] = fds[0];
        s.eventPipe[1] = fds[1];
    }
    if (readEnd) *readEnd = s.eventPipe[0];
    if (writeEnd) *writeEnd = s.eventPipe[1];
    return 1;
}

long WriteEventPipe(uint32_t kind, uintptr_t data) {
    vcEventPipeState& s = State();
    if (s.eventPipe[1] < 0) return -1;
    vcEventPipeMessage message = {kind, 0, data};
    long written = write(s.eventPipe[1], &message, sizeof message);
    // After the write: a reader that clears the flag and then drains sees
    // this message either in the pipe or through the flag.
    s.pipePending.store(1, std::memory_order_release);
    return written;
}

long WakeMainLoopFromWorker() { return WriteEventPipe(EVPIPE_WAKE, 0); }

int ReadEventPipeMessage(int fd, vcEventPipeMessage* message) {
    return read(fd, message, sizeof *message) == static_cast<ssize_t>(sizeof *message);
}


size_t ReadEventPipeMessages(int fd, vcEventPipeMessage* messages, size_t capacity) {
    // Writes are whole messages, so a read takes whole messages as well.
    const ssize_t n = read(fd, messages, capacity * sizeof *messages);
    return n > 0 ? size_t(n) / sizeof *messages : 0;
}
