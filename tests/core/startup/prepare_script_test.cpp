/*
 * Tests the steps that prepare a script: defining constants from option text, switching stored
 * names to Latin-1, and the line hook that pumps events while a script runs. The constants go into
 * a VM and are read back with LookupConstant. The text mode, the prepare state, the hooks and the
 * system library state outlive a single VM, so the tests that change them put them back.
 */
#include "core/startup/prepare_script.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/applet/applet.h"
#include "core/errors/error_state.h"
#include "core/runtime/constants.h"
#include "core/runtime/hooks.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/vm_fixture.h"
#include "libs/system/system_library.h"

namespace {

// A name without a value becomes the number 1, and spaces around "|" are ignored. Inside brackets
// "]]" stands for one "]", so [a]]b] gives "a]b"; $10 is hexadecimal, 16. Names are found in lower
// case.
TEST(SetConstants, DefinesNumbersStringsAndFlags) {
    ScopedVM vm;
    ASSERT_EQ(DefineSetConstants(vm.L, "DEBUG|LEVEL=3 | NAME=[a]]b] | HEX=$10"), 0);
    const char* s = nullptr;
    double n = 0;
    ASSERT_TRUE(LookupConstant(vm.L, "debug", &s, &n));
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(LookupConstant(vm.L, "level", &s, &n));
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(LookupConstant(vm.L, "name", &s, &n));
    EXPECT_STREQ(s, "a]b");
    ASSERT_TRUE(LookupConstant(vm.L, "hex", &s, &n));
    EXPECT_EQ(n, 16);
}

struct BadCase {
    const char* text;
    vcErrorCode code;
};

// Empty text and a trailing "|" are errors because a name has to follow, and a second "[" inside
// brackets is refused. The last name has 64 characters, which is too long. "A=x1" is well formed
// but not a number, hence its different code.
TEST(SetConstants, RejectsBadSyntax) {
    const BadCase cases[] = {
        {"", ERR_ARGS},         {"A=1|", ERR_ARGS},      {"A=[x", ERR_ARGS},
        {"A=[x[y]", ERR_ARGS},  {"1A", ERR_ARGS},        {"A B", ERR_ARGS},
        {"A=x1", ERR_VALUEEXPECTED},
        {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCD", ERR_ARGS},
    };
    for (const BadCase& c : cases) {
        // A new VM for each case, since the name A occurs in several and must not count as already
        // defined.
        ScopedVM vm;
        EXPECT_EQ(DefineSetConstants(vm.L, c.text), c.code) << c.text;
    }
}

// "Taken" collides with "TAKEN" because case is ignored, and the message holds the lower-case
// form.
TEST(SetConstants, NameInUseIsNamed) {
    ScopedVM vm;
    const vcConstantEntry builtin[] = {{"TAKEN", nullptr, 5}, {nullptr, nullptr, 0}};
    RegisterConstants(vm.L, builtin, 0);
    EXPECT_EQ(DefineSetConstants(vm.L, "Taken=1"), ERR_CSTDOUBLEDEF);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "taken");
}

// The two UTF-8 bytes C3 A9 become the single byte E9. That byte is no longer valid UTF-8, so the
// switch has to remember that it was done; ResetPrepareScriptState clears this memory for other
// tests.
TEST(SwitchToLatin1, ConvertsStoredNamesOnce) {
    ScopedVM vm;
    ResetPrepareScriptState();
    auto* startup = static_cast<vcStartup*>(AllocHostMem(sizeof(vcStartup), 1));
    auto* applet = static_cast<vcApplet*>(AllocHostMem(sizeof(vcApplet), 1));
    std::strcpy(startup->appletPath, "caf\xC3\xA9.vca");
    EXPECT_EQ(SwitchToLatin1(vm.L, startup, applet), 0);
    EXPECT_STREQ(startup->appletPath, "caf\xE9.vca");
    EXPECT_EQ(GetUtf8Mode(), 0);
    // A second request (the applet body asks too) must not convert again.
    EXPECT_EQ(SwitchToLatin1(vm.L, startup, applet), 0);
    EXPECT_STREQ(startup->appletPath, "caf\xE9.vca");
    SetUtf8Mode(1);
    ResetPrepareScriptState();
    FreeHostMem(startup);
    FreeHostMem(applet);
}

int gPumpCalls = 0;
// Returns its user pointer as the result code, so a test picks the pump's answer when it adds the
// hook: null gives 0 and lets the script go on.
intptr_t CountPump(void*, void* user) {
    ++gPumpCalls;
    return reinterpret_cast<intptr_t>(user);
}

TEST(LineHook, PumpsEventsUnlessDisabled) {
    ScopedVM vm;
    gPumpCalls = 0;
    vcHook* hook = AddHook(HOOK_EVENTPUMP, reinterpret_cast<vcHookFunction>(CountPump), nullptr, 0);
    ASSERT_NE(hook, nullptr);
    // Starts at 99, a value the hook would not produce, to prove that LineHook writes 0 itself.
    vcErrorCode error = 99;
    LineHook(vm.L, nullptr, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(gPumpCalls, 1);
    // While this is set the pump is not called, so the count stays at 1.
    GetSystemLibState()->lineHookDisabled = 1;
    LineHook(vm.L, nullptr, &error);
    EXPECT_EQ(gPumpCalls, 1);
    GetSystemLibState()->lineHookDisabled = 0;
    RemoveHook(hook);
    // A pump that stops with a code hands it to the VM through the word.
    hook = AddHook(HOOK_EVENTPUMP, reinterpret_cast<vcHookFunction>(CountPump),
                   reinterpret_cast<void*>(intptr_t(ERR_USERABORT)), 0);
    LineHook(vm.L, nullptr, &error);
    EXPECT_EQ(error, ERR_USERABORT);
    RemoveHook(hook);
}

}  // namespace
