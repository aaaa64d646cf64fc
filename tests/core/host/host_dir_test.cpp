/*
 * Checks directory handles from LockHostPath through listing, rewinding, status and closing. A
 * lock also succeeds on a regular file, so CheckDirHandle is what tells a directory from a file.
 * Further tests cover the paths that cannot be locked and the empty name.
 */
#include "core/host/host_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "core/errors/error_state.h"
#include "support/paths.h"

namespace {

// Collects what is left to read on the handle, until the read returns 0. A map makes the
// comparison independent of the order in which the system lists entries.
std::map<std::string, uint32_t> ListEntries(vcHostLock* h) {
    std::map<std::string, uint32_t> entries;
    const char* name = nullptr;
    // 99 is neither answer, so a first entry that leaves the flag unset is noticed.
    uint32_t isDir = 99;
    vcFileInfo info;
    while (ReadDirHandleEntry(h, 1, &name, &isDir, &info)) {
        entries[name] = isDir;
        EXPECT_EQ(info.isDirectory, isDir);
    }
    return entries;
}

}  // namespace

TEST(HostDir, ListsEntriesSkippingDotsAndDanglingLinks) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("file.txt"), "12345");
    mkdir(dir.file("sub").c_str(), 0755);
    // The target "gone" is never made, so the link has nothing to report a status for.
    ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    vcHostLock* h = LockHostPath(dir.path().c_str(), HOSTLOCK_READ);
    ASSERT_NE(h, nullptr);
    int state = 0;
    EXPECT_EQ(CheckDirHandle(h, &state), 0);
    EXPECT_EQ(state, 1);
    auto entries = ListEntries(h);
    EXPECT_EQ(entries, (std::map<std::string, uint32_t>{{"file.txt", 0}, {"sub", 1}}));
    // The first listing ran to the end; without the rewind the second one would find nothing.
    EXPECT_EQ(RewindDirHandle(h), 1);
    EXPECT_EQ(ListEntries(h).size(), 2u);

    vcFileInfo info;
    EXPECT_EQ(StatDirHandle(h, &info), 0);
    EXPECT_EQ(info.isDirectory, 1u);
    EXPECT_EQ(info.path, h->path);
    char name[4096];
    EXPECT_EQ(GetDirHandleName(h, name, sizeof name), 1);
    EXPECT_STREQ(name, h->path);
    char tiny[4];
    // Four bytes cannot hold the absolute path, and the call reports 0 for that.
    EXPECT_EQ(GetDirHandleName(h, tiny, sizeof tiny), 0);
    FreeDirScanState(state);
    CloseDirHandle(h);
}

TEST(HostDir, RegularFileIsNotADirectory) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("f.bin"), "abc");
    vcHostLock* h = LockHostPath(dir.file("f.bin").c_str(), HOSTLOCK_READ);
    ASSERT_NE(h, nullptr);
    // Clears earlier errors, so the path found in the message buffer below comes from this check.
    ResetErrorState();
    int state = 0;
    EXPECT_EQ(CheckDirHandle(h, &state), ERR_NOTADIR);
    EXPECT_STREQ(GetErrorState()->messageBuffer, h->path);
    vcFileInfo info;
    StatDirHandle(h, &info);
    EXPECT_EQ(info.size, 3);
    EXPECT_EQ(info.isDirectory, 0u);
    CloseDirHandle(h);
}

TEST(HostDir, RefusedPaths) {
    vctest::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(LockHostPath(dir.file("fifo").c_str(), HOSTLOCK_READ), nullptr);
    EXPECT_EQ(LockHostPath("/dev/null", HOSTLOCK_READ), nullptr);
    EXPECT_EQ(LockHostPath(dir.file("missing").c_str(), HOSTLOCK_READ), nullptr);

    testing::internal::CaptureStderr();
    // Mode 2 is refused even for a directory that locks well for reading, and the message on
    // standard error is part of the behaviour.
    EXPECT_EQ(LockHostPath(dir.path().c_str(), 2), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "VCOS_LOCK_WRITE unsupported.\n");
}

TEST(HostDir, EmptyNameIsTheCurrentDirectory) {
    vcHostLock* h = LockHostPath("", HOSTLOCK_READ);
    ASSERT_NE(h, nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(h->path, cwd);
    CloseDirHandle(h);
}
