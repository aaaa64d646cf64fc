// Directories, wildcards, paths and attributes, on trees the tests make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/applet/applet_decls.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "dos_fixture.h"
#include "libs/dos/wildcard.h"

namespace dostest {
namespace {

using vctest::WriteFile;

// Runs the directory, path, pattern and attribute commands on small trees made in a test directory
// and reads their results from the script stack. Tables and functions that have to outlast a
// command are kept in the registry and pushed again when they are needed. Open directories are
// addressed by the number given to opendirectory, and each has its own position in its listing,
// which has to be rewound, or restarted by a count, before entries come again. The last test lists
// a tree built in memory instead of one on disk.
std::string Item(vcState* L, int table, int index) {
    GetTableIndexRaw(L, table, index);
    std::string text = GetValueType(L, -1) == VMT_NIL ? "<nil>" : GetString(L, -1);
    SetStackTop(L, -2);
    return text;
}

class Directories : public DosTest {
protected:
    // A tree of two files and one sub-directory holding one file.
    void MakeTree() {
        // The later name is written first, so a sorted listing cannot simply be the order of
        // creation. The files have 2, 1 and 3 bytes, which lets a size tell them apart.
        WriteFile(File("b.txt"), "bb");
        WriteFile(File("a.txt"), "a");
        mkdir(File("sub").c_str(), 0755);
        WriteFile(File("sub/c.txt"), "ccc");
    }
    Kept EmptyTable() {
        NewTable(L);
        return Keep();
    }
};

TEST(Wildcards, MatchPatternCases) {
    struct Case {
        const char* string;
        const char* pattern;
        int match;
    };
    // "#" stands for one digit and ";" separates alternatives. For "ab7" and "*#" the star takes
    // "ab" and leaves the 7 for "#", while "abc" has no digit at its end. In "[c-a]" the members
    // are "c", "-" and "a", which is why "-" matches it and "z" does not.
    const Case cases[] = {
        {"photo7.jpg", "photo#.jpg", 1},
        {"photo7.jpg", "photo#.png;*.jpg", 1},
        {"photo7.jpg", "Photo*", 0},
        {"photo7.jpg", "", 0},
        {"", "", 0},  // an empty list matches nothing
        {"dx", "[!a-c]x", 1},
        {"bx", "[!a-c]x", 0},
        {"]", "[]]", 1},
        {"-", "[-a]", 1},
        {"b", "[-a]", 0},
        {"ab7", "*#", 1},
        {"abc", "*#", 0},
        {"abc", "a**c", 1},
        {"abc", "a?c", 1},
        {"ac", "a?c", 0},
        {"a*", "a[*]", 1},
        {"ab", "a[*]", 0},
        {"z", "[c-a]", 0},       // no range when falling: three members
        {"-", "[c-a]", 1},
        {"x.png", "*.jpg;;*.png", 0},  // an empty alternative ends the list
        {"x.png", ";*.png", 0},
        {"abc", "[abc", 0},      // an unclosed set matches nothing
        {"photo12", "photo#", 0},
    };
    // The function takes the pattern first, unlike the rows of the table.
    for (const Case& c : cases)
        EXPECT_EQ(MatchPatternList(c.pattern, c.string), c.match) << c.string << " ~ " << c.pattern;
}

TEST_F(Directories, MatchPatternCommand) {
    // The command takes the name first and the pattern second, the reverse of MatchPatternList.
    // Here the second alternative matches.
    Ok("matchpattern", {"photo7.jpg", "photo#.png;*.jpg"});
    EXPECT_EQ(Num(1), 1);
    Ok("matchpattern", {"photo7.jpg", "Photo*"});
    EXPECT_EQ(Num(1), 0);
}

TEST_F(Directories, ReadDirectorySortsAndEndsEachListWithAnEmptyName) {
    MakeTree();
    // The command fills tables that the caller supplies, so both are kept in order to look into
    // them afterwards.
    Kept files = EmptyTable(), dirs = EmptyTable();
    Ok("readdirectory", {dir.path(), files, dirs});
    // The counts leave out the empty name that ends each list.
    EXPECT_EQ(Num(1), 2);
    EXPECT_EQ(Num(2), 1);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, files.ref);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, dirs.ref);
    // Positions counted from the bottom stay valid while Item pushes and pops values above them.
    int f = GetStackTop(L) - 1, d = GetStackTop(L);
    EXPECT_EQ(Item(L, f, 0), "a.txt");
    EXPECT_EQ(Item(L, f, 1), "b.txt");
    EXPECT_EQ(Item(L, f, 2), "");
    EXPECT_EQ(Item(L, d, 0), "sub");
    EXPECT_EQ(Item(L, d, 1), "");
    EXPECT_EQ(Call("readdirectory", {File("missing"), files, dirs}), ERR_LOCK2);
    // A number in place of the files table is refused.
    EXPECT_EQ(Call("readdirectory", {dir.path(), 1, dirs}), ERR_TABEXPECTED);
}

