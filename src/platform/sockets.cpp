/*
 * Runs socket operations as attempts followed by bounded waits. Receives and sends hand their
 * system call to one shared loop, which retries after a signal and calls WaitSocket when the call
 * would block; WaitSocket turns the timeout record into the time left and polls. CreateSocket does
 * not ask for non-blocking mode itself, so SetSocketNonBlocking or BindSocket must come before a
 * transfer if its limits are to hold. The timeout's start is only read here, so the caller sets it
 * beforehand.
 */
#include "platform/sockets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/host/poll_wait.h"

namespace {

bool HasSocket(const vcSocket* s) { return s && s->descriptor >= 0; }

int SetNonBlockingFlag(vcSocket* s, bool on) {
    int flags = fcntl(s->descriptor, F_GETFL, 0);
    if (flags < 0) return flags;
    return fcntl(s->descriptor, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// Keeps -1 for "no limit", both for a null record and for one without limits; 0.25 seconds left
// become 250000.
int64_t RemainingMicros(const vcTimeout* timeout) {
    if (!timeout) return -1;
    double seconds = GetTimeoutRemaining(timeout);
    if (seconds < 0) return -1;
    return static_cast<int64_t>(seconds * 1e6);
}

bool IsDatagramSocket(int fd) {
    int type = 0;
    socklen_t size = sizeof(type);
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM;
}

// The shared loop of the transfers: one attempt, then by errno retry, wait
// or fail. A received count of 0 is a closed stream, but an empty datagram
// is data.
template <typename Attempt>
int Transfer(vcSocket* s, bool sending, size_t* count, const vcTimeout* timeout, Attempt attempt) {
    *count = 0;
    if (!HasSocket(s)) return -2;
    for (;;) {
        ssize_t n = attempt();
        // The socket type is asked for only when a receive returned 0, so ordinary transfers cost
        // no extra system call.
        if (n > 0 || (n == 0 && (sending || IsDatagramSocket(s->descriptor)))) {
            *count = static_cast<size_t>(n);
            return 0;
        }
        if (n == 0) return -2;
        int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // The same record goes into each wait and its start stays put, so repeated waits use
            // up one total time rather than starting it afresh.
            if (int rc = WaitSocket(s, sending ? SOCKWAIT_WRITE : SOCKWAIT_READ, timeout)) return rc;
            continue;
        }
        if (sending) {
            // A reset peer is as gone as a closed one.
            if (err == EPIPE || err == ECONNRESET) return -2;
            if (err == EPROTOTYPE) continue;
        }
        return err;
    }
}

}  // namespace

int InitSocketLayer() {
    // This holds for the whole process and so also covers writes that do not pass MSG_NOSIGNAL as
    // the sends below do.
    signal(SIGPIPE, SIG_IGN);
    return 1;
}

int CreateSocket(vcSocket* s, int domain, int type, int protocol) {
    // Setting close-on-exec within socket() leaves no moment in which another thread's fork and
    // exec could inherit the descriptor.
    s->descriptor = socket(domain, type | SOCK_CLOEXEC, protocol);
    return s->descriptor < 0 ? errno : 0;
}

void DestroySocket(vcSocket* s) {
    if (s->descriptor != -1) close(s->descriptor);
    s->descriptor = -1;
}

int SetSocketNonBlocking(vcSocket* s) { return SetNonBlockingFlag(s, true); }

int SetSocketBlocking(vcSocket* s) { return SetNonBlockingFlag(s, false); }

int BindSocket(vcSocket* s, const struct sockaddr* address, socklen_t length) {
    SetSocketBlocking(s);
    int rc = bind(s->descriptor, address, length);
    // errno is saved before the mode is switched back, because the fcntl calls there may overwrite
    // it.
    int err = rc < 0 ? errno : 0;
    SetSocketNonBlocking(s);
    return err;
}

int ListenSocket(vcSocket* s, int backlog) { return listen(s->descriptor, backlog) < 0 ? errno : 0; }

int ShutdownSocket(vcSocket* s, int how) { return shutdown(s->descriptor, how); }

int WaitSocket(vcSocket* s, int mode, const vcTimeout* timeout) {
    if (!HasSocket(s)) return -2;
    if (s->descriptor > VC_SOCKET_MAX_DESCRIPTOR) return EINVAL;
    // Only a block time of 0 skips the poll; a used-up total still polls once with no waiting
    // time.
    if (timeout && timeout->block == 0) return -1;
    short events = 0;
    if (mode & SOCKWAIT_READ) events |= POLLIN;
    if (mode & SOCKWAIT_WRITE) events |= POLLOUT;
    short revents = 0;
    // EINTR: a termination signal ended the wait.
    int rc = PollDescriptor(s->descriptor, events, RemainingMicros(timeout), &revents);
    if (rc < 0) return errno;
    if (rc == 0) return -1;
    // Compared for equality, not as a mask: a plain read wait must report a readable socket as
    // ready, not as -2.
    if (mode == SOCKWAIT_CONNECT && PolledReadable(revents)) return -2;
    return 0;
}

int ReceiveSocket(vcSocket* s, void* buffer, size_t length, size_t* count, const vcTimeout* timeout) {
    // recv with length 0 may return 0, which the loop would take for a closed stream, so the empty
    // request is answered first.
    if (length == 0) return *count = 0, 0;
    return Transfer(s, false, count, timeout, [&] { return recv(s->descriptor, buffer, length, 0); });
}

int ReceiveFromSocket(vcSocket* s, void* buffer, size_t length, size_t* count, struct sockaddr* address,
                      socklen_t* addressLength, const vcTimeout* timeout) {
    if (length == 0) return *count = 0, 0;
    return Transfer(s, false, count, timeout,
                    [&] { return recvfrom(s->descriptor, buffer, length, 0, address, addressLength); });
}

int SendSocket(vcSocket* s, const void* buffer, size_t length, size_t* count, const vcTimeout* timeout) {
    return Transfer(s, true, count, timeout, [&] { return send(s->descriptor, buffer, length, MSG_NOSIGNAL); });
}

int SendToSocket(vcSocket* s, const void* buffer, size_t length, size_t* count, const struct sockaddr* address,
                 socklen_t addressLength, const vcTimeout* timeout) {
    return Transfer(s, true, count, timeout,
                    [&] { return sendto(s->descriptor, buffer, length, MSG_NOSIGNAL, address, addressLength); });
}

int PeekSocket(vcSocket* s, const vcTimeout* timeout, int datagram) {
    if (!HasSocket(s)) return -2;
    char byte;
    for (;;) {
        // MSG_PEEK leaves the data queued, so the next receive still gets this byte.
        ssize_t n = datagram ? recvfrom(s->descriptor, &byte, 1, MSG_PEEK, nullptr, nullptr)
                             : recv(s->descriptor, &byte, 1, MSG_PEEK);
        if (n > 0 || (n == 0 && datagram)) return 0;
        if (n == 0) return -2;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        if (int rc = WaitSocket(s, SOCKWAIT_READ, timeout)) return rc;
    }
}
