// Requesters from scripts: argument rules, the console forms with standard
// input closed, and a test requester adapter for the results that need a
// choice (fonts, several files, folders).
#include <gtest/gtest.h>

#include <cstring>

#include "core/abi/vcplugin.h"
#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/runtime/runtime_attrs.h"
#include "core/text/strings_bounded.h"
#include "display/requesters.h"
#include "platform/env_guard.h"
#include "platform/requesters/console_session.h"
#include "system_fixture.h"

namespace systest {
namespace {

class Requesters : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        CopyStringBounded(applet_.title, sizeof applet_.title, "Asking Applet");
        PublishAppletRecords(L, &applet_, nullptr);
    }
    vcApplet applet_{};
    EnvGuard noDisplay_{"DISPLAY", nullptr};
};

TEST_F(Requesters, ArgumentRulesComeBeforeAnyPrompt) {
    reqtest::ConsoleSession console("");
    struct Case {
        const char* command;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {"listrequest", {"t", "b", List({})}},
        {"stringrequest", {"t", "b", "x", 1}},
        {"stringrequest", {"t", "b", "x", 0, -1}},
        {"stringrequest", {"t", "b", "12x", 3}},
        {"stringrequest", {"t", "b", "123456", 3, 4}},  // cut to "1234" first: a number, so allowed
        {"pathrequest", {"t", 1}},
        {"filerequest", {"t", "", 3}},
        {"filerequest", {"t", "", 65536 + 4}},
    };
    // Paired with cases by index. The loop runs over cases, so a new case needs its code at the
    // same place here.
    const vcErrorCode codes[] = {ERR_WRONGUSAGE, ERR_WRONGUSAGE, ERR_WRONGUSAGE, ERR_WRONGUSAGE, 0,
                                 ERR_WRONGUSAGE, ERR_WRONGUSAGE, ERR_WRONGUSAGE};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Call(cases[i].command, cases[i].args), codes[i]) << cases[i].command << " case " << i;
    EXPECT_EQ(console.Output().find("Your choice"), std::string::npos);
}

// With no input each requester gives its own cancel value: -1 for a list entry or a colour, 0 for
// the system request, an empty string for text, folder and file.
TEST_F(Requesters, ClosedInputCancelsEveryRequester) {
    reqtest::ConsoleSession console("");
    Ok("listrequest", {"", "Pick one", List({"a", "", "c"}), 99});
    EXPECT_EQ(Num(1), -1);
    // An empty entry is shown as one space.
    EXPECT_NE(console.Output().find("(2)  \n"), std::string::npos) << console.Output();
    Ok("stringrequest", {"", "Name"});
    ASSERT_EQ(GetStackTop(L), 2);
    EXPECT_EQ(Str(1), "");
    // The second result tells a cancel from an answer: 0 here, 1 in the answered case below.
    EXPECT_EQ(Num(2), 0);
    Ok("systemrequest", {"", "Sure?", "Yes|No"});
    EXPECT_EQ(Num(1), 0);
    Ok("colorrequest", {""});
    EXPECT_EQ(Num(1), -1);
    Ok("pathrequest", {"Folder"});
    EXPECT_EQ(Str(1), "");
    Ok("filerequest", {"File"});
    EXPECT_EQ(Str(1), "");
    // A cancelled multiselect: only the empty entry that ends the list.
    Ok("filerequest", {"Files", "", 1});
    GetTableIndexRaw(L, 1, 0);
    EXPECT_EQ(GetValueType(L, -1), VMT_STRING);
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
}

// The console counts entries from 1, the script from 0, so the line "2" picks "b" and gives 1. The
// second requester reads the next line, "42", and returns it as text.
TEST_F(Requesters, AnsweredConsolePrompts) {
    reqtest::ConsoleSession console("2\n42\n");
    Ok("listrequest", {"", "Pick one", List({"a", "b"})});
    EXPECT_EQ(Num(1), 1);
    Ok("stringrequest", {"", "Name", Nil{}, 3});
    EXPECT_EQ(Str(1), "42");
    EXPECT_EQ(Num(2), 1);
}

// A requester adapter that answers with fixed choices and records titles.
struct AdapterAnswers {
    std::string title;
    // -1 marks that no tag 3 arrived, which 0 could not tell from flags of 0.
    int32_t flags = -1;
    std::vector<std::string> initials;
};
AdapterAnswers gAnswers;

// Copies exactly length bytes, so the caller must count the ending NUL, as sizeof of a char array
// does. The block comes from new[] and goes back through FakeFree.
char* NewText(const char* text, size_t length) {
    char* copy = new char[length];
    std::memcpy(copy, text, length);
    return copy;
}

int32_t FakeFontRequest(void*, const char* title, void*, char** result, uint32_t* style, const vcTagItem* tags) {
    gAnswers.title = title;
    for (; tags && tags->tag; ++tags)
        if (tags->tag == 3) gAnswers.flags = int32_t(tags->value);
    static const char font[] = "Vera Sans|12|16711680";
    *result = NewText(font, sizeof font);
    *style = 0x40 | 0x1000 | 0x4000;  // semibold, italic, underlined
    return 0;
}

int32_t FakeFileRequest(void*, const char* title, int32_t, char** result, const vcTagItem* tags) {
    gAnswers.title = title;
    gAnswers.initials.clear();
    for (; tags && tags->tag; ++tags)
        if (tags->tag == 3 || tags->tag == 4) gAnswers.initials.push_back(reinterpret_cast<const char*>(tags->value));
    // Each path ends in a NUL and an empty string ends the list: 11 + 1 + 11 + 1 bytes plus the
    // literal's own NUL make 25. sizeof keeps them all, where strlen would stop after the first
    // path.
    static const char two[] = "/data/a.png\0/data/b.png\0";
    *result = NewText(two, sizeof two);
    return 0;
}

