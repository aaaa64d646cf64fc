// Program-wide words of the interpreter: the abort flag, the subroutine
// (gosub) stack, the position words of subroutine requests and the words of
// the command error path. One record, reset for every fresh VM.
#pragma once

#include "core/vm/state.h"

constexpr int VM_GOSUB_MAX = 4096;

// Bits of the interpreter's per-instruction trap word.
constexpr uint32_t VMTRAP_QUIT = 1;
constexpr uint32_t VMTRAP_HOOK = 2;  // a line or count hook is installed

// A subroutine return position with the activation that pushed it: the call
// record's index and the function, so a return never lands in other code.
struct vcGosubEntry {
    const uint32_t* pc;
    const vcProto* proto;
    int32_t level;
};

struct vcInterpState {
    // The loop tests this one word before every instruction.
    uint32_t trap;
    int32_t gosubDepth;
    vcGosubEntry gosubStack[VM_GOSUB_MAX];
    // Set before every call: the instruction after the call, relative to the
    // code of the calling function, and that function.
    int32_t callPcIndex;
    const vcProto* callProto;
    // Set by a command returning -1/-2: distance from callPcIndex to the
    // target, and the function whose labels it indexes (null: the caller).
    int32_t jumpOffset;
    const vcProto* jumpProto;
    // The command error path.
    int32_t errorHandlerRef;       // registry reference, -1 when none
    uint8_t errorHandlerBlocked;   // runtime tag 43
    uint8_t inErrorHandler;
    uint8_t debugOutput;           // command-call trace
    uint8_t noDebug;
    vcCommandFn lastErrorCommand;  // GetLastError's handler: sees the previous error
    // The script error handler (system library); null: the built-in minimal
    // call of the handler with the code. Returns a result count or a code.
    int (*invokeScriptErrorHandler)(vcState* L, vcErrorCode code);
    // Plugin VM hook: nonzero when it handled the call, its result in *result;
    // an error raised while it runs is caught there and becomes the result.
    int (*pluginVMHook)(vcState* L, vcCommandFn fn, int* result);
};

vcInterpState* GetInterpState();
void ResetInterpState();

// The abort flag quitRequested: every running script function returns
// without error at its next instruction.
void SetQuitRequested(int on);
int IsQuitRequested();
