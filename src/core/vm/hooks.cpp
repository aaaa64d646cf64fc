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
    vcInterpState* S = GetInterpState();
    if (mask & (MASK_LINE | MASK_COUNT)) S->trap |= VMTRAP_HOOK;
    else S->trap &= ~VMTRAP_HOOK;
    return 1;
}

void CallHook(vcState* L, int event, int line) {
    if (!L->hook || !L->allowHook) return;
    ptrdiff_t top = L->top - L->stack;
    ptrdiff_t ciTop = L->ci->top - L->stack;
    vcDebugInfo ar{};
    ar.event = event;
    ar.currentLine = event == HOOK_LINE ? line : -1;
    ar.ciIndex = event == HOOK_TAILRET ? 0 : int(L->ci - L->baseCi);
    EnsureStack(L, VM_MINSTACK);
    if (L->ci->top < L->top + VM_MINSTACK) L->ci->top = L->top + VM_MINSTACK;
    L->allowHook = 0;
    vcErrorCode error = 0;
    L->hook(L, &ar, &error);
    // allowHook stays 0 when this throws; the protected run restores it.
    if (IsQuitRequested()) Throw(L, ERR_USERABORT);
    if (error != 0) Throw(L, error);
    L->allowHook = 1;
    L->ci->top = L->stack + ciTop;
    L->top = L->stack + top;
}

void InitHooks(vcState* L) {
    for (vcCallInfo* ci = L->baseCi + 1; ci <= L->ci; ci++)
        if (!(ci->state & CIST_NATIVE)) ci->hookPc = ci->savedPc;
    L->hookInit = 1;
}
