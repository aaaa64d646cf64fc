// Program-wide words of the interpreter: the abort flag, the subroutine
// (gosub) stack, the position words of subroutine requests and the words of
// the command error path. One record, reset for every fresh VM.
#pragma once

#include <atomic>

#include "core/vm/quit_request.h"
#include "core/vm/state.h"

constexpr int VM_GOSUB_MAX = 4096;

// Bits of the interpreter's per-instruction trap word.
constexpr uint32_t VMTRAP_QUIT = 1;
constexpr uint32_t VMTRAP_HOOK = 2;  // a count hook, or a line hook not yet initialised
// An initialised line hook alone; with the line-event gate on, only while a
// line event is requested.
constexpr uint32_t VMTRAP_LINE = 4;

// A subroutine return position with the activation that pushed it: the call
// record's index and the function, so a return never lands in other code.
struct vcGosubEntry {
    const uint32_t* pc;
    const vcProto* proto;
    int32_t level;
};

struct vcInterpState {
    // The loop tests this one word before every instruction. Other threads
    // set bits in it (RequestLineEvent): every access is atomic (TrapWord).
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
    // A bit for every function some hook lists (CommandHookBit): calls of
    // the others pass the hook seam by.
    uint64_t pluginHookedBits;
};

inline uint64_t CommandHookBit(vcCommandFn fn) {
    const auto a = reinterpret_cast<uintptr_t>(fn);
    return uint64_t(1) << (((a >> 4) ^ (a >> 10)) & 63);
}

extern vcInterpState gInterpState;
inline vcInterpState* GetInterpState() { return &gInterpState; }
// Whether a plugin hook may take the call of fn; only then is the seam asked.
inline bool MayHookCommand(const vcInterpState* S, vcCommandFn fn) {
    return S->pluginVMHook && (S->pluginHookedBits & CommandHookBit(fn));
}
void ResetInterpState();

inline std::atomic_ref<uint32_t> TrapWord() { return std::atomic_ref<uint32_t>(gInterpState.trap); }
inline uint32_t LoadTrap() { return TrapWord().load(std::memory_order_relaxed); }
void SetTrapBits(uint32_t bits);
void ClearTrapBits(uint32_t bits);

// Line events on request. With the gate on, an initialised line hook alone
// is called only at the first line event after a request, instead of at
// every one; the event pump's ticker requests one each millisecond.
// RequestLineEvent and WaitForLineEventTurn may be called from any thread.
void SetLineEventGate(vcState* L, int on);
int IsLineEventGateOn();
void RequestLineEvent();
// Returns once no request is pending, or once `cancel` is set and the
// pending request was dropped (ClearTrapBits).
void WaitForLineEventTurn(const std::atomic<bool>& cancel);
