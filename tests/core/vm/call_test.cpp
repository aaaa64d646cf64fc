/*
 * Tests how calls work in the interpreter: results, error codes, handlers, metamethods, recursion
 * limits and early stops. Most tests register a native function as a global, assemble a short
 * bytecode program with Main or a full text, execute it with Run, and then look at the returned
 * code, the stack and the globals. Errors can end in several places: in a result register, in a
 * script handler, in the last error, or as the code Run returns. Some flags are not tied to the VM
 * state, so tests that set them clear them again.
 */
#include <csignal>
#include <string>
#include <vector>

#include "core/runtime/termination.h"
#include "core/vm/buffer.h"
#include "core/vm/call.h"
#include "core/vm/debug.h"
#include "core/vm/testing.h"
#include "interp_fixture.h"

namespace {

// A native function returns either its number of results, as TwoResults does, or an error code, as
// here.
int Fail1005(vcState*) { return 1005; }

int TwoResults(vcState* L) {
    PushNumber(L, 7);
    PushNumber(L, 8);
    return 2;
}

int NoResults(vcState*) { return 0; }

std::vector<double> StackNumbers(vcState* L) {
    std::vector<double> out;
    for (int i = 1; i <= GetStackTop(L); i++) out.push_back(GetNumber(L, i));
    return out;
}

// CALLERR puts the error code in front of the command's results. The count 0 in CALLERR and RETURN
// leaves the number of values open, so one program serves rows with one and with three results.
const char* kCallErr = R"(
.function main
  GETGLOBAL R0 K"cmd"
  CALLERR R0 1 0
  RETURN R0 0
.end
)";

TEST_F(InterpTest, ErrorCodeModeResults) {
    struct Row {
        vcCommandFn fn;
        std::vector<double> results;
    };
    for (const Row& row : {Row{Fail1005, {1005}}, Row{TwoResults, {0, 7, 8}}, Row{NoResults, {0}}}) {
        SetGlobalFunction("cmd", row.fn);
        ASSERT_EQ(Run(kCallErr, -1), 0);
        EXPECT_EQ(StackNumbers(L), row.results);
    }
}

TEST_F(InterpTest, UnhandledCommandErrorIsRaised) {
    SetGlobalFunction("cmd", Fail1005);
    // The operand counts of CALL and RETURN are one higher than the number of values: CALL R0 1 1
    // passes no arguments and wants no results. If the error did not stop the run, 42 would come
    // back with code 0.
    EXPECT_EQ(Run(Main("GETGLOBAL R0 K\"cmd\"\nCALL R0 1 1\nLOADK R0 K42\nRETURN R0 2")), 1005u);
    EXPECT_EQ(GetLastError(), 1005u);
    // Outside callbacks the error also asks the script to stop.
    EXPECT_TRUE(IsQuitRequested());
}

TEST_F(InterpTest, UnraisedCommandErrorContinuesWithoutResults) {
    // With this off, a failing command does not end the script. The one result the call asks for
    // is filled with nil, and the code can be found only in the last error.
    GetRuntimeAttrState()->exitOnError = 0;
    SetGlobalFunction("cmd", Fail1005);
    ASSERT_EQ(Run(Main("GETGLOBAL R0 K\"cmd\"\nCALL R0 1 2\nRETURN R0 2")), 0);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    EXPECT_EQ(GetLastError(), 1005u);
}

// File scope is needed because the handler is a plain function pointer and cannot capture a local.
// Tests clear the list before use.
std::vector<double> gHandlerCodes;

int RecordingHandler(vcState* L) {
    gHandlerCodes.push_back(GetNumber(L, 1));
    return 0;
}

TEST_F(InterpTest, ScriptErrorHandlerLetsPlainCallContinue) {
    gHandlerCodes.clear();
    SetGlobalFunction("cmd", Fail1005);
    PushNativeClosure(L, RecordingHandler, 0);
    // CreateRef takes the closure off the stack and keeps it alive in the registry, so the
    // interpreter needs to store only the number.
    GetInterpState()->errorHandlerRef = CreateRef(L, VM_REGISTRYINDEX);
    ASSERT_EQ(Run(Main("GETGLOBAL R0 K\"cmd\"\nCALL R0 1 1\nLOADK R0 K42\nRETURN R0 2")), 0);
    EXPECT_EQ(GetNumber(L, -1), 42);
    EXPECT_EQ(gHandlerCodes, std::vector<double>{1005});
    // Inside a callback the handler is not used: the code is raised.
    GetRuntimeAttrState()->callbackDepth = 1;
    EXPECT_EQ(Run(Main("GETGLOBAL R0 K\"cmd\"\nCALL R0 1 1\nLOADK R0 K42\nRETURN R0 2")), 1005u);
    EXPECT_EQ(gHandlerCodes.size(), 1u);
}

