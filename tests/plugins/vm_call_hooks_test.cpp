// Plugins taking over command calls through VM-call hooks, reached through
// the base table as plugins reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vm/errors.h"
#include "core/vm/interp.h"
#include "core/vm/quit_request.h"
#include "core/vm/vm_program.h"
#include "plugin_fixture.h"
#include "plugins/base_table.h"

namespace {

// Hooks and commands are plain function pointers that cannot reach the fixture, so they log here.
// Tests clear it between phases, as the comparisons cover the whole vector.
std::vector<std::string> gEvents;

// The return value is the number of results pushed, here the single 7.
int Handler(vcState* L) {
    gEvents.push_back("handler");
    PushNumber(L, 7);
    return 1;
}

// RaiseError does not come back, which is why no return follows it.
int RaisingHandler(vcState* L) {
    gEvents.push_back("raising");
    RaiseError(L, ERR_READ);
}

// Logs the same word as RaisingHandler but is a different function, so a hook listing one of them
// does not catch the other.
int RaisingOther(vcState* L) {
    gEvents.push_back("raising");
    RaiseError(L, ERR_READ);
}

// Runs the handler itself after noting what it saw.
int32_t PassThrough(vcVMCallHook* hook, vcState* L, vcPluginCommandFn fn, void* user) {
    // The user pointer is read as a C string, so a hook made with this function needs one; null
    // would break the concatenation.
    gEvents.push_back(std::string("hook ") + static_cast<const char*>(user) +
                      (GetCurrentVMCallHook() == hook ? " current" : ""));
    // When the handler raises, control leaves through this call and "after handler" is never
    // logged. The tests use that missing entry to prove the unwinding.
    int r = fn(L);
    gEvents.push_back("after handler");
    return r;
}

// Never calls the command. Its error code becomes the outcome of the call, whereas PassThrough
// hands back the handler's result count and the call succeeds.
int32_t Replace(vcVMCallHook*, vcState*, vcPluginCommandFn, void*) {
    gEvents.push_back("replaced");
    return ERR_WRONGUSAGE;
}

// Returning 1 does not swallow the error: the protected call still ends with the code that was
// raised.
int32_t SeeError(vcVMCallHook*, vcState*, int32_t code, void*) {
    gEvents.push_back("error hook " + std::to_string(code));
    return 1;
}

// The initialisers run in the order of declaration, so sys has to stay first: the other members
// read their slots from it.
struct Slots {
    void* const* sys = GetAPIBase()->sysBase;
    vcCreateVMCallHookFn create = vcSlot<vcCreateVMCallHookFn>(sys, SYSSLOT_CREATEVMCALLHOOK);
    vcFreeVMCallHookFn free = vcSlot<vcFreeVMCallHookFn>(sys, SYSSLOT_FREEVMCALLHOOK);
    vcAddHookedFunctionFn add = vcSlot<vcAddHookedFunctionFn>(sys, SYSSLOT_ADDHOOKEDFUNCTION);
    vcSetVMErrorHookFn setError = vcSlot<vcSetVMErrorHookFn>(sys, SYSSLOT_SETVMERRORHOOK);
    vcGetVMErrorHookFn getError = vcSlot<vcGetVMErrorHookFn>(sys, SYSSLOT_GETVMERRORHOOK);
    vcSetVMHookDisabledFn disable = vcSlot<vcSetVMHookDisabledFn>(sys, SYSSLOT_SETVMHOOKDISABLED);
};

class VMCallHooks : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        gEvents.clear();
    }
    // Calls the function protected; its code, and the number it returned.
    vcErrorCode Call(vcPluginCommandFn fn, double* result = nullptr) {
        // Asks for no arguments and one result. On an error the caller's result keeps its old
        // value, and the stack is emptied either way so that the next call starts clean.
        PushNativeClosure(L, fn, 0);
        vcErrorCode code = ProtectedCall(L, 0, 1, 0);
        if (!code && result) *result = GetNumber(L, -1);
        SetStackTop(L, 0);
        return code;
    }
    Slots slots;
};

