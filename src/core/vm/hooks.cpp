#include "core/vm/debug.h"
#include "core/vm/errors.h"
#include "core/vm/interp.h"

int SetHook(vcState* L, vcHookFn hook, int mask, int count) {
    if (!hook || mask == 0) {
        hook = nullptr;
        mask = 0;
    }
    L->hook = hook;
    L->hookMask = uint8_t(mask);
    L->baseHookCount = count;
    L->hookCount = count;
    L->hookInit = 0;
    // The general trace runs until the first line event initialises.
    ClearTrapBits(VMTRAP_HOOK | VMTRAP_LINE);
    if (mask & (MASK_LINE | MASK_COUNT)) SetTrapBits(VMTRAP_HOOK);
    return 1;
}

void CallHook(vcState* L, int event, int line) {
    if (!L->hook || !L->allowHook) return;
    ptrdiff_t top = L->top - L->stack;
    ptrdiff_t ciTop = L->ci->top - L->stack;
    // Only what a hook reads without GetInfo; GetInfo fills the rest.
    vcDebugInfo ar;
    ar.event = event;
    ar.name = nullptr;
    ar.namewhat = nullptr;
    ar.what = nullptr;
    ar.source = nullptr;
    ar.currentLine = event == HOOK_LINE ? line : -1;
    ar.upvalueCount = 0;
    ar.lineDefined = 0;
    ar.shortSource[0] = '\0';
    ar.ciIndex = event == HOOK_TAILRET ? 0 : int(L->ci - L->baseCi);
    EnsureStack(L, VM_MINSTACK);
    if (L->ci->top < L->top + VM_MINSTACK) L->ci->top = L->top + VM_MINSTACK;
    L->allowHook = 0;
    vcErrorCode error = 0;
    L->hook(L, &ar, &error);
    // allowHook stays 0 when this throws; the protected run restores it.
    if (LoadTrap() & VMTRAP_QUIT) Throw(L, ERR_USERABORT);
    if (error != 0) Throw(L, error);
    L->allowHook = 1;
    L->ci->top = L->stack + ciTop;
    L->top = L->stack + top;
}

void InitHooks(vcState* L) {
    for (vcCallInfo* ci = L->baseCi + 1; ci <= L->ci; ci++)
        if (!(ci->state & CIST_NATIVE)) ci->hookPc = ci->savedPc;
    L->hookInit = 1;
    // A line hook alone is traced by the interpreter's own bookkeeping; behind
    // the gate it waits for a request.
    if ((L->hookMask & (MASK_LINE | MASK_COUNT)) == MASK_LINE) {
        ClearTrapBits(VMTRAP_HOOK);
        if (!IsLineEventGateOn()) SetTrapBits(VMTRAP_LINE);
    }
}
