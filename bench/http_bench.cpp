// A 64 MB HTTP download over loopback through DownloadFile, into a string
// and into a file, beside a plain blocking socket client doing the same
// (one GET, the header read up to its empty line, the body by Content-Length
// into a std::string or write() to a file). A thread serves the same reply
// to every connection.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network_world.h"

namespace {

using vcbench::ConnectLoopback;
using vcbench::NetworkVM;

// 64u << 20 is 67,108,864 bytes. The server's Content-Length, the size checks and the throughput
// figures all use this one value.
constexpr size_t kBody = 64u << 20;

// Answers every connection with one 200 reply of kBody bytes.
struct HttpServer {
    int fd = -1;
    int port = 0;
    // Atomic because the destructor sets it on the benchmark's thread while Serve reads it on the
    // server's.
    std::atomic<bool> stop{false};
    std::string reply;
    std::thread thread;
    // The thread starts last: Serve uses reply and fd without a lock, so both must be complete
    // before it runs, and neither changes until it is joined.
    HttpServer() {
        reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
        reply.append(kBody, 'z');
        fd = vcbench::ListenLoopback(&port, 4);
        thread = std::thread([this] { Serve(); });
    }
    // Serves one connection at a time, and closes each after its reply.
    void Serve() {
        std::vector<char> request(65536);
        for (;;) {
            int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            // accept4 blocks, so stop is looked at only once a connection arrives; the destructor
            // makes one for this purpose.
            if (c < 0 || stop) {
                if (c >= 0) close(c);
                return;
            }
            std::string seen;
            // Searches all the bytes so far, not just the last block, so an empty line split
            // across two recv calls is still found.
            while (seen.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, request.data(), request.size(), 0);
                if (n <= 0) break;
                seen.append(request.data(), size_t(n));
            }
            // send may take only part of the 64 MB, so the loop goes on from the count sent.
            // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE
            // that would end the process.
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(c);
        }
    }
    // The order matters: stop is set before the waking connection, so Serve sees it on return from
    // accept4, and fd is closed only after the join, when nothing accepts on it.
    ~HttpServer() {
        stop = true;
        int wake = ConnectLoopback(port);
        if (wake >= 0) close(wake);
        thread.join();
        close(fd);
    }
};

// mkstemp fills in the X's in place and creates the file, which stays on disk after the close; the
// caller unlinks it.
std::string TempName() {
    char name[] = "/tmp/vellacort-http-bench.XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
}

// DownloadFile; argument 1 writes to a file.
void BM_DownloadFile(benchmark::State& state) {
    HttpServer server;
    NetworkVM w;
    if (!w.ok) return state.SkipWithError("no network world");
    std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/big";
    std::string file = state.range(0) ? TempName() : "";
    for (auto _ : state) {
        // With the stack empty before the call, its results land at indexes 1 and 2, where the
        // checks below read them.
        SetStackTop(w.L, 0);
        PushString(w.L, "downloadfile");
        GetTable(w.L, VM_GLOBALSINDEX);
        PushString(w.L, url.c_str());
        int arguments = 1;
        if (!file.empty()) {
            NewTable(w.L);
            PushString(w.L, "file");
            PushString(w.L, file.c_str());
            // Takes the key and value off the stack and leaves the table on top as the second
            // argument.
            SetTable(w.L, -3);
            arguments = 2;
        }
        if (ProtectedCall(w.L, arguments, -1, 0) != 0 || GetNumber(w.L, 2) != double(kBody))
            return state.SkipWithError("download failed");
        if (file.empty() && GetStringLength(w.L, 1) != kBody) return state.SkipWithError("short string");
        // Drops the 64 MB result, so that the stack doesn't keep it alive into the next download.
        SetStackTop(w.L, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBody));
    if (!file.empty()) unlink(file.c_str());
}
// Real time, because part of the work is done by the server thread and in waiting on the socket,
// which this thread's CPU time would leave out.
BENCHMARK(BM_DownloadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain client; argument 1 writes to a file.
void BM_PlainHttpClient(benchmark::State& state) {
    HttpServer server;
    std::string file = state.range(0) ? TempName() : "";
    std::vector<char> block(65536);
    for (auto _ : state) {
        int c = ConnectLoopback(server.port);
        if (c < 0) return state.SkipWithError("connect");
        std::string request = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        send(c, request.data(), request.size(), MSG_NOSIGNAL);
        std::string head;
        size_t end;
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = recv(c, block.data(), block.size(), 0);
            if (n <= 0) return state.SkipWithError("head");
            head.append(block.data(), size_t(n));
        }
        // 16 is the length of "Content-Length: "; strtoull then stops at the carriage return after
        // the digits.
        size_t length = std::strtoull(head.c_str() + head.find("Content-Length: ") + 16, nullptr, 10);
        // The last recv of the header may also bring the first body bytes; end + 4 skips the empty
        // line, and both branches store these before receiving more.
        std::string early = head.substr(end + 4);
        if (file.empty()) {
            std::string body;
            // Sized once up front so that recv writes straight into the string, with no block
            // copied in between.
            body.resize(length);
            std::memcpy(body.data(), early.data(), early.size());
            for (size_t got = early.size(); got < length;) {
                ssize_t n = recv(c, body.data() + got, length - got, 0);
                if (n <= 0) return state.SkipWithError("body");
                got += size_t(n);
            }
            benchmark::DoNotOptimize(body.data());
        } else {
            // There is no O_CREAT because TempName has already made the file; O_TRUNC empties it
            // for each round.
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
