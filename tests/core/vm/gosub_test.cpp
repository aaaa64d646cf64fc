/*
 * Runs small assembled programs that enter subroutines inside a function, by GOSUB or by a
 * command's request, and checks the result, the error code and the depth left in the interpreter
 * state. A RETURN whose third operand is 1 goes back to the latest subroutine entry, while one
 * without it leaves the function.
 */
#include "core/vm/interp.h"
#include "interp_fixture.h"

namespace {

// Each step appends a digit: a gives 1, b makes 12, the rest of a makes 123, and main adds 100 for
// 223.
TEST_F(InterpTest, NestedSubroutinesReturnInReverseOrder) {
    const char* body = R"(
  LOADK R0 K0
  GOSUB @a
  ADD R0 R0 K100
  RETURN R0 2
a:
  MUL R0 R0 K10
  ADD R0 R0 K1
  GOSUB @b
  MUL R0 R0 K10
  ADD R0 R0 K3
  RETURN R0 1 1
b:
  MUL R0 R0 K10
  ADD R0 R0 K2
  RETURN R0 1 1
)";
    ASSERT_EQ(Run(Main(body)), 0);
    EXPECT_EQ(GetNumber(L, -1), 223);
    EXPECT_EQ(GetInterpState()->gosubDepth, 0);
}

TEST_F(InterpTest, StrayReturnFails) {
    EXPECT_EQ(Run(Main("LOADK R0 K1\nRETURN R0 1 1")), ERR_RETWOGOSUB);
    EXPECT_EQ(Run(Main("GOSUB @a\nRETURN R0 1 1\na: RETURN R0 1 1")), ERR_RETWOGOSUB);
}

// Each loop pass reaches @t again through GOSUB without returning, so n passes leave n entries.
// With n = 2 the index goes 1, 2 and keeps 2 when the loop ends, which is the value returned.
std::string CountedGosubs(int n) {
    return Main("LOADK R0 K0\nLOADK R1 K" + std::to_string(n) +
                "\nLOADK R2 K1\nJMP @t\nb: GOSUB @t\nt: FORLOOP R0 @b\nRETURN R0 2");
}

TEST_F(InterpTest, SubroutineStackHolds4096) {
    ASSERT_EQ(Run(CountedGosubs(4096)), 0);
    EXPECT_EQ(GetNumber(L, -1), 4096);
    EXPECT_EQ(GetInterpState()->gosubDepth, 4096);
    // Leaving main normally does not drop its pending entries, so they are cleared before the next
    // run.
    ResetInterpState();
    EXPECT_EQ(Run(CountedGosubs(4097)), ERR_INTERNAL);
    // The failed activation's entries are gone with it.
    EXPECT_EQ(GetInterpState()->gosubDepth, 0);
}

TEST_F(InterpTest, ReturnNeverLandsInAnotherFunction) {
    const char* text = R"(
.function main
  GOSUB @x
  LOADK R0 K1
  RETURN R0 2
x:
  CLOSURE R0 f
  CALL R0 1 1
  RETURN R0 1 1
.function f
  RETURN R0 1 1
.end
.end
)";
    // The entry made by main is still pending when f runs, but f must not consume it.
    EXPECT_EQ(Run(text), ERR_RETWOGOSUB);
    EXPECT_EQ(GetInterpState()->gosubDepth, 0);
}

TEST_F(InterpTest, ErrorsDropSubroutineEntries) {
    EXPECT_EQ(Run(Main("GOSUB @x\nRETURN R0 1\nx: GETGLOBAL R0 K\"nosuch\"\nCALL R0 1 1\nRETURN R0 1 1")),
              ERR_FUNCDECLA);
    EXPECT_EQ(GetInterpState()->gosubDepth, 0);
}

int gRequests;
int gRequestResult;

int SubroutineRequest(vcState*) {
    gRequests++;
    if (gRequests > 1) return 0;
    GetInterpState()->jumpOffset = 2;  // from the instruction after the call to "sub"
    return gRequestResult;
}

const char* kRequestProgram = R"(
.function main
  LOADK R1 K0
  GETGLOBAL R0 K"req"
  CALL R0 1 1
  ADD R1 R1 K100
  RETURN R1 2
sub:
  ADD R1 R1 K1
  RETURN R0 1 1
.end
)";

// Result -1 resumes after the call; -2 repeats the call, whose second request returns 0. Either
// way R1 ends as 0 + 1 + 100.
TEST_F(InterpTest, CommandSubroutineRequests) {
    SetGlobalFunction("req", SubroutineRequest);
    struct Row {
        int result;
        int calls;
    };
    for (Row row : {Row{-1, 1}, Row{-2, 2}}) {
        gRequests = 0;
        gRequestResult = row.result;
        ASSERT_EQ(Run(kRequestProgram), 0) << row.result;
        EXPECT_EQ(GetNumber(L, -1), 101);
        EXPECT_EQ(gRequests, row.calls);
    }
}

TEST_F(InterpTest, CommandJumpStaysInsideItsFunction) {
    SetGlobalFunction("req", SubroutineRequest);
    gRequestResult = -1;
    gRequests = 0;
    vcProto other{};
    GetInterpState()->jumpProto = &other;
    EXPECT_EQ(Run(kRequestProgram), ERR_LABMAINBLK);
    GetInterpState()->jumpProto = nullptr;
    SetGlobalFunction("req", [](vcState*) {
        GetInterpState()->jumpOffset = 1000;
        return -1;
    });
    EXPECT_EQ(Run(kRequestProgram), ERR_LABELDECLA);
}

}  // namespace
