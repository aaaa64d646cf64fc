// Writes into FIFOs that wait on another process: a save waits for the
// FIFO's reader and delivers everything once it reads, while a termination
// signal ends both the wait for a reader and a write its reader takes
// nothing of, without blocking.
#include "core/host/stoppable_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "core/runtime/termination.h"

#include "core/host/host_file.h"
#include "support/noted_termination.h"
#include "support/paths.h"

namespace {

using vctest::TempDir;

constexpr uint32_t kSave = HOSTFILE_WRITE | HOSTFILE_REPLACE;

std::string Megabyte() {
    std::string s(size_t(1) << 20, 0);
    for (size_t i = 0; i < s.size(); ++i) s[i] = char(i * 31 + i / 4093);
    return s;
}

bool IsFifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(StoppableWrites, ASaveWaitsForTheFifosReaderAndDeliversAll) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string data = Megabyte();
    std::string got;
    // The reader comes when it comes, and reads to the end.
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[65536];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
        if (fd >= 0) close(fd);
    });
    vcHostFile* f = OpenHostFile(fifo.c_str(), kSave);
    EXPECT_NE(f, nullptr);
    if (f) {
        EXPECT_EQ(WriteHostFile(f, data.data(), data.size()), data.size());
        EXPECT_EQ(PutCharHostFile(f, '!'), 1);
        EXPECT_EQ(FinishHostFile(f), 0);
    } else {
        // Lets the reader go.
        close(open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
    }
    reader.join();
    EXPECT_TRUE(got == data + "!") << got.size() << " bytes";
    EXPECT_TRUE(IsFifo(fifo));
}

TEST(StoppableWrites, ATerminationSignalEndsTheWaitForAReader) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    vctest::NotedTermination noted;
    for (const uint32_t flags : {kSave, uint32_t(HOSTFILE_WRITE)}) {
        errno = 0;
        EXPECT_EQ(OpenHostFile(fifo.c_str(), flags), nullptr) << flags;
        EXPECT_EQ(OpenForWritingStoppably(fifo.c_str(), O_WRONLY | O_CLOEXEC, 0), -1);
        EXPECT_EQ(errno, EINTR);
    }
    EXPECT_TRUE(IsFifo(fifo));
}

// The reader holds the FIFO open and reads nothing: the write ends, short,
// and the save reports it.
TEST(StoppableWrites, ATerminationSignalEndsAWriteTheReaderTakesNothingOf) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    vcHostFile* f = OpenHostFile(fifo.c_str(), kSave);
    ASSERT_NE(f, nullptr);
    const std::string data = Megabyte();
    // The signal comes once the write has begun: its first bytes are in.
    std::thread signal([&] {
        struct pollfd p = {held, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 10000), 1);
        NoteTerminationSignal(SIGTERM);
    });
    EXPECT_LT(WriteHostFile(f, data.data(), data.size()), data.size());
    signal.join();
    EXPECT_EQ(PutCharHostFile(f, '!'), 0);
    vcTerminationSignal = 0;
    ClearTerminationNotice();
    EXPECT_EQ(FinishHostFile(f), ERR_WRITE);
    close(held);
    EXPECT_TRUE(IsFifo(fifo));
}

}  // namespace
