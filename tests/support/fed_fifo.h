// A FIFO with its writer already there, as when a producer was started
// first: a thread of the test writes given bytes into it and then closes
// it; or, endless, blocks of zeros up to a limit, after which it stays open
// without a word (a writer that stalls) until the object goes. The object
// holds a read end of its own that never reads, so nothing written is lost
// before the reader under test opens the FIFO.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace vctest {

class FedFifo {
public:
    // Makes the FIFO at `path` (fails the test when it cannot) and feeds it.
    FedFifo(const std::string& path, std::string data);
    // Feeds zeros until `limit` bytes went in, then stalls.
    static FedFifo Endless(const std::string& path, size_t limit);
    ~FedFifo();
    FedFifo(FedFifo&& other) = delete;
    FedFifo(const FedFifo&) = delete;
    FedFifo& operator=(const FedFifo&) = delete;
    // Until at least `bytes` went in (true), or the writer ended or ten
    // seconds passed (false).
    bool WaitForWritten(size_t bytes);

private:
    FedFifo(const std::string& path, std::string data, size_t endlessLimit);
    void Feed();

    std::string path_;
    std::string data_;
    size_t endlessLimit_ = 0;
    int keeper_ = -1;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t written_ = 0;
    bool ended_ = false;
    std::thread writer_;
};

}  // namespace vctest
