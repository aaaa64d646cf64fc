// A fresh VM per test with the text library opened and the fonts started
// as at start-up; font files written into a private directory that is
// the first font path.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/runtime_attrs.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "support/amiga_font_writer.h"
#include "support/command_calls.h"
#include "support/paths.h"
#include "text/font_cache.h"
#include "text/script_values.h"
#include "text/text_library.h"

namespace texttest {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;

class TextTest : public ::testing::Test, public vctest::CommandCaller {
protected:
    void SetUp() override {
        ResetVMErrorState();
        ResetErrorState();
        ResetEncodingState();
        L = OpenVM();
        ASSERT_NE(L, nullptr);
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenTextLibrary(L), 0);
        SetStackTop(L, 0);
        ASSERT_EQ(InitFonts(L), 0);
    }
    void TearDown() override {
        SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
        FreeAllText(L);
        CloseVM(L);
        FreeLibraryList();
        FreeObjectRegistry();
        ResetEncodingState();
    }

public:
    // "name.font" listing the sizes, with one font file per size under
    // "name/<size>"; the directory becomes a font path.
    void WriteFont(const std::string& name, const std::vector<std::pair<std::string, int>>& entries,
                   const std::vector<std::pair<int, vctest::AmigaFontSpec>>& sizes, uint16_t id = 0x0F00) {
        vctest::WriteFile(dir.file(name + ".font"), vctest::WriteAmigaContents(id, entries));
        std::string sub = dir.file(name);
        mkdir(sub.c_str(), 0755);
        for (const auto& [size, spec] : sizes)
            vctest::WriteFile(sub + "/" + std::to_string(size), vctest::WriteAmigaFont(spec));
        ASSERT_EQ(Call("addfontpath", {dir.path()}), 0);
    }
    // test.font with 8 and 9 and an incomplete 11.
    void WriteTestFont() {
        WriteFont("test", {{"test/8", 8}, {"test/9", 9}, {"::incomplete", 11}},
                  {{8, vctest::SmallMonoFont(8)}, {9, vctest::SmallMonoFont(9)}});
    }
    // A field of the table at stack index 1.
    double Field(const char* key) { return Field(1, key); }
    double Field(int table, const char* key) {
        PushString(L, key);
        GetTable(L, table);
        double v = GetNumber(L, -1);
        SetStackTop(L, -2);
        return v;
    }

    vctest::TempDir dir;
};

}  // namespace texttest
