/*
 * Checks the operations on whole files and directories: rename, move, delete, protection, dates,
 * change of directory and volume queries, along with the environment variables. The tests act on a
 * temporary directory and then ask the system directly for the outcome. Return conventions differ:
 * some calls give 1 for success and 0 for failure, others an error code with ERR_NONE for success.
 * The current directory, the time zone and the environment belong to the whole process, so the
 * tests that change them also put them back.
 */
#include "core/host/host_fileops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/host/host_stat.h"
#include "core/runtime/memory.h"
#include "core/streams/file_info.h"
#include "platform/env_guard.h"
#include "platform/environment.h"
#include "support/paths.h"

TEST(HostFileOps, DeleteRenameAndDirectories) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("a"), "A");
    EXPECT_EQ(RenameHostFile(dir.file("a").c_str(), dir.file("b").c_str()), 1);
    // The source was renamed away just before, so this must fail.
    EXPECT_EQ(RenameHostFile(dir.file("a").c_str(), dir.file("c").c_str()), 0);
    EXPECT_EQ(DeleteHostFile(dir.file("b").c_str()), 1);
    EXPECT_EQ(DeleteHostFile(dir.file("b").c_str()), 0);
    EXPECT_EQ(CreateHostDir(dir.file("d").c_str()), ERR_NONE);
    // A directory that already exists is an error, not a quiet success.
    EXPECT_EQ(CreateHostDir(dir.file("d").c_str()), ERR_CREATEDIR);
    struct stat st;
    ASSERT_EQ(stat(dir.file("d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(DeleteHostFile(dir.file("d").c_str()), 1);  // empty directories too
}

TEST(HostFileOps, MoveHostFile) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("src"), "S");
    mkdir(dir.file("to").c_str(), 0755);
    EXPECT_EQ(MoveHostFile(dir.file("src").c_str(), dir.file("to/dst").c_str()), ERR_NONE);
    EXPECT_EQ(vctest::ReadFile(dir.file("to/dst")), "S");
    EXPECT_EQ(MoveHostFile(dir.file("missing").c_str(), dir.file("to/x").c_str()), ERR_MOVEFILE);
    // The failed move must leave the source in place, as the step below still uses it.
    EXPECT_EQ(MoveHostFile(dir.file("to/dst").c_str(), dir.file("nodir/x").c_str()), ERR_MOVEFILE);
    // /dev/shm lies on another file system (tmpfs) than most test folders.
    struct stat a, b;
    // Runs only if the two paths really lie on different devices, since a rename cannot cross file
    // systems.
    if (stat("/dev/shm", &b) == 0 && stat(dir.path().c_str(), &a) == 0 && a.st_dev != b.st_dev) {
        std::string other = "/dev/shm/vc-move-" + std::to_string(getpid());
        EXPECT_EQ(MoveHostFile(dir.file("to/dst").c_str(), other.c_str()), ERR_WRONGUSAGE);
        // There is no fallback to copying: the source stays and nothing appears at the target.
        EXPECT_EQ(access(dir.file("to/dst").c_str(), F_OK), 0);
        EXPECT_NE(access(other.c_str(), F_OK), 0);
    }
}

TEST(HostFileOps, Protection) {
    vctest::TempDir dir;
    std::string f = dir.file("p");
    vctest::WriteFile(f, "");
    // Not all flags reach the mode. Write for others adds nothing beside FILEATTR_NORMAL, which
    // gives 0644 and not 0646, and the delete flag has no mode bit. The last case adds up per
    // class: 4 + 1 for the user, 4 for the group, 1 for others, so 0541.
    struct Case { uint32_t flags; mode_t mode; };
    const Case cases[] = {
        {FILEATTR_NORMAL | FILEATTR_WRITE_OTH, 0644},
        {FILEATTR_READ_USR | FILEATTR_WRITE_USR | FILEATTR_DELETE_USR, 0600},
        {FILEATTR_READ_USR | FILEATTR_EXECUTE_USR | FILEATTR_READ_GRP | FILEATTR_EXECUTE_OTH, 0541},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetHostFileProtection(f.c_str(), c.flags), 1);
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.flags;
    }
    EXPECT_EQ(ModeToProtection(0644), FILEATTR_READ_USR | FILEATTR_WRITE_USR | FILEATTR_READ_GRP | FILEATTR_READ_OTH);
    EXPECT_EQ(SetHostFileProtection(dir.file("none").c_str(), FILEATTR_NORMAL), 0);
}

