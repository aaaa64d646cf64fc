/*
 * Checks the arithmetic, ordering and clock calls on vcTimeVal, a pair of unsigned seconds and
 * microseconds. SubTime and AddTime change their first operand in place, so the loops work on a
 * copy and keep the case intact for messages.
 */
#include "core/host/time.h"

#include <gtest/gtest.h>

TEST(Time, SubTime) {
    struct Case { vcTimeVal a, b, expected; };
    // First row: 100 - 200 borrows a second, giving 1000100 - 200 = 999900 microseconds and 5 - 1
    // - 2 = 2 seconds.
    const Case cases[] = {
        {{5, 100}, {2, 200}, {2, 999900}},
        {{5, 300}, {2, 200}, {3, 100}},
        {{5, 0}, {5, 0}, {0, 0}},
        {{3, 0}, {2, 999999}, {0, 1}},
        {{2, 0}, {3, 0}, {0xFFFFFFFFu, 0}},       // a later b wraps
        {{0, 0}, {0, 1}, {0xFFFFFFFFu, 999999}},
    };
    for (const Case& c : cases) {
        vcTimeVal a = c.a;
        SubTime(&a, &c.b);
        EXPECT_EQ(a.seconds, c.expected.seconds) << c.a.seconds << "." << c.a.microseconds;
        EXPECT_EQ(a.microseconds, c.expected.microseconds);
    }
}

TEST(Time, AddTime) {
    struct Case { vcTimeVal a, b, expected; };
    // Second row: 999999 + 999999 = 1999998, so one second is carried and 999998 remains.
    const Case cases[] = {
        {{1, 999999}, {0, 1}, {2, 0}},
        {{1, 999999}, {0, 999999}, {2, 999998}},
        {{1, 5}, {2, 6}, {3, 11}},
        {{0xFFFFFFFFu, 500000}, {0, 500000}, {0, 0}},  // seconds wrap, unsigned
    };
    for (const Case& c : cases) {
        vcTimeVal a = c.a;
        AddTime(&a, &c.b);
        EXPECT_EQ(a.seconds, c.expected.seconds);
        EXPECT_EQ(a.microseconds, c.expected.microseconds);
    }
}

TEST(Time, CmpTime) {
    struct Case { vcTimeVal a, b; int expected; };
    // Seconds decide first; microseconds count only when they are equal.
    const Case cases[] = {
        {{3, 5}, {3, 5}, 0},
        {{2, 999999}, {3, 0}, -1},
        {{3, 0}, {2, 999999}, 1},
        {{3, 1}, {3, 2}, -1},
        {{0x80000000u, 0}, {1, 0}, 1},  // unsigned seconds
    };
    for (const Case& c : cases) EXPECT_EQ(CmpTime(&c.a, &c.b), c.expected);
}

TEST(Time, SysTimeAndDelay) {
    vcTimeVal before, after;
    EXPECT_EQ(GetSysTime(&before), 0);
    EXPECT_LT(before.microseconds, 1000000u);
    DelayMs(0);
    // Zero and negative delays must return rather than wait.
    DelayMs(-5);
    DelayMs(2);
    GetSysTime(&after);
    EXPECT_GE(CmpTime(&after, &before), 0);
    double now = GetTimeSeconds();
    EXPECT_GE(now, static_cast<double>(before.seconds));
}