TEST_F(InterpTest, CommandsThePlayerCallsNeverReachTheScriptHandler) {
    gHandlerCodes.clear();
    SetGlobalFunction("cmd", Fail1005);
    PushNativeClosure(L, RecordingHandler, 0);
    GetInterpState()->errorHandlerRef = CreateRef(L, VM_REGISTRYINDEX);
    // Both starting values are tried because ProtectedCommandCall must put the old value back. A
    // version that simply cleared the flag afterwards would pass with 0 and fail with 1.
    for (uint8_t blocked : {0, 1}) {
        GetInterpState()->errorHandlerBlocked = blocked;
        PushString(L, "cmd");
        GetTable(L, VM_GLOBALSINDEX);
        EXPECT_EQ(ProtectedCommandCall(L, 0, 0), 1005);
        EXPECT_EQ(GetInterpState()->errorHandlerBlocked, blocked) << "as it was";
    }
    EXPECT_TRUE(gHandlerCodes.empty());
    // An ordinary protected call gives the error to the handler.
    GetInterpState()->errorHandlerBlocked = 0;
    PushString(L, "cmd");
    GetTable(L, VM_GLOBALSINDEX);
    // The result is 0 because the handler has dealt with the error, while ProtectedCommandCall
    // above returned 1005 for the same command.
    EXPECT_EQ(ProtectedCall(L, 0, 0, 0), 0);
    EXPECT_EQ(gHandlerCodes, std::vector<double>{1005});
}

int SeesLastError(vcState* L) {
    PushNumber(L, GetLastError());
    return 1;
}

TEST_F(InterpTest, LastErrorIsResetByEveryCommandButGetLastError) {
    GetRuntimeAttrState()->exitOnError = 0;
    SetGlobalFunction("cmd", Fail1005);
    SetGlobalFunction("other", SeesLastError);
    SetGlobalFunction("getlasterror", SeesLastError);
    // The exception is tied to the function, not to its name. While this points to SeesLastError
    // the call keeps 1005; once it is nullptr, the same script clears the last error before the
    // call and reads 0.
    GetInterpState()->lastErrorCommand = SeesLastError;
    const char* text = R"(
.function main
  GETGLOBAL R0 K"cmd"
  CALL R0 1 1
  GETGLOBAL R0 K"getlasterror"
  CALL R0 1 2
  RETURN R0 2
.end
)";
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(GetNumber(L, -1), 1005);
    GetInterpState()->lastErrorCommand = nullptr;
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(GetNumber(L, -1), 0);
}

TEST_F(InterpTest, ExtraArgumentsAreDroppedAndLaterRegistersReadNil) {
    // f is called with three arguments and returns the register just above
    // its parameters, which must not hold an extra argument.
    struct Row {
        int params;
        const char* above;  // the first register above the parameters
    };
    // Main passes 1, 2 and 3. With one parameter, R0 holds 1 and R1 would still hold 2 if the
    // extra arguments were not removed. Each row reads the first such register and expects nil.
    for (const Row& row : {Row{0, "R0"}, Row{1, "R1"}, Row{2, "R2"}}) {
        std::string text = std::string(R"(
.function main
  CLOSURE R0 f
  LOADK R1 K1
  LOADK R2 K2
  LOADK R3 K3
  CALL R0 4 2
  RETURN R0 2
.function f params=)") + std::to_string(row.params) + "\n  RETURN " + row.above + " 2\n.end\n.end\n";
        ASSERT_EQ(Run(text), 0) << row.params;
        EXPECT_EQ(GetValueType(L, -1), VMT_NIL) << row.params;
    }
}

TEST_F(InterpTest, CallMetamethodGetsTheTableFirst) {
    // The metamethod returns its first parameter. R1 is called with 5 and must come back as the
    // table, equal to the copy kept in R0, which gives 1. If 5 were passed first, the comparison
    // would fail and the script would return 0.
    const char* text = R"(
.function main
  NEWTABLE R0
  NEWTABLE R1
  CLOSURE R2 call
  SETTABLE R1 K"__call" R2
  GETGLOBAL R2 K"setmetatable"
  MOVE R3 R0
  MOVE R4 R1
  CALL R2 3 1
  MOVE R1 R0
  LOADK R2 K5
  CALL R1 2 2
  EQ 1 R1 R0          ; the table came back as the first argument
  JMP @same
  LOADK R1 K0
  RETURN R1 2
same:
  LOADK R1 K1
  RETURN R1 2
.function call params=2
  RETURN R0 2
.end
.end
)";
    SetGlobalFunction("setmetatable", [](vcState* L1) {
        SetValueMetaTable(L1, 1);
        return 0;
    });
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(GetNumber(L, -1), 1);
}

