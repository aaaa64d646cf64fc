/*
 * Checks the shared error record and traceback record, then two small helpers for bits and memory
 * blocks. Both records are global, so the tests reset them explicitly.
 */
#include "core/errors/error_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bits.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/memory.h"

TEST(ErrorState, SetErrorStringKeeps1023Characters) {
    ResetErrorState();
    SetErrorString("file.txt");
    EXPECT_STREQ(GetErrorState()->messageBuffer, "file.txt");
    std::string longText(2000, 'a');
    SetErrorString(longText.c_str());
    // The 2000 characters are cut to 1023, and the earlier "file.txt" is fully replaced.
    EXPECT_EQ(std::string(GetErrorState()->messageBuffer), std::string(1023, 'a'));
    SetErrorArgIndex(3);
    EXPECT_EQ(GetErrorState()->errorArgument, 3);
    ResetErrorState();
    EXPECT_STREQ(GetErrorState()->messageBuffer, "");
    EXPECT_EQ(GetErrorState()->errorArgument, 0);
}

TEST(ErrorState, ResetTracebackInfo) {
    InitTracebackInfo();
    vcTracebackInfo* info = GetTracebackInfo();
    EXPECT_STREQ(info->currentSourceName, "?");
    snprintf(info->currentFunctionName, sizeof info->currentFunctionName, "main");
    snprintf(info->currentSourceName, sizeof info->currentSourceName, "x.vcs");
    info->errorLine = 12;
    ResetTracebackInfo();
    EXPECT_STREQ(info->currentFunctionName, "----");
    EXPECT_EQ(info->errorLine, -1);
    // ResetTracebackInfo clears the function and line but keeps the source name; only
    // InitTracebackInfo sets that back to "?".
    EXPECT_STREQ(info->currentSourceName, "x.vcs");
    InitTracebackInfo();
}

TEST(Bits, FindLowestSetBit) {
    struct Case { uint32_t word; int bit; };
    // Zero has no set bit and gives -1. 0x18 is binary 11000, so the lowest set bit is 3.
    const Case cases[] = {{0, -1}, {1, 0}, {0x80000000u, 31}, {0x18, 3}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) EXPECT_EQ(FindLowestSetBit(c.word), c.bit) << c.word;
}

TEST(Bits, CopyIdentityBlock) {
    unsigned char block[VC_IDENTITY_BLOCK_SIZE];
    for (int i = 0; i < VC_IDENTITY_BLOCK_SIZE; ++i) block[i] = static_cast<unsigned char>(i * 7);
    void* copy = CopyIdentityBlock(block);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, block, sizeof block), 0);
    // The copy is a separate allocation that the caller must free.
    FreeHostMem(copy);
}
