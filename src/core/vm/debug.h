// The debug interface: call levels, source positions, function and variable
// names read from the bytecode, and the one hook that observes calls,
// returns, lines and instruction counts.
#pragma once

#include "core/vm/state.h"

constexpr int VM_IDSIZE = 60;

// Hook events and mask bits.
enum : int { HOOK_CALL = 0, HOOK_RET = 1, HOOK_LINE = 2, HOOK_COUNT = 3, HOOK_TAILRET = 4 };
enum : int { MASK_CALL = 1, MASK_RET = 2, MASK_LINE = 4, MASK_COUNT = 8 };

struct vcDebugInfo {
    int event;
    const char* name;      // null when unknown
    const char* namewhat;  // "global", "local", "method", "field", "" or null
    const char* what;      // "Vellacort", "main", "C" or "tail"
    const char* source;
    int currentLine;       // -1 when none applies
    int upvalueCount;
    int lineDefined;       // -1 for native functions and tail calls
    char shortSource[VM_IDSIZE];
    int ciIndex;           // private: 0 stands for a lost tail call
};

// Level 0 is the running function; 0 when the level is deeper than the chain.
int GetStack(vcState* L, int level, vcDebugInfo* ar);
// Options S, f, l, n, u; with a leading ">" the function on the top is
// described and popped. 0 when an unknown letter was given.
int GetInfo(vcState* L, const char* options, vcDebugInfo* ar);
// Name of local n (1-based) active at the level's current instruction; its
// value is pushed. SetLocal pops the top value into it (not into "(" names).
const char* GetLocal(vcState* L, const vcDebugInfo* ar, int n);
const char* SetLocal(vcState* L, const vcDebugInfo* ar, int n);
// Index of the instruction being executed; -1 for a native function.
int GetCurrentPc(vcState* L, vcCallInfo* ci);
const char* GetLocalName(const vcProto* p, int n, int pc);
// "local", "global", "field", "method" or null, with the name in *name.
const char* GetObjectName(vcState* L, vcCallInfo* ci, int reg, const char** name);

// Installs hook and mask (removes the hook when either is 0); always 1.
int SetHook(vcState* L, vcHookFn hook, int mask, int count);
// Calls the hook when allowed; throws ERR_USERABORT when the script was asked
// to quit meanwhile, or the code the hook stored.
void CallHook(vcState* L, int event, int line);
void InitHooks(vcState* L);
