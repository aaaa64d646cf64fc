/*
 * Checks the runtime attributes, which are set and read through variable argument lists of tag and
 * value pairs closed by a 0 tag. Both calls return how many tags were taken. Tags the runtime owns
 * are dealt with directly, and others are offered to the added handlers in order until one returns
 * nonzero. The state and the handler lists are global, so the fixture resets them around each
 * test.
 */
#include "core/runtime/runtime_attrs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records which handler ran, 1 or 2, in call order.
std::vector<int> calls;

int SetFirst(void*, uint32_t tag, uint32_t) {
    calls.push_back(1);
    return tag == 4;
}
// Takes tag 4 as SetFirst does, so only the order decides who gets it, and takes 33 only with
// value 1.
int SetSecond(void*, uint32_t tag, uint32_t value) {
    calls.push_back(2);
    return tag == 4 || (tag == 33 && value == 1);
}
int GetFirst(void*, uint32_t tag, uint32_t* result) {
    calls.push_back(1);
    if (tag != 7) return 0;
    *result = 70;
    return 1;
}
// Would answer tag 7 with 227 where GetFirst gives 70, so the value read shows which handler won.
int GetSecond(void*, uint32_t tag, uint32_t* result) {
    calls.push_back(2);
    if (tag != 22 && tag != 7) return 0;
    *result = 220 + tag;
    return 1;
}

class RuntimeAttrs : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeAttrs();
        calls.clear();
    }
    void TearDown() override { ResetRuntimeAttrs(); }
};

TEST_F(RuntimeAttrs, OwnedTagsSetAndRead) {
    EXPECT_EQ(GetRuntimeAttrState()->exitOnError, 1u);
    // Tag 99 has no taker: skipped, not counted.
    EXPECT_EQ(SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 99u, 5u, 0u), 1);
    EXPECT_EQ(SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, RTATTR_EXITONERROR, 0u, RTATTR_SCRIPTPOSITIONS, 1u, 0u), 3);

    // The starting values differ from the expected results, so a word that was not written shows
    // up.
    uint32_t quiet = 9, preload = 9, exitOnError = 9, positions = 1234;
    EXPECT_EQ(GetRuntimeAttrs(nullptr, RTATTR_QUIET, &quiet, RTATTR_PRELOAD, &preload, 0u), 2);
    EXPECT_EQ(GetRuntimeAttrs(nullptr, RTATTR_EXITONERROR, &exitOnError, RTATTR_SCRIPTPOSITIONS, &positions, 0u), 1);
    EXPECT_EQ(quiet, 1u);
    EXPECT_EQ(preload, 1u);
    EXPECT_EQ(exitOnError, 0u);
    // Tag 22 is answered by get handlers only: the word stays untouched.
    EXPECT_EQ(positions, 1234u);
    EXPECT_EQ(GetRuntimeAttrState()->scriptPositionsValid, 1u);
}

TEST_F(RuntimeAttrs, CallbackDepthCounts) {
    // The value is a direction, not a depth: 1 adds one and 0 takes one away, so three ups and one
    // down leave 2.
    for (int i = 0; i < 3; ++i) SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 1u, 0u);
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 0u, 0u);
    uint32_t depth = 0;
    GetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, &depth, 0u);
    EXPECT_EQ(depth, 2u);
}

TEST_F(RuntimeAttrs, HandlersAreAskedInOrderUntilOneTakes) {
    ASSERT_EQ(AddTagSetHandler(SetFirst), 0);
    ASSERT_EQ(AddTagSetHandler(SetSecond), 0);
    ASSERT_EQ(AddTagGetHandler(GetFirst), 0);
    ASSERT_EQ(AddTagGetHandler(GetSecond), 0);

    EXPECT_EQ(SetRuntimeAttrs(nullptr, 4u, 1u, 0u), 1);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    calls.clear();
    // Tag 33 is refused by the first handler and taken by the second; tag 2 is refused by both.
    // RTATTR_QUIET counts without any handler being asked, hence a result of 2 but four calls.
    EXPECT_EQ(SetRuntimeAttrs(nullptr, 33u, 1u, 2u, 30u, RTATTR_QUIET, 0u, 0u), 2);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));

    calls.clear();
    uint32_t a = 0, b = 0, c = 5;
    // Tag 7 stops at the first handler, 22 goes on to the second and gives 220 + 22 = 242, and 8
    // is refused by both, which leaves c at 5.
    EXPECT_EQ(GetRuntimeAttrs(nullptr, 7u, &a, 22u, &b, 8u, &c, 0u), 2);
    EXPECT_EQ(a, 70u);
    EXPECT_EQ(b, 242u);
    EXPECT_EQ(c, 5u);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 2, 1, 2}));

    ResetRuntimeAttrs();
    calls.clear();
    // The reset removes the handlers too: tag 4, taken before, now has no taker.
    EXPECT_EQ(SetRuntimeAttrs(nullptr, 4u, 1u, 0u), 0);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
