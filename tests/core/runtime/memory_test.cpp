#include "core/runtime/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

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
