/*
 * Feeds a FIFO from a background thread while the test reads it. The constructor opens both ends
 * and starts Feed, which writes as room appears and publishes its progress under the mutex for
 * WaitForWritten. The destructor wakes the thread through a pipe, so a full or stalled FIFO cannot
 * block it.
 */
#include "support/fed_fifo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vctest {

FedFifo::FedFifo(const std::string& path, std::string data) : FedFifo(path, std::move(data), 0) {}

// The limit doubles as the mode switch: 0 would select the plain data mode with nothing to write.
FedFifo FedFifo::Endless(const std::string& path, size_t limit) { return FedFifo(path, std::string(), limit); }

FedFifo::FedFifo(const std::string& path, std::string data, size_t endlessLimit)
    : path_(path), data_(std::move(data)), endlessLimit_(endlessLimit) {
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    EXPECT_EQ(pipe2(stop_, O_CLOEXEC), 0);
    // Must come before the writing end: a non-blocking open for writing fails with ENXIO while the
    // FIFO has no reader.
    keeper_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
    writer_ = std::thread([this] { Feed(); });
}

FedFifo::~FedFifo() {
    stopping_ = true;
    if (write(stop_[1], "x", 1) != 1) ADD_FAILURE() << "the writer cannot be told to stop";
    // Joined before the descriptors close, since the thread still polls the stop pipe.
    writer_.join();
    if (keeper_ >= 0) close(keeper_);
    close(stop_[0]);
    close(stop_[1]);
}

bool FedFifo::WaitForWritten(size_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return written_ >= bytes || ended_; });
    return written_ >= bytes;
}

void FedFifo::Feed() {
    const int fd = fd_;
    const std::string zeros(65536, '\0');
    size_t done = 0;
    const size_t total = endlessLimit_ ? endlessLimit_ : data_.size();
    while (fd >= 0 && !stopping_ && done < total) {
        struct pollfd p[2] = {{fd, POLLOUT, 0}, {stop_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (p[1].revents) break;
        const char* from = endlessLimit_ ? zeros.data() : data_.data() + done;
        size_t n = total - done;
        if (endlessLimit_ && n > zeros.size()) n = zeros.size();
        // Non-blocking, so it may take only part of the data; `done` carries the rest into the
        // next round.
        const ssize_t put = write(fd, from, n);
        if (put < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (put <= 0) break;
        done += size_t(put);
        std::lock_guard<std::mutex> lock(mutex_);
        written_ = done;
        changed_.notify_all();
    }
    // Stalled: open and silent until the test goes.
    while (fd >= 0 && endlessLimit_ && !stopping_) {
        struct pollfd p = {stop_[0], POLLIN, 0};
        if (poll(&p, 1, -1) == 1) break;
    }
    // Closed before ended_ is set, so a waiter that sees the end knows the writing end is gone.
    if (fd >= 0) close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

}  // namespace vctest
