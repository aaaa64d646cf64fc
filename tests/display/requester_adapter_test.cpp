// Requests reach an installed requester adapter that announces their kind,
// with the tags and flags it expects; the rest go to the built-in ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/abi/vcplugin.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "display/requesters.h"
#include "platform/env_guard.h"
#include "platform/requesters/console_session.h"

namespace {

// Puts plain functions in the place of a plugin's requester adapter and checks what the
// Show...Requester front ends pass to them and make of their answers. SetUp installs the functions
// through a vcPluginInfo; a test then sets an answer, calls a front end and compares the result
// with what the callbacks left in gAdapterSeen. Because the callbacks have no fixture to reach,
// this record and the next answer are globals, which SetUp resets. The last tests cover a kind the
// adapter does not take and the rules for installing one.
struct AdapterSeen {
    uint32_t flags = 0;
    // Starts at -1 so that a request that never arrived is not mistaken for mode 0, which the save
    // request expects.
    int32_t mode = -1;
    std::vector<std::pair<uint32_t, std::string>> tags;  // text values of string tags
    std::vector<int32_t> freed;
};
AdapterSeen gAdapterSeen;
const char* gAdapterAnswer = nullptr;  // what the next file, path, string or font request returns
// Counts the terminators too, since a file answer holds several strings with null bytes between
// them.
size_t gAdapterAnswerLength = 0;

// Replaces the tags of the previous request, reading up to the entry whose tag is 0. The caller
// names the tags that hold text, because the numbers mean different things for each kind: tag 3 is
// a directory in a file request but the number 8 in the string request. A number listed as text
// would be read as a pointer.
void Record(const vcTagItem* tags, std::initializer_list<uint32_t> textTags) {
    gAdapterSeen.tags.clear();
    for (; tags && tags->tag; ++tags) {
        bool text = false;
        for (uint32_t t : textTags) text |= t == tags->tag;
        gAdapterSeen.tags.push_back({tags->tag, text ? std::string(reinterpret_cast<const char*>(tags->value))
                                              : std::to_string(tags->value)});
    }
}

// Null stands for a cancelled request. Otherwise the copy is made with new[], to match the
// delete[] in FreeRequest, and by length, because a string copy would stop after the first of
// several names.
char* Answer() {
    if (!gAdapterAnswer) return nullptr;
    char* copy = new char[gAdapterAnswerLength];
    std::memcpy(copy, gAdapterAnswer, gAdapterAnswerLength);
    return copy;
}

int32_t SystemRequest(void*, const char*, const char*, uint32_t flags, int32_t* choice, const vcTagItem* tags, void*) {
    gAdapterSeen.flags = flags;
    Record(tags, {2});
    *choice = 2;
    return 0;
}

int32_t FileRequest(void*, const char*, int32_t mode, char** result, const vcTagItem* tags) {
    gAdapterSeen.mode = mode;
    Record(tags, {2, 3, 4});
    *result = Answer();
    return 0;
}

int32_t StringRequest(void*, const char*, const char*, uint32_t flags, char** result, const vcTagItem* tags, void*) {
    gAdapterSeen.flags = flags;
    Record(tags, {2});
    *result = Answer();
    return 0;
}

int32_t FontRequest(void*, const char*, void*, char** result, uint32_t* style, const vcTagItem* tags) {
    Record(tags, {2});
    *result = Answer();
    *style = 0x8 | 0x1000 | 0x4000 | 0x10000;
    return 0;
}

// Fails without writing to the result slot, so the test can see that the caller's colour is left
// as it was.
int32_t FailingColorRequest(void*, const char*, void*, int32_t*, const vcTagItem*) { return ERR_SCREEN; }

void FreeRequest(int32_t kind, void* data) {
    gAdapterSeen.freed.push_back(kind);
    delete[] static_cast<char*>(data);
}

class RequesterAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        gAdapterSeen = AdapterSeen{};
        gAdapterAnswer = nullptr;
        info.capabilities = PLUGINCAPS_REQUESTERADAPTER;
        // The casts to void* remove the type check, so each function must keep exactly the
        // signature that its entry is called with.
        info.requesterEntries[REQENTRY_SYSTEM] = reinterpret_cast<void*>(SystemRequest);
        info.requesterEntries[REQENTRY_FILE] = reinterpret_cast<void*>(FileRequest);
        info.requesterEntries[REQENTRY_STRING] = reinterpret_cast<void*>(StringRequest);
        info.requesterEntries[REQENTRY_FONT] = reinterpret_cast<void*>(FontRequest);
        info.requesterEntries[REQENTRY_COLOR] = reinterpret_cast<void*>(FailingColorRequest);
        info.requesterEntries[REQENTRY_FREE] = reinterpret_cast<void*>(FreeRequest);
        // SetRequesterAdapter refuses with ERR_SETADAPTER while this is 0, so it is raised just
        // for the call and the tests run with it lowered again.
        GetRuntimeAttrState()->preloadActive = 1;
        ASSERT_EQ(SetRequesterAdapter(&info, REQADAPTER_SYSTEM | REQADAPTER_FILE | REQADAPTER_STRING |
                                                 REQADAPTER_FONT | REQADAPTER_COLOR),
                  0);
        GetRuntimeAttrState()->preloadActive = 0;
    }
    // Without this an adapter installed with REQADAPTER_FIXED would stay and make the next SetUp
    // fail.
    void TearDown() override { *GetRequesterAdapterState() = vcRequesterAdapterState{}; }
    // Keeps the pointer and not the text, so the text must live until the request has been
    // answered; the tests use static arrays. Passing sizeof includes the final terminator.
    void Answer(const char* text, size_t length) {
        gAdapterAnswer = text;
        gAdapterAnswerLength = length;
    }
    vcPluginInfo info{};
};

