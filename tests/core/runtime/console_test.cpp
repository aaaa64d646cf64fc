/*
 * Checks the progress lines written to standard output by capturing what each call prints. A
 * message with dots leaves its line open until a done, a failed or an explicit end closes it, so
 * the tests depend on call order. The fixture resets the runtime attributes on both sides of a
 * test, which keeps the quiet setting from leaking.
 */
#include "core/runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors/error_messages.h"
#include "core/runtime/runtime_attrs.h"

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeAttrs();
    }
    void TearDown() override { ResetRuntimeAttrs(); }
};

template <typename F>
std::string Captured(F&& print) {
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

TEST_F(Console, ProgressLines) {
    struct Case { const char* format; const char* file; int dots; const char* expected; };
    // A path is cut to its file name, and percent signs within that name are printed as they are.
    // Without a file, %% still becomes %, but %n and %s stay in the text.
    const Case cases[] = {
        {"Loading applet %s", "/home/u/game.vca", 0, "Loading applet game.vca\n"},
        {"Loading plugin %s", "/usr/lib/a%d%n.vcp", 1, "Loading plugin a%d%n.vcp..."},
        {"Preparing display", nullptr, 0, "Preparing display\n"},
        {"50%% %n %s", nullptr, 0, "50% %n %s\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Captured([&] { PrintFileMessage(c.format, c.file, c.dots); }), c.expected);
    }
    EXPECT_EQ(Captured([] { PrintProgressDone(); }), "done\n");
    EXPECT_EQ(Captured([] { PrintProgressFailed(); }), "failed\n");
}

TEST_F(Console, APendingLineEndsOnce) {
    EXPECT_EQ(Captured([] {
                  PrintFileMessage("Loading applet %s", "a.vca", 1);
                  // This call ends the open line; the next finds nothing pending and prints
                  // nothing.
                  EndPendingProgressLine();
                  EndPendingProgressLine();
                  PrintFileMessage("Loading plugin %s", "b.vcp", 1);
                  PrintProgressDone();
                  EndPendingProgressLine();
              }),
              "Loading applet a.vca...\nLoading plugin b.vcp...done\n");
}

TEST_F(Console, QuietPrintsNothing) {
    SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
    EXPECT_EQ(Captured([] {
                  PrintFileMessage("Loading applet %s", "a.vca", 1);
                  PrintProgressDone();
                  PrintProgressFailed();
              }),
              "");
}

}  // namespace
