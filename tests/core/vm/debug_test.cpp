/*
 * Tests the debug interface from both sides: hooks that the interpreter calls while a listing
 * runs, and natives that inspect the running stack. Hooks and natives are plain functions, so
 * several of them leave what they saw in file-level globals, which are cleared before a recording
 * and compared afterwards. A hook is removed again once the run is over. Level 0 is the function
 * running now, level 1 its caller.
 */
#include <string>
#include <vector>

#include "core/vm/debug.h"
#include "interp_fixture.h"

namespace {

std::vector<int> gLines;

int RecordLine(vcState*, vcDebugInfo* ar, vcErrorCode*) {
    gLines.push_back(ar->currentLine);
    return 0;
}

TEST_F(InterpTest, LineHookFiresPerLine) {
    const char* text = R"(
.function main
.line 1
  LOADK R0 K1
.line 2
  CLOSURE R1 f
  CALL R1 1 1
.line 3
  LOADK R0 K2
  LOADK R0 K3
.line 2
  RETURN R0 2
.function f line=9
.line 10
  LOADK R0 K1
.line 11
  RETURN R0 1
.end
.end
)";
    gLines.clear();
    SetHook(L, RecordLine, MASK_LINE, 0);
    ASSERT_EQ(Run(text), 0);
    SetHook(L, nullptr, 0, 0);
    // The first line event after SetHook only initialises.
    EXPECT_EQ(gLines, (std::vector<int>{2, 10, 11, 3, 2}));
}

TEST_F(InterpTest, LineHookFiresOnBackwardJumps) {
    gLines.clear();
    SetHook(L, RecordLine, MASK_LINE, 0);
    ASSERT_EQ(Run(Main(".line 1\nLOADK R0 K0\nLOADK R1 K2\nLOADK R2 K1\n.line 5\nb: FORLOOP R0 @b\n.line 6\n"
                       "RETURN R0 2")),
              0);
    SetHook(L, nullptr, 0, 0);
    EXPECT_EQ(gLines, (std::vector<int>{5, 5, 5, 6}));
}

TEST_F(InterpTest, HookErrorIsThrown) {
    SetHook(L, [](vcState*, vcDebugInfo*, vcErrorCode* error) {
        *error = 1234;
        return 0;
    }, MASK_COUNT, 2);
    EXPECT_EQ(Run(Main("LOADK R0 K1\nLOADK R0 K1\nLOADK R0 K1\nRETURN R0 2")), 1234u);
    SetHook(L, nullptr, 0, 0);
    // Hooks are blocked while one runs; the throw leaves the hook early, so the flag has to be
    // restored on that path as well.
    EXPECT_EQ(L->allowHook, 1);
}

std::vector<std::string> gNames;

int RecordName(vcState* L) {
    vcDebugInfo ar{};
    std::string entry = "?";
    // Short-circuits so that GetInfo never sees a record GetStack did not fill.
    if (GetStack(L, 0, &ar) && GetInfo(L, "n", &ar))
        entry = std::string(ar.namewhat ? ar.namewhat : "(null)") + ":" + (ar.name ? ar.name : "(null)");
    gNames.push_back(entry);
    return 0;
}

TEST_F(InterpTest, GetInfoNamesTheCalledFunction) {
    SetGlobalFunction("who", RecordName);
    // The name comes from the instruction that loaded the called register: a global, a field, a
    // method or a named local. In the last call R2 is copied from R0, which is called mine between
    // l1 and l2.
    const char* text = R"(
.function main
  GETGLOBAL R0 K"who"
  CALL R0 1 1
  NEWTABLE R1
  GETGLOBAL R0 K"who"
  SETTABLE R1 K"fn" R0
  GETTABLE R0 R1 K"fn"
  CALL R0 1 1
  SELF R0 R1 K"fn"
  CALL R0 2 1
  GETGLOBAL R0 K"who"
l1:
  MOVE R2 R0
  CALL R2 1 1
l2:
  RETURN R0 1
.local mine @l1 @l2
.end
)";
    gNames.clear();
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(gNames, (std::vector<std::string>{"global:who", "field:fn", "method:fn", "local:mine"}));
}

TEST_F(InterpTest, GetInfoOfAnUnstoredNativeHasNoName) {
    gNames.clear();
    // Called straight from the host, so there is no calling instruction to take a name from.
    PushNativeClosure(L, RecordName, 0);
    ASSERT_EQ(ProtectedCall(L, 0, 0, 0), 0);
    EXPECT_EQ(gNames, (std::vector<std::string>{":(null)"}));
}

std::string gTrace;

int Traceback(vcState* L) {
    vcDebugInfo ar{};
    gTrace.clear();
    for (int level = 0; GetStack(L, level, &ar); level++) {
        GetInfo(L, "Sln", &ar);
        gTrace += std::string(ar.shortSource) + ":" + std::to_string(ar.currentLine) + " " + ar.what + " " +
                  (ar.name ? ar.name : "?") + "\n";
    }
    return 0;
}

TEST_F(InterpTest, TracebackShowsSourcesAndLines) {
    SetGlobalFunction("traceback", Traceback);
    const char* text = R"(
.function main source="=demo.vcs"
.line 3
  CLOSURE R0 inner
  SETGLOBAL R0 K"inner"
.line 4
  GETGLOBAL R0 K"inner"
  CALL R0 1 1
  RETURN R0 1
.function inner line=7
.line 8
  GETGLOBAL R0 K"traceback"
  CALL R0 1 1
  RETURN R0 1
.end
.end
)";
    ASSERT_EQ(Run(text), 0);
    // The native has no line, hence -1, and main has no name because the host called it.
    EXPECT_EQ(gTrace, "[C]:-1 C traceback\ndemo.vcs:8 Vellacort inner\ndemo.vcs:4 main ?\n");
}

