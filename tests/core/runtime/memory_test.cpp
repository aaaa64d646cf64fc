#include "core/runtime/memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

TEST(Memory, ZeroSizeAndClearedBlocks) {
    EXPECT_EQ(AllocHostMem(0, 1), nullptr);
    EXPECT_EQ(AllocHostMem(0, 0), nullptr);
    const size_t n = 4096;
    unsigned char* block = static_cast<unsigned char*>(AllocHostMem(n, 1));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(block[i], 0) << i;
    FreeHostMem(block);
    FreeHostMem(nullptr);
}

TEST(Memory, CheckedSizeArithmetic) {
    struct Case { size_t a, b; bool mulOk, addOk; };
    const Case cases[] = {
        {3, 4, true, true},
        {SIZE_MAX, 1, true, false},
        {SIZE_MAX / 2 + 1, 2, false, true},
        {size_t{1} << 32, size_t{1} << 32, false, true},  // 2^64 does not fit
        {0, SIZE_MAX, true, true},
    };
    for (const Case& c : cases) {
        size_t out = 0;
        EXPECT_EQ(CheckedMulSize(c.a, c.b, &out), c.mulOk) << c.a << "*" << c.b;
        if (c.mulOk) {
            EXPECT_EQ(out, c.a * c.b);
        }
        EXPECT_EQ(CheckedAddSize(c.a, c.b, &out), c.addOk) << c.a << "+" << c.b;
    }
}

// Whatever part of a block is mapped before, every whole page of it is
// mapped after: pages already in are skipped, the ones between are not.
// The block spans more pages than one residency query covers.
TEST(Memory, PrefaultMapsEveryPageWhateverWasMappedBefore) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (size_t(8) << 20) / page;
    // Pages touched first: those in [from, to) at the step, or with
    // `outside` every page but those.
    struct Case { const char* name; size_t from, to, step; bool outside; };
    const Case cases[] = {
        {"none mapped", 0, 0, 1, false},
        {"all mapped", 0, pages, 1, false},
        {"first half", 0, pages / 2, 1, false},
        {"last half", pages / 2, pages, 1, false},
        {"every other page", 0, pages, 2, false},
        {"all but the edges", 1, pages - 1, 1, false},
        {"a hole across the middle", pages / 2 - 3, pages / 2 + 3, 1, true},
    };
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool canPopulate = madvise(probe, page, 23 /* populate for writing */) == 0;
    munmap(probe, page);
    if (!canPopulate) GTEST_SKIP() << "the kernel cannot populate pages";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        auto* bytes = static_cast<unsigned char*>(mapped);
        std::vector<bool> touched(pages);
        for (size_t i = 0; i < pages; ++i) {
            const bool inside = i >= c.from && i < c.to && (i - c.from) % c.step == 0;
            touched[i] = inside != c.outside;
            if (touched[i]) bytes[i * page] = 1;
        }
        // A block starting inside the first page: only whole pages count.
        PrefaultHostMem(bytes + 1, pages * page - 1);
        std::vector<unsigned char> in(pages);
        ASSERT_EQ(mincore(mapped, pages * page, in.data()), 0);
        for (size_t i = 1; i < pages; ++i) ASSERT_TRUE(in[i] & 1) << "page " << i;
        for (size_t i = 0; i < pages; ++i) ASSERT_EQ(bytes[i * page], touched[i] ? 1 : 0) << "page " << i;
        munmap(mapped, pages * page);
    }
}

// Where the system offers huge pages on request, a block large enough to be
// its own mapping asks for them (one fault per 2 MB instead of per page),
// and it reads and writes as any block.
TEST(Memory, ALargeBlockAsksForHugePages) {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    if (modes.find("[never]") != std::string::npos || modes.empty())
        GTEST_SKIP() << "no transparent huge pages here";
    const size_t size = (size_t(40) << 20) + 12345;
    auto* block = static_cast<unsigned char*>(AllocHostMem(size, 1));
    ASSERT_NE(block, nullptr);
    for (size_t at = 0; at < size; at += 4093) ASSERT_EQ(block[at], 0) << at;
    block[size - 1] = 7;
    const uintptr_t middle = uintptr_t(block) + size / 2;
    // The mapping holding the middle of the block says whether it may use them.
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    int eligible = -1;
    while (std::getline(maps, line)) {
        unsigned long from, to;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
            inside = middle >= from && middle < to;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) eligible = std::atoi(line.c_str() + 12);
    }
    EXPECT_EQ(eligible, 1);
    EXPECT_EQ(block[size - 1], 7);
    FreeHostMem(block);
}