TEST(HostFileOps, DatesAndTimeFields) {
    // POSIX zone strings count westward, so "ABC-1" lies one hour east of UTC. It has no daylight
    // saving time, which keeps the expected values fixed.
    EnvGuard tz("TZ", "ABC-1");
    vctest::TempDir dir;
    std::string f = dir.file("t");
    vctest::WriteFile(f, "");
    // The access time comes first, then the modification time.
    const time_t times[2] = {1000000000, 1200000000};
    EXPECT_EQ(SetHostFileDate(f.c_str(), times), 1);
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    vcFileInfo info{};
    StatToFileInfo(&st, &info);
    EXPECT_EQ(info.accessTime, 1000000000);
    EXPECT_EQ(info.modifyTime, 1200000000);
    EXPECT_EQ(info.size, 0);
    EXPECT_STREQ(info.comment, "");
    // 0 reports that the comment was not set.
    EXPECT_EQ(SetHostFileComment(f.c_str(), "note"), 0);

    // Months count from 0 but days from 1, so this is 1 January.
    const vcTimeFields midnight = {0, 0, 0, 1, 0, 2000};
    time_t values[3] = {};
    // The last argument picks the slot in the array. Local midnight at UTC+1 comes an hour before
    // midnight UTC, hence 946684800 - 3600 = 946681200.
    ASSERT_EQ(FieldsToTimeValue(&midnight, values, 2), 1);
    EXPECT_EQ(values[2], 946684800 - 3600);  // 1 January 2000 00:00 at UTC+1
    vcTimeFields back{};
    TimeValueToFields(values, &back, 2);
    EXPECT_EQ(back.year, 2000u);
    EXPECT_EQ(back.month, 0u);
    EXPECT_EQ(back.day, 1u);
    EXPECT_EQ(back.hours, 0u);
    EXPECT_EQ(back.minutes, 0u);
    EXPECT_EQ(back.seconds, 0u);
}

TEST(HostFileOps, ChangeHostDirReturnsThePrevious) {
    vctest::TempDir dir;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The previous directory comes back as memory that the caller releases with FreeHostMem.
    char* previous = ChangeHostDir(dir.path().c_str());
    ASSERT_NE(previous, nullptr);
    EXPECT_STREQ(previous, before);
    char now[4096], real[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    EXPECT_STREQ(now, real);
    // The old path is needed for the way back, so it is freed only after this call.
    char* back = ChangeHostDir(previous);
    FreeHostMem(back);
    FreeHostMem(previous);
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, before);
    // A failed change keeps the directory.
    FreeHostMem(ChangeHostDir("/no/such/dir"));
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, before);
}

TEST(HostFileOps, MountPointsAndVolumeStubs) {
    vctest::TempDir dir;
    mkdir(dir.file("inner").c_str(), 0755);
    EXPECT_EQ(IsMountPoint("/"), 1);
    // A path that does not exist also counts as a mount point.
    EXPECT_EQ(IsMountPoint("/no/such/path"), 1);
    EXPECT_EQ(IsMountPoint(dir.file("inner").c_str()), 0);
    // Starting from -1 shows that the call writes the zeros itself, even though it returns 0.
    int64_t freeBytes = -1, total = -1;
    EXPECT_EQ(GetVolumeSizes("/", &freeBytes, &total), 0);
    EXPECT_EQ(freeBytes, 0);
    EXPECT_EQ(total, 0);
    char name[32];
    EXPECT_EQ(GetVolumeNameStub("/", name, sizeof name), 0);
    // The name is filled in although the return value is 0.
    EXPECT_STREQ(name, "unimplemented");
}

TEST(Environment, GetSetUnset) {
    EnvGuard guard("VC_TEST_VAR", nullptr);
    EXPECT_EQ(GetEnvVar("VC_TEST_VAR"), nullptr);
    EXPECT_EQ(SetEnvVar("VC_TEST_VAR", "one"), ERR_NONE);
    EXPECT_EQ(SetEnvVar("VC_TEST_VAR", "two"), ERR_NONE);
    // The value belongs to the caller and is released with FreeHostMem.
    char* value = GetEnvVar("VC_TEST_VAR");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "two");
    FreeHostMem(value);
    // The system rejects names that contain "=", and each call maps that to its own error code.
    EXPECT_EQ(SetEnvVar("BAD=NAME", "x"), ERR_SETENV);
    EXPECT_EQ(UnsetEnvVar("VC_TEST_VAR"), ERR_NONE);
    EXPECT_EQ(GetEnvVar("VC_TEST_VAR"), nullptr);
    EXPECT_EQ(UnsetEnvVar("BAD=NAME"), ERR_UNSETENV);
}
