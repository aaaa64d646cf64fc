// VM-call hooks: a plugin may take over the call of chosen command
// functions and see the errors raised while its hook function runs. The
// VM's call path asks CallPluginVMHook for every command call while any
// hook exists; the error path asks CallPluginErrorHook. An error still
// unwinds to the hook's protected call: no hook resumes the VM.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

// Appends a record; null without memory. The two words are not used.
vcVMCallHook* CreateVMCallHook(intptr_t unused1, intptr_t unused2, vcVMHookFn hook, vcVMErrorHookFn errorHook,
                               void* userData);
// Unlinks the record and frees it with its function list.
void FreeVMCallHook(vcVMCallHook* hook);
// 1 when the function is in the list (added now or before), 0 without memory.
int32_t AddHookedFunction(vcVMCallHook* hook, vcPluginCommandFn function);
void SetVMErrorHook(vcVMCallHook* hook, vcVMErrorHookFn errorHook);
vcVMErrorHookFn GetVMErrorHook(vcVMCallHook* hook);
void SetVMHookDisabled(vcVMCallHook* hook, uint32_t disabled);

// The first enabled record whose list holds the function runs its hook
// function instead of the handler: 1 with its result, else 0.
int CallPluginVMHook(vcState* L, vcPluginCommandFn function, int* result);
// With a hook running that has an error hook: calls it, 1; else 0.
int CallPluginErrorHook(vcState* L, int32_t code);

// The hook that is running, or null.
vcVMCallHook* GetCurrentVMCallHook();
// Frees every record (shutdown, tests).
void FreeVMCallHooks();
