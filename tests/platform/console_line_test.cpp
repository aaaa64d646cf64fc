#include "platform/console_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"

namespace {

// A pipe whose writer stays open: a read of it would wait for ever.
struct OpenPipe {
    int fds[2] = {-1, -1};
    std::FILE* in = nullptr;
    OpenPipe() {
        if (pipe(fds) == 0) in = fdopen(fds[0], "r");
    }
    ~OpenPipe() {
        if (in) std::fclose(in);
        close(fds[1]);
    }
};

}  // namespace

// The signal came before the read began (or another thread took it), so no
// read is interrupted: the wait still ends.
TEST(ConsoleLine, ASignalNotedBeforeTheReadEndsTheWait) {
    OpenPipe p;
    ASSERT_NE(p.in, nullptr);
    vcTerminationSignal = SIGTERM;
    char* line = nullptr;
    int ended = 0;
    EXPECT_EQ(ReadConsoleLineOrEnd(p.in, 0, &line, &ended), ERR_USERABORT);
    vcTerminationSignal = 0;
    EXPECT_EQ(line, nullptr);
}

// Lines that arrived together: the second comes from what stdio holds,
// without waiting for the writer.
TEST(ConsoleLine, LinesThatCameTogetherAreReadWithoutWaiting) {
    OpenPipe p;
    ASSERT_NE(p.in, nullptr);
    ASSERT_EQ(write(p.fds[1], "one\ntwo\n", 8), 8);
    for (const char* want : {"one", "two"}) {
        char* line = nullptr;
        int ended = 0;
        ASSERT_EQ(ReadConsoleLineOrEnd(p.in, 0, &line, &ended), 0);
        EXPECT_EQ(std::string(line), want);
        EXPECT_EQ(ended, 0);
        FreeHostMem(line);
    }
}
