// A 64 MB HTTP download over loopback through DownloadFile, into a string
// and into a file, beside a plain blocking socket client doing the same
// (one GET, the header read up to its empty line, the body by Content-Length
// into a std::string or write() to a file). A thread serves the same reply
// to every connection.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/event_queue.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "display/events/event_library.h"
#include "display/events/intervals.h"
#include "libs/network/connections.h"
#include "libs/network/network_library.h"
#include "platform/timers.h"

namespace {

constexpr size_t kBody = 64u << 20;

// Answers every connection with one 200 reply of kBody bytes.
struct HttpServer {
    int fd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::string reply;
    std::thread thread;
    HttpServer() {
        reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
        reply.append(kBody, 'z');
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    void Serve() {
        std::vector<char> request(65536);
        for (;;) {
            int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0 || stop) {
                if (c >= 0) close(c);
                return;
            }
            std::string seen;
            while (seen.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, request.data(), request.size(), 0);
                if (n <= 0) break;
                seen.append(request.data(), size_t(n));
            }
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(c);
        }
    }
    ~HttpServer() {
        stop = true;
        int wake = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(wake, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(wake);
        thread.join();
        close(fd);
    }
};

// A VM with the event and network libraries.
struct NetWorld {
    vcState* L = nullptr;
    bool ok = false;
    NetWorld() {
        L = OpenVM();
        if (!L || InitEventQueue() != 0 || InstallTimerSignal() != 0) return;
        PushValue(L, VM_GLOBALSINDEX);
        if (OpenEventLibrary(L) != 0) return;
        SetStackTop(L, 0);
        PushValue(L, VM_GLOBALSINDEX);
        ok = OpenNetworkLibrary(L) == 0;
        SetStackTop(L, 0);
    }
    ~NetWorld() {
        if (!L) return;
        FreeAllNetworkObjects(L);
        FreeAllTimers(L);
        FreeEventQueue();
        ShutdownTimers();
        CloseVM(L);
        FreeObjectRegistry();
        FreeLibraryList();
        DestroyEventQueue();
    }
};

std::string TempName() {
    char name[] = "/tmp/vellacort-http-bench.XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

// DownloadFile; argument 1 writes to a file.
void BM_DownloadFile(benchmark::State& state) {
    HttpServer server;
    NetWorld w;
    if (!w.ok) return state.SkipWithError("no network world");
    std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/big";
    std::string file = state.range(0) ? TempName() : "";
    for (auto _ : state) {
        SetStackTop(w.L, 0);
        PushString(w.L, "downloadfile");
        GetTable(w.L, VM_GLOBALSINDEX);
        PushString(w.L, url.c_str());
        int arguments = 1;
        if (!file.empty()) {
            NewTable(w.L);
            PushString(w.L, "file");
            PushString(w.L, file.c_str());
            SetTable(w.L, -3);
            arguments = 2;
        }
        if (ProtectedCall(w.L, arguments, -1, 0) != 0 || GetNumber(w.L, 2) != double(kBody))
            return state.SkipWithError("download failed");
        if (file.empty() && GetStringLength(w.L, 1) != kBody) return state.SkipWithError("short string");
        SetStackTop(w.L, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBody));
    if (!file.empty()) unlink(file.c_str());
}
BENCHMARK(BM_DownloadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain client; argument 1 writes to a file.
void BM_PlainHttpClient(benchmark::State& state) {
    HttpServer server;
    std::string file = state.range(0) ? TempName() : "";
    std::vector<char> block(65536);
    for (auto _ : state) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(server.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return state.SkipWithError("connect");
        std::string request = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        send(c, request.data(), request.size(), MSG_NOSIGNAL);
        std::string head;
        size_t end;
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = recv(c, block.data(), block.size(), 0);
            if (n <= 0) return state.SkipWithError("head");
            head.append(block.data(), size_t(n));
        }
        size_t length = std::strtoull(head.c_str() + head.find("Content-Length: ") + 16, nullptr, 10);
        std::string early = head.substr(end + 4);
        if (file.empty()) {
            std::string body;
            body.resize(length);
            std::memcpy(body.data(), early.data(), early.size());
            for (size_t got = early.size(); got < length;) {
                ssize_t n = recv(c, body.data() + got, length - got, 0);
                if (n <= 0) return state.SkipWithError("body");
                got += size_t(n);
            }
            benchmark::DoNotOptimize(body.data());
        } else {
            int out = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (write(out, early.data(), early.size()) != ssize_t(early.size())) return state.SkipWithError("write");
            for (size_t got = early.size(); got < length;) {
                ssize_t n = recv(c, block.data(), block.size(), 0);
                if (n <= 0 || write(out, block.data(), size_t(n)) != n) return state.SkipWithError("body");
                got += size_t(n);
            }
            close(out);
        }
        close(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBody));
    if (!file.empty()) unlink(file.c_str());
}
BENCHMARK(BM_PlainHttpClient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
