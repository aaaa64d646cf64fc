/*
 * Runs the socket calls over real loopback connections: connect, accept, stream and datagram
 * transfers, waits, select, name lookup and error texts. The fixtures build on one another: a
 * listener takes a free port, a connected pair is made through a short-lived listener, and an
 * overfull listener leaves further connects hanging. Transfer calls give 0 for success, -1 when
 * the time runs out, -2 for a closed connection or an empty record, and otherwise an errno value.
 * A vcTimeout holds its own start time, so one record passed to several calls in a row gives them
 * a shared budget.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/host/poll_wait.h"
#include "core/host/time.h"
#include "core/vm/interp.h"
#include "display/events/event_pump.h"
#include "display/x11/loop_hooks.h"
#include "platform/waiting.h"
#include "support/fake_display_adapter.h"
#include "support/thread_wait.h"

namespace {

// The port is given in host order and converted here. Port 0 leaves the choice to bind.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

const sockaddr* Addr(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

// Owns a socket record and closes it at the end of the test.
struct Sock {
    vcSocket s{-1};
    // Some tests destroy a record themselves and this runs on it again, so DestroySocket has to
    // accept a record it has already closed. A Sock must not be copied, as both copies would close
    // the same descriptor.
    ~Sock() { DestroySocket(&s); }
};

// A listener on 127.0.0.1 with a port of the system's choosing.
struct Listener {
    Sock sock;
    uint16_t port = 0;
    explicit Listener(int backlog = 8) {
        EXPECT_EQ(CreateSocket(&sock.s, AF_INET, SOCK_STREAM, 0), 0);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(BindSocket(&sock.s, Addr(a), sizeof(a)), 0);
        EXPECT_EQ(ListenSocket(&sock.s, backlog), 0);
        socklen_t n = sizeof(a);
        // The address was bound with port 0, so the real port is known only by asking the socket
        // after the bind.
        getsockname(sock.s.descriptor, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
};

// A connected non-blocking TCP pair over loopback.
struct Pair {
    Sock client, server;
    Pair() {
        // The listener lives only until the constructor ends. The accepted connection has its own
        // descriptor and outlasts it.
        Listener listener;
        EXPECT_EQ(CreateSocket(&client.s, AF_INET, SOCK_STREAM, 0), 0);
        // Set before the connect, so the kernel does not block in it and the two-second limit
        // governs the wait.
        SetSocketNonBlocking(&client.s);
        sockaddr_in a = Loopback(listener.port);
        vcTimeout wait = {2.0, -1, GetTimeSeconds()};
        EXPECT_EQ(ConnectSocket(&client.s, Addr(a), sizeof(a), &wait), 0);
        // One thread can connect first and accept afterwards, because the kernel completes the
        // handshake and keeps the connection in the listener's backlog.
        EXPECT_EQ(AcceptSocket(&listener.sock.s, &server.s, nullptr, nullptr, &wait), 0);
        SetSocketNonBlocking(&server.s);
    }
};

// The time counts from this call, so a limit is made right before its use. The -1 means no total
// limit.
vcTimeout Limit(double seconds) { return {seconds, -1, GetTimeSeconds()}; }

// The return value is read before the listener's destructor closes the port. Nothing is likely to
// listen on a port the system has just handed out and got back.
uint16_t ClosedPort() {
    Listener l;
    return l.port;  // closed again when l goes
}

}  // namespace

TEST(Sockets, ConnectToAClosedPortIsRefused) {
    uint16_t port = ClosedPort();
    Sock c;
    ASSERT_EQ(CreateSocket(&c.s, AF_INET, SOCK_STREAM, 0), 0);
    SetSocketNonBlocking(&c.s);
    sockaddr_in a = Loopback(port);
    vcTimeout t = Limit(2.0);
    EXPECT_EQ(ConnectSocket(&c.s, Addr(a), sizeof(a), &t), ECONNREFUSED);
}

TEST(Sockets, ReceiveWaitsOnlyAsLongAsTheBlockTimeout) {
    Pair p;
    char buffer[16];
    // 99 is a marker: finding 0 afterwards proves that a receive which times out still writes the
    // count.
    size_t count = 99;
    // No block time and no total: a call that waited would wait for good.
    vcTimeout none = {0, -1, GetTimeSeconds()};
    EXPECT_EQ(ReceiveSocket(&p.client.s, buffer, sizeof(buffer), &count, &none), -1);
    EXPECT_EQ(count, 0u);

    vcTimeout short_ = Limit(0.1);
    const auto start = Clock::now();
    EXPECT_EQ(ReceiveSocket(&p.client.s, buffer, sizeof(buffer), &count, &short_), -1);
    // The limit's clock started slightly before this one, so the measured time may fall a little
    // short of 100 ms; 90 leaves room for that.
    EXPECT_GE(MsSince(start), 90);
}

TEST(Sockets, DataCrossesBothWaysWhole) {
    Pair p;
    std::string block(256 * 1024, 0);
    // Neighbouring bytes differ, so lost or shifted data shows up in the comparison. Byte 37, for
    // instance, is 259 cut to 8 bits, which is 3.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    std::string got;
    // The reader needs its own thread: the socket buffers may not hold the whole block, and a send
    // that nobody drains would stall until its limit.
    std::thread reader([&] {
        char buffer[8192];
        vcTimeout t = Limit(5.0);
        while (got.size() < block.size()) {
            size_t n = 0;
            if (ReceiveSocket(&p.server.s, buffer, sizeof(buffer), &n, &t) != 0) break;
            got.append(buffer, n);
        }
    });
    vcTimeout t = Limit(5.0);
    size_t sent = 0;
    while (sent < block.size()) {
        size_t n = 0;
        ASSERT_EQ(SendSocket(&p.client.s, block.data() + sent, block.size() - sent, &n, &t), 0);
        // A send may take only part of what it is offered, so the next one starts after the bytes
        // already taken.
        sent += n;
    }
    // The reader appends to the string without a lock, so it may be compared only after the join.
    reader.join();
    EXPECT_EQ(got, block);
}

TEST(Sockets, ClosedAndResetPeers) {
    {
        Pair p;
        DestroySocket(&p.server.s);
        char buffer[4];
        size_t n = 7;
        vcTimeout t = Limit(1.0);
        // An orderly close reaches the other end as end of stream. It is reported as -2, with the
        // count reset from 7 to 0.
        EXPECT_EQ(ReceiveSocket(&p.client.s, buffer, sizeof(buffer), &n, &t), -2);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(PeekSocket(&p.client.s, &t, 0), -2);
    }
    {
        // A peer that closes with a zero linger time resets the connection;
        // sending on goes to a dead connection without ending the process.
        Pair p;
        linger l = {1, 0};
        setsockopt(p.server.s.descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        DestroySocket(&p.server.s);
        // The reset has to arrive before the sends start. POLLERR and POLLHUP are reported even
        // though only POLLIN is asked for.
        ASSERT_TRUE(vctest::WaitUntil([&p] {
            pollfd reset = {p.client.s.descriptor, POLLIN, 0};
            return poll(&reset, 1, 0) == 1 && (reset.revents & (POLLERR | POLLHUP));
        }));
        vcTimeout t = Limit(1.0);
        char data[1024] = {};
        int rc = 0;
        // Stops at the first failing send, whose result must already be the closed status and not
        // a bare errno value.
        for (int i = 0; i < 10 && rc == 0; ++i) {
            size_t n = 0;
            rc = SendSocket(&p.client.s, data, sizeof(data), &n, &t);
        }
        EXPECT_EQ(rc, -2);
    }
    // A record without a descriptor answers as closed, even with no timeout given.
    vcSocket none = {-1};
    size_t n = 0;
    char c;
    EXPECT_EQ(SendSocket(&none, &c, 1, &n, nullptr), -2);
    EXPECT_EQ(ReceiveSocket(&none, &c, 1, &n, nullptr), -2);
    EXPECT_EQ(WaitSocket(&none, SOCKWAIT_READ, nullptr), -2);
}

TEST(Sockets, AnEmptyDatagramIsDataNotAClose) {
    Sock a, b;
    ASSERT_EQ(CreateSocket(&a.s, AF_INET, SOCK_DGRAM, 0), 0);
    ASSERT_EQ(CreateSocket(&b.s, AF_INET, SOCK_DGRAM, 0), 0);
    sockaddr_in any = Loopback(0);
    ASSERT_EQ(BindSocket(&b.s, Addr(any), sizeof(any)), 0);
    sockaddr_in to;
    socklen_t len = sizeof(to);
    getsockname(b.s.descriptor, reinterpret_cast<sockaddr*>(&to), &len);
    vcTimeout t = Limit(1.0);
    size_t n = 9;
    EXPECT_EQ(SendToSocket(&a.s, "", 0, &n, Addr(to), sizeof(to), &t), 0);
    EXPECT_EQ(SendToSocket(&a.s, "xyz", 3, &n, Addr(to), sizeof(to), &t), 0);
    EXPECT_EQ(n, 3u);

    // The 1 goes with a datagram socket, where the stream test passes 0. The peek must leave the
    // empty datagram queued, since the next receive still has to get it.
    EXPECT_EQ(PeekSocket(&b.s, &t, 1), 0);
    char buffer[16];
    sockaddr_in from;
    socklen_t fromLen = sizeof(from);
    n = 9;
    EXPECT_EQ(ReceiveFromSocket(&b.s, buffer, sizeof(buffer), &n, reinterpret_cast<sockaddr*>(&from), &fromLen, &t),
              0);
    // On a stream, zero bytes would mean the end; here the call succeeds with a count of 0, and
    // the next receive gets the second datagram whole.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ReceiveSocket(&b.s, buffer, sizeof(buffer), &n, &t), 0);
    EXPECT_EQ(std::string(buffer, n), "xyz");
}

TEST(Sockets, AcceptWaitsForAClientWithinTheTimeout) {
    Listener l;
    SetSocketNonBlocking(&l.sock.s);
    Sock accepted;
    vcTimeout t = Limit(0.05);
    EXPECT_EQ(AcceptSocket(&l.sock.s, &accepted.s, nullptr, nullptr, &t), -1);

    Sock c;
    CreateSocket(&c.s, AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(l.port);
    vcTimeout connectWait = Limit(1.0);
    ASSERT_EQ(ConnectSocket(&c.s, Addr(a), sizeof(a), &connectWait), 0);
    sockaddr_in peer;
    socklen_t len = sizeof(peer);
    // The first limit of 50 ms has run out by now, so the second accept needs a new start time.
    t = Limit(1.0);
    EXPECT_EQ(AcceptSocket(&l.sock.s, &accepted.s, reinterpret_cast<sockaddr*>(&peer), &len, &t), 0);
    EXPECT_GE(accepted.s.descriptor, 0);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // An accepted descriptor does not take close-on-exec from its listener, so the accept has to
    // set the flag itself.
    EXPECT_TRUE(fcntl(accepted.s.descriptor, F_GETFD) & FD_CLOEXEC);
}

namespace {

// A listener whose accept queue is full: further connects hang in SYN_SENT.
struct FullListener {
    Listener listener{0};
    std::vector<Sock> fillers = std::vector<Sock>(4);
    FullListener() {
        sockaddr_in a = Loopback(listener.port);
        for (Sock& f : fillers) {
            CreateSocket(&f.s, AF_INET, SOCK_STREAM, 0);
            SetSocketNonBlocking(&f.s);
            // The result is ignored: a non-blocking connect normally reports that it is still in
            // progress, and the wait below checks the queue instead.
            connect(f.s.descriptor, Addr(a), sizeof(a));
        }
        // A listening socket's TCP_INFO gives its accept queue's length and
        // bound; full is past the bound.
        EXPECT_TRUE(vctest::WaitUntil([this] {
            tcp_info info = {};
            socklen_t n = sizeof(info);
            getsockopt(listener.sock.s.descriptor, IPPROTO_TCP, TCP_INFO, &info, &n);
            // With a backlog of 0, one queued connection is enough: a length of 1 is greater than
            // the bound of 0.
            return info.tcpi_unacked > info.tcpi_sacked;
        }));
    }
};

}  // namespace

TEST(Sockets, PolledConnectRunsEventPassesUntilItsTimeout) {
    FullListener full;
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    InstallLoopHooks();  // the connect's event passes, as X11Init leaves them
    Sock c;
    CreateSocket(&c.s, AF_INET, SOCK_STREAM, 0);
    SetSocketNonBlocking(&c.s);
    sockaddr_in a = Loopback(full.listener.port);
    // 77 is a marker that the connect must overwrite with 0, as running out of time is no script
    // error.
    vcErrorCode error = 77;
    auto start = Clock::now();
    EXPECT_EQ(ConnectSocketPolled(nullptr, &c.s, Addr(a), sizeof(a), 250, &error), -1);
    EXPECT_GE(MsSince(start), 250);
    EXPECT_EQ(error, 0);
    // 250 ms in steps of 10 ms makes about 25 passes; asking for only 10 allows for a busy
    // machine.
    EXPECT_GE(adapter.Calls(DISPLAYENTRY_HANDLEEVENTS), 10);  // one before each 10 ms wait
    EXPECT_EQ(adapter.lastFlags, static_cast<uint32_t>(PUMP_WAIT));  // no script code runs

    // A pass that says stop ends the connect at once, with its error.
    struct Case {
        int32_t handled;
        vcErrorCode error;
    };
    // Both cases return -1 and differ in the error: 1234 is passed on as it came, while a user
    // abort leaves 0.
    for (Case k : {Case{1234, 1234}, Case{ERR_USERABORT, 0}}) {
        Sock d;
        CreateSocket(&d.s, AF_INET, SOCK_STREAM, 0);
        SetSocketNonBlocking(&d.s);
        adapter.results[DISPLAYENTRY_HANDLEEVENTS] = k.handled;
        int before = adapter.Calls(DISPLAYENTRY_HANDLEEVENTS);
        EXPECT_EQ(ConnectSocketPolled(nullptr, &d.s, Addr(a), sizeof(a), 5000, &error), -1);
        EXPECT_EQ(error, k.error);
        // Exactly one more pass shows that the connect stopped there and did not use up its 5000
        // ms.
        EXPECT_EQ(adapter.Calls(DISPLAYENTRY_HANDLEEVENTS), before + 1);
        // The quit request is not tied to this test's objects, so one left set would reach later
        // waits.
        SetQuitRequested(0);
    }
}

TEST(Sockets, PolledConnectReportsConnectedAndRefused) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    Listener l;
    Sock c;
    CreateSocket(&c.s, AF_INET, SOCK_STREAM, 0);
    SetSocketNonBlocking(&c.s);
    sockaddr_in a = Loopback(l.port);
    vcErrorCode error = 0;
    // Succeeds although nobody accepts, since the backlog takes the connection.
    EXPECT_EQ(ConnectSocketPolled(nullptr, &c.s, Addr(a), sizeof(a), 1000, &error), 0);

    Sock d;
    CreateSocket(&d.s, AF_INET, SOCK_STREAM, 0);
    SetSocketNonBlocking(&d.s);
    sockaddr_in closed = Loopback(ClosedPort());
    EXPECT_EQ(ConnectSocketPolled(nullptr, &d.s, Addr(closed), sizeof(closed), 1000, &error), ECONNREFUSED);
}

TEST(Sockets, DescriptorsAbove1023) {
    // An fd_set has room for descriptors 0 to 1023, so 1024 is the first one refused. The number
    // alone decides; no such descriptor has to be open.
    vcSocket high = {1024};
    EXPECT_EQ(WaitSocket(&high, SOCKWAIT_READ, nullptr), EINVAL);

    // Transfers that need no wait work on any descriptor: poll has no
    // limit, and no select set is ever written beyond its size.
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur <= 1500) {
        // Raises the soft limit within the hard one: a hard limit of 4096 gives 2048, while one of
        // 1024 gives 1024 and the test is skipped.
        limit.rlim_cur = limit.rlim_max > 2048 ? 2048 : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur <= 1500) GTEST_SKIP() << "descriptor limit too low";
    Pair p;
    // The duplicate refers to the same connection, so it receives what the client sends to the
    // server. No Sock owns it, hence the close at the end.
    int fd = dup2(p.server.s.descriptor, 1500);
    ASSERT_EQ(fd, 1500);
    vcSocket far = {fd};
    size_t n = 0;
    vcTimeout t = Limit(1.0);
    ASSERT_EQ(SendSocket(&p.client.s, "ping", 4, &n, &t), 0);
    char buffer[8];
    short revents = 0;
    // Once this reports the data as ready, the receive below needs no wait.
    EXPECT_EQ(PollDescriptor(fd, POLLIN, 1000000, &revents), 1);
    EXPECT_EQ(ReceiveSocket(&far, buffer, sizeof(buffer), &n, &t), 0);
    EXPECT_EQ(std::string(buffer, n), "ping");
    close(fd);
}

TEST(Sockets, SelectWithTimeoutReportsReadyDescriptors) {
    Pair p;
    size_t n = 0;
    vcTimeout t = Limit(1.0);
    ASSERT_EQ(SendSocket(&p.client.s, "x", 1, &n, &t), 0);
    fd_set readSet, writeSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_SET(p.server.s.descriptor, &readSet);
    FD_SET(p.client.s.descriptor, &readSet);
    FD_SET(p.client.s.descriptor, &writeSet);
    int count = std::max(p.server.s.descriptor, p.client.s.descriptor) + 1;
    // The count is of ready entries over both sets: the server can be read and the client can be
    // written. The client has nothing to read, so its bit is cleared.
    EXPECT_EQ(SelectWithTimeout(count, &readSet, &writeSet, nullptr, &t), 2);
    EXPECT_TRUE(FD_ISSET(p.server.s.descriptor, &readSet));
    EXPECT_FALSE(FD_ISSET(p.client.s.descriptor, &readSet));
    EXPECT_TRUE(FD_ISSET(p.client.s.descriptor, &writeSet));

    // Select overwrites its sets with the result, so they are filled again before the next call.
    FD_ZERO(&readSet);
    FD_SET(p.client.s.descriptor, &readSet);
    vcTimeout brief = Limit(0.05);
    // Running out of time gives 0 here, not the -1 of the transfer calls.
    EXPECT_EQ(SelectWithTimeout(count, &readSet, nullptr, nullptr, &brief), 0);
}

TEST(Sockets, ErrorTexts) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The same number can mean different things to these functions: in glibc EAI_NONAME is -2,
    // which the socket texts call closed. Positive socket codes take the system's own text.
    const Case cases[] = {
        {GetAddrInfoErrorText(EAI_NONAME), "host or service not provided, or not known"},
        {GetAddrInfoErrorText(EAI_AGAIN), "temporary failure in name resolution"},
        {GetAddrInfoErrorText(EAI_OVERFLOW), "argument buffer overflow"},
        {GetSocketErrorText(-1), "timeout"},
        {GetSocketErrorText(-2), "closed"},
        {GetSocketErrorText(-7), "unknown error"},
        {GetSocketErrorText(ECONNREFUSED), strerror(ECONNREFUSED)},
        {GetSocketErrorTextAlias(nullptr, -2), "closed"},
        {GetResolverErrorText(-1), "timeout"},
        {GetResolverErrorText(HOST_NOT_FOUND), hstrerror(HOST_NOT_FOUND)},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.text, c.expected);
    EXPECT_EQ(GetAddrInfoErrorText(0), nullptr);
    EXPECT_EQ(GetIoErrorText(0), nullptr);
}

TEST(Sockets, ResolvesTheLoopbackNames) {
    hostent* entry = nullptr;
    // A numeric address needs no name server, so the test does not depend on the network.
    ASSERT_EQ(ResolveHostByName("127.0.0.1", &entry), 0);
    ASSERT_NE(entry, nullptr);
    in_addr loop;
    loop.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(std::memcmp(entry->h_addr_list[0], &loop, 4), 0);
}

TEST(Sockets, MacAddressIsWrittenInItsFormatOrNotAtAll) {
    char buffer[32];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(GetMacAddress(buffer), 0);
    // The call returns 0 even when it finds no address, so only the untouched marker tells the two
    // outcomes apart.
    if (buffer[0] == '#') return;  // only a loopback interface here
    // Six pairs of digits and five colons make 17 characters, with the colons at positions 2, 5,
    // 8, 11 and 14.
    ASSERT_EQ(std::strlen(buffer), 17u);
    for (int i = 0; i < 17; ++i) {
        if (i % 3 == 2) EXPECT_EQ(buffer[i], ':');
        else EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(buffer[i])) && !std::islower(buffer[i]));
    }
}
