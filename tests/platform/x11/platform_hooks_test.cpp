// The small platform services behind fixed functions, and the hooks for
// features this platform lacks.
#include <gtest/gtest.h>

#include "platform/x11/platform_hooks.h"

#include <sys/stat.h>

#include "core/errors/error_state.h"
#include "platform/env_guard.h"
#include "support/paths.h"

namespace {

// The readings come from a file the test writes, so exact figures can be checked. The first case
// puts MemFree between two other fields: the answer has to be 512, found by its label, not 8000 or
// 1.
TEST(PlatformHooks, FreeMemoryIsMemFreeInBytes) {
    vctest::TempDir dir;
    struct Case {
        const char* text;
        uint64_t kilobytes;
    };
    const Case cases[] = {
        {"MemTotal:  8000 kB\nMemFree:     512 kB\nBuffers: 1 kB\n", 512},
        {"MemFree:\t4096 kB\n", 4096},
        {"MemTotal: 8000 kB\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        vctest::WriteFile(dir.file("meminfo"), c.text);
        EXPECT_EQ(ReadMemFreeKilobytes(dir.file("meminfo").c_str()), c.kilobytes) << c.text;
    }
    // A missing file reads as 0, just like a file without the MemFree line, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(ReadMemFreeKilobytes(dir.file("missing").c_str()), 0u);
    // This asks the running machine, so only the form of the answer can be checked: 512 kB would
    // come back as 524288, a multiple of 1024.
    uint64_t bytes = GetFreeMemory();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(bytes % 1024, 0u);
}

TEST(PlatformHooks, SystemDirectoriesByCode) {
    // TMPDIR points elsewhere to show that the temporary directory is /tmp whatever the
    // environment says.
    EnvGuard home("HOME", "/home/tester"), user("USER", nullptr), tmp("TMPDIR", "/var/elsewhere");
    struct Case {
        int32_t code;
        int known;
        const char* text;
    };
    const Case cases[] = {{SYSDIR_HOME, 1, "/home/tester"}, {SYSDIR_USER, 1, ""}, {SYSDIR_TEMP, 1, "/tmp"},
                          {3, 0, ""}};
    for (const Case& c : cases) {
        // The old text shows that the buffer is rewritten even for the unknown code 3. An empty
        // result is therefore ambiguous: only the return value separates a known directory without
        // a value (1) from an unknown code (0).
        char buffer[64] = "old";
        EXPECT_EQ(OSGetSystemDirectory(c.code, buffer, sizeof buffer), c.known) << c.code;
        EXPECT_STREQ(buffer, c.text) << c.code;
    }
}

TEST(PlatformHooks, ThePreferencesDirectoryIsMadeUnderHome) {
    vctest::TempDir home;
    EnvGuard env("HOME", home.path().c_str());
    char path[512];
    EXPECT_EQ(GetPrefsDir(path, sizeof path), 0);
    std::string expected = home.path() + "/.vellacort-zel/preferences";
    EXPECT_EQ(path, expected);
    struct stat info;
    EXPECT_EQ(stat(expected.c_str(), &info), 0);
    // Once it exists the creation reports so; the path is the same.
    EXPECT_EQ(GetPrefsDir(path, sizeof path), ERR_CREATEDIR);
    EXPECT_EQ(path, expected);
}

TEST(PlatformHooks, FeaturesThisPlatformLacks) {
    testing::internal::CaptureStdout();
    BeepConsole();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a");
    EnableConsoleHook();
    EXPECT_EQ(AttachDisplayHookB(nullptr), 0);
    EXPECT_EQ(CreatePortStub("port"), ERR_CREATEPORT);
    EXPECT_EQ(FindPortStub("rexxport", nullptr), ERR_FINDPORT);
    // The name looked for is left in the error state. The create call before it used another name,
    // so this text comes from the find.
    EXPECT_STREQ(GetErrorState()->messageBuffer, "rexxport");
    EXPECT_EQ(SendPortMessageStub(nullptr, nullptr), 0);
}

}  // namespace
