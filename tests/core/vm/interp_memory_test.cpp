// Every allocation of an assembled program fails in turn: the protected call
// reports ERR_MEM and the VM keeps running programs.
#include "core/vm/testing.h"
#include "interp_fixture.h"

namespace {

// va receives three arguments and returns the n of its argument table, hence the expected 3. The
// MOVE after CLOSURE R1 inc names R0 as the upvalue of inc.
const char* kWorkload = R"(
.function main
  LOADK R0 K0
  CLOSURE R1 inc
  MOVE R0 R0
  NEWTABLE R2 3 2
  LOADK R3 K"a"
  LOADK R4 K"b"
  LOADK R5 K"c"
  SETLIST R2 2
  SETTABLE R2 K"key" K5
  LOADK R3 K"x"
  LOADK R4 K42.5
  CONCAT R3 R3 R4
  SETTABLE R2 R3 R1
  CLOSURE R4 va
  LOADK R5 K1
  LOADK R6 K2
  LOADK R7 K3
  CALL R4 4 2
  MOVE R5 R1
  CALL R5 1 1
  SETGLOBAL R2 K"kept"
  RETURN R4 2
.function inc upvalues=1
  GETUPVAL R0 U0
  ADD R0 R0 K1
  SETUPVAL R0 U0
  RETURN R0 1
.end
.function va vararg
  GETTABLE R1 R0 K"n"
  RETURN R1 2
.end
.end
)";

TEST_F(InterpTest, EveryAllocationOfAProgramFailsCleanly) {
    int failures = 0;
    for (int n = 0; n < 10000; n++) {
        SetStackTop(L, 0);
        ASSERT_TRUE(vmtest::PushProgram(L, kWorkload));
        // Armed only after assembly, so that the failures fall within the protected call, and
        // disarmed before the checks, whose own program needs memory. Each round lets one more
        // allocation succeed until the workload completes.
        vcFailAllocationsAfter(L, n);
        vcErrorCode code = ProtectedCall(L, 0, 1, 0);
        vcFailAllocationsAfter(L, -1);
        ASSERT_TRUE(code == 0 || code == ERR_MEM) << code;
        EXPECT_EQ(L->ci, L->baseCi);
        if (code == 0) {
            EXPECT_EQ(GetNumber(L, -1), 3);
            break;
        }
        failures++;
        ASSERT_EQ(Run(Main("LOADK R0 K7\nRETURN R0 2")), 0);
        EXPECT_EQ(GetNumber(L, -1), 7);
    }
    EXPECT_GT(failures, 5);
}

}  // namespace
