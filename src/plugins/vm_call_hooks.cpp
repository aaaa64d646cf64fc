/*
 * Keeps the list of plugin hooks and connects it to the interpreter and to the VM's error path.
 * Each change to the list or to a hook's functions ends in UpdateSeams, which installs or removes
 * the two entry points and rebuilds the bit filter. A command call then reaches CallPluginVMHook,
 * which runs the first matching hook under protection. While that hook runs it is the current
 * hook, and this is how CallPluginErrorHook knows whose error function to call.
 */
#include "plugins/vm_call_hooks.h"

#include "core/runtime/memory.h"
#include "core/vm/errors.h"
#include "core/vm/interp.h"

namespace {

struct vcVMCallHookState {
    // Owns its records and their function lists. The order matters: the earliest enabled hook that
    // lists a function takes the call.
    vcVMCallHook* pluginHookList = nullptr;  // creation order
    vcVMCallHook* currentHook = nullptr;
};

vcVMCallHookState& State() {
    static vcVMCallHookState state;
    return state;
}

int VMHookSeam(vcState* L, vcCommandFn fn, int* result) { return CallPluginVMHook(L, fn, result); }

int ErrorHookSeam(vcState* L, vcErrorCode code) { return CallPluginErrorHook(L, static_cast<int32_t>(code)); }

// The VM asks only while a hook exists, and only for functions whose bit
// some hook's list sets, so calls of other commands cost next to nothing.
void UpdateSeams() {
    bool any = State().pluginHookList != nullptr;
    // Rebuilt from nothing each time, because functions may share a bit and clearing one hook's
    // bits could hide another's. The bits only filter; HasFunction makes the exact test.
    uint64_t bits = 0;
    for (const vcVMCallHook* hook = State().pluginHookList; hook; hook = hook->next)
        for (const vcHookedFunction* f = hook->functions; f; f = f->next) bits |= CommandHookBit(f->function);
    GetInterpState()->pluginVMHook = any ? VMHookSeam : nullptr;
    GetInterpState()->pluginHookedBits = bits;
    GetVMErrorState()->services.pluginErrorHook = any ? ErrorHookSeam : nullptr;
}

bool HasFunction(const vcVMCallHook* hook, vcPluginCommandFn function) {
    for (const vcHookedFunction* f = hook->functions; f; f = f->next)
        if (f->function == function) return true;
    return false;
}

// The current hook is none again when the hook function returns or unwinds.
struct vcCurrentHookScope {
    explicit vcCurrentHookScope(vcVMCallHook* hook) { State().currentHook = hook; }
    ~vcCurrentHookScope() { State().currentHook = nullptr; }
};

// Carries the call into the captureless lambda and the hook's result back out.
struct vcHookCall {
    vcVMCallHook* hook;
    vcPluginCommandFn function;
    int result;
};

}  // namespace

vcVMCallHook* CreateVMCallHook(intptr_t, intptr_t, vcVMHookFn hook, vcVMErrorHookFn errorHook, void* userData) {
    auto* record = static_cast<vcVMCallHook*>(AllocHostMem(sizeof(vcVMCallHook), 1));
    if (!record) return nullptr;
    record->hook = hook;
    record->errorHook = errorHook;
    record->userData = userData;
    // Walks the links rather than the records, so an empty list needs no case of its own.
    vcVMCallHook** tail = &State().pluginHookList;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
    // Has to follow the linking, since it reads the list to decide whether the VM should ask at
    // all.
    UpdateSeams();
    return record;
}

void FreeVMCallHook(vcVMCallHook* hook) {
    if (!hook) return;
    // `at` points to the link that leads to the record, so removing the first one works like
    // removing a later one.
    for (vcVMCallHook** at = &State().pluginHookList; *at; at = &(*at)->next) {
        if (*at != hook) continue;
        *at = hook->next;
        break;
    }
    // Without this, an error raised after a hook freed itself would be sent to a freed record.
    if (State().currentHook == hook) State().currentHook = nullptr;
    FreeHostList(hook->functions);
    FreeHostMem(hook);
    // Removing the last record takes both entry points out again.
    UpdateSeams();
}

int32_t AddHookedFunction(vcVMCallHook* hook, vcPluginCommandFn function) {
    // A function already listed counts as success and adds no second node.
    if (HasFunction(hook, function)) return 1;
    auto* node = static_cast<vcHookedFunction*>(AllocHostMem(sizeof(vcHookedFunction), 1));
    if (!node) return 0;
    node->function = function;
    vcHookedFunction** tail = &hook->functions;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    // The new function's bit must be in the filter, or the VM would not ask for it.
    UpdateSeams();
    return 1;
}

void SetVMErrorHook(vcVMCallHook* hook, vcVMErrorHookFn errorHook) { hook->errorHook = errorHook; }

vcVMErrorHookFn GetVMErrorHook(vcVMCallHook* hook) { return hook->errorHook; }

void SetVMHookDisabled(vcVMCallHook* hook, uint32_t disabled) { hook->disabled = disabled; }

int CallPluginVMHook(vcState* L, vcPluginCommandFn function, int* result) {
    for (vcVMCallHook* hook = State().pluginHookList; hook; hook = hook->next) {
        // A disabled record is passed over, so a later one that lists the function can take the
        // call. Its bits stay in the filter meanwhile.
        if (hook->disabled || !HasFunction(hook, function)) continue;
        vcHookCall call{hook, function, 0};
        // An error raised while the hook runs ends here, as its result.
        vcErrorCode raised = RunProtected(
            L,
            [](vcState* L1, void* data) {
                auto* c = static_cast<vcHookCall*>(data);
                // Lives inside the protected function, so the current hook is set only while the
                // hook function runs.
                vcCurrentHookScope scope(c->hook);
                c->result = c->hook->hook(c->hook, L1, c->function, c->hook->userData);
            },
            &call);
        *result = raised ? static_cast<int>(raised) : call.result;
        return 1;
    }
    return 0;
}

int CallPluginErrorHook(vcState* L, int32_t code) {
    vcVMCallHook* hook = State().currentHook;
    // Errors outside a running hook, or in one without an error function, get 0.
    if (!hook || !hook->errorHook) return 0;
    hook->errorHook(hook, L, code, hook->userData);
    return 1;
}

vcVMCallHook* GetCurrentVMCallHook() { return State().currentHook; }

void FreeVMCallHooks() {
    vcVMCallHook* hook = State().pluginHookList;
    // The list is detached before anything is freed, so the shared state does not point at freed
    // records.
    State().pluginHookList = nullptr;
    State().currentHook = nullptr;
    while (hook) {
        // Read before the record is freed, because the link is part of it.
        vcVMCallHook* next = hook->next;
        FreeHostList(hook->functions);
        FreeHostMem(hook);
        hook = next;
    }
    UpdateSeams();
}
