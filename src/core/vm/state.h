// The VM state: one vcState per thread, one vcGlobalState per VM. Opening and
// closing, the allocator with exact byte accounting, stack growth, closures,
// upvalues, userdata and the value conversions every other VM module uses.
#pragma once

#include <cstdarg>

#include "core/vm/object.h"

// Stack and call limits.
constexpr int VM_STACK_INITIAL = 45;
constexpr int VM_STACK_RESERVE = 6;      // slots kept above the last usable one
constexpr int VM_CALLINFO_INITIAL = 8;
constexpr int VM_CALLINFO_MAX = 4096;
constexpr int VM_FRAME_MAX = 2048;       // slots per frame (CheckStackSpace)
constexpr int VM_MINSTACK = 20;          // free slots of a native function or hook
constexpr int VM_NATIVE_DEPTH_RAISE = 200;
constexpr int VM_NATIVE_DEPTH_THROW = 224;
constexpr int VM_STRINGTABLE_INITIAL = 32;

// Pseudo-indices of the stack API.
constexpr int VM_REGISTRYINDEX = -10000;
constexpr int VM_GLOBALSINDEX = -10001;
inline int UpValueIndex(int n) { return VM_GLOBALSINDEX - n; }

// Metamethod events, in the order their names are interned.
enum vcTagMethod : int {
    TM_INDEX, TM_NEWINDEX, TM_GC, TM_MODE, TM_EQ, TM_ADD, TM_SUB, TM_MUL,
    TM_DIV, TM_DIVINT, TM_MOD, TM_LSH, TM_RSH, TM_OR, TM_AND, TM_XOR,
    TM_POW, TM_UNM, TM_NOT, TM_LT, TM_LE, TM_CONCAT, TM_CALL,
    TM_COUNT
};

// One active protected run (RunProtected); the C++ exception does the jump.
struct vcErrorJump {
    vcErrorJump* previous;
    vcErrorCode status;
};

using vcPanicFn = int (*)(vcState* L, vcErrorCode code);

struct vcStringTable {
    vcGCObject** buckets;
    uint32_t count;     // strings
    int32_t size;       // buckets by the resize rules (and counted), a power of two
    // Buckets allocated: size, or twice size after a shrink, so that a heap
    // going up and down across one step does not rehash at every collection.
    int32_t capacity;
};

struct vcByteBuffer {
    char* data;
    size_t size;
};

// The strings of one length (VM_LONG_STRING bytes or more): how many there
// are, and the one among them without a hash, if any.
struct vcLengthEntry {
    uint32_t length;  // 0: a free slot
    uint32_t count;
    vcString* unhashed;
};

// Open addressing by length, a power of two of slots.
struct vcLengthIndex {
    vcLengthEntry* entries;
    uint32_t size;
    uint32_t used;
    uint32_t peak;  // most entries in use since the last collection
};

// Records of one size from slabs: freed ones wait for reuse.
struct vcRecordPool {
    vcGCObject* spare;
    struct vcStringSlab* slabs;
};
constexpr int VM_STRING_POOLS = 9;

struct vcGlobalState {
    vcStringTable strings;
    vcLengthIndex longStrings;
    vcGCObject* objects;       // tables, closures, prototypes, threads, closed upvalues, shared and loose strings
    vcGCObject* userData;
    vcGCObject* finalizeList;  // unreached userdata waiting for "__gc"
    vcByteBuffer buffer;       // concatenation
    // Records of shared strings, then strings of up to 127 bytes by 16
    // bytes of size.
    vcRecordPool stringPools[VM_STRING_POOLS];
    // Byte counts are 64-bit on this host so a large heap cannot wrap them.
    size_t gcThreshold;        // SIZE_MAX: never
    size_t bytesInUse;
    vcPanicFn panic;
    vcValue registry;
    vcValue defaultMetatable;
    vcValue traversalStep;     // TableTraversalStep as a function value, made when first needed
    vcState* mainThread;
    vcNode dummyNode;
    vcString* tmNames[TM_COUNT];
    int64_t failAllocationsAfter;  // tests only: growing allocations left before ERR_MEM; -1 off
    size_t allocationLimit;        // tests and fuzzing: bytesInUse may not pass it; 0 off
};