TEST_F(InterpTest, CallingANonFunctionNamesIt) {
    // The global was never set, so R0 holds nil at the call. The message still names it, using the
    // name from the GETGLOBAL that loaded the register.
    EXPECT_EQ(Run(Main("GETGLOBAL R0 K\"nosuch\"\nCALL R0 1 1\nRETURN R0 1")), ERR_FUNCDECLA);
    EXPECT_EQ(MessageBuffer(), "nosuch()");
}

int Recurse(vcState* L) {
    // Calls itself through the stack API: native-level depth grows each time.
    PushValue(L, UpValueIndex(1));
    // PushNativeClosure takes this copy as the new closure's single upvalue, so every level can
    // pass the value on.
    PushValue(L, UpValueIndex(1));
    PushNativeClosure(L, Recurse, 1);
    return CallFunction(L, 0, 0) == 0 ? 0 : 1005;
}

TEST_F(InterpTest, NativeRecursionStopsAtDepth200) {
    PushNil(L);
    PushNativeClosure(L, Recurse, 1);
    // The code is ERR_STACK and not the 1005 that Recurse can return: the error leaves all the
    // levels at once.
    EXPECT_EQ(ProtectedCall(L, 0, 0, 0), ERR_STACK);
    // The depth must be wound back after the error, or later calls would start closer to the
    // limit.
    EXPECT_EQ(L->nativeDepth, 0);
    EXPECT_EQ(GetStackTop(L), 0);
}

TEST_F(InterpTest, ProtectedCallCutsTheStackBack) {
    PushNumber(L, 1);
    PushNativeClosure(L, [](vcState* L1) -> int { RaiseError(L1, ERR_USERABORT); }, 0);
    PushNumber(L, 2);
    // The call removes the function and its argument 2, and the error adds nothing in their place.
    // The 1 pushed before them must survive.
    EXPECT_EQ(ProtectedCall(L, 1, 0, 0), ERR_USERABORT);
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(GetNumber(L, 1), 1);
}

TEST_F(InterpTest, ProtectedNativeCallPassesThePointer) {
    int seen = 0;
    // A lambda converts to a function pointer only if it captures nothing, so the counter travels
    // as the user pointer and arrives as argument 1.
    EXPECT_EQ(ProtectedNativeCall(L, [](vcState* L1) {
        ++*static_cast<int*>(GetUserData(L1, 1));
        return 0;
    }, &seen), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ProtectedNativeCall(L, [](vcState* L1) -> int { RaiseError(L1, ERR_MEM); }, nullptr), ERR_MEM);
    EXPECT_EQ(GetStackTop(L), 0);
}

TEST_F(InterpTest, TailCallsRunInConstantStack) {
    // Starting from 100000, f calls itself with one less until it reaches 0. TAILCALL reuses the
    // caller's frame; with a frame kept per call, the limits of 16 call infos and 200 stack slots
    // below would be far exceeded.
    const char* text = R"(
.function main
  CLOSURE R0 f
  SETGLOBAL R0 K"f"
  LOADK R1 K100000
  CALL R0 2 2
  RETURN R0 2
.function f params=1
  EQ 1 R0 K0
  JMP @done
  GETGLOBAL R1 K"f"
  SUB R2 R0 K1
  TAILCALL R1 2 0
  RETURN R1 0
done:
  LOADK R1 K"done"
  RETURN R1 2
.end
.end
)";
    ASSERT_EQ(Run(text), 0);
    EXPECT_STREQ(GetString(L, -1), "done");
    EXPECT_LE(vcCallInfoCount(L), 16);
    EXPECT_LE(vcStackSize(L), 200);
}

TEST_F(InterpTest, DeepInlineRecursionStopsWithStackOverflow) {
    // Here f uses CALL instead of TAILCALL and never stops, so each level keeps its frame until
    // the limit raises ERR_STACK.
    const char* text = R"(
.function main
  CLOSURE R0 f
  SETGLOBAL R0 K"f"
  CALL R0 1 1
  RETURN R0 1
.function f
  GETGLOBAL R0 K"f"
  CALL R0 1 1
  RETURN R0 1
.end
.end
)";
    EXPECT_EQ(Run(text), ERR_STACK);
    // A caught overflow leaves room for the next run.
    EXPECT_LE(vcCallInfoCount(L), VM_CALLINFO_MAX);
    EXPECT_EQ(Run(Main("LOADK R0 K1\nRETURN R0 2")), 0);
}

int QuitCommand(vcState*) {
    SetQuitRequested(1);
    return 0;
}

