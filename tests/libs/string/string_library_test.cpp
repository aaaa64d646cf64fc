/*
 * Pushes one sample value at a time, has PushValueText leave its text form on top of the stack and
 * compares that string, emptying the stack between cases.
 */
#include "libs/string/string_library.h"

#include <gtest/gtest.h>

#include <string>

#include "core/vm/api.h"
#include "libs/scoped_vm.h"

namespace {

TEST(ToString, TextFormsOfEveryType) {
    libtest::ScopedVM vm;
    struct Case {
        const char* expected;
        void (*push)(vcState*);
    };
    const Case cases[] = {
        {"Nil", [](vcState* L) { PushNil(L); }},
        {"true", [](vcState* L) { PushBoolean(L, 1); }},
        {"false", [](vcState* L) { PushBoolean(L, 0); }},
        {"3.5", [](vcState* L) { PushNumber(L, 3.5); }},
        {"0.33333333333333", [](vcState* L) { PushNumber(L, 1.0 / 3); }},
        {"a%b", [](vcState* L) { PushString(L, "a%b"); }},
    };
    for (const Case& c : cases) {
        c.push(vm.L);
        PushValueText(vm.L, -1);
        EXPECT_STREQ(GetString(vm.L, -1), c.expected);
        SetStackTop(vm.L, 0);
    }
    NewTable(vm.L);
    PushValueText(vm.L, -1);
    // The table's address differs from run to run, so only the prefix counts: rfind from position
    // 0 can match nowhere but at the start.
    EXPECT_EQ(std::string(GetString(vm.L, -1)).rfind("Table: 0x", 0), 0u);
}

}  // namespace
