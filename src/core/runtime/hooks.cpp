/*
 * Keeps plugin hooks of all kinds in one linked list, in the order they were added, and calls
 * those of one kind on request. CallHooks first tests the per-kind counter in vcListedHooks and
 * enters CallListedHooks only when it is not zero, so AddHook, RemoveHook and FreeHooks must keep
 * the counters in step with the list. CallOne picks the function pointer and the arguments that
 * fit the kind.
 */
#include "core/runtime/hooks.h"

#include "core/host/foreign.h"
#include "core/runtime/memory.h"

uint32_t vcListedHooks[HOOK_LASTKIND + 1];

namespace {

struct vcHookState {
    vcHook* hookList = nullptr;
};

vcHookState& HookState() {
    static vcHookState state;
    return state;
}

// Compares addresses only and never reads through `hook`, so a null or already removed record is
// simply not found.
bool InList(const vcHook* hook) {
    for (const vcHook* h = HookState().hookList; h; h = h->next) {
        if (h == hook) return true;
    }
    return false;
}

void* EntryOf(const vcHook* h) {
    switch (h->kind) {
    case HOOK_LOOP: return reinterpret_cast<void*>(h->loopFn);
    case HOOK_EVENTPUMP: return reinterpret_cast<void*>(h->pumpFn);
    case HOOK_GENERIC: return reinterpret_cast<void*>(h->genericFn);
    case HOOK_LATIN1: return reinterpret_cast<void*>(h->latin1Fn);
    default: return reinterpret_cast<void*>(h->handlerFn);
    }
}

// A missing function gives -1 for HOOK_LOOP and 0 for the other kinds, because CallListedHooks
// repeats a loop hook as long as it returns 0.
intptr_t CallOne(const vcHook* h, void* p1, void* p2, intptr_t p3) {
    if (h->foreignCall) {
        void* entry = EntryOf(h);
        switch (h->kind) {
        case HOOK_LOOP: return CallForeignPlugin(entry, 1, h->userData);
        case HOOK_EVENTPUMP: return CallForeignPlugin(entry, 2, p1, h->userData);
        case HOOK_EVENTHANDLER: return CallForeignPlugin(entry, 3, p2, p3, h->userData);
        default: return CallForeignPlugin(entry, 2, p3, h->userData);
        }
    }
    switch (h->kind) {
    case HOOK_LOOP: return h->loopFn ? h->loopFn(h->userData) : -1;
    case HOOK_EVENTPUMP: return h->pumpFn ? h->pumpFn(p1, h->userData) : 0;
    case HOOK_GENERIC: return h->genericFn ? h->genericFn(p3, h->userData) : 0;
    case HOOK_LATIN1: return h->latin1Fn ? h->latin1Fn(p3, h->userData) : 0;
    default: return h->handlerFn ? h->handlerFn(p2, p3, h->userData) : 0;
    }
}

}  // namespace

vcHook* AddHook(uint32_t kind, vcHookFunction function, void* userData, uint32_t foreignCall) {
    if (kind > HOOK_LASTKIND) return nullptr;
    // The cleared block leaves `next` null, which ends the list, `disabled` at 0 and the function
    // pointers of the other kinds null.
    auto* hook = static_cast<vcHook*>(AllocHostMem(sizeof(vcHook), 1));
    if (!hook) return nullptr;
    hook->kind = kind;
    hook->foreignCall = foreignCall;
    hook->userData = userData;
    switch (kind) {
    case HOOK_LOOP: hook->loopFn = reinterpret_cast<vcHookLoopFn>(function); break;
    case HOOK_EVENTPUMP: hook->pumpFn = reinterpret_cast<vcHookPumpFn>(function); break;
    case HOOK_GENERIC: hook->genericFn = reinterpret_cast<vcHookValueFn>(function); break;
    case HOOK_LATIN1: hook->latin1Fn = reinterpret_cast<vcHookValueFn>(function); break;
    default: hook->handlerFn = reinterpret_cast<vcHookHandlerFn>(function); break;
    }
    vcHook** link = &HookState().hookList;
    while (*link) link = &(*link)->next;
    *link = hook;
    vcListedHooks[kind]++;
    return hook;
}

void RemoveHook(vcHook* hook) {
    // Walking the links instead of the nodes lets the first hook be unlinked like any other. The
    // record's fields are read only once it is found in the list.
    for (vcHook** link = &HookState().hookList; *link; link = &(*link)->next) {
        if (*link == hook) {
            *link = hook->next;
            vcListedHooks[hook->kind]--;
            FreeHostMem(hook);
            return;
        }
    }
}

// A disabled hook stays in the list and in its kind's counter, so CallListedHooks is still entered
// and skips it there.
void SetHookDisabled(vcHook* hook, uint32_t disabled) {
    if (InList(hook)) hook->disabled = disabled;
}

intptr_t CallListedHooks(void* p1, uint32_t kind, void* p2, intptr_t p3) {
    // Take the successor first: a hook may remove itself.
    for (vcHook *h = HookState().hookList, *next; h; h = next) {
        next = h->next;
        if (h->disabled || h->kind != kind) continue;
        if (kind == HOOK_LOOP) {
            // A foreign call does nothing here and gives 0: repeating it
            // would never end.
            if (h->foreignCall) {
                CallOne(h, p1, p2, p3);
                return 0;
            }
            intptr_t result;
            while ((result = CallOne(h, p1, p2, p3)) == 0) {
            }
            // Only the first enabled loop hook runs, since both paths return. Results 0, 0, 5 mean
            // three calls and give 5; -1 ends the loop but is reported as 0.
            return result == -1 ? 0 : result;
        }
        intptr_t result = CallOne(h, p1, p2, p3);
        // The first pump hook with a nonzero result keeps later ones from running; results of the
        // remaining kinds are dropped.
        if (kind == HOOK_EVENTPUMP && result != 0) return result;
    }
    return 0;
}

void FreeHooks() {
    FreeHostList(HookState().hookList);
    // With the counters at 0, CallHooks returns without a walk.
    for (uint32_t& n : vcListedHooks) n = 0;
}
