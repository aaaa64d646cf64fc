#include "core/host/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/host/foreign.h"
#include "core/text/encoding.h"

namespace {

// The console's printf-style entry with the arguments inline.
void PrintToHostConsole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsole(format, args);
    va_end(args);
}

}  // namespace

TEST(HostConsole, PrintsFormattedText) {
    testing::internal::CaptureStdout();
    PrintToHostConsole("%s:%d: %s\n", "main.vcs", 12, "Oops");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "main.vcs:12: Oops\n");
    EXPECT_EQ(PrepareConsole(), 0);
    ReleaseConsole();
    EXPECT_EQ(CallForeignPlugin(nullptr, 2, 1, 2), 0);
}

// Error reports go to standard error; what standard output holds is
// flushed first, so a log that takes both shows them in the order they came.
TEST(HostConsole, ErrorsGoToStandardErrorAfterWhatStandardOutputHolds) {
    std::fflush(stdout);
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    const int savedOut = dup(1), savedErr = dup(2);
    dup2(fileno(log), 1);
    dup2(fileno(log), 2);
    PrintToHostConsole("%s", "Loading applet x.vca...");
    PrintConsoleErrorF("%s: %s\n", "Error", "Oops");
    std::fflush(stdout);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    std::rewind(log);
    char text[128] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(text, n), "Loading applet x.vca...Error: Oops\n");
}

// Text goes out with its length, NUL bytes included; in ISO 8859-1 mode as
// UTF-8, also when it is longer than the converter's piece.
TEST(HostConsole, TextIsWrittenWithItsLength) {
    struct Case {
        int utf8;
        std::string text;
        std::string out;
    };
    const Case cases[] = {
        {1, std::string("x\0y%d\n", 6), std::string("x\0y%d\n", 6)},
        {0, std::string("\xE4\0", 2), std::string("\xC3\xA4\0", 3)},
        {0, std::string(20000, '\xE4') + "!", [] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "\xC3\xA4";
             return s + "!";
         }()},
    };
    const int mode = GetUtf8Mode();
    for (const Case& c : cases) {
        SetUtf8Mode(c.utf8);
        testing::internal::CaptureStdout();
        WriteConsoleText(stdout, c.text.data(), c.text.size());
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.text.size();
    }
    SetUtf8Mode(mode);
}
