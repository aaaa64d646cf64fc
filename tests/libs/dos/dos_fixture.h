// A fresh VM with the dos library per test, commands called by name with
// typed arguments, and a private directory for the files they make.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/memory_file.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "libs/dos/dos_library.h"
#include "support/command_calls.h"
#include "support/paths.h"

namespace dostest {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;
using vctest::Pointer;

class DosTest : public ::testing::Test, public vctest::CommandCaller {
protected:
    void SetUp() override {
        ResetVMErrorState();
        ResetErrorState();
        ResetEncodingState();
        ResetRuntimeAttrs();
        SetLastError(0);
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        L = OpenVM();
        ASSERT_NE(L, nullptr);
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenDosLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllDosObjects(L);
        CloseVM(L);
        FreeObjectRegistry();
        FreeLibraryList();
        ResetStringFiles();
        ResetRuntimeAttrs();
        ResetEncodingState();
    }

public:
    // Opens a file under a number id (MODE_* constants as numbers).
    void Open(double id, const std::string& path, double mode = 1005) { Ok("openfile", {id, path, mode}); }

    std::string File(const std::string& name) const { return dir.file(name); }

    vctest::TempDir dir;
};

// The field of the table at the stack index, as text ("" when nil).
inline std::string Field(vcState* L, int table, const char* name) {
    PushString(L, name);
    GetTable(L, table);
    std::string text = GetValueType(L, -1) == VMT_NIL ? "" : GetString(L, -1);
    SetStackTop(L, -2);
    return text;
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace dostest
