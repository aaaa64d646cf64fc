// Whole-file loads and copies: files that tell no size or the wrong one are
// read to their end, devices that never end fail at once, a termination
// signal stops the reading between blocks, and a file that cannot fit in a
// string fails before its memory is asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "support/allocation_budget.h"
#include "support/fed_fifo.h"
#include "support/file_size_cap.h"
#include "support/noted_termination.h"
#include "support/paths.h"

namespace {

using vctest::ReadFile;
using vctest::TempDir;

// Bytes enough for a few blocks, each telling where it stands.
std::string Blocks(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 13 + i / 509) & 0xFF);
    return s;
}

std::string ProcFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Loaded {
    vcErrorCode error = 0;
    std::string bytes;
};

Loaded Load(const std::string& name) {
    void* block = nullptr;
    int64_t size = -1;
    Loaded r;
    r.error = LoadFileIntoMemory(name.c_str(), nullptr, nullptr, &block, &size, 1, 0);
    if (!r.error) r.bytes.assign(static_cast<char*>(block), size_t(size));
    EXPECT_EQ(r.error != 0, block == nullptr) << name;
    FreeHostMem(block);
    return r;
}

TEST(WholeFileReads, DevicesThatNeverEndFailAtOnceWhileOtherFilesReadWhole) {
    TempDir dir;
    const std::string data = Blocks(40000);
    vctest::WriteFile(dir.file("plain.bin"), data);
    struct Case {
        std::string name;
        vcErrorCode error;
        std::string bytes;  // for a FIFO: what its writer sends
        bool fifo;
    };
    const Case cases[] = {
        {"/dev/zero", ERR_READ, "", false},
        {"/dev/urandom", ERR_READ, "", false},
        {"/dev/null", 0, "", false},
        {dir.file("plain.bin"), 0, data, false},
        {"/proc/self/cmdline", 0, ProcFile("/proc/self/cmdline"), false},
        {dir.file("fifo"), 0, data, true},
    };
    // Far below what the endless ones would reach.
    vctest::AllocationBudget budget(size_t(64) << 20);
    vctest::FileSizeCap cap(rlim_t(64) << 20);
    for (const Case& c : cases) {
        for (const bool copy : {false, true}) {
            const std::string copyName = dir.file("copy");
            unlink(copyName.c_str());
            std::unique_ptr<vctest::FedFifo> fifo;
            if (c.fifo) {
                unlink(c.name.c_str());
                fifo = std::make_unique<vctest::FedFifo>(c.name, c.bytes);
            }
            if (copy) {
                EXPECT_EQ(CopyFileContents(c.name.c_str(), nullptr, copyName.c_str(), nullptr), c.error) << c.name;
                if (c.error) {
                    EXPECT_NE(access(copyName.c_str(), F_OK), 0) << c.name << ": a failed copy leaves no file";
                } else {
                    EXPECT_TRUE(ReadFile(copyName) == c.bytes) << c.name;
                }
            } else {
                const Loaded r = Load(c.name);
                EXPECT_EQ(r.error, c.error) << c.name;
                EXPECT_TRUE(r.bytes == c.bytes) << c.name << ": " << r.bytes.size() << " bytes";
            }
        }
    }
    EXPECT_EQ(budget.Exceeded(), 0);
}

// The signal lands while a long read runs: it ends before the next block,
// and a copy leaves its destination as it was.
TEST(WholeFileReads, ATerminationSignalStopsThemBetweenBlocks) {
    TempDir dir;
    vctest::WriteFile(dir.file("big.bin"), Blocks(200000));
    vctest::WriteFile(dir.file("copy"), "old");
    vctest::NotedTermination noted;
    EXPECT_EQ(Load(dir.file("big.bin")).error, ERR_USERABORT);
    EXPECT_EQ(CopyFileContents(dir.file("big.bin").c_str(), nullptr, dir.file("copy").c_str(), nullptr), ERR_USERABORT);
    EXPECT_TRUE(ReadFile(dir.file("copy")) == "old") << "the copy changed its destination";
}

// A file that tells more than a string can hold: no memory is asked for.
TEST(WholeFileReads, AFileLargerThanAStringFailsBeforeAskingForMemory) {
    TempDir dir;
    const int fd = open(dir.file("huge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const bool sparse = ftruncate(fd, off_t(UINT32_MAX) + 1) == 0;
    close(fd);
    if (!sparse) GTEST_SKIP() << "the folder's file system takes no file of 4 GiB";
    vctest::AllocationBudget budget(size_t(64) << 20);
    EXPECT_EQ(Load(dir.file("huge")).error, ERR_MEM);
    EXPECT_EQ(budget.Exceeded(), 0);
}

}  // namespace