TEST_F(RequesterAdapter, ButtonTextsPickTheStandardKinds) {
    struct Case {
        const char* buttons;
        int32_t icon;
        uint32_t flags;
    };
    // The flags join a button kind with 32 << icon: "yes|no" with icon 3 gives 4 | 256. Case does
    // not matter in the button texts, no text counts like "OK", and a text that fits no standard
    // set gives 16.
    const Case cases[] = {
        {nullptr, 0, 1 | 32},       {"OK", 1, 1 | 64},          {"ok|cancel", 2, 2 | 128},
        {"yes|no", 3, 4 | 256},     {"Yes|No|Cancel", 4, 8 | 512}, {"Retry|Quit", 0, 16 | 32},
    };
    for (const Case& c : cases) {
        int32_t choice = 0;
        ASSERT_EQ(ShowSystemRequester(nullptr, nullptr, "T", "B", c.buttons, c.icon, 7, &choice), 0);
        EXPECT_EQ(gAdapterSeen.flags, c.flags) << (c.buttons ? c.buttons : "none");
        EXPECT_EQ(choice, 2);
        EXPECT_EQ(gAdapterSeen.tags.front(), (std::pair<uint32_t, std::string>{1, "7"}));
    }
    // Record keeps only the latest request, so this looks at the last case, whose own button text
    // must arrive as tag 2.
    EXPECT_EQ(gAdapterSeen.tags.back(), (std::pair<uint32_t, std::string>{2, "Retry|Quit"}));
}

TEST_F(RequesterAdapter, FilePatternsAndSelections) {
    vcFileChoice choice{};
    // Each name has its own terminator and the literal adds one more, so an empty entry ends the
    // list: 12 + 12 + 1 = 25 bytes.
    static const char two[] = "/data/a.png\0/data/b.png\0";
    Answer(two, sizeof two);
    ASSERT_EQ(ShowFileRequester(nullptr, nullptr, "Open", "#?", REQ_MULTISELECT, "/data", nullptr, 0, 1, &choice), 0);
    using Tags = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(gAdapterSeen.tags, (Tags{{1, "1"}, {3, "/data"}}));  // "#?" is not passed
    EXPECT_EQ(gAdapterSeen.mode, REQ_MULTISELECT);
    ASSERT_EQ(choice.ok, 1u);
    EXPECT_EQ(choice.count, 2u);
    EXPECT_STREQ(choice.directory, "/data");
    // Compared by length, 6 + 6 = 12 bytes, since a string comparison would end after "a.png".
    EXPECT_EQ(std::string(choice.names, 12), std::string("a.png\0b.png\0", 12));
    FreeHostMem(choice.directory);
    FreeHostMem(choice.names);
    // The adapter's buffer went back to it exactly once; the directory and names freed above are
    // separate host memory owned by the caller.
    EXPECT_EQ(gAdapterSeen.freed, (std::vector<int32_t>{REQFREE_FILE}));

    static const char one[] = "/tmp/save.txt";
    Answer(one, sizeof one);
    ASSERT_EQ(ShowFileRequester(nullptr, nullptr, "Save", "txt|doc", 7, nullptr, "save.txt", 0, 1, &choice), 0);
    EXPECT_EQ(gAdapterSeen.tags, (Tags{{1, "1"}, {2, "txt|doc"}, {4, "save.txt"}}));
    EXPECT_EQ(gAdapterSeen.mode, 0);
    EXPECT_EQ(choice.count, 1u);
    EXPECT_STREQ(choice.names, "save.txt");
    FreeHostMem(choice.directory);
    FreeHostMem(choice.names);

    // Cancelled: no choice and no error.
    Answer(nullptr, 0);
    ASSERT_EQ(ShowFileRequester(nullptr, nullptr, "Open", "*", REQ_NORMAL, nullptr, nullptr, 0, 1, &choice), 0);
    EXPECT_EQ(choice.ok, 0u);
}

