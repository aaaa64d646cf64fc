// Copying, moving, deleting and renaming files and trees the tests make,
// with prompts and progress through a script callback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace dostest {
namespace {

namespace fs = std::filesystem;
using vctest::ReadFile;
using vctest::TempDir;
using vctest::WriteFile;

// Runs deletefile, copyfile, rename and movefile on real trees and checks the outcome on disk with
// std::filesystem, not through other dos commands. Each test builds its tree under the fixture's
// private directory, runs a command through Ok or Call, then compares error codes, file contents
// and what is left. Where prompts or progress matter, a Recorder goes in through Callback, and its
// list of calls shows what was asked or told, about which name and in which order. The callback
// holds only a pointer to the Recorder, so the Recorder has to outlive the commands that use it.
class FileTree : public DosTest {
protected:
    // A callback that records "action:field" for each call and answers
    // what `answer` gives (0 without one: "no" to prompts, "go on" to
    // progress).
    struct Recorder {
        // Action numbers depend on the command: "1" is a prompt in deletefile and copyfile but
        // copy progress in movefile.
        std::vector<std::string> calls;
        std::function<double(const std::string& action, vcState* L)> answer;
    };
    // The command passes one table at stack index 1. Only the last path component is kept, so
    // expected lists need no temporary directory, and user data is added after "@" when it is not
    // empty: "ro.txt" with "u" gives "1:ro.txt@u". The field name is captured as a bare pointer,
    // so pass a string literal.
    Kept Callback(Recorder* r, const char* field) {
        return Native([r, field](vcState* L) {
            std::string action = Field(L, 1, "action");
            std::string value = Field(L, 1, field);
            std::string user = Field(L, 1, "userdata");
            r->calls.push_back(action + ":" + fs::path(value).filename().string() + (user.empty() ? "" : "@" + user));
            // Field restores the stack top after each lookup, so the table is still at index 1
            // here and an answer function can read further fields from it.
            PushNumber(L, r->answer ? r->answer(action, L) : 0);
            return 1;
        });
    }
    static mode_t Mode(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }
};

TEST_F(FileTree, DeleteContentsKeepsTheDirectoryAndWhatLinksLeadTo) {
    TempDir outside;
    WriteFile(outside.file("keep.txt"), "k");
    fs::create_directories(File("d/sub"));
    WriteFile(File("d/a.txt"), "a");
    WriteFile(File("d/sub/b.txt"), "b");
    // Following this link while deleting would take keep.txt, which lies outside the tree.
    fs::create_directory_symlink(outside.path(), File("d/outside"));
    // The target does not exist, so a check that follows links would miss this entry and the
    // directory would not end up empty.
    fs::create_symlink(File("nowhere"), File("d/dangling"));
    // The trailing slash asks for the contents only; the same path without it, further down,
    // removes the directory too.
    Ok("deletefile", {File("d/")});
    EXPECT_TRUE(fs::is_directory(File("d")));
    EXPECT_TRUE(fs::is_empty(File("d")));
    EXPECT_EQ(ReadFile(outside.file("keep.txt")), "k");

    // A link given by name goes as a link; the whole directory goes last.
    fs::create_directory_symlink(outside.path(), File("d/outside"));
    Ok("deletefile", {File("d/outside")});
    EXPECT_TRUE(fs::exists(outside.file("keep.txt")));
    Ok("deletefile", {File("d")});
    EXPECT_FALSE(fs::exists(File("d")));
    // A missing path counts as success, while an empty one is a usage error.
    Ok("deletefile", {File("missing")});
    EXPECT_EQ(Call("deletefile", {""}), ERR_WRONGUSAGE);
}

TEST_F(FileTree, ProtectedFilesArePromptedOrLeft) {
    fs::create_directories(File("d"));
    WriteFile(File("d/ro.txt"), "r");
    WriteFile(File("d/rw.txt"), "w");
    // On POSIX, unlinking needs write permission on the directory, not on the file, so it is the
    // command that has to notice the missing write bits.
    chmod(File("d/ro.txt").c_str(), 0444);
    // Without a callback the protected file stays and so does its directory.
    EXPECT_EQ(Call("deletefile", {File("d")}), ERR_DELETEFILE);
    EXPECT_TRUE(fs::exists(File("d/ro.txt")));
    EXPECT_FALSE(fs::exists(File("d/rw.txt")));

    // The first run already deleted rw.txt, so this one meets only ro.txt: the prompt, the report
    // of its deletion, then the report for the directory.
    Recorder r;
    r.answer = [](const std::string& action, vcState*) { return action == "1" ? 1 : 0; };
    Ok("deletefile", {File("d"), Callback(&r, "file"), "u"});
    EXPECT_FALSE(fs::exists(File("d")));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"1:ro.txt@u", "0:ro.txt@u", "0:d@u"}));
}