TEST_F(Directories, EntriesEndUntilRewoundOrCounted) {
    MakeTree();
    Ok("opendirectory", {1, dir.path()});
    int seen = 0;
    // The end of the listing is not an error: the command succeeds and leaves nothing on the
    // stack. Both conditions are needed to stop at an error as well as at the end.
    while (Call("nextdirectoryentry", {1}) == 0 && GetStackTop(L) == 1) {
        std::string name = Field(L, 1, "name");
        if (name == "sub") {
            EXPECT_EQ(Field(L, 1, "type"), "1");
            // A directory's entry has no size to show, so the field reads as empty.
            EXPECT_EQ(Field(L, 1, "size"), "");
        } else if (name == "b.txt") {
            EXPECT_EQ(Field(L, 1, "size"), "2");
            // A time such as "02-Mar-2020 10:00:00" has 20 characters.
            EXPECT_EQ(Field(L, 1, "time").size(), 20u);
        }
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    // Asking again after the end gives nothing once more and does not start over.
    Ok("nextdirectoryentry", {1});
    EXPECT_EQ(GetStackTop(L), 0);
    struct Count {
        double what;
        double expected;
    };
    // 0 counts the files, 1 the directories and 2 both, without going into "sub".
    for (Count c : {Count{0, 2}, Count{1, 1}, Count{2, 3}}) {
        Ok("countdirectoryentries", {1, c.what});
        EXPECT_EQ(Num(1), c.expected) << c.what;
    }
    Ok("nextdirectoryentry", {1});
    EXPECT_EQ(GetStackTop(L), 1);  // counting started the listing again
    Ok("rewinddirectory", {1});
    Ok("getdirectoryentry", {1, "x.txt"});
    // The entry need not exist, as no x.txt was made. The path comes back with symbolic links
    // resolved, so the expected one is resolved too.
    EXPECT_EQ(Str(1), std::filesystem::canonical(dir.path()).string() + "/x.txt");
    Ok("closedirectory", {1});
    // Closing frees the number, and using it afterwards is an error.
    EXPECT_EQ(Call("nextdirectoryentry", {1}), ERR_FINDDIR);

    // Without "recursive" sub-directories are not shown.
    Ok("opendirectory", {2, dir.path(), Options({{"recursive", 0}})});
    seen = 0;
    while (Call("nextdirectoryentry", {2}) == 0 && GetStackTop(L) == 1) ++seen;
    // Only a.txt and b.txt are left.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(Call("opendirectory", {3, File("a.txt")}), ERR_NOTADIR);
    EXPECT_EQ(Call("opendirectory", {3, File("missing")}), ERR_LOCK2);
}

TEST_F(Directories, DirectoryItemsIteratesFilesAndDirectories) {
    MakeTree();
    Ok("directoryitems", {dir.path()});
    // The command returns a function, which is kept so that it can be pushed again for each call.
    Kept iterator = Keep();
    std::vector<std::string> names;
    for (;;) {
        // Clearing the stack first makes its height after the call equal to the number of results:
        // two for an entry and none at the end.
        SetStackTop(L, 0);
        GetTableIndexRaw(L, VM_REGISTRYINDEX, iterator.ref);
        // The -1 asks for all results, whatever their number.
        ASSERT_EQ(ProtectedCall(L, 0, -1, 0), 0);
        if (GetStackTop(L) == 0) break;
        ASSERT_EQ(GetStackTop(L), 2);
        names.push_back(Str(1) + ":" + Field(L, 2, "type"));
    }
    // The names are sorted here so that the test does not depend on the order of iteration.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt:0", "b.txt:0", "sub:1"}));
    EXPECT_EQ(Call("directoryitems", {File("missing")}), ERR_LOCK2);
}

TEST_F(Directories, ExistenceSizesAndErrors) {
    MakeTree();
    struct Case {
        const char* command;
        std::string name;
        double result;  // or an error code above 999
    };
    // filesize reports a directory, a missing file and an empty name as -1 without an error, and
    // exists answers 0 for the last two. isdirectory fails on a missing name instead. A directory
    // cannot be made below a.txt, because that is a file.
    const Case cases[] = {
        {"filesize", File("b.txt"), 2},
        {"filesize", dir.path(), -1},
        {"filesize", File("missing"), -1},
        {"filesize", "", -1},
        {"isdirectory", dir.path(), 1},
        {"isdirectory", File("a.txt"), 0},
        {"isdirectory", "missing", ERR_STAT},
        {"exists", File("a.txt"), 1},
        {"exists", File("missing"), 0},
        {"exists", "", 0},
        {"havevolume", dir.path(), 1},
        {"makedirectory", "", ERR_WRONGUSAGE},
        {"makedirectory", File("a.txt/x"), ERR_CREATEDIR},
        {"changedirectory", "missing", ERR_LOCK2},
        {"changedirectory", File("a.txt"), ERR_LOCK2},
        {"pathpart", ":::chunk0:1*x?y", ERR_WRONGUSAGE},
        {"getvolumename", "", ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) {
        vcErrorCode err = Call(c.command, {c.name});
        // One field holds both kinds of outcome, which works because the ordinary results here all
        // stay below 1000.
        if (c.result >= 1000) {
            EXPECT_EQ(err, c.result) << c.command << " " << c.name;
        } else {
            ASSERT_EQ(err, 0) << c.command << " " << c.name;
            EXPECT_EQ(Num(1), c.result) << c.command << " " << c.name;
        }
    }
    EXPECT_EQ(Message(ERR_LOCK2).find("Error locking"), 0u);
    // Neither x nor x/y exists yet, so the command has to make the levels between as well.
    Ok("makedirectory", {File("x/y/z")});
    EXPECT_TRUE(std::filesystem::is_directory(File("x/y/z")));
    EXPECT_EQ(Call("getvolumeinfo", {"", 1}), ERR_WRONGUSAGE);
}

TEST_F(Directories, PathParts) {
    struct Case {
        const char* command;
        std::vector<Arg> args;
        const char* result;
    };
    // fullpath adds a slash only when the directory is not empty and does not already end in one.
    // pathpart keeps the separator at its end, so "/c.txt" gives "/", and a colon also counts as
    // one. filepart accepts a backslash too.
    const Case cases[] = {
        {"fullpath", {"a/b", "c.txt"}, "a/b/c.txt"},
        {"fullpath", {"a/b/", "c.txt"}, "a/b/c.txt"},
        {"fullpath", {"", "c.txt"}, "c.txt"},
        {"pathpart", {"a/b/c.txt"}, "a/b/"},
        {"pathpart", {"c.txt"}, ""},
        {"pathpart", {"/c.txt"}, "/"},
        {"pathpart", {"vol:c.txt"}, "vol:"},
        {"filepart", {"a/b/c.txt"}, "c.txt"},
        {"filepart", {"a\\c.txt"}, "c.txt"},
    };
    for (const Case& c : cases) {
        Ok(c.command, c.args);
        EXPECT_EQ(Str(1), c.result) << c.command;
    }
    // The joined path would have 1020 + 1 + 4 = 1025 characters, which is refused rather than cut
    // short.
    EXPECT_EQ(Call("fullpath", {std::string(1020, 'd'), "file"}), ERR_MEM);
}

TEST_F(Directories, ChangeDirectoryMovesRelativeNames) {
    MakeTree();
    // The current directory belongs to the whole process, so it is saved here and set back at the
    // end. Otherwise later tests would resolve relative names from inside this test's tree.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    Ok("changedirectory", {File("sub")});
    Ok("getcurrentdirectory");
    // The system reports the directory with links resolved, hence the canonical form on the
    // expected side.
    EXPECT_EQ(Str(1), std::filesystem::canonical(File("sub")).string());
    // The name is found only if relative names now start at "sub", and 3 is the size of its c.txt.
    Ok("filesize", {"c.txt"});
    EXPECT_EQ(Num(1), 3);
    // A failed change leaves relative names where they were.
    EXPECT_EQ(Call("changedirectory", {"missing"}), ERR_LOCK2);
    EXPECT_EQ(Message(ERR_LOCK2), "Error locking missing!");
    Ok("filesize", {"c.txt"});
    EXPECT_EQ(Num(1), 3);
    ASSERT_EQ(chdir(before), 0);
}

TEST_F(Directories, SetFileAttributesDatesAndFlags) {
    WriteFile(File("f.txt"), "x");
    // February 2020 has 29 days, so the 31st runs over to 2 March. The structure counts months
    // from 0 and years from 1900, which makes this month 2 and year 120.
    Ok("setfileattributes", {File("f.txt"), Fields({{"time", "31-Feb-2020 10:00:00"}})});
    struct stat st;
    ASSERT_EQ(stat(File("f.txt").c_str(), &st), 0);
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    EXPECT_EQ(t.tm_mday, 2);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_year, 120);
    EXPECT_EQ(t.tm_hour, 10);
    // Remembered in order to show that setting the access time alone does not disturb it.
    time_t modified = st.st_mtime;

    Ok("setfileattributes", {File("f.txt"), Fields({{"lastaccesstime", "05-Jan-2021 08:30:00"}})});
    ASSERT_EQ(stat(File("f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, modified);  // the other date stays
    localtime_r(&st.st_atime, &t);
    EXPECT_EQ(t.tm_mday, 5);
    EXPECT_EQ(t.tm_year, 121);

    Ok("getfileattributes", {File("f.txt")});
    // Reading the attributes gives the date after it was carried over into March, not the text
    // that was set.
    EXPECT_EQ(Field(L, 1, "time"), "02-Mar-2020 10:00:00");
    EXPECT_EQ(Field(L, 1, "lastaccesstime"), "05-Jan-2021 08:30:00");
    EXPECT_EQ(Field(L, 1, "virtual"), "0");

    Ok("setfileattributes", {File("f.txt"), Options({{"flags", 1 | 4096}})});  // read for user and others
    ASSERT_EQ(stat(File("f.txt").c_str(), &st), 0);
    // The flags replace the permissions as a whole: only the two read bits remain and the owner's
    // write bit is gone.
    EXPECT_EQ(st.st_mode & 0777, 0404u);

    struct Case {
        std::string name;
        Kept table;
        vcErrorCode code;
    };
    // The day needs two digits and 32 is refused, although 31 is accepted even for February. The
    // month has to be a known abbreviation. A missing file fails even with no options to apply.
    const Case cases[] = {
        {File("f.txt"), Fields({{"time", "1-Jan-2020 10:00:00"}}), ERR_INVALIDDATE},
        {File("f.txt"), Fields({{"time", "32-Jan-2020 10:00:00"}}), ERR_INVALIDDATE},
        {File("f.txt"), Fields({{"lastaccesstime", "01-Foo-2020 10:00:00"}}), ERR_INVALIDDATE},
        {File("missing"), Options({}), ERR_LOCK2},
        {":::chunk0:1*x?y", Options({}), ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("setfileattributes", {c.name, c.table}), c.code) << c.name;
}

TEST_F(Directories, FileAttributesOfAnOpenFile) {
    WriteFile(File("f.txt"), "hello");
    Open(1, File("f.txt"));
    Ok("fileattributes", {1});
    // The size is that of "hello", read through the open file's number instead of its name.
    EXPECT_EQ(Field(L, 1, "size"), "5");
    EXPECT_EQ(Field(L, 1, "type"), "0");
    EXPECT_EQ(Field(L, 1, "noseek"), "0");
    EXPECT_NE(Field(L, 1, "path").find("f.txt"), std::string::npos);
    // A missing file gives ERR_READFILE here, whereas setfileattributes reports ERR_LOCK2 for it.
    EXPECT_EQ(Call("getfileattributes", {File("missing")}), ERR_READFILE);
}

TEST_F(Directories, MonitorsAreNotAvailableHere) {
    EXPECT_EQ(Call("monitordirectory", {1, "."}), ERR_MONITORDIR);
    EXPECT_EQ(Call("nextdirectoryentry", {1}), ERR_FINDDIR);  // nothing stays behind
}

// A linked directory handed over as the runtime's preload does it.
TEST_F(Directories, LinkedDirectoriesListTheirEntries) {
    auto node = [](const char* name, bool directory, vcDirTreeNode* children) {
        size_t length = std::strlen(name);
        // The node and its name share one block: the bytes up to nameText, then the text and its
        // terminator. The name pointer set below points into that same block, so a node must not
        // be copied byte by byte to another place.
        auto* n = static_cast<vcDirTreeNode*>(AllocHostMem(offsetof(vcDirTreeNode, nameText) + length + 1, 1));
        std::memcpy(n->nameText, name, length + 1);
        n->name = n->nameText;
        n->isDirectory = directory;
        n->children = children;
        n->size = directory ? 0 : 7;
        return n;
    };
    vcDirTreeNode* inner = node("deep.txt", false, nullptr);
    // The tree has "pics", holding deep.txt, followed by readme.txt on the same level.
    vcDirTreeNode* list = node("pics", true, inner);
    list->next = node("readme.txt", false, nullptr);
    NewTable(L);
    PushString(L, "__direntries");
    // Light user data is only the pointer itself, so the nodes have to stay alive as long as the
    // listing uses them.
    PushLightUserData(L, list);
    // Key and value are taken off the stack and the table stays on top, where Keep finds it.
    SetTableRaw(L, -3);
    Kept options = Keep();
    Ok("opendirectory", {4, "linked", options});
    Ok("nextdirectoryentry", {4});
    EXPECT_EQ(Field(L, 1, "name"), "pics");
    EXPECT_EQ(Field(L, 1, "flags"), "15");
    // The entry is found although its case differs, and the returned name keeps the spelling that
    // was asked for. It refers to the entry through open directory 4, so opendirectory can take it
    // like a path.
    Ok("getdirectoryentry", {4, "PICS"});
    std::string sub = Str(1);
    EXPECT_EQ(sub, ":::4,PICS");
    Ok("opendirectory", {5, sub});
    Ok("nextdirectoryentry", {5});
    EXPECT_EQ(Field(L, 1, "name"), "deep.txt");
    EXPECT_EQ(Field(L, 1, "size"), "7");
    Ok("nextdirectoryentry", {5});
    EXPECT_EQ(GetStackTop(L), 0);
    EXPECT_EQ(Call("getdirectoryentry", {4, "nothing"}), ERR_READFILE);
    // The two failures differ: directory 4 is open but has no such entry, while no directory 9 is
    // open at all.
    EXPECT_EQ(Call("opendirectory", {6, ":::4,nothing"}), ERR_LOCK2);
    EXPECT_EQ(Call("opendirectory", {6, ":::9,pics"}), ERR_FINDDIR);
    Ok("countdirectoryentries", {4, 2});
    // The count covers "pics" and readme.txt but not deep.txt, which is one level further down.
    EXPECT_EQ(Num(1), 2);
}

}  // namespace
}  // namespace dostest
