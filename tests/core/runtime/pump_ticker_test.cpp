// The event pump while a script runs lines and calls nothing: behind the
// line-event gate the line hook still pumps every few milliseconds, so pump
// hooks keep running and a pump that stops the script stops even an endless
// loop.
#include "core/runtime/pump_ticker.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/hooks.h"
#include "core/startup/prepare_script.h"
#include "core/vm/api.h"
#include "core/vm/debug.h"
#include "core/vm/interp.h"
#include "core/vm/vm_program.h"

namespace {

int gPumps;
intptr_t gStopAfter;

intptr_t CountPumpThenAbort(void*, void*) {
    ++gPumps;
    return gStopAfter && gPumps >= gStopAfter ? ERR_USERABORT : 0;
}

struct PumpCase {
    const char* name;
    const char* loop;  // main's body; it may not call anything
    intptr_t stopAfter;
    vcErrorCode code;
};

const PumpCase kPumpCases[] = {
    {"ten_million_steps_on_two_lines",
     ".line 1\nLOADK R0 K0\nLOADK R1 K10000000\nLOADK R2 K1\nLOADK R3 K0\nJMP @t\n.line 2\nb: ADD R3 R3 K2\n"
     ".line 1\nt: FORLOOP R0 @b\nRETURN R3 2",
     0, 0},
    // Only the pumps end these: the fiftieth stops the script.
    {"endless_loop_on_two_lines",
     ".line 1\nLOADK R0 K5\nLOADK R1 K5\nLOADK R2 K0\nLOADK R3 K0\nJMP @t\n.line 2\nb: ADD R3 R3 K2\n"
     ".line 1\nt: FORLOOP R0 @b\nRETURN R3 2",
     50, ERR_USERABORT},
    {"endless_loop_on_one_line", ".line 1\nLOADK R0 K5\nLOADK R1 K5\nLOADK R2 K0\nl: FORLOOP R0 @l\nRETURN R0 1", 50,
     ERR_USERABORT},
};

TEST(PumpTicker, PumpsAgainAndAgainInALoopWithoutCalls) {
    for (const PumpCase& c : kPumpCases) {
        ResetInterpState();
        ResetPrepareScriptState();
        vcState* L = OpenVM();
        ASSERT_TRUE(vmtest::PushProgram(L, std::string(".function main\n") + c.loop + "\n.end\n"));
        gPumps = 0;
        gStopAfter = c.stopAfter;
        vcHook* hook = AddHook(HOOK_EVENTPUMP, reinterpret_cast<vcHookFunction>(CountPumpThenAbort), nullptr, 0);
        SetHook(L, LineHook, MASK_LINE, 0);
        StartPumpTicker(L);
        vcErrorCode code = ProtectedCall(L, 0, 1, 0);
        StopPumpTicker(L);
        SetHook(L, nullptr, 0, 0);
        RemoveHook(hook);
        EXPECT_EQ(code, c.code) << c.name;
        if (code == 0) {
            EXPECT_EQ(GetNumber(L, -1), 2e7) << c.name;
        }
        EXPECT_GE(gPumps, c.stopAfter ? c.stopAfter : 1) << c.name;
        CloseVM(L);
        ResetInterpState();
    }
}

}  // namespace
