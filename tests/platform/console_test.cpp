/*
 * Compares formatted console text captured from stdout, then checks that preparing the console
 * succeeds before releasing it.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/foreign.h"

TEST(Console, PrintsFormattedText) {
    testing::internal::CaptureStdout();
    PrintConsoleF("%s:%d: %s\n", "main.vcs", 12, "Oops");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "main.vcs:12: Oops\n");
    EXPECT_EQ(PrepareConsole(), 0);
    ReleaseConsole();
    // With a null first argument the call returns 0.
    EXPECT_EQ(CallForeignPlugin(nullptr, 2, 1, 2), 0);
}