TEST_F(InterpTest, TailCallLevelIsReportedLost) {
    SetGlobalFunction("traceback", Traceback);
    const char* text = R"(
.function main
  CLOSURE R0 a
  CALL R0 1 1
  RETURN R0 1
.function a
  CLOSURE R0 b
  TAILCALL R0 1 0
  RETURN R0 0
.function b
  GETGLOBAL R0 K"traceback"
  CALL R0 1 1
  RETURN R0 1
.end
.end
.end
)";
    ASSERT_EQ(Run(text, 0), 0);
    // b took over the frame of a, so a can only appear as a lost level.
    EXPECT_NE(gTrace.find("(tail call):-1 tail"), std::string::npos) << gTrace;
}

TEST_F(InterpTest, GetStackAndGetInfoLimits) {
    vcDebugInfo ar{};
    EXPECT_EQ(GetStack(L, 0, &ar), 0);  // nothing runs
    PushNativeClosure(L, [](vcState* L1) {
        vcDebugInfo info{};
        // Level 5 doesn't exist. The unknown option x makes GetInfo return 0, but S is still
        // filled in.
        PushNumber(L1, GetStack(L1, 5, &info));
        GetStack(L1, 0, &info);
        PushNumber(L1, GetInfo(L1, "Sx", &info));
        PushString(L1, info.what);
        return 3;
    }, 0);
    ASSERT_EQ(ProtectedCall(L, 0, 3, 0), 0);
    EXPECT_EQ(GetNumber(L, 1), 0);
    EXPECT_EQ(GetNumber(L, 2), 0);
    EXPECT_STREQ(GetString(L, 3), "C");
    SetStackTop(L, 0);
    PushNumber(L, 1);
    EXPECT_EQ(Protect([&] { GetInfo(L, ">S", &ar); }), ERR_FUNCEXPECTED);
}

int ReadAndWriteLocals(vcState* L) {
    vcDebugInfo ar{};
    GetStack(L, 1, &ar);
    const char* name = GetLocal(L, &ar, 1);
    // GetLocal has pushed the old value, which stays below the name as the first result.
    PushString(L, name);
    PushNumber(L, 50);
    const char* set = SetLocal(L, &ar, 1);
    PushString(L, set);
    PushNumber(L, 60);
    // The refused 60 is popped and the null name becomes nil, so exactly four results remain.
    PushString(L, SetLocal(L, &ar, 2));  // "(for index)": not changed
    return 4;
}

TEST_F(InterpTest, LocalsReadAndWrittenFromANative) {
    SetGlobalFunction("locals", ReadAndWriteLocals);
    const char* text = R"x(
.function main
  LOADK R0 K7
  LOADK R1 K8
s:
  GETGLOBAL R2 K"locals"
  CALL R2 1 5
  RETURN R0 7
e:
.local count @s @e
.local "(for index)" @s @e
.end
)x";
    ASSERT_EQ(Run(text, -1), 0);
    ASSERT_EQ(GetStackTop(L), 6);
    EXPECT_EQ(GetNumber(L, 1), 50);          // count after SetLocal
    EXPECT_EQ(GetNumber(L, 2), 8);           // the internal local kept its value
    EXPECT_EQ(GetNumber(L, 3), 7);           // GetLocal pushed the old value
    EXPECT_STREQ(GetString(L, 4), "count");
    EXPECT_STREQ(GetString(L, 5), "count");
    EXPECT_EQ(GetValueType(L, 6), VMT_NIL);
}

}  // namespace

namespace {

std::vector<int> gEvents;

int RecordEvent(vcState*, vcDebugInfo* ar, vcErrorCode*) {
    gEvents.push_back(ar->event);
    return 0;
}

TEST_F(InterpTest, CallAndReturnHooks) {
    const char* text = R"(
.function main
  CLOSURE R0 a
  CALL R0 1 1
  GETGLOBAL R0 K"nop"
  CALL R0 1 1
  RETURN R0 1
.function a
  CLOSURE R0 b
  TAILCALL R0 1 0
  RETURN R0 0
.function b
  RETURN R0 1
.end
.end
.end
)";
    SetGlobalFunction("nop", [](vcState*) { return 0; });
    gEvents.clear();
    SetHook(L, RecordEvent, MASK_CALL | MASK_RET, 0);
    ASSERT_EQ(Run(text), 0);
    SetHook(L, nullptr, 0, 0);
    // main, a, b (tail), b returns with one lost tail call, nop, main returns.
    EXPECT_EQ(gEvents, (std::vector<int>{HOOK_CALL, HOOK_CALL, HOOK_CALL, HOOK_RET, HOOK_TAILRET, HOOK_CALL,
                                         HOOK_RET, HOOK_RET}));
}

TEST_F(InterpTest, GetInfoOfAFunctionValue) {
    ASSERT_TRUE(vmtest::PushProgram(L, ".function main source=\"=unit\"\n.line 3\nRETURN R0 1\n.end\n"));
    // A copy, because the > option pops the function it describes.
    PushValue(L, -1);
    vcDebugInfo ar{};
    ASSERT_EQ(GetInfo(L, ">Sf", &ar), 1);
    EXPECT_STREQ(ar.what, "main");
    EXPECT_STREQ(ar.shortSource, "unit");
    EXPECT_EQ(ar.lineDefined, 0);
    EXPECT_EQ(GetStackTop(L), 2);  // f pushed the function again
    EXPECT_TRUE(IsRawEqual(L, 1, 2));
}

}  // namespace