TEST_F(RequesterAdapter, StringsFontsAndFailures) {
    static const char entered[] = "secret";
    Answer(entered, sizeof entered);
    char* text = nullptr;
    ASSERT_EQ(ShowStringRequester(nullptr, nullptr, "T", "B", "", 3, 8, 1, 1, &text), 0);
    EXPECT_EQ(gAdapterSeen.flags, 4u | 16u);
    using Tags = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(gAdapterSeen.tags, (Tags{{1, "1"}, {3, "8"}}));
    EXPECT_STREQ(text, "secret");
    FreeHostMem(text);

    static const char font[] = "DejaVu Sans|14|16711680";
    // The answer is name, size and a number parted by bars; 16711680 is 0xFF0000. Weight, slant,
    // bold and italic are not in the text, and FontRequest gives its style in a slot of its own.
    Answer(font, sizeof font);
    vcFontChoice chosen{};
    ASSERT_EQ(ShowFontRequester(nullptr, nullptr, "Font", "Vera", 0, 1, &chosen), 0);
    EXPECT_STREQ(chosen.name, "DejaVu Sans");
    EXPECT_EQ(chosen.size, 14);
    EXPECT_EQ(chosen.last, 0xFF0000u);
    EXPECT_EQ(chosen.weight, 75);
    EXPECT_EQ(chosen.slant, 100);
    EXPECT_EQ(chosen.styleFlags[0], 1u);
    EXPECT_EQ(chosen.bold, 1u);
    EXPECT_EQ(chosen.italic, 0u);

    // A failing adapter is not retried through the built-in requester.
    int32_t color = 5;
    EXPECT_EQ(ShowColorRequester(nullptr, nullptr, "Colour", -1, 1, &color), ERR_SCREEN);
    EXPECT_EQ(color, 5);
}

TEST_F(RequesterAdapter, KindsTheAdapterLeavesGoToTheBuiltInOnes) {
    EnvGuard noDisplay("DISPLAY", nullptr);
    reqtest::ConsoleSession session("");  // standard input at its end
    // Starts as a non-null value so that the null below proves the slot was written. End of input
    // counts as a cancelled request, not as an error.
    char* path = reinterpret_cast<char*>(1);
    EXPECT_EQ(ShowPathRequester(nullptr, nullptr, "Folder", REQ_NORMAL, nullptr, 1, &path), 0);
    EXPECT_EQ(path, nullptr);
}

TEST_F(RequesterAdapter, AdaptersAreSetOnlyWhileThePreloadRuns) {
    vcPluginInfo other{};
    other.capabilities = PLUGINCAPS_REQUESTERADAPTER;
    EXPECT_EQ(SetRequesterAdapter(&other, 0), ERR_SETADAPTER);
    GetRuntimeAttrState()->preloadActive = 1;
    vcPluginInfo plain{};
    // The preload is running here, so the refusal comes from the missing capability and has a
    // different code.
    EXPECT_EQ(SetRequesterAdapter(&plain, 0), ERR_WRONGUSAGE);
    // This may replace the adapter from SetUp because that one was installed without
    // REQADAPTER_FIXED.
    EXPECT_EQ(SetRequesterAdapter(&other, REQADAPTER_FIXED), 0);
    EXPECT_EQ(SetRequesterAdapter(&info, 0), ERR_SETADAPTER);  // the installed one may not be replaced
    GetRuntimeAttrState()->preloadActive = 0;
}

}  // namespace
