/*
 * Checks that the name of a temporary file made by this process keeps working only while it leads
 * to that same file. A file is made, optionally swapped for something else under the same name,
 * and then read, written and deleted through the host file functions. A second test checks that
 * such names do not depend on the current directory.
 */
#include "core/host/created_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/host/host_file.h"
#include "core/host/host_fileops.h"
#include "core/host/sysinfo.h"
#include "core/text/strings_bounded.h"
#include "support/paths.h"

namespace {

// Makes a temporary file of this run holding "ours" in the directory.
std::string MakeOurs(const vctest::TempDir& dir) {
    // The directory for temporary files is shared state, set for this one creation and reset only
    // after the file exists.
    CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath, dir.path().c_str());
    char name[1024];
    int fd = CreateTempFile(name, sizeof name, ".tmp");
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, "ours", 4), 4);
    close(fd);
    ResetSysInfoState();
    return name;
}

// Turns a refused open into a text, so the case table can compare both outcomes alike. One read is
// enough because the contents here are far shorter than the buffer.
std::string ReadThrough(const std::string& name) {
    vcHostFile* f = OpenHostFile(name.c_str(), HOSTFILE_READ);
    if (!f) return "<refused>";
    char buffer[64];
    size_t n = ReadHostFile(f, buffer, sizeof buffer);
    CloseHostFile(f);
    return std::string(buffer, n);
}

}  // namespace

TEST(CreatedFiles, NamesOpenOnlyTheFileThatWasMade) {
    struct Case {
        const char* name;
        int swap;  // 0 none, 1 symlink to the target, 2 hard link to it, 3 another file
        const char* read;
    };
    const Case cases[] = {
        {"untouched", 0, "ours"},
        {"symlink", 1, "<refused>"},
        {"hard link", 2, "<refused>"},
        {"other file", 3, "<refused>"},
    };
    for (const Case& c : cases) {
        vctest::TempDir dir, outside;
        std::string target = outside.file("target");
        vctest::WriteFile(target, "target");
        std::string ours = MakeOurs(dir);
        // The name must be free first: symlink and link fail on an existing name, and WriteFile
        // would refill our own file instead of making another.
        if (c.swap) unlink(ours.c_str());
        if (c.swap == 1) {
            ASSERT_EQ(symlink(target.c_str(), ours.c_str()), 0);
        }
        if (c.swap == 2) {
            ASSERT_EQ(link(target.c_str(), ours.c_str()), 0);
        }
        if (c.swap == 3) vctest::WriteFile(ours, "other");
        EXPECT_EQ(ReadThrough(ours), c.read) << c.name;
        // Writing by name never empties or fills what the name leads to now.
        vcHostFile* w = OpenHostFile(ours.c_str(), HOSTFILE_WRITE);
        EXPECT_EQ(w != nullptr, c.swap == 0) << c.name;
        if (w) {
            // The delete below must still succeed after this write, so writing through the name
            // keeps the file ours.
            WriteHostFile(w, "new", 3);
            CloseHostFile(w);
        }
        EXPECT_EQ(vctest::ReadFile(target), "target") << c.name;
        // Removal takes only our own file.
        EXPECT_EQ(DeleteHostFile(ours.c_str()), c.swap == 0 ? 1 : 0) << c.name;
        // lstat looks at the name itself, so a symlink left in place counts as present. Only the
        // untouched file may be gone.
        struct stat st;
        EXPECT_EQ(lstat(ours.c_str(), &st) == 0, c.swap != 0) << c.name;
        EXPECT_EQ(vctest::ReadFile(target), "target") << c.name;
    }
}

TEST(CreatedFiles, TemporaryNamesAreAbsolute) {
    vctest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("t").c_str(), 0700), 0);
    char* previous = get_current_dir_name();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // A relative directory: the name has to be made absolute while the current directory is still
    // the one that "t" lies in.
    CopyStringBounded(GetSysInfoState()->tempDirPath, sizeof GetSysInfoState()->tempDirPath, "t");
    char name[1024];
    EXPECT_EQ(MakeTempFileName(name, sizeof name), 0);
    ResetSysInfoState();
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
    // Still names the file after the run moved elsewhere.
    EXPECT_EQ(std::string(name).rfind("/", 0), 0u) << name;
    // Run from the earlier directory, where a relative "t/..." would not be found. It also shows
    // that MakeTempFileName leaves a file behind, not just a name.
    EXPECT_EQ(access(name, F_OK), 0) << name;
    EXPECT_EQ(DeleteHostFile(name), 1);
}