TEST_F(FileTree, DeletePatternsFilterFilesAndDirectories) {
    fs::create_directories(File("d/keep"));
    fs::create_directories(File("d/x.txt"));
    WriteFile(File("d/a.txt"), "a");
    WriteFile(File("d/b.png"), "b");
    WriteFile(File("d/keep/c.txt"), "c");
    WriteFile(File("d/x.txt/d.txt"), "d");
    // By default the pattern applies to directories as well: "keep" fails it and is not entered,
    // "x.txt" passes and goes with its content.
    Ok("deletefile", {File("d"), Nil{}, Nil{}, "*.txt"});
    EXPECT_FALSE(fs::exists(File("d/a.txt")));
    EXPECT_TRUE(fs::exists(File("d/b.png")));
    EXPECT_TRUE(fs::exists(File("d/keep/c.txt")));  // "keep" does not match
    EXPECT_FALSE(fs::exists(File("d/x.txt")));      // matched, emptied, deleted
    // The final 0 limits the pattern to files, so "keep" is now entered for c.txt but stays
    // itself.
    Ok("deletefile", {File("d"), Nil{}, Nil{}, "*.txt", 0});
    EXPECT_FALSE(fs::exists(File("d/keep/c.txt")));
    EXPECT_TRUE(fs::exists(File("d/keep")));
    // A pattern needs a directory to filter; even "*", which would match the name, is refused for
    // a single file.
    EXPECT_EQ(Call("deletefile", {File("d/b.png"), Nil{}, Nil{}, "*"}), ERR_NODIRPATTERN);
}

