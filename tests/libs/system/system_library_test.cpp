/*
 * Calls command functions straight from C++ on a bare VM, and feeds the console line reader from
 * memory streams. Commands find their arguments on the VM stack and return a result count or an
 * error code. The library state is global, so the test that changes it resets it before and after.
 */
#include "libs/system/system_library.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/vm/api.h"
#include "libs/scoped_vm.h"
#include "platform/console_line.h"

namespace {

// Expects the table on top of the stack and leaves it there.
std::string Field(vcState* L, const char* key) {
    PushString(L, key);
    GetTableRaw(L, -2);
    std::string text = GetString(L, -1) ? GetString(L, -1) : "";
    SetStackTop(L, -2);
    return text;
}

TEST(GetVersion, TellsTheTruthAboutTheHost) {
    libtest::ScopedVM vm;
    ASSERT_EQ(CmdGetVersion(vm.L), 1);
    EXPECT_EQ(Field(vm.L, "application"), "VellacortPlayer");
    EXPECT_EQ(Field(vm.L, "version"), "8.0");
    EXPECT_EQ(Field(vm.L, "bigendian"), "0");
    EXPECT_EQ(Field(vm.L, "cpu"), GetHostCpuName());
    EXPECT_NE(Field(vm.L, "cpu"), "ppc");
}

TEST(LegacyControl, UnknownNameIsNamed) {
    libtest::ScopedVM vm;
    ResetSystemLibState();
    PushString(vm.L, "SingleMusic");
    PushNumber(vm.L, 0);
    EXPECT_EQ(CmdLegacyControl(vm.L), 0);
    EXPECT_EQ(GetSystemLibState()->singleMusicMode, 0u);
    SetStackTop(vm.L, 0);
    PushString(vm.L, "foo");
    PushNumber(vm.L, 1);
    EXPECT_EQ(CmdLegacyControl(vm.L), ERR_UNKNOWNTAG);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "foo");
    ResetSystemLibState();
}

struct LineCase {
    std::string input;
    std::string line;
};

TEST(ReadConsoleLine, StripsLineEnds) {
    const LineCase cases[] = {{"abc\r\n", "abc"}, {"x\nrest", "x"}, {"", ""}, {"\n", ""}};
    for (const LineCase& c : cases) {
        // The + 1 takes in the string's ending NUL, so the "" case does not ask for a stream of
        // size 0, which fmemopen may refuse.
        FILE* in = fmemopen(const_cast<char*>(c.input.data()), c.input.size() + 1, "r");
        ASSERT_NE(in, nullptr);
        char* line = nullptr;
        ASSERT_EQ(ReadConsoleLine(in, 0, &line), 0);
        EXPECT_EQ(std::string(line), c.line);
        FreeHostMem(line);
        fclose(in);
    }
}

}  // namespace