int32_t FakePathRequest(void*, const char*, int32_t, char** result, const vcTagItem* tags) {
    gAnswers.initials.clear();
    for (; tags && tags->tag; ++tags)
        if (tags->tag == 2) gAnswers.initials.push_back(reinterpret_cast<const char*>(tags->value));
    static const char path[] = "/chosen/folder";
    *result = NewText(path, sizeof path);
    return 0;
}

int32_t FakeColorRequest(void*, const char* title, void*, int32_t* color, const vcTagItem*) {
    gAnswers.title = title;
    *color = 0x123456;
    return 0;
}

void FakeFree(int32_t, void* data) { delete[] static_cast<char*>(data); }

class AdapterRequesters : public Requesters {
protected:
    void SetUp() override {
        Requesters::SetUp();
        gAnswers = AdapterAnswers{};
        info_.capabilities = PLUGINCAPS_REQUESTERADAPTER;
        // Entries are stored as void*, so the compiler cannot check the signatures; each fake must
        // match what the library calls for that entry.
        info_.requesterEntries[REQENTRY_FONT] = reinterpret_cast<void*>(FakeFontRequest);
        info_.requesterEntries[REQENTRY_FILE] = reinterpret_cast<void*>(FakeFileRequest);
        info_.requesterEntries[REQENTRY_PATH] = reinterpret_cast<void*>(FakePathRequest);
        info_.requesterEntries[REQENTRY_COLOR] = reinterpret_cast<void*>(FakeColorRequest);
        info_.requesterEntries[REQENTRY_FREE] = reinterpret_cast<void*>(FakeFree);
        // Raised only around the installation, then lowered so that the tests run outside the
        // preload phase.
        GetRuntimeAttrState()->preloadActive = 1;
        ASSERT_EQ(SetRequesterAdapter(&info_, REQADAPTER_FONT | REQADAPTER_FILE | REQADAPTER_PATH | REQADAPTER_COLOR),
                  0);
        GetRuntimeAttrState()->preloadActive = 0;
    }
    // The adapter state is global while info_ ends with this fixture, so it is reset first, and
    // later tests do not meet the fakes.
    void TearDown() override {
        *GetRequesterAdapterState() = vcRequesterAdapterState{};
        Requesters::TearDown();
    }
    vcPluginInfo info_{};
};

// The style bits become words and numbers: 0x40 gives the semibold words and weight 180, 0x1000
// "Italic" and slant 100, 0x4000 the underline; strikeout stays 0 as its bit is not set. Size and
// colour come from the "|" text.
TEST_F(AdapterRequesters, FontNamesCarryTheirStyleWords) {
    Ok("fontrequest", {"Font", "", 77});
    EXPECT_EQ(gAnswers.flags, 77);
    EXPECT_EQ(FieldText(1, "name"), "Vera Sans Semibold Semi-bold Semi Demibold Demi-bold Demi Italic");
    EXPECT_EQ(FieldText(1, "family"), "Vera Sans");
    EXPECT_EQ(FieldText(1, "size"), "12");
    EXPECT_EQ(FieldText(1, "weight"), "180");
    EXPECT_EQ(FieldText(1, "slant"), "100");
    EXPECT_EQ(FieldText(1, "underline"), "1");
    EXPECT_EQ(FieldText(1, "strikeout"), "0");
    EXPECT_EQ(FieldText(1, "color"), "16711680");
}

TEST_F(AdapterRequesters, FilesAndFoldersAreRememberedForTheNextRequest) {
    Ok("filerequest", {"Files", "png", 1});
    // ListText goes on to the first Nil, so the closing empty entry adds the last comma.
    EXPECT_EQ(ListText(Keep()), "/data/a.png,/data/b.png,");
    // Without defaults the first chosen file is offered again.
    Ok("filerequest", {"One", "png"});
    EXPECT_EQ(Str(1), "/data/a.png");
    // The remembered path is split: folder as the first initial, file name second. Nil defaults
    // count as none given.
    EXPECT_EQ(gAnswers.initials, (std::vector<std::string>{"/data", "a.png"}));
    Ok("filerequest", {"One", "png", 0, Nil{}, Nil{}});
    EXPECT_EQ(gAnswers.initials, (std::vector<std::string>{"/data", "a.png"}));
    Ok("filerequest", {"One", "png", 0, "/elsewhere"});
    // A given folder replaces the remembered pair whole; "a.png" is not offered with it.
    EXPECT_EQ(gAnswers.initials, (std::vector<std::string>{"/elsewhere"}));

    Ok("pathrequest", {"Folder"});
    EXPECT_EQ(Str(1), "/chosen/folder");
    // No folder was chosen yet, and the one from the file requests is not offered. With 2 the next
    // request gets the chosen folder.
    EXPECT_TRUE(gAnswers.initials.empty());
    Ok("pathrequest", {"Folder", 2});
    EXPECT_EQ(gAnswers.initials, std::vector<std::string>{"/chosen/folder"});
}

// The fake records the title it was handed, so the replacement must happen before the adapter is
// called.
TEST_F(AdapterRequesters, EmptyTitlesBecomeTheAppletsTitle) {
    Ok("colorrequest", {"", 0xFF});
    EXPECT_EQ(Num(1), 0x123456);
    EXPECT_EQ(gAnswers.title, "Asking Applet");
    Ok("colorrequest", {"Own"});
    EXPECT_EQ(gAnswers.title, "Own");
}

}  // namespace
}  // namespace systest
