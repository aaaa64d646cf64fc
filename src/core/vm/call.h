// The call machinery: calling values from native code, preparing script
// frames and calling command functions (PreCall/PostCall), protected runs,
// and the script error handler that a failing command may reach.
#pragma once

#include <cstddef>

#include "core/vm/errors.h"
#include "core/vm/state.h"

// Calls the function at `func` with the values above it up to top; leaves
// `wanted` results (-1: all) from `func` on. Returns the pending error code of
// a command that returned one nobody handled, else 0.
vcErrorCode CallValue(vcState* L, vcValue* func, int wanted);

// PreCall results besides a stack offset (> 0) of a native's first result.
constexpr ptrdiff_t VM_PRECALL_SCRIPT = 0;   // script frame prepared
constexpr ptrdiff_t VM_PRECALL_GOSUB = -1;   // command asks for a subroutine, return after the call
constexpr ptrdiff_t VM_PRECALL_REDO = -2;    // ... return to the instruction before the call
// errorCodeMode: OP_CALLERR/OP_TAILCALLERR (an error code becomes the result,
// success puts 0 before the results). *pending receives an unhandled code.
ptrdiff_t PreCall(vcState* L, vcValue* func, vcErrorCode* pending, int errorCodeMode);
// Pops the current call record and moves at most `wanted` results (-1: all)
// from stack offset `first` (<= 0 or >= top: none) to its function slot.
void PostCall(vcState* L, int wanted, ptrdiff_t first);
// The call record of a script frame at base with its arguments up to top
// (no more than its parameters): the registers above them start as nil.
inline void OpenScriptFrame(vcState* L, vcValue* base, const vcProto* p) {
    vcCallInfo* ci = ++L->ci;
    ci->base = base;
    ci->top = base + p->maxStackSize;
    ci->savedPc = p->code;
    ci->livePc = nullptr;
    ci->hookPc = nullptr;
    ci->tailCalls = 0;
    ci->state = CIST_SAVEDPC;
    L->base = base;
    for (vcValue* v = L->top; v < ci->top; v++) SetNil(v);
    L->top = ci->top;
}
// PostCall's move, without the return hook: results from `first` up to top.
inline void ReturnValues(vcState* L, vcValue* first, int wanted) {
    vcCallInfo* ci = L->ci;
    vcValue* result = ci->base - 1;
    L->ci = ci - 1;
    L->base = L->ci->base;
    for (; wanted != 0 && first < L->top; wanted--) *result++ = *first++;
    for (; wanted > 0; wanted--) SetNil(result++);
    L->top = result;
}
// Ends a command that a call instruction (not in error-code mode) ran and
// that returned `result`: PostCall for `wanted` results; top is left at the
// frame top unless all results were wanted, and a code the command returned
// that no handler took is raised. 0; a subroutine request (VM_PRECALL_GOSUB or
// VM_PRECALL_REDO) after its results were dropped; 1 when the results lie
// above top (nothing popped).
ptrdiff_t FinishCommand(vcState* L, int result, int wanted);
// The call record of a command at func, its arguments up to top (room for
// its pushes made already).
inline void OpenNativeRecord(vcState* L, vcValue* func) {
    vcCallInfo* ci = ++L->ci;
    ci->base = func + 1;
    ci->top = L->top + VM_MINSTACK;
    ci->state = CIST_NATIVE;
    ci->savedPc = nullptr;
    ci->livePc = nullptr;
    ci->hookPc = nullptr;
    ci->tailCalls = 0;
    L->base = ci->base;
}
// Runs the script frame PreCall prepared until it returns; the stack offset
// of its first result (top when it ended early without values).
ptrdiff_t RunInterpreter(vcState* L);

// RunProtected that also restores the call records, native-call depth, hook
// permission and subroutine stack after an error; oldTop (stack offset) is
// where upvalues are closed. Top is left to the caller.
vcErrorCode ProtectedRun(vcState* L, vcProtectedFn fn, void* data, ptrdiff_t oldTop, ptrdiff_t errorFunction);

// Whether a failing command goes to the script's error handler now, and the
// call of that handler (a result count 0..999, or an error code).
int HasErrorHandler();
int InvokeErrorHandler(vcState* L, vcErrorCode code);

// The results a command function may return.
inline bool IsErrorResult(int r) { return r >= 1000 || r <= -3; }
