// Line events of a line hook. With a line hook alone the interpreter keeps
// the last traced instruction itself; it must call the hook at exactly the
// instructions, with exactly the lines, that the general trace does (the one
// that runs whenever a count hook is installed too). Behind the line-event
// gate only the first line event after each request reaches the hook.
#include <climits>
#include <utility>
#include <vector>

#include "core/vm/debug.h"
#include "interp_fixture.h"

namespace {

// (line the hook was given, current line the debug interface reports)
using Events = std::vector<std::pair<int, int>>;
Events gLineEvents;
int gHookMask;

int RecordLineEvent(vcState* L, vcDebugInfo* ar, vcErrorCode*) {
    if (ar->event != HOOK_LINE) return 0;
    vcDebugInfo here{};
    int current = -2;
    if (GetStack(L, 0, &here) && GetInfo(L, "l", &here)) current = here.currentLine;
    gLineEvents.emplace_back(ar->currentLine, current);
    return 0;
}

void InstallHook(vcState* L) { SetHook(L, RecordLineEvent, gHookMask, INT_MAX); }

// A command installing the hook from inside the running script.
int HookOn(vcState* L) {
    InstallHook(L);
    return 0;
}

int gSubroutineRequests;
// A command asking for the subroutine 2 instructions after the call, once.
int SubroutineOnce(vcState*) {
    if (gSubroutineRequests++ > 0) return 0;
    GetInterpState()->jumpOffset = 2;
    return -1;
}

struct LineEventCase {
    const char* name;
    const char* program;
    bool hookFromScript;     // installed by the command "hookon", else before the run
    std::vector<int> lines;  // the events; the first line event only initialises
};

const LineEventCase kLineEventCases[] = {
    {"lines_calls_and_returns", R"(
.function main
.line 1
  LOADK R0 K1
.line 2
  CLOSURE R1 f
  CALL R1 1 1
  LOADK R0 K2
.line 3
  CLOSURE R1 f
.line 4
  CALL R1 1 1
.line 4
  RETURN R0 2
.function f line=9
.line 10
  LOADK R0 K1
.line 11
  RETURN R0 1
.end
.end
)", false, {2, 10, 11, 3, 4, 10, 11}},
    {"forward_jumps_on_one_line_and_across_lines", R"(
.function main
.line 1
  LOADK R0 K1
  JMP @a
  LOADK R0 K2
a: JMP @b
.line 2
  LOADK R0 K3
.line 1
b: LOADK R0 K4
.line 3
  RETURN R0 2
.end
)", false, {3}},
    {"tests_taking_and_skipping_a_jump_on_another_line", R"(
.function main
.line 1
  LOADK R0 K1
  EQ 1 R0 K2
.line 2
  JMP @far
.line 1
  LOADK R0 K3
  EQ 1 R0 K3
.line 2
  JMP @far
.line 5
  LOADK R0 K4
.line 1
far: LT 1 R0 K0
.line 7
  JMP @end
.line 1
  LOADBOOL R1 1 1
.line 8
  LOADK R0 K5
.line 1
end: RETURN R0 2
.end
)", false, {}},
    {"closure_upvalue_words_on_other_lines", R"(
.function main
.line 1
  LOADK R0 K1
  LOADK R1 K2
  CLOSURE R2 f
.line 2
  MOVE R0 R0
.line 3
  MOVE R1 R1
.line 1
  LOADK R3 K3
.line 4
  CALL R2 1 2
  RETURN R2 2
.function f upvalues=2 line=5
.line 6
  GETUPVAL R0 U0
  RETURN R0 2
.end
.end
)", false, {4, 6}},
    {"subroutine_jump_and_return", R"(
.function main
.line 1
  LOADK R0 K0
  GOSUB @sub
.line 2
  ADD R0 R0 K10
  GOSUB @sub
  GOSUB @sub
.line 3
  RETURN R0 2
.line 8
sub: ADD R0 R0 K1
.line 9
  RETURN R0 1 1
.end
)", false, {8, 9, 2, 8, 9, 2, 8, 9, 3}},
    {"numeric_loop_on_one_line_and_across_lines", R"(
.function main
.line 1
  LOADK R3 K0
  LOADK R0 K0
  LOADK R1 K3
  LOADK R2 K1
b: ADD R3 R3 R0
  FORLOOP R0 @b
.line 2
  LOADK R0 K0
  JMP @t
.line 3
c: ADD R3 R3 K1
.line 2
t: FORLOOP R0 @c
.line 4
  RETURN R3 2
.end
)", false, {1, 1, 1, 2, 3, 2, 3, 2, 3, 2, 4}},
    {"generic_loop_over_a_table", R"(
.function main maxstack=10
.line 1
  NEWTABLE R5
  SETTABLE R5 K1 K10
  SETTABLE R5 K2 K20
.line 2
  LOADK R0 K0
  MOVE R1 R5
  LOADNIL R2 R3
  TFORPREP R1 @t
.line 3
b: ADD R0 R0 R4
.line 2
t: TFORLOOP R1 1
  JMP @b
.line 4
  RETURN R0 2
.end
)", false, {2, 3, 2, 3, 2, 4}},
    {"tail_call_and_a_function_without_lines", R"(
.function main
.line 1
  CLOSURE R0 g
  TAILCALL R0 1 0
  RETURN R0 0
.function g
  LOADK R0 K0
  LOADK R1 K2
  LOADK R2 K1
l: FORLOOP R0 @l
  RETURN R0 2
.end
.end
)", false, {0, 0, 0}},
    {"command_subroutine_request", R"(
.function main
.line 1
  LOADK R1 K0
  GETGLOBAL R0 K"sub1"
  CALL R0 1 1
.line 2
  ADD R1 R1 K100
  RETURN R1 2
.line 5
  ADD R1 R1 K1
.line 6
  RETURN R0 1 1
.end
)", false, {5, 6, 2}},
    {"hook_installed_inside_a_callee", R"(
.function main
.line 1
  LOADK R0 K0
  CLOSURE R1 f
l: CALL R1 1 1
.line 2
  ADD R0 R0 K1
  LT 1 R0 K3
.line 1
  JMP @l
.line 3
  RETURN R0 2
.function f line=7
.line 8
  GETGLOBAL R0 K"hookon"
  CALL R0 1 1
.line 9
  RETURN R0 1
.end
.end
)", true, {2, 1, 8, 2, 1, 8, 2, 3}},
    {"hook_installed_before_a_backward_jump", R"(
.function main
.line 1
  LOADK R0 K0
l: ADD R0 R0 K1
.line 2
  GETGLOBAL R1 K"hookon"
  CALL R1 1 1
  LT 1 R0 K3
  JMP @l
.line 3
  RETURN R0 2
.end
)", true, {1, 2, 1, 2, 3}},
};

class LineEventsTest : public InterpTest {
protected:
    // The events of one run with the given hook mask.
    Events Trace(const LineEventCase& c, int mask) {
        gLineEvents.clear();
        gHookMask = mask;
        gSubroutineRequests = 0;
        if (!c.hookFromScript) InstallHook(L);
        vcErrorCode code = Run(c.program);
        SetHook(L, nullptr, 0, 0);
        EXPECT_EQ(code, 0) << c.name;
        return gLineEvents;
    }
};

TEST_F(LineEventsTest, SameEventsAsTheGeneralTrace) {
    SetGlobalFunction("hookon", HookOn);
    SetGlobalFunction("sub1", SubroutineOnce);
    for (const LineEventCase& c : kLineEventCases) {
        Events general = Trace(c, MASK_LINE | MASK_COUNT);
        Events own = Trace(c, MASK_LINE);
        EXPECT_EQ(own, general) << c.name;
        std::vector<int> lines;
        for (const auto& [line, current] : own) {
            lines.push_back(line);
            // The debug interface sees the instruction the event is for.
            EXPECT_EQ(line, current < 0 ? 0 : current) << c.name;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// Asks for one line event per call.
int RequestOne(vcState*) {
    RequestLineEvent();
    return 0;
}

TEST_F(LineEventsTest, GatedHookSeesOnlyRequestedEvents) {
    const char* program = R"(
.function main
.line 1
  LOADK R0 K0
  LOADK R1 K5
  LOADK R2 K1
.line 2
b: ADD R3 R3 K1
.line 3
  GETGLOBAL R4 K"request"
  CALL R4 1 1
  LOADK R3 K0
.line 4
  LOADK R3 K1
.line 2
t: FORLOOP R0 @b
.line 6
  RETURN R0 1
.end
)";
    SetGlobalFunction("request", RequestOne);
    SetLineEventGate(L, 1);
    gLineEvents.clear();
    SetHook(L, RecordLineEvent, MASK_LINE, 0);
    EXPECT_EQ(Run(program), 0);
    // Line 1 only initialises; each of the six requests is met at the next
    // new line.
    EXPECT_EQ(gLineEvents, Events(6, {4, 4}));
    // Without the gate every line event comes back.
    SetLineEventGate(L, 0);
    gLineEvents.clear();
    EXPECT_EQ(Run(program), 0);
    EXPECT_EQ(gLineEvents.size(), 2u + 6 * 4);  // lines 1 and 6, four per pass
    SetHook(L, nullptr, 0, 0);
    // A request while no line hook is installed does not stay pending.
    SetLineEventGate(L, 1);
    RequestLineEvent();
    EXPECT_EQ(Run(program), 0);
    EXPECT_EQ(LoadTrap() & VMTRAP_LINE, 0u);
    SetLineEventGate(L, 0);
}

}  // namespace
