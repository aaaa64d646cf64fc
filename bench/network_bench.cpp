// 64 MB over loopback TCP through the network library's commands, beside
// plain blocking recv and send loops on another connection of the same
// kind. ReceiveData (#RECEIVEBYTES) and SendData run their engines as a
// script has them: non-blocking sockets, one event pass per step (a receive
// of up to 8 KB, a send of what the socket takes at once). The plain loops
// move 8 KB per call (argument 0) or as much as one call takes (argument
// 1); argument 2 receives like 1 into a new buffer each time. A thread on
// the other end sends or drains.
#include <benchmark/benchmark.h>

#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "core/vm/buffer.h"
#include "network_world.h"

namespace {

constexpr size_t kTotal = 64u << 20;
constexpr size_t kBlock = 8192;

// The network VM with connection 1 open to a plain socket (`peer`) that
// the other thread uses.
struct NetWorld : vcbench::NetworkVM {
    int peer = -1;
    NetWorld() {
        if (!ok) return;
        int port;
        int listener = vcbench::ListenLoopback(&port, 1);
        Begin("openconnection");
        PushNumber(L, 1);
        PushString(L, "127.0.0.1");
        PushNumber(L, port);
        ok = Run(3) == 0;
        peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        ok = ok && peer >= 0;
    }
    ~NetWorld() {
        if (peer >= 0) close(peer);
    }
    // Pushes the command; its arguments follow, then Run.
    void Begin(const char* command) {
        SetStackTop(L, 0);
        PushString(L, command);
        GetTable(L, VM_GLOBALSINDEX);
    }
    vcErrorCode Run(int arguments) { return ProtectedCall(L, arguments, -1, 0); }
};

// Two plain connected sockets.
struct PlainPair {
    int a = -1, b = -1;
    PlainPair() {
        int port;
        int listener = vcbench::ListenLoopback(&port, 1);
        a = vcbench::ConnectLoopback(port);
        b = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
    }
    ~PlainPair() {
        close(a);
        close(b);
    }
};

// Sends kTotal bytes each time it is released, until stopped.
struct Sender {
    int fd;
    std::counting_semaphore<> go{0};
    bool stop = false;
    std::thread thread;
    explicit Sender(int descriptor) : fd(descriptor), thread([this] { Run(); }) {}
    void Run() {
        std::vector<char> block(1 << 20, 'x');
        for (;;) {
            go.acquire();
            if (stop) return;
            for (size_t sent = 0; sent < kTotal;) {
                ssize_t n = send(fd, block.data(), std::min(block.size(), kTotal - sent), MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += size_t(n);
            }
        }
    }
    ~Sender() {
        stop = true;
        go.release();
        thread.join();
    }
};

// Reads everything until the connection ends.
struct Drainer {
    std::thread thread;
    explicit Drainer(int fd)
        : thread([fd] {
              std::vector<char> block(1 << 20);
              while (recv(fd, block.data(), block.size(), 0) > 0) {
              }
          }) {}
    void Finish(int fd) {
        shutdown(fd, SHUT_RDWR);
        thread.join();
    }
};

void BM_ReceiveDataBytes(benchmark::State& state) {
    NetWorld w;
    if (!w.ok) return state.SkipWithError("no network world");
    Sender sender(w.peer);
    for (auto _ : state) {
        sender.go.release();
        w.Begin("receivedata");
        PushNumber(w.L, 1);
        PushNumber(w.L, 1);  // #RECEIVEBYTES
        PushNumber(w.L, double(kTotal));
        if (w.Run(3) != 0 || GetStringLength(w.L, 1) != kTotal)
            return state.SkipWithError("receive failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_ReceiveDataBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRecvLoop(benchmark::State& state) {
    PlainPair p;
    Sender sender(p.b);
    std::vector<char> warm(kTotal);
    size_t most = state.range(0) ? kTotal : kBlock;
    for (auto _ : state) {
        // Argument 2: a new buffer each time, as a script's string is.
        std::vector<char> fresh(state.range(0) == 2 ? kTotal : 0);
        std::vector<char>& data = state.range(0) == 2 ? fresh : warm;
        sender.go.release();
        for (size_t got = 0; got < kTotal;) {
            ssize_t n = recv(p.a, data.data() + got, std::min(most, kTotal - got), 0);
            if (n <= 0) return state.SkipWithError("recv failed");
            got += size_t(n);
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_PlainRecvLoop)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SendData(benchmark::State& state) {
    NetWorld w;
    if (!w.ok) return state.SkipWithError("no network world");
    Drainer drainer(w.peer);
    // The string exists before the timing, as a script's data would.
    std::string data(kTotal, 'y');
    PushLString(w.L, data.data(), data.size());
    int ref = CreateRef(w.L, VM_REGISTRYINDEX);
    for (auto _ : state) {
        w.Begin("senddata");
        PushNumber(w.L, 1);
        GetTableIndexRaw(w.L, VM_REGISTRYINDEX, ref);
        if (w.Run(2) != 0 || GetNumber(w.L, 1) != double(kTotal))
            return state.SkipWithError("send failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
    FreeAllNetworkObjects(w.L);
    drainer.Finish(w.peer);
}
BENCHMARK(BM_SendData)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSendLoop(benchmark::State& state) {
    PlainPair p;
    Drainer drainer(p.b);
    std::string data(kTotal, 'y');
    size_t most = state.range(0) ? kTotal : kBlock;
    for (auto _ : state) {
        for (size_t sent = 0; sent < kTotal;) {
            ssize_t n = send(p.a, data.data() + sent, std::min(most, kTotal - sent), MSG_NOSIGNAL);
            if (n <= 0) return state.SkipWithError("send failed");
            sent += size_t(n);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
    shutdown(p.a, SHUT_WR);
    drainer.Finish(p.b);
}
BENCHMARK(BM_PlainSendLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