TEST_F(FileTree, CopyPutsADirectorysContentsIntoTheDestination) {
    fs::create_directories(File("A/sub"));
    WriteFile(File("A/one.txt"), "1");
    WriteFile(File("A/sub/two.txt"), "22");
    // Access time first, then modification time. They differ so that a copy mixing them up would
    // fail the check below.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    utimensat(AT_FDCWD, File("A/one.txt").c_str(), times, 0);
    chmod(File("A/one.txt").c_str(), 0640);
    // Neither B nor B/deeper exists yet, so the copy has to make both levels.
    Ok("copyfile", {File("A"), File("B/deeper")});
    EXPECT_EQ(ReadFile(File("B/deeper/one.txt")), "1");
    EXPECT_EQ(ReadFile(File("B/deeper/sub/two.txt")), "22");
    struct stat st;
    ASSERT_EQ(stat(File("B/deeper/one.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1200000000);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    Ok("copyfile", {File("A/one.txt"), File("C"), "renamed.txt"});
    EXPECT_EQ(ReadFile(File("C/renamed.txt")), "1");
    // With the pattern limited to files, "sub" is entered although it does not match "*.txt".
    Ok("copyfile", {File("A"), File("P"), Nil{}, Nil{}, Nil{}, "*.txt", 0});
    EXPECT_TRUE(fs::exists(File("P/one.txt")));
    EXPECT_TRUE(fs::exists(File("P/sub/two.txt")));

    struct Case {
        const char* what;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"into its own tree", {File("A"), File("A/sub/new")}, ERR_WRONGUSAGE},
        {"into itself", {File("A"), File("A")}, ERR_WRONGUSAGE},
        {"onto the source file", {File("A/one.txt"), File("A")}, ERR_WRITEFILE},
        {"directory with a new name", {File("A"), File("D"), "x"}, ERR_WRONGUSAGE},
        {"file with a pattern", {File("A/one.txt"), File("D"), Nil{}, Nil{}, Nil{}, "*"}, ERR_NODIRPATTERN},
        {"missing source", {File("missing"), File("D")}, ERR_READFILE},
        {"nothing at all", {"", ""}, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("copyfile", c.args), c.code) << c.what;
    // Refused copies must not leave a half-made destination behind, and the source must survive an
    // attempt to copy it onto itself.
    EXPECT_FALSE(fs::exists(File("A/sub/new")));
    EXPECT_FALSE(fs::exists(File("D")));
    EXPECT_EQ(ReadFile(File("A/one.txt")), "1");
}

TEST_F(FileTree, CopyEndsAtALinkLoopAndFollowsOtherLinks) {
    TempDir outside;
    WriteFile(outside.file("o.txt"), "o");
    fs::create_directories(File("A"));
    WriteFile(File("A/a.txt"), "a");
    fs::create_directory_symlink(outside.path(), File("A/out"));
    Ok("copyfile", {File("A"), File("B")});
    EXPECT_EQ(ReadFile(File("B/out/o.txt")), "o");
    // The link arrives as a real directory holding copies, not as a link back to the outside.
    EXPECT_FALSE(fs::is_symlink(File("B/out")));

    // Following this link would lead from A into A again without end.
    fs::create_directory_symlink(File("A"), File("A/loop"));
    EXPECT_EQ(Call("copyfile", {File("A"), File("C")}), ERR_WRONGUSAGE);
    // A link to the destination would copy the copy.
    fs::remove(File("A/loop"));
    fs::create_directories(File("E"));
    fs::create_directory_symlink(File("E"), File("A/dest"));
    EXPECT_EQ(Call("copyfile", {File("A"), File("E")}), ERR_WRONGUSAGE);
}

TEST_F(FileTree, CallbacksAnswerPromptsAndProgress) {
    fs::create_directories(File("B"));
    // Large enough for several progress calls: 40000 bytes are 16384 + 16384 + 7232, hence the
    // three "0" entries in the run that completes.
    WriteFile(File("a.txt"), std::string(40000, 'n'));
    WriteFile(File("B/a.txt"), "old");
    Recorder r;
    r.answer = [](const std::string& action, vcState*) { return action == "1" ? -1 : 0; };
    Ok("copyfile", {File("a.txt"), File("B"), Nil{}, Callback(&r, "destination")});
    EXPECT_EQ(ReadFile(File("B/a.txt")), "old");  // -1 to the overwrite prompt ends it
    EXPECT_EQ(r.calls, (std::vector<std::string>{"1:a.txt"}));

    r.calls.clear();
    // Lets the copy go on after the first 16384 bytes and stops it at the next progress call, so
    // two "0" entries follow the prompt.
    r.answer = [](const std::string& action, vcState* L) {
        if (action == "0") return Field(L, 1, "copied") == "16384" ? 0.0 : 1.0;
        return 1.0;
    };
    Ok("copyfile", {File("a.txt"), File("B"), Nil{}, Callback(&r, "destination")});
    // Overwrite allowed, then one block, then 1 stops the copy; the old
    // file stays as it was, with nothing of the copy beside it.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"1:a.txt", "0:a.txt", "0:a.txt"}));
    EXPECT_EQ(ReadFile(File("B/a.txt")), "old");
    // A partly written temporary file left in B would make this count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(File("B")), fs::directory_iterator()), 1);

    // With no file in the way there is no overwrite prompt, only progress.
    fs::remove(File("B/a.txt"));
    r.calls.clear();
    r.answer = nullptr;
    Ok("copyfile", {File("a.txt"), File("B"), Nil{}, Callback(&r, "destination"), 5});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"0:a.txt@5", "0:a.txt@5", "0:a.txt@5"}));
    EXPECT_EQ(ReadFile(File("B/a.txt")).size(), 40000u);

    // A protected destination: without a callback it is skipped.
    WriteFile(File("a.txt"), "new");
    chmod(File("B/a.txt").c_str(), 0444);
    Ok("copyfile", {File("a.txt"), File("B")});
    EXPECT_EQ(ReadFile(File("B/a.txt")).size(), 40000u);
    r.calls.clear();
    // Says yes to both prompts, the overwrite ("1") and the protected file ("2"), and 0 to
    // progress. The new content is 3 bytes, so one progress call is enough.
    r.answer = [](const std::string& action, vcState*) { return action == "0" ? 0 : 1; };
    Ok("copyfile", {File("a.txt"), File("B"), Nil{}, Callback(&r, "destination")});
    EXPECT_EQ(ReadFile(File("B/a.txt")), "new");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"1:a.txt", "2:a.txt", "0:a.txt"}));

    // An error in the callback ends the command with it.
    Kept failing = Native([](vcState* L) -> int { return RaiseError(L, ERR_SORTFUNC); });
    EXPECT_EQ(Call("copyfile", {File("a.txt"), File("B"), Nil{}, failing}), ERR_SORTFUNC);
}