struct vcState : vcGCObject {
    vcValue* top;
    vcValue* base;
    vcGlobalState* g;
    vcCallInfo* ci;
    vcValue* stackLast;        // stack + stackSize - 6 (stack + size - 1 after a caught error)
    vcValue* stack;
    int32_t stackSize;
    vcCallInfo* endCi;
    vcCallInfo* baseCi;
    uint16_t ciCount;
    uint16_t nativeDepth;
    uint8_t hookMask;          // 1 call, 2 return, 4 line, 8 count
    uint8_t allowHook;
    uint8_t hookInit;
    int32_t baseHookCount;
    int32_t hookCount;
    vcHookFn hook;
    vcValue globals;
    vcUpVal* openUpvalues;     // sorted by slot, highest first
    vcGCObject* gcList;
    vcErrorJump* errorJump;
    ptrdiff_t errorFunction;
};

// --- opening and closing -------------------------------------------------
// Null when memory runs out while opening.
vcState* OpenVM();
// Runs every pending finaliser, then frees everything.
void CloseVM(vcState* L);
void CloseState(vcState* L);
vcState* NewThreadState(vcState* L);
void FreeThread(vcState* L, vcState* L1);

// --- allocation ------------------------------------------------------------
// Every VM block goes through here with its exact old size. Null L: no
// accounting and null on failure; otherwise failure throws ERR_MEM.
void* ReallocVM(vcState* L, void* block, size_t oldSize, size_t newSize);
// Whether a growing allocation is refused: the failures tests inject and the
// allocation limit. In line: every short string asks.
inline bool RefuseVMAllocation(vcState* L, size_t oldSize, size_t newSize) {
    if (!L || !L->g || newSize <= oldSize) return false;
    vcGlobalState* g = L->g;
    return (g->failAllocationsAfter >= 0 && g->failAllocationsAfter-- == 0) ||
           (g->allocationLimit && g->bytesInUse - oldSize + newSize > g->allocationLimit);
}
// Counts a block resized as ReallocVM would, refused and raised the same way,
// for memory the caller keeps elsewhere.
void CountVMBlock(vcState* L, size_t oldSize, size_t newSize);
// count * size + extra, checked; an impossible size raises ERR_MEM.
size_t CheckedVMSize(vcState* L, size_t count, size_t size, size_t extra = 0);

// --- stack -----------------------------------------------------------------
void GrowStack(vcState* L, int n);
void ResizeStack(vcState* L, int newSize);
// Points the state at a copy of its stack (stackSize already set for it).
void RebaseStack(vcState* L, vcValue* old, vcValue* stack);
void ResizeCallInfo(vcState* L, int newCount);
// Internal pushes: make sure n slots are free below the last usable slot.
inline void EnsureStack(vcState* L, int n) {
    if (L->stackLast - L->top <= n) GrowStack(L, n);
}

// --- objects -----------------------------------------------------------------
vcClosure* NewScriptClosure(vcState* L, int upvalueCount, const vcValue* globals);
vcClosure* NewNativeClosure(vcState* L, int upvalueCount);
void FreeClosure(vcState* L, vcClosure* c);
vcProto* NewProto(vcState* L);
void FreeProto(vcState* L, vcProto* p);
vcUpVal* FindUpValue(vcState* L, vcValue* slot);
void CloseUpValues(vcState* L, vcValue* level);
vcUserData* NewUserDataObject(vcState* L, size_t length);
int RawEqualValues(const vcValue* a, const vcValue* b);

// --- conversions -------------------------------------------------------------
// Number value of a number, nil (0) or numeric string, else null.
const vcValue* ValueToNumber(const vcValue* o, vcValue* scratch);
// "$hex", "0xhex" (unsigned 32-bit), else strtod; trailing blanks only.
int StringToNumber(const char* s, double* out);
// Number -> interned "%.14g" string, nil -> "", in place; 0 for other types.
int NumberToString(vcState* L, vcValue* o);
int Log2(uint32_t x);
void ChunkId(char* out, const char* source, size_t bufferSize);
// Supports %d %c %f %s %%; pushes the result and returns its characters.
const char* FormatVMString(vcState* L, const char* format, va_list args);