TEST_F(VMCallHooks, TheFirstEnabledHookListingTheFunctionTakesTheCall) {
    char user[] = "one";
    // This hook is created first but lists only RaisingHandler for now, so a call of Handler
    // passes it by and reaches the second one.
    vcVMCallHook* other = slots.create(0, 0, Replace, nullptr, nullptr);
    vcVMCallHook* hook = slots.create(0, 0, PassThrough, nullptr, user);
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(slots.add(other, RaisingHandler), 1);
    EXPECT_EQ(slots.add(hook, Handler), 1);
    // Adding a function again reports success like the first time but must not grow the list,
    // hence the check that the first node has no successor.
    EXPECT_EQ(slots.add(hook, Handler), 1) << "already there";
    ASSERT_NE(hook->functions, nullptr);
    EXPECT_EQ(hook->functions->next, nullptr);

    double result = 0;
    EXPECT_EQ(Call(Handler, &result), 0);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"hook one current", "handler", "after handler"}));
    // The hook is current only while its call runs.
    EXPECT_EQ(GetCurrentVMCallHook(), nullptr);

    // A replacing hook's result is the call's result; the handler never runs.
    gEvents.clear();
    // With the passing hook freed, the older one now lists Handler and takes the call. Its list is
    // kept while it is disabled further down.
    slots.add(other, Handler);
    slots.free(hook);
    EXPECT_EQ(Call(Handler), ERR_WRONGUSAGE);
    EXPECT_EQ(gEvents, std::vector<std::string>{"replaced"});

    // Disabled: the handler runs as if no hook were there.
    gEvents.clear();
    slots.disable(other, 1);
    EXPECT_EQ(Call(Handler, &result), 0);
    EXPECT_EQ(gEvents, std::vector<std::string>{"handler"});
    slots.free(other);
}

TEST_F(VMCallHooks, AnErrorSeenByTheErrorHookStillUnwindsToTheHooksCall) {
    char user[] = "two";
    vcVMCallHook* hook = slots.create(0, 0, PassThrough, nullptr, user);
    slots.add(hook, RaisingHandler);
    // A new hook has no error hook until one is set.
    EXPECT_EQ(slots.getError(hook), nullptr);
    slots.setError(hook, SeeError);
    EXPECT_EQ(slots.getError(hook), SeeError);

    EXPECT_EQ(Call(RaisingHandler), ERR_READ);
    // The error hook runs after the raise and sees ERR_READ as 1009. There is no "after handler",
    // so the hook function was left as well, and the current hook must still be reset.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"hook two current", "raising", "error hook 1009"}));
    EXPECT_EQ(GetCurrentVMCallHook(), nullptr);

    // Errors outside a hook are not shown to it.
    gEvents.clear();
    // RaisingOther is not in the hook's list, so it runs with no hook current and SeeError is not
    // called.
    EXPECT_EQ(Call(RaisingOther), ERR_READ);
    EXPECT_EQ(gEvents, std::vector<std::string>{"raising"});
    slots.free(hook);
}

// Calls the global "cmd" with 5; its one result.
constexpr const char* kScriptCallsCmd = R"(
.function main
  GETGLOBAL R0 K"cmd"
  LOADK R1 K5
  CALL R0 2 2
  RETURN R0 2
.end
)";

