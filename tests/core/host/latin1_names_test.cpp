// File names and console text in ISO 8859-1 mode: the program's names are
// ISO 8859-1, the system's are UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/host/console.h"
#include "core/host/host_dir.h"
#include "core/host/host_file.h"
#include "core/host/host_fileops.h"
#include "core/host/host_path.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "support/paths.h"

namespace {

// PrintConsole takes a va_list, so this wrapper turns plain arguments into one and ends it once
// the call is back.
void PrintLatin1Console(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsole(format, args);
    va_end(args);
}

// Each test runs with UTF-8 mode off. The mode and the system info state outlive a test, so
// TearDown resets both, also after a failed ASSERT; the temp file test relies on this for the
// folder it sets.
class Latin1Mode : public testing::Test {
protected:
    void SetUp() override { SetUtf8Mode(0); }
    void TearDown() override {
        ResetEncodingState();
        ResetSysInfoState();
    }
    vctest::TempDir dir_;
};

// The r after \xE4 ends the hex escape, which would swallow a following hex digit.
const char kLatin1Name[] = "b\xE4r.txt";        // "bär.txt" in ISO 8859-1
const char kUtf8Name[] = "b\xC3\xA4r.txt";      // the same in UTF-8

TEST_F(Latin1Mode, OpenHostFileUsesTheSystemName) {
    std::string name = dir_.path() + "/" + kLatin1Name;
    vcHostFile* f = OpenHostFile(name.c_str(), HOSTFILE_READWRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteHostFile(f, "x", 1), 1u);
    // The kept path comes back in the program's encoding.
    std::string kept = f->path;
    // Only the tail is compared, as the temporary folder stands in front of the name.
    EXPECT_EQ(kept.substr(kept.size() - std::strlen(kLatin1Name)), kLatin1Name);
    CloseHostFile(f);
    // On disk the name has the bytes C3 A4, and the single byte E4 finds nothing.
    EXPECT_EQ(access((dir_.path() + "/" + kUtf8Name).c_str(), F_OK), 0);
    EXPECT_NE(access(name.c_str(), F_OK), 0);

    // A raw name is handed to the system unchanged.
    std::string raw = dir_.path() + "/" + kUtf8Name;
    // Without the raw flag C3 A4 would count as two ISO 8859-1 characters and be converted once
    // more.
    f = OpenHostFile(raw.c_str(), HOSTFILE_READ | HOSTFILE_RAWNAME);
    ASSERT_NE(f, nullptr);
    CloseHostFile(f);

    EXPECT_EQ(DeleteHostFile(name.c_str()), 1);
    EXPECT_NE(access(raw.c_str(), F_OK), 0);
}

TEST_F(Latin1Mode, DirectoryEntriesComeBackInLatin1) {
    vctest::WriteFile(dir_.path() + "/" + kUtf8Name, "");
    vcHostLock* h = LockHostPath(dir_.path().c_str(), HOSTLOCK_READ);
    ASSERT_NE(h, nullptr);
    const char* name = nullptr;
    // 1 means an entry was delivered and 0 the end, so the folder's own "." and ".." do not show
    // up.
    ASSERT_EQ(ReadDirHandleEntry(h, 1, &name, nullptr, nullptr), 1);
    EXPECT_STREQ(name, kLatin1Name);
    EXPECT_EQ(ReadDirHandleEntry(h, 1, &name, nullptr, nullptr), 0);
    CloseDirHandle(h);
}

TEST_F(Latin1Mode, PathConversions) {
    char buf[VC_HOST_NAME_SIZE];
    // The last argument picks the conversion to UTF-8; the backslash becomes a slash either way.
    ASSERT_NE(ConvertPathToHost("a\\b\xE4", buf, sizeof buf, 1), nullptr);
    EXPECT_STREQ(buf, "a/b\xC3\xA4");
    ASSERT_NE(ConvertPathToHost("a\\b\xE4", buf, sizeof buf, 0), nullptr);
    EXPECT_STREQ(buf, "a/b\xE4");
    // A name that only overflows once converted is refused too.
    std::string wide(600, '\xE4');
    // 600 bytes of E4 turn into 1200, so this case needs VC_HOST_NAME_SIZE to be above 600 and at
    // most 1200.
    EXPECT_EQ(ConvertPathToHost(wide.c_str(), buf, sizeof buf, 1), nullptr);

    char* system = ConvertPathToSystem("\xE4", 0);
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system, "\xC3\xA4");
    FreeHostMem(system);
    EXPECT_EQ(ConvertPathToSystem("\xE4", 1), nullptr);

    std::string sub = dir_.path() + "/" + "d\xE4";
    EXPECT_EQ(CreateHostDir(sub.c_str()), ERR_NONE);
    char full[4096];
    ASSERT_EQ(GetFullPath(sub.c_str(), full, sizeof full), 1);
    std::string got = full;
    // Three bytes are the slash, d and E4; a path left in UTF-8 would end in C3 A4 and fail here.
    EXPECT_EQ(got.substr(got.size() - 3), "/d\xE4");
}

TEST_F(Latin1Mode, TempFileInALatin1Directory) {
    std::string sub = dir_.path() + "/t\xE4";
    ASSERT_EQ(CreateHostDir(sub.c_str()), ERR_NONE);
    snprintf(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath, "%s", sub.c_str());
    char name[1024];
    ASSERT_EQ(MakeTempFileName(name, sizeof name), 0);
    EXPECT_EQ(std::string(name).rfind(sub + "/vellacort.", 0), 0u);
    // access() wants the system's name, so the returned ISO 8859-1 name is converted first; the
    // converted copy is freed with FreeHostMem.
    char* system = ConvertPathToSystem(name, 0);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(access(system, F_OK), 0);
    FreeHostMem(system);
}

TEST_F(Latin1Mode, PrintConsoleConvertsToUtf8) {
    testing::internal::CaptureStdout();
    // The E4 arrives through %s, so the arguments are converted along with the format.
    PrintLatin1Console("%s=%d\n", "\xE4", 5);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xC3\xA4=5\n");
}

}  // namespace
