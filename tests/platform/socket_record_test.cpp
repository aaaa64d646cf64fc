#include "platform/socket_record.h"

#include <gtest/gtest.h>

#include "core/host/time.h"

TEST(SocketRecord, TimeoutRemainingTakesTheNearerLimit) {
    struct Case {
        double block, total, elapsed;
        double expected;  // -1: no limit
    };
    const Case cases[] = {
        {-1, -1, 5, -1},   // no limit at all
        {-1, 10, 4, 6},    // total only
        {-1, 10, 12, 0},   // total used up
        {3, -1, 1, 2},     // block only, counted from the start
        {3, -1, 5, 0},
        {2, 10, 4, 2},     // both: the block time, unless the total leaves less
        {5, 10, 8, 2},
        {5, 10, 11, 0},
        {0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        vcTimeout t = {c.block, c.total, GetTimeSeconds() - c.elapsed};
        double left = GetTimeoutRemaining(&t);
        if (c.expected < 0) EXPECT_LT(left, 0);
        else EXPECT_NEAR(left, c.expected, 0.05) << c.block << " " << c.total << " " << c.elapsed;
    }
}

TEST(SocketRecord, IoStatusTexts) {
    EXPECT_STREQ(GetIoErrorText(-1), "timeout");
    EXPECT_STREQ(GetIoErrorText(-2), "closed");
    EXPECT_STREQ(GetIoErrorText(-3), "unknown error");
    EXPECT_STREQ(GetIoErrorText(104), "unknown error");
    EXPECT_EQ(GetIoErrorText(0), nullptr);
}