TEST_F(InterpTest, AbortFlagEndsEveryFunctionWithoutError) {
    SetGlobalFunction("quit", QuitCommand);
    const char* text = R"(
.function main
  CLOSURE R0 g
  CALL R0 1 2
  LOADK R1 K1
  SETGLOBAL R1 K"reachedMain"
  RETURN R0 2
.function g
  GETGLOBAL R0 K"quit"
  CALL R0 1 1
  LOADK R0 K1
  SETGLOBAL R0 K"reachedG"
  RETURN R0 2
.end
.end
)";
    // The command sets the flag and returns normally, yet nothing after it runs in g or in main.
    // This counts as a regular end, so the code is 0 and the requested result is nil.
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    EXPECT_EQ(GlobalNumber("reachedG"), 0);
    EXPECT_EQ(GlobalNumber("reachedMain"), 0);
    // Both functions ended early, but their call infos must still be removed.
    EXPECT_EQ(L->ci, L->baseCi);
    SetQuitRequested(0);
}

TEST_F(InterpTest, AbortFlagStopsAnEndlessLoop) {
    // step 0 with the index at the limit loops forever; a count hook sets the flag.
    SetHook(L, [](vcState*, vcDebugInfo*, vcErrorCode*) {
        SetQuitRequested(1);
        return 0;
    }, 8, 1000);
    // Index and limit are both 5 and the step is 0, so FORLOOP keeps jumping to itself. Only the
    // hook, set for a count of 1000, can end this.
    vcErrorCode code = Run(Main("LOADK R0 K5\nLOADK R1 K5\nLOADK R2 K0\nl: FORLOOP R0 @l\nRETURN R0 1"));
    // The hook's caller reports the abort as 1003.
    EXPECT_EQ(code, ERR_USERABORT);
    SetQuitRequested(0);
    SetHook(L, nullptr, 0, 0);
}

// The signal lands while a command runs and the command ends normally.
int gSignalResults = 0;
int SignalledCommand(vcState* L) {
    // Sets the variable directly, so no real signal has to be delivered to the test process.
    vcTerminationSignal = SIGTERM;
    for (int i = 0; i < gSignalResults; i++) PushNumber(L, i);
    return gSignalResults;
}

int gSideEffects = 0;
int SideEffect(vcState*) {
    ++gSideEffects;
    return 0;
}

// Code without line information never reaches a line hook: the command
// in progress is the last statement that runs.
TEST_F(InterpTest, ATerminationSignalEndsCodeWithoutLinesAfterTheCommand) {
    SetGlobalFunction("signalled", SignalledCommand);
    SetGlobalFunction("effect", SideEffect);
    std::string body = "GETGLOBAL R0 K\"signalled\"\nCALL R0 1 2\n";
    // One hundred more instructions follow the command, so a check that is made only now and then
    // would let some side effects through.
    for (int i = 0; i < 50; i++) body += "GETGLOBAL R0 K\"effect\"\nCALL R0 1 1\n";
    body += "LOADK R0 K1\nSETGLOBAL R0 K\"reached\"\nRETURN R0 1";
    // The call wants one result. The command gives too few, exactly enough and too many, because
    // the stop must work whichever way the results are adjusted.
    for (int results : {0, 1, 3}) {
        gSignalResults = results;
        gSideEffects = 0;
        EXPECT_EQ(Run(Main(body)), 0) << results;
        EXPECT_EQ(gSideEffects, 0) << results;
        EXPECT_EQ(GlobalNumber("reached"), 0) << results;
        EXPECT_TRUE(IsQuitRequested());
        EXPECT_EQ(L->ci, L->baseCi);
        // Both must be cleared, or the next round would begin already stopped.
        vcTerminationSignal = 0;
        SetQuitRequested(0);
    }
}

}  // namespace

namespace {

TEST_F(InterpTest, CommandCallTraceLine) {
    SetGlobalFunction("foo", NoResults);
    GetInterpState()->debugOutput = 1;
    ::testing::internal::CaptureStdout();
    // CALL R0 5 1 passes four arguments, R1 to R4, one for each type the trace line prints.
    vcErrorCode code = Run(Main("GETGLOBAL R0 K\"foo\"\nLOADK R1 K1\nLOADK R2 K\"a\"\nLOADNIL R3 R3\nNEWTABLE R4\n"
                                "CALL R0 5 1\nRETURN R0 1"));
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0);
    // The table's address differs between runs, so only the start of the line is compared; rfind
    // with position 0 matches only there.
    EXPECT_EQ(out.rfind("Now calling foo() with arguments #1=(NUMBER)1 #2=(STRING)\"a\" #3=(NIL) #4=(TABLE)0x", 0), 0u)
        << out;
    EXPECT_EQ(out.back(), '\n');
    // debugOutput is still 1 here, so the empty output shows that noDebug overrides it.
    GetInterpState()->noDebug = 1;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(Run(Main("GETGLOBAL R0 K\"foo\"\nCALL R0 1 1\nRETURN R0 1")), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
