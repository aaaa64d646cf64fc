// Connecting and accepting, and the select() wrapper.
#include <sys/select.h>

#include <cerrno>
#include <vector>

#include "core/host/poll_wait.h"
#include "platform/event_loop_hooks.h"
#include "platform/sockets.h"

namespace {

// Ten milliseconds, the longest one poll waits before ConnectSocketPolled pumps the event loop
// again.
constexpr int64_t POLLED_CONNECT_STEP_US = 10000;

// A connect that has not finished yet. An interrupted connect goes on in
// the background, so it is waited for like one in progress.
bool ConnectPending(int err) { return err == EINPROGRESS || err == EAGAIN || err == EALREADY || err == EINTR; }

// A socket became readable after a non-blocking connect: a zero-length
// receive tells a refused connection (its errno) from an open one.
int AskConnection(int fd) {
    char byte;
    if (recv(fd, &byte, 0, 0) == 0) return 0;
    // Having nothing to read yet is no failure: the connection is open, so the answer is 0.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
}

int64_t RemainingMicros(const vcTimeout* timeout) {
    if (!timeout) return -1;
    double seconds = GetTimeoutRemaining(timeout);
    // No limit is -1, both for a null time-out and for a negative remainder; 0.25 seconds become
    // 250000.
    return seconds < 0 ? -1 : static_cast<int64_t>(seconds * 1e6);
}

}  // namespace

// Tries first and waits after, so a connection already queued is taken even with no time left. The
// accepted socket is written only on success.
int AcceptSocket(vcSocket* listener, vcSocket* accepted, struct sockaddr* address, socklen_t* addressLength,
                 const vcTimeout* timeout) {
    if (!listener || listener->descriptor < 0) return -2;
    for (;;) {
        int fd = accept4(listener->descriptor, address, addressLength, SOCK_CLOEXEC);
        if (fd >= 0) {
            accepted->descriptor = fd;
            return 0;
        }
        int err = errno;
        if (err == EINTR) continue;
        // ECONNABORTED means the client left before it was accepted, so the listener waits for the
        // next one. Other errors go back as their errno.
        if (err != EAGAIN && err != EWOULDBLOCK && err != ECONNABORTED) return err;
        if (int rc = WaitSocket(listener, SOCKWAIT_READ, timeout)) return rc;
    }
}

int ConnectSocket(vcSocket* s, const struct sockaddr* address, socklen_t length, const vcTimeout* timeout) {
    if (!s || s->descriptor < 0) return -2;
    if (connect(s->descriptor, address, length) == 0) return 0;
    if (!ConnectPending(errno)) return errno;
    // A time-out of zero does not wait: -1 comes back while the connect goes on in the background.
    if (timeout && timeout->block == 0) return -1;
    int rc = WaitSocket(s, SOCKWAIT_CONNECT, timeout);
    // From the wait, -2 leads to asking the socket for its state; it is not the -2 returned above
    // for a missing or closed socket.
    return rc == -2 ? AskConnection(s->descriptor) : rc;
}

int ConnectSocketPolled(vcState* L, vcSocket* s, const struct sockaddr* address, socklen_t length, int32_t timeoutMs,
                        vcErrorCode* error) {
    *error = 0;
    if (!s || s->descriptor < 0) return -2;
    if (connect(s->descriptor, address, length) == 0) return 0;
    if (!ConnectPending(errno)) return errno;
    int64_t start = MonotonicMicros();
    for (;;) {
        vcErrorCode stored = 0;
        // An event loop that asks to stop gives -1 with its stored code in *error. Running out of
        // time also gives -1, but leaves *error at 0.
        if (PumpEventLoop(L, PUMP_WAIT, &stored)) {
            *error = stored;
            return -1;
        }
        short revents = 0;
        int rc = PollDescriptor(s->descriptor, POLLIN | POLLOUT, POLLED_CONNECT_STEP_US, &revents);
        if (rc < 0) return errno;
        // Readable may mean refused or open, so the socket is asked; writable alone counts as
        // connected.
        if (rc > 0) return PolledReadable(revents) ? AskConnection(s->descriptor) : 0;
        // Checked after the poll, so a time-out of 0 still gets one step. Whole milliseconds are
        // compared: a limit of 100 ends at 101.
        if ((MonotonicMicros() - start) / 1000 > timeoutMs) return -1;
    }
}

int SelectWithTimeout(int count, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const vcTimeout* timeout) {
    std::vector<struct pollfd> entries;
    // An fd_set has no room for descriptors from FD_SETSIZE on, so a larger count is cut there.
    for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd) {
        short events = 0;
        if (readSet && FD_ISSET(fd, readSet)) events |= POLLIN;
        if (writeSet && FD_ISSET(fd, writeSet)) events |= POLLOUT;
        if (exceptSet && FD_ISSET(fd, exceptSet)) events |= POLLPRI;
        if (events) entries.push_back({fd, events, 0});
    }
    const int rc = WaitForDescriptors(entries.data(), entries.size(), RemainingMicros(timeout));
    // On failure the caller's sets are still as they were passed in.
    if (rc < 0) return -1;
    // The sets serve as input and output. What was asked for is kept in the entries, so they can
    // be emptied and refilled with the ready descriptors.
    if (readSet) FD_ZERO(readSet);
    if (writeSet) FD_ZERO(writeSet);
    if (exceptSet) FD_ZERO(exceptSet);
    int ready = 0;
    for (const struct pollfd& e : entries) {
        // select counts every set a descriptor is ready in.
        if (readSet && (e.events & POLLIN) && PolledReadable(e.revents)) FD_SET(e.fd, readSet), ++ready;
        // A descriptor that is both readable and writable, and was asked for in both sets, adds 2
        // to the result.
        if (writeSet && (e.events & POLLOUT) && PolledWritable(e.revents)) FD_SET(e.fd, writeSet), ++ready;
        if (exceptSet && (e.events & POLLPRI) && (e.revents & POLLPRI)) FD_SET(e.fd, exceptSet), ++ready;
    }
    return ready;
}
