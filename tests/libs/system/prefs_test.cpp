// Preferences that survive between runs: the file under a private HOME,
// round trips of every kind of value, damaged files, and saves that fail
// without touching what was saved before.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/runtime/table_fields.h"
#include "core/text/strings_bounded.h"
#include "core/vm/vm_program.h"
#include "libs/system/prefs_file.h"
#include "platform/env_guard.h"
#include "support/paths.h"
#include "system_fixture.h"

namespace systest {
namespace {

// Multiplies its argument by 6. The test calls the loaded copy with 5 and wants 30, so a function
// that lost its code or its constant on the way through the file is noticed.
const char* kTimesSix =
    ".function main params=1\n"
    "    MUL R1 R0 K6\n"
    "    RETURN R1 2\n"
    ".end\n";

class Prefs : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        SetIdentifier("com.x.app");
        // The record is published by address, so a later SetIdentifier changes what the commands
        // see without publishing again.
        PublishAppletRecords(L, &applet_, nullptr);
    }
    void SetIdentifier(const char* identifier) {
        CopyStringBounded(applet_.identifier, sizeof applet_.identifier, identifier);
    }
    std::string PrefsDir() const { return home_.path() + "/.vellacort-zel/preferences"; }
    // Fixed to the identifier from SetUp; it does not follow a later SetIdentifier.
    std::string PrefsFile() const { return PrefsDir() + "/com.x.app"; }
    // {1, x = "y", t = {2}, f = a script function}
    Kept Saved() {
        NewTable(L);
        PushNumber(L, 1);
        PushNumber(L, 1);
        SetTableRaw(L, -3);
        SetTableFieldString(L, "x", "y");
        PushString(L, "t");
        NewTable(L);
        PushNumber(L, 2);
        SetTableIndexRaw(L, -2, 1);
        SetTableRaw(L, -3);
        PushString(L, "f");
        EXPECT_TRUE(vmtest::PushProgram(L, kTimesSix));
        SetTableRaw(L, -3);
        return Keep();
    }
    // Leaves out only "." and "..", so a hidden temporary file would show too. A missing directory
    // gives an empty list. Sorted because readdir promises no order.
    std::vector<std::string> DirEntries() {
        std::vector<std::string> names;
        if (DIR* dir = opendir(PrefsDir().c_str())) {
            while (dirent* e = readdir(dir))
                if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                    names.push_back(e->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    vcApplet applet_{};
    vctest::TempDir home_;
    // Declared after home_ because members are built in this order and the guard needs the path;
    // it also ends before the directory object does.
    EnvGuard homeGuard_{"HOME", home_.path().c_str()};
};

TEST_F(Prefs, SavedTableComesBackIntoTheGivenTable) {
    Ok("saveprefs", {Saved()});
    const std::string bytes = vctest::ReadFile(PrefsFile());
    EXPECT_EQ(bytes.substr(0, 4), "PRFS");
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"com.x.app"});  // no temporary file left

    // "z" is absent from the file and "x" differs there, so the checks below tell merging from
    // replacing: "x" is overwritten, "z" stays.
    Kept target = Fields({{"z", 1}, {"x", "old"}});
    Ok("loadprefs", {target});
    EXPECT_EQ(GetStackTop(L), 0);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, target.ref);
    // An absolute index, still right while keys and values are pushed above the table;
    // SetStackTop(L, t) drops them after each check.
    const int t = GetStackTop(L);
    EXPECT_EQ(FieldText(t, "x"), "y");
    EXPECT_EQ(FieldText(t, "z"), "1");
    GetTableIndexRaw(L, t, 1);
    EXPECT_EQ(GetNumber(L, -1), 1);
    SetStackTop(L, t);
    PushString(L, "t");
    GetTableRaw(L, t);
    GetTableIndexRaw(L, -1, 1);
    EXPECT_EQ(GetNumber(L, -1), 2);
    SetStackTop(L, t);
    PushString(L, "f");
    GetTableRaw(L, t);
    PushNumber(L, 5);
    ASSERT_EQ(ProtectedCall(L, 1, 1, 0), 0);
    EXPECT_EQ(GetNumber(L, -1), 30);
    SetStackTop(L, 0);
}

TEST_F(Prefs, LoadingBeforeAnySaveChangesNothing) {
    Kept target = Fields({{"z", 1}});
    Ok("loadprefs", {target});
    GetTableIndexRaw(L, VM_REGISTRYINDEX, target.ref);
    EXPECT_EQ(FieldText(-1, "z"), "1");
    SetStackTop(L, 0);
    Ok("deleteprefs");  // nothing to delete is fine
}