TEST_F(FileTree, RenameStaysInItsDirectory) {
    fs::create_directories(File("x"));
    fs::create_directories(File("y"));
    WriteFile(File("x/old.txt"), "o");
    // Only the last component of the new name counts. Directory y exists, so a plain move there
    // would have worked and the check below would catch it.
    Ok("rename", {File("x/old.txt"), File("y/new.txt")});
    EXPECT_EQ(ReadFile(File("x/new.txt")), "o");
    EXPECT_FALSE(fs::exists(File("y/new.txt")));
    EXPECT_EQ(Call("rename", {File("x/missing"), "z"}), ERR_RENAME);
    EXPECT_EQ(Call("rename", {"", "z"}), ERR_WRONGUSAGE);
}

TEST_F(FileTree, MoveRefusesExistingNamesAndItsOwnTree) {
    fs::create_directories(File("A/sub"));
    WriteFile(File("A/a.txt"), "a");
    WriteFile(File("taken.txt"), "t");
    struct Case {
        const char* what;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // Unlike copyfile, movefile does not create a missing destination directory.
    const Case cases[] = {
        {"onto an existing name", {File("A/a.txt"), File("taken.txt")}, ERR_WRONGUSAGE},
        {"into its own tree", {File("A"), File("A/sub/A2")}, ERR_WRONGUSAGE},
        {"missing source", {File("missing"), File("m")}, ERR_READFILE},
        {"missing destination directory", {File("A/a.txt"), File("nodir/a.txt")}, ERR_LOCK2},
        {"empty name", {"", File("m")}, ERR_WRONGUSAGE},
    };
    // These run before the successful move, which then also shows that the refusals left A in
    // place.
    for (const Case& c : cases) EXPECT_EQ(Call("movefile", c.args), c.code) << c.what;
    EXPECT_EQ(ReadFile(File("taken.txt")), "t");
    Ok("movefile", {File("A"), File("B")});
    EXPECT_EQ(ReadFile(File("B/a.txt")), "a");
    EXPECT_FALSE(fs::exists(File("A")));
}

TEST_F(FileTree, MoveToAnotherDeviceCopiesAndDeletes) {
    struct stat here, shm;
    // A rename cannot cross file systems, so the copy-and-delete path is reached only when the two
    // directories are on different devices.
    if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same device here";
    // A writable array, because mkdtemp replaces the X characters in place.
    char shmDir[] = "/dev/shm/vctest.XXXXXX";
    ASSERT_NE(mkdtemp(shmDir), nullptr);
    std::string target = std::string(shmDir) + "/moved";
    fs::create_directories(File("A/sub"));
    WriteFile(File("A/a.txt"), "a");
    WriteFile(File("A/sub/b.txt"), "b");
    // The relative target resolves beside the link, so after the move it has to reach the moved
    // a.txt; the original is gone by then. A move keeps links as links, where copyfile follows
    // them.
    fs::create_symlink("a.txt", File("A/link"));
    Recorder r;
    Ok("movefile", {File("A"), target, Callback(&r, "file")});
    EXPECT_FALSE(fs::exists(File("A")));
    EXPECT_EQ(ReadFile(target + "/a.txt"), "a");
    EXPECT_EQ(ReadFile(target + "/sub/b.txt"), "b");
    EXPECT_TRUE(fs::is_symlink(target + "/link"));
    EXPECT_EQ(ReadFile(target + "/link"), "a");
    // Copy progress (1) and deletions (2) were told.
    EXPECT_NE(std::find(r.calls.begin(), r.calls.end(), "2:b.txt"), r.calls.end());
    WriteFile(File("f.txt"), "f");
    Ok("movefile", {File("f.txt"), std::string(shmDir) + "/f2.txt"});
    EXPECT_EQ(ReadFile(std::string(shmDir) + "/f2.txt"), "f");
    EXPECT_FALSE(fs::exists(File("f.txt")));
    // This directory lies outside the fixture's own, so it is removed here.
    fs::remove_all(shmDir);
}

}  // namespace
}  // namespace dostest