// The interpreter calls commands inline: a script's call meets the hooks
// exactly as a call from the host does.
TEST_F(VMCallHooks, AScriptsCommandCallMeetsTheHooksAsAHostCallDoes) {
    // The hook lists one function and the test calls another or the same one; the expected outcome
    // is not stored, because the host call supplies it.
    struct HookCase {
        const char* name;
        vcVMHookFn hook;
        vcPluginCommandFn listed, called;
        uint32_t disabled;
    };
    // In the first row Replace lists RaisingOther while Handler is called, so both routes should
    // log "handler" and return 7. In the last row both should end in ERR_READ.
    const HookCase cases[] = {
        {"another command listed", Replace, RaisingOther, Handler, 0},
        {"taken and passed on", PassThrough, Handler, Handler, 0},
        {"replaced", Replace, Handler, Handler, 0},
        {"disabled", Replace, Handler, Handler, 1},
        {"raising under the hook", PassThrough, RaisingHandler, RaisingHandler, 0},
    };
    char user[] = "s";
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        vcVMCallHook* hook = slots.create(0, 0, c.hook, nullptr, user);
        slots.add(hook, c.listed);
        slots.disable(hook, c.disabled);
        gEvents.clear();
        double hostResult = -1;
        // The host call comes first and serves as the reference for the script call under the same
        // hook.
        const vcErrorCode hostCode = Call(c.called, &hostResult);
        const std::vector<std::string> hostEvents = gEvents;

        gEvents.clear();
        // SetTable takes the key and then the value from the stack, which makes the command the
        // global the script looks up.
        PushString(L, "cmd");
        PushNativeClosure(L, c.called, 0);
        SetTable(L, VM_GLOBALSINDEX);
        ASSERT_TRUE(vmtest::PushProgram(L, kScriptCallsCmd));
        // Both results start at -1 and are filled only on success, so after an error they still
        // compare equal.
        double scriptResult = -1;
        const vcErrorCode scriptCode = ProtectedCall(L, 0, 1, 0);
        if (!scriptCode) scriptResult = GetNumber(L, -1);
        SetStackTop(L, 0);
        SetQuitRequested(0);  // a script's error asks the player to end
        EXPECT_EQ(scriptCode, hostCode);
        EXPECT_EQ(scriptResult, hostResult);
        EXPECT_EQ(gEvents, hostEvents);
        EXPECT_EQ(GetCurrentVMCallHook(), nullptr);
        slots.free(hook);
    }
}

TEST_F(VMCallHooks, WithoutHooksTheCallPathIsNotHooked) {
    // The interpreter's hook pointer and the error hook are installed with the first hook and
    // removed with the last, so a run without hooks pays nothing for them.
    const vcInterpState* S = GetInterpState();
    EXPECT_EQ(S->pluginVMHook, nullptr);
    vcVMCallHook* hook = slots.create(0, 0, Replace, nullptr, nullptr);
    vcVMCallHook* other = slots.create(0, 0, Replace, nullptr, nullptr);
    EXPECT_NE(S->pluginVMHook, nullptr);
    EXPECT_NE(GetVMErrorState()->services.pluginErrorHook, nullptr);
    // Creating hooks sets no bits; adding a function does.
    EXPECT_FALSE(MayHookCommand(S, Handler)) << "no list names it yet";
    slots.add(hook, Handler);
    slots.add(other, RaisingOther);
    EXPECT_TRUE(MayHookCommand(S, Handler));
    EXPECT_TRUE(MayHookCommand(S, RaisingOther));
    // What the freed hook listed is asked for no more; the other's list is.
    slots.free(hook);
    // Different functions can share a bit, so a bit that RaisingOther also uses is left out of the
    // check. If Handler had 0x4 and RaisingOther 0x10, the remaining bits should be 0x10 and the
    // result 0; if both had 0x4, the bit rightly stays and the mask removes it.
    EXPECT_EQ(S->pluginHookedBits & CommandHookBit(Handler) & ~CommandHookBit(RaisingOther), 0u);
    EXPECT_TRUE(MayHookCommand(S, RaisingOther));
    slots.free(other);
    EXPECT_EQ(S->pluginVMHook, nullptr);
    // Freeing the last hook must clear the bits too.
    EXPECT_EQ(S->pluginHookedBits, 0u);
    EXPECT_EQ(GetVMErrorState()->services.pluginErrorHook, nullptr);
}

}  // namespace