struct DamagedCase {
    const char* what;
    std::string bytes;
    vcErrorCode code;
};

TEST_F(Prefs, DamagedFilesGiveTheirCodes) {
    // The length 10 is spelled out because a string made from the bare literal would end at its
    // first NUL, after five bytes. Too few bytes give ERR_READ, wrong ones ERR_FILEFORMAT.
    const DamagedCase cases[] = {
        {"three bytes", "PRF", ERR_READ},
        {"another magic", "XXXXXXXX", ERR_FILEFORMAT},
        {"items cut short", std::string("PRFS\x03\x00\x00\x00\x09x", 10), ERR_READ},
        {"unknown item type", std::string("PRFS\x09", 5), ERR_FILEFORMAT},
    };
    mkdir((home_.path() + "/.vellacort-zel").c_str(), 0700);
    mkdir(PrefsDir().c_str(), 0700);
    for (const DamagedCase& c : cases) {
        vctest::WriteFile(PrefsFile(), c.bytes);
        EXPECT_EQ(Call("loadprefs", {Fields({})}), c.code) << c.what;
    }
}

TEST_F(Prefs, AFailedSaveKeepsTheOldFile) {
    Ok("saveprefs", {Fields({{"kept", "yes"}})});
    const std::string before = vctest::ReadFile(PrefsFile());
    // A boolean key cannot be stored.
    NewTable(L);
    PushBoolean(L, 1);
    PushNumber(L, 1);
    SetTableRaw(L, -3);
    Kept withBooleanKey = Keep();
    EXPECT_EQ(Call("saveprefs", {withBooleanKey}), ERR_WRONGUSAGE);
    EXPECT_EQ(vctest::ReadFile(PrefsFile()), before);
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"com.x.app"});

    // A directory that cannot be written to.
    chmod(PrefsDir().c_str(), 0500);
    // A user such as root may write despite mode 0500; the save would then succeed, so the check
    // is skipped there.
    if (access(PrefsDir().c_str(), W_OK) != 0) {
        EXPECT_EQ(Call("saveprefs", {Fields({{"new", 1}})}), ERR_WRITEFILE);
        EXPECT_EQ(vctest::ReadFile(PrefsFile()), before);
    }
    // Deleting a file needs write permission on its directory, so it comes back before
    // deleteprefs.
    chmod(PrefsDir().c_str(), 0700);

    Ok("deleteprefs");
    EXPECT_TRUE(DirEntries().empty());
}

// The identifier becomes the file name, so empty, dot and separator forms must be refused by each
// of the three commands, with the backslash counted as a separator too.
TEST_F(Prefs, TheIdentifierMustNameOneFile) {
    for (const char* identifier : {"", "../x", "a/b", ".", "..", "..\\x"}) {
        SetIdentifier(identifier);
        EXPECT_EQ(Call("saveprefs", {Fields({{"a", 1}})}), ERR_WRONGUSAGE) << identifier;
        EXPECT_EQ(Call("loadprefs", {Fields({})}), ERR_WRONGUSAGE) << identifier;
        EXPECT_EQ(Call("deleteprefs"), ERR_WRONGUSAGE) << identifier;
    }
    // From the preferences directory "../x" would land in .vellacort-zel/x; neither that nor a
    // file one level higher may appear.
    struct stat st;
    EXPECT_NE(stat((home_.path() + "/.vellacort-zel/x").c_str(), &st), 0);
    EXPECT_NE(stat((home_.path() + "/x").c_str(), &st), 0);
}

// The window placement's entry lives in the same file beside the script's.
TEST_F(Prefs, InternalReadersSeeTheScriptsTable) {
    Ok("saveprefs", {Fields({{"__placement", "kept"}, {"a", 2}})});
    ASSERT_EQ(ReadPrefsFile(L, 0), 0);
    ASSERT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(FieldText(1, "__placement"), "kept");
    EXPECT_EQ(FieldText(1, "a"), "2");
    PushString(L, "b");
    PushNumber(L, 3);
    SetTableRaw(L, 1);
    ASSERT_EQ(WritePrefsFile(L, 1), 0);
    // Emptied so that index 1 below is the table just read, not the one just written.
    SetStackTop(L, 0);
    ASSERT_EQ(ReadPrefsFile(L, 0), 0);
    EXPECT_EQ(FieldText(1, "b"), "3");
    SetStackTop(L, 0);
}

}  // namespace
}  // namespace systest
