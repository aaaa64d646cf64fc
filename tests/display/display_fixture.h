// A fresh VM with the display library per test, display records made by
// the test (no window unless a test opens one), and nothing left behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "display/display_callbacks.h"
#include "display/display_library.h"
#include "display/menus.h"
#include "scene/bgpic.h"
#include "scene/output_selection.h"
#include "support/command_calls.h"
#include "surface/display.h"

namespace displaytest {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;

// The VM with the display library, opened and closed around a test.
inline vcState* OpenDisplaySession() {
    ResetVMErrorState();
    ResetErrorState();
    SetLastError(0);
    vcState* L = OpenVM();
    if (!L) return nullptr;
    PushValue(L, VM_GLOBALSINDEX);
    const vcErrorCode err = OpenDisplayLibrary(L);
    SetStackTop(L, 0);
    return err ? nullptr : L;
}

inline void CloseDisplaySession(vcState* L) {
    vcDisplayListState* s = GetDisplayListState();
    for (vcDisplay* d = FirstDisplay(); d;) {
        vcDisplay* next = NextDisplay(d);
        FreeDisplayCallbacks(d);
        FreeDisplayOutputRecords(d);
        FreeHostMem(d);
        d = next;
    }
    s->displayList = nullptr;
    s->currentDisplay = nullptr;
    FreeDisplayLibraryObjects(L);
    FreeAllBGPics(L);
    CloseVM(L);
    FreeLibraryList();
    FreeObjectRegistry();
    FreeMutex(s->displayListLock);
    s->displayListLock = nullptr;
}

// Display records, tables and protected calls for tests of the library.
class DisplaySessionHelpers : public vctest::CommandCaller {
public:
    // A closed display of the size at the tail of the list; the first one
    // made becomes the current display.
    vcDisplay* NewDisplay(int32_t number, int32_t width = 640, int32_t height = 480) {
        auto* d = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
        SetObjectHeaderId(d, OBJTYPE_DISPLAY, number, 0);
        d->width = width;
        d->height = height;
        d->fillStyle = DISPFILL_COLOR;
        d->outputKind = OUTPUTKIND_DISPLAY;
        d->scaleFactor = d->baseScaleFactor = 1.0;
        d->scaleRatioX = d->scaleRatioY = 1.0;
        CopyStringBounded(d->title, sizeof d->title, "Vellacort");
        AppendObjectToList(&GetDisplayListState()->displayList, d);
        if (!GetDisplayListState()->currentDisplay) GetDisplayListState()->currentDisplay = d;
        return d;
    }

    // A table kept for later arguments from Lua-like entries written by
    // the caller's function (the table is on the stack top while it runs).
    template <typename Fill>
    Kept Table(Fill fill) {
        NewTable(L);
        fill();
        return Keep();
    }
    void Field(const char* key, double value) {
        PushString(L, key);
        PushNumber(L, value);
        SetTableRaw(L, -3);
    }
    void Field(const char* key, int value) { Field(key, double(value)); }
    void Field(const char* key, uint32_t value) { Field(key, double(value)); }
    void Field(const char* key, const char* value) {
        PushString(L, key);
        PushString(L, value);
        SetTableRaw(L, -3);
    }
    void Index(int i, double value) {
        PushNumber(L, value);
        SetTableIndexRaw(L, -2, i);
    }
    void Index(int i, const char* value) {
        PushString(L, value);
        SetTableIndexRaw(L, -2, i);
    }
    // t[key] = a new table filled by fill.
    template <typename Fill>
    void SubTable(const char* key, Fill fill) {
        PushString(L, key);
        NewTable(L);
        fill();
        SetTableRaw(L, -3);
    }
    template <typename Fill>
    void SubTable(int i, Fill fill) {
        NewTable(L);
        fill();
        SetTableIndexRaw(L, -2, i);
    }

    // Runs a native function in protected mode (table readers raise).
    // Its own result, or the error that unwound it.
    template <typename Fn>
    vcErrorCode Protected(Fn fn) {
        struct Job {
            Fn* fn;
            vcErrorCode result;
        } job{&fn, 0};
        const vcErrorCode raised = ProtectedNativeCall(
            L,
            [](vcState* L1) -> int {
                auto* j = static_cast<Job*>(GetUserData(L1, 1));
                j->result = (*j->fn)();
                return 0;
            },
            &job);
        return raised ? raised : job.result;
    }
};

class DisplayLibraryTest : public ::testing::Test, public DisplaySessionHelpers {
protected:
    void SetUp() override { ASSERT_NE(L = OpenDisplaySession(), nullptr); }
    void TearDown() override { CloseDisplaySession(L); }
};

}  // namespace displaytest
