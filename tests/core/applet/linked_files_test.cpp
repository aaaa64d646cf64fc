/*
 * Checks how a file name held in a script table is turned into the name the player opens. The
 * fixture opens a VM, publishes an applet record with one linked file and leaves an empty table on
 * top of the stack. Tests fill that table, then run the lookup through RunProtected, because a
 * field of the wrong type raises a VM error instead of returning. Results come back through a
 * FieldCall record.
 */
#include "core/applet/linked_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "core/vm/state.h"

namespace {

// A VM whose registry holds an applet with one linked file.
struct LinkedFixture {
    vcState* L = OpenVM();
    vcApplet applet{};
    vcStartup startup{};

    LinkedFixture() {
        std::strcpy(startup.appletPath, "/games/game.vca");
        vcLinkedFile* file = NewLinkedFile("gfx/logo.png", "", nullptr);
        file->dataOffset = 100;
        file->dataSize = 20;
        applet.linkedFiles = file;
        PublishAppletRecords(L, &applet, &startup);
        NewTable(L);
    }
    ~LinkedFixture() {
        // The VM closes first, because PublishAppletRecords handed it the address of applet, whose
        // file list is freed next.
        CloseVM(L);
        FreeLinkedFiles(&applet);
    }

    void SetField(const char* key, const char* text) {
        PushString(L, key);
        PushString(L, text);
        // The key and text pushed above put the table at -3.
        SetTable(L, -3);
    }
};

struct FieldCall {
    LinkedFixture* f;
    const char* key;
    uint32_t flags;
    char* result = nullptr;
    size_t length = 0;
    int found = 0;
    int fontResult = -1;
    int returned = -1;
};

void CallGetField(vcState* L, void* data) {
    auto* c = static_cast<FieldCall*>(data);
    // Index -1 requires the table to be on top of the stack when this runs.
    c->returned = GetTableFieldFileName(L, -1, c->key, c->flags, &c->fontResult, &c->result, &c->length, &c->found);
}

}  // namespace

TEST(LinkedFiles, TableFieldFileNames) {
    LinkedFixture f;
    f.SetField("file", "GFX\\Logo.png");
    f.SetField("plain", "other.png");
    struct Case {
        const char* key;
        uint32_t flags;
        int returned;
        const char* result;
    };
    // Flag 1 looks the name up among the linked files, ignoring case and slash direction, and
    // yields offset 100, size 20, stored name and applet path; flag 0 returns the text as written.
    const Case cases[] = {
        {"missing", 1, 0, nullptr},
        {"file", 0, 1, "GFX\\Logo.png"},
        {"file", 1, 1, ":::chunk100:20*gfx/logo.png?/games/game.vca"},
        {"plain", 1, 1, "other.png"},
    };
    for (const Case& c : cases) {
        int top = GetStackTop(f.L);
        FieldCall call{&f, c.key, c.flags};
        ASSERT_EQ(RunProtected(f.L, CallGetField, &call), 0) << c.key;
        EXPECT_EQ(call.returned, c.returned) << c.key;
        // The lookup must leave the stack balanced, also when the field is missing.
        EXPECT_EQ(GetStackTop(f.L), top) << c.key;
        if (c.result) {
            ASSERT_NE(call.result, nullptr);
            EXPECT_STREQ(call.result, c.result);
            EXPECT_EQ(call.length, std::strlen(c.result));
            EXPECT_EQ(call.found, 1);
        } else {
            EXPECT_EQ(call.result, nullptr);
            EXPECT_EQ(call.found, 0);
        }
        FreeHostMem(call.result);
    }
}

TEST(LinkedFiles, NonStringFieldRaisesNamingTheField) {
    LinkedFixture f;
    PushString(f.L, "file");
    NewTable(f.L);
    SetTable(f.L, -3);
    FieldCall call{&f, "file", 1};
    EXPECT_EQ(RunProtected(f.L, CallGetField, &call), ERR_STRTABLEARG);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "file");
    EXPECT_EQ(call.result, nullptr);
}
