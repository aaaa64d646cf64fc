// 64 KB blocks over one loopback TCP connection: the socket primitives
// (non-blocking sockets, a bounded wait whenever the kernel buffer is full
// or empty) against plain blocking send and recv on another connection.
// A reader thread drains each connection with the same kind of call.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "core/host/time.h"
#include "platform/sockets.h"

namespace {

constexpr size_t kBlock = 64 * 1024;

struct Connection {
    vcSocket client{-1}, server{-1};
    Connection(bool nonBlocking) {
        vcSocket listener{-1};
        CreateSocket(&listener, AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        BindSocket(&listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        SetSocketBlocking(&listener);
        ListenSocket(&listener, 1);
        socklen_t n = sizeof(a);
        getsockname(listener.descriptor, reinterpret_cast<sockaddr*>(&a), &n);
        CreateSocket(&client, AF_INET, SOCK_STREAM, 0);
        connect(client.descriptor, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        AcceptSocket(&listener, &server, nullptr, nullptr, nullptr);
        DestroySocket(&listener);
        if (nonBlocking) {
            SetSocketNonBlocking(&client);
            SetSocketNonBlocking(&server);
        }
    }
    ~Connection() {
        DestroySocket(&client);
        DestroySocket(&server);
    }
};

// Argument 1: non-blocking sockets, as the network library uses them (a
// full or empty kernel buffer means a wait); 0: blocking sockets, where
// only the primitives' own work is added to the system calls.
void BM_SocketPrimitives(benchmark::State& state) {
    InitSocketLayer();
    Connection c(state.range(0) != 0);
    std::thread reader([&] {
        std::vector<char> buffer(kBlock);
        vcTimeout none = {-1, -1, GetTimeSeconds()};
        size_t n;
        while (ReceiveSocket(&c.server, buffer.data(), buffer.size(), &n, &none) == 0) {
        }
    });
    std::vector<char> block(kBlock, 'v');
    vcTimeout none = {-1, -1, GetTimeSeconds()};
    for (auto _ : state) {
        size_t sent = 0, n = 0;
        while (sent < kBlock && SendSocket(&c.client, block.data() + sent, kBlock - sent, &n, &none) == 0) sent += n;
    }
    ShutdownSocket(&c.client, SHUT_WR);
    reader.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_SocketPrimitives)->Arg(1)->Arg(0)->UseRealTime();

void BM_PlainSendRecv(benchmark::State& state) {
    InitSocketLayer();
    Connection c(false);
    std::thread reader([&] {
        std::vector<char> buffer(kBlock);
        while (recv(c.server.descriptor, buffer.data(), buffer.size(), 0) > 0) {
        }
    });
    std::vector<char> block(kBlock, 'v');
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < kBlock) {
            ssize_t n = send(c.client.descriptor, block.data() + sent, kBlock - sent, 0);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    }
    shutdown(c.client.descriptor, SHUT_WR);
    reader.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_PlainSendRecv)->UseRealTime();

}  // namespace
