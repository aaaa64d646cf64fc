/*
 * Gives a test both ends of a loopback TCP connection as plain descriptors. A TcpListener binds
 * and listens in its constructor, ConnectLoopback reaches it through its port, and Accept hands
 * over the other end. The listener closes its own socket only; descriptors from Accept and
 * ConnectLoopback belong to the caller.
 */
#include "support/tcp_peer.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/thread_wait.h"

namespace vctest {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Also true on a hang-up or error, so the call that follows reports it instead of waiting out the
// time.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

TcpListener::TcpListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t n = sizeof a;
    // Port 0 lets the system choose, and getsockname tells which it chose; port_ stays 0 if a step
    // fails. The backlog lets a client's connect finish before Accept is called, so one thread can
    // do both.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port_ = ntohs(a.sin_port);
}

TcpListener::~TcpListener() {
    if (fd_ >= 0) close(fd_);
}

int TcpListener::Accept() {
    if (!Readable(fd_, 5000)) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int UnusedLoopbackPort() {
    TcpListener probe;
    return probe.port();
}

bool WaitDelivered(int fd) {
    // The send queue holds what is sent and not yet acknowledged.
    return WaitUntil([fd] {
        int unacknowledged = -1;
        // A failing ioctl counts as not delivered, so a bad descriptor takes the whole time limit
        // before giving false.
        return ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
    });
}

void SendAll(int fd, const std::string& data) {
    for (size_t done = 0; done < data.size();) {
        // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error return where SIGPIPE would end the test process.
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
    }
}

std::string ReadBytes(int fd, size_t n) {
    std::string out;
    char buffer[4096];
    while (out.size() < n && Readable(fd, 5000)) {
        // Asking for no more than is missing leaves later bytes in the socket for the next read.
        // The 5 seconds start anew with each piece received.
        ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0) break;
        out.append(buffer, size_t(got));
    }
    return out;
}

}  // namespace vctest
