// Hooks: plugin functions called at fixed points of the runtime. Main
// thread only; the list is not locked.
#pragma once

#include <cstdint>

// Kinds and who fires them.
enum : uint32_t {
    HOOK_LOOP = 0,          // not fired by the system: f(user) repeated while it returns 0
    HOOK_EVENTPUMP = 1,     // every pass of the event pump: f(state, user)
    HOOK_GENERIC = 2,       // not fired by the system: f(p3, user)
    HOOK_LATIN1 = 3,        // after the switch to ISO 8859-1: f(p3, user)
    HOOK_EVENTHANDLER = 4,  // adapter display's handler state changed: f(p2, p3, user)
    HOOK_LASTKIND = 4,
};

using vcHookLoopFn = intptr_t (*)(void* user);
using vcHookPumpFn = intptr_t (*)(void* state, void* user);
using vcHookValueFn = intptr_t (*)(intptr_t p3, void* user);
using vcHookHandlerFn = intptr_t (*)(void* p2, intptr_t p3, void* user);
// AddHook takes any of the above through this type.
using vcHookFunction = void (*)();

struct vcHook {
    vcHook* next;
    uint32_t kind;
    uint32_t foreignCall;  // call through CallForeignPlugin
    void* userData;
    uint32_t disabled;
    vcHookLoopFn loopFn;
    vcHookPumpFn pumpFn;
    vcHookValueFn genericFn;
    vcHookValueFn latin1Fn;
    vcHookHandlerFn handlerFn;
};

// Appends a hook; null for a kind above 4 or when memory is short.
vcHook* AddHook(uint32_t kind, vcHookFunction function, void* userData, uint32_t foreignCall);
// Unlinks and frees the hook; a record not in the list is ignored.
void RemoveHook(vcHook* hook);
// Stores the flag when the record is in the list.
void SetHookDisabled(vcHook* hook, uint32_t disabled);
// Hooks of each kind in the list, enabled or not.
extern uint32_t vcListedHooks[HOOK_LASTKIND + 1];
inline bool AnyHooksListed(uint32_t kind) { return kind <= HOOK_LASTKIND && vcListedHooks[kind] != 0; }
intptr_t CallListedHooks(void* p1, uint32_t kind, void* p2, intptr_t p3);
// Calls the enabled hooks of `kind` in order; 0, or the result that stopped
// the walk (kinds 0 and 1). The event pump asks at every script line and
// mostly has none to call: that costs one test, not a walk.
inline intptr_t CallHooks(void* p1, uint32_t kind, void* p2, intptr_t p3) {
    return AnyHooksListed(kind) ? CallListedHooks(p1, kind, p2, p3) : 0;
}
// Frees every hook.
void FreeHooks();
