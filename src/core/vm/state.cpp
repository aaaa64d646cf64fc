/*
 * Builds and tears down the VM and its threads, and supplies the memory, stack and object
 * primitives they rest on. OpenVM sets up the shared state inside a protected run; CloseVM runs
 * the finalisers and then lets CloseState free what is left. Allocations adjust bytesInUse in the
 * global state, which is why callers pass exact old sizes. New objects are linked into lists
 * headed there, while open upvalues stay on their thread until CloseUpValues moves them over.
 */
#include "core/vm/state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "core/vm/table.h"

namespace {

// One allocation holds the largest block the 32-bit accounting of the format
// could express; anything beyond is out of memory.
constexpr size_t VM_MAX_BLOCK = 4294967293u;

// L is charged for the memory and L1 receives it; for the main thread they are the same. With 45
// slots and a reserve of 6, stackLast is slot 39; base is slot 1 and the first frame's top is slot
// 21.
void InitStack(vcState* L1, vcState* L) {
    L1->baseCi = static_cast<vcCallInfo*>(
        ReallocVM(L, nullptr, 0, VM_CALLINFO_INITIAL * sizeof(vcCallInfo)));
    std::memset(L1->baseCi, 0, VM_CALLINFO_INITIAL * sizeof(vcCallInfo));
    L1->ciCount = VM_CALLINFO_INITIAL;
    L1->ci = L1->baseCi;
    L1->endCi = L1->baseCi + VM_CALLINFO_INITIAL - 1;
    L1->stack = static_cast<vcValue*>(
        ReallocVM(L, nullptr, 0, VM_STACK_INITIAL * sizeof(vcValue)));
    L1->stackSize = VM_STACK_INITIAL;
    L1->stackLast = L1->stack + (VM_STACK_INITIAL - VM_STACK_RESERVE);
    // The new block is uninitialised, so each slot needs a valid type tag before anything reads
    // it.
    for (int i = 0; i < VM_STACK_INITIAL; i++) SetNil(L1->stack + i);
    L1->ci->state = CIST_NATIVE;
    L1->ci->base = L1->stack + 1;
    L1->ci->top = L1->ci->base + VM_MINSTACK;
    L1->top = L1->base = L1->stack + 1;
}

void ResetThreadFields(vcState* L1) {
    L1->type = VMT_THREAD;
    L1->mark = 0;
    L1->allowHook = 1;
    SetNil(&L1->globals);
}

void OpenVMBody(vcState* L, void*) {
    vcGlobalState* g = static_cast<vcGlobalState*>(ReallocVM(nullptr, nullptr, 0, sizeof(vcGlobalState)));
    if (!g) Throw(L, ERR_MEM);
    std::memset(g, 0, sizeof *g);
    L->g = g;
    g->mainThread = L;
    g->panic = DefaultPanic;
    g->gcThreshold = SIZE_MAX;  // no collection while opening
    // The memset left 0 here, which RefuseVMAllocation takes as an order to refuse the next
    // growing allocation.
    g->failAllocationsAfter = -1;
    SetNil(&g->registry);
    SetNil(&g->defaultMetatable);
    SetNil(&g->traversalStep);
    SetNil(&g->dummyNode.key);
    SetNil(&g->dummyNode.value);
    // Both blocks were allocated before there was a counter, so they are added by hand.
    g->bytesInUse = sizeof(vcState) + sizeof(vcGlobalState);
    InitStack(L, L);
    vcTable* meta = NewTableObject(L, 0, 0);
    // The default metatable is its own metatable, and NewUserDataObject gives it to new userdata.
    meta->metatable = meta;
    SetObject(&g->defaultMetatable, meta);
    SetObject(&L->globals, NewTableObject(L, 0, 4));
    SetObject(&g->registry, NewTableObject(L, 4, 4));
    ResizeStringTable(L, VM_STRINGTABLE_INITIAL);
    InitMetaMethodNames(L);
    // Interned while memory is available, since creating the message after a failed allocation
    // would need another one.
    InternCString(L, "not enough memory")->mark |= VMMARK_FIXED;
    // Sets the threshold to four times what opening used: 10000 bytes in use give 40000.
    g->gcThreshold = 4 * g->bytesInUse;
}

void CloseVMBody(vcState* L, void*) { CallFinalizers(L); }

}  // namespace

// The count changes only after success. A failed realloc leaves the old block intact, so the
// owner's pointer and size still match. Growing a block from 100 to 160 bytes with 1000 in use
// gives 1060; a wrong old size would skew the total for good.
void* ReallocVM(vcState* L, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        std::free(block);
        if (L && L->g) L->g->bytesInUse -= oldSize;
        return nullptr;
    }
    if (newSize >= VM_MAX_BLOCK) {
        if (!L) return nullptr;
        RaiseError(L, ERR_MEM);
    }
    void* p = RefuseVMAllocation(L, oldSize, newSize) ? nullptr : std::realloc(block, newSize);
    if (!p) {
        if (!L) return nullptr;
        Throw(L, ERR_MEM);
    }
    if (L && L->g) L->g->bytesInUse = L->g->bytesInUse - oldSize + newSize;
    if (newSize > oldSize) PrefaultHostMem(p, newSize);
    return p;
}

void CountVMBlock(vcState* L, size_t oldSize, size_t newSize) {
    if (newSize >= VM_MAX_BLOCK) RaiseError(L, ERR_MEM);
    if (RefuseVMAllocation(L, oldSize, newSize)) Throw(L, ERR_MEM);
    L->g->bytesInUse = L->g->bytesInUse - oldSize + newSize;
}

// Dividing first keeps the test itself from overflowing. With size 16, no extra and a 64-bit
// size_t, the largest count accepted is 2^60 - 1.
size_t CheckedVMSize(vcState* L, size_t count, size_t size, size_t extra) {
    if (size != 0 && count > (SIZE_MAX - extra) / size) RaiseError(L, ERR_MEM);
    return count * size + extra;
}

vcState* OpenVM() {
    vcState* L = static_cast<vcState*>(ReallocVM(nullptr, nullptr, 0, sizeof(vcState)));
    if (!L) return nullptr;
    // Zeroed first, so that after a failed opening CloseState finds null pointers and zero counts
    // for whatever was not built.
    std::memset(static_cast<void*>(L), 0, sizeof *L);
    ResetThreadFields(L);
    if (RunProtected(L, OpenVMBody, nullptr) != 0) {
        CloseState(L);
        return nullptr;
    }
    return L;
}

void CloseState(vcState* L) {
    // Must come before the sweep: closing links the upvalues into g->objects, where the sweep can
    // reach them.
    CloseUpValues(L, L->stack);
    vcGlobalState* g = L->g;
    if (g) {
        SweepObjects(L, 1);
        FreeStringCaches(L);
        // The bucket block has capacity entries but only size of them are counted. After a shrink
        // from 64 to 32 buckets, 64 are freed and 32 subtracted, hence the uncounted free followed
        // by CountVMBlock.
        ReallocVM(nullptr, g->strings.buckets, size_t(g->strings.capacity) * sizeof(vcGCObject*), 0);
        CountVMBlock(L, size_t(g->strings.size) * sizeof(vcGCObject*), 0);
        g->strings.buckets = nullptr;
        ReallocVM(L, g->buffer.data, g->buffer.size, 0);
        g->buffer.data = nullptr;
    }
    ReallocVM(L, L->baseCi, size_t(L->ciCount) * sizeof(vcCallInfo), 0);
    ReallocVM(L, L->stack, size_t(L->stackSize) * sizeof(vcValue), 0);
    // Plain free, because the byte counter lives inside g itself.
    std::free(g);
    std::free(L);
}

void CloseVM(vcState* L) {
    // Any thread may be passed in, but the main one is what CloseState has to free.
    L = L->g->mainThread;
    CloseUpValues(L, L->stack);
    SeparateUserData(L);
    L->errorFunction = 0;
    // An error in a finaliser ends that protected run. The thread is then put back to its first
    // frame with an empty stack and the run repeated until one finishes without error.
    do {
        L->ci = L->baseCi;
        L->base = L->top = L->ci->base;
        L->nativeDepth = 0;
    } while (RunProtected(L, CloseVMBody, nullptr) != 0);
    CloseState(L);
}

vcState* NewThreadState(vcState* L) {
    vcState* L1 = static_cast<vcState*>(ReallocVM(L, nullptr, 0, sizeof(vcState)));
    std::memset(static_cast<void*>(L1), 0, sizeof *L1);
    ResetThreadFields(L1);
    L1->g = L->g;
    L1->globals = L->globals;
    // Link before the stack exists so a failing allocation leaves a
    // collectable, consistent thread behind.
    L1->next = L->g->objects;
    L->g->objects = L1;
    InitStack(L1, L);
    return L1;
}

void FreeThread(vcState* L, vcState* L1) {
    CloseUpValues(L1, L1->stack);
    // The null checks cover a thread whose InitStack failed before both blocks existed.
    if (L1->baseCi) ReallocVM(L, L1->baseCi, size_t(L1->ciCount) * sizeof(vcCallInfo), 0);
    if (L1->stack) ReallocVM(L, L1->stack, size_t(L1->stackSize) * sizeof(vcValue), 0);
    ReallocVM(L, L1, sizeof(vcState), 0);
}

void ResizeStack(vcState* L, int newSize) {
    size_t bytes = CheckedVMSize(L, size_t(newSize), sizeof(vcValue));
    vcValue* old = L->stack;
    // A failure throws here, before any field has changed, so the old stack stays usable.
    vcValue* stack = static_cast<vcValue*>(ReallocVM(L, old, size_t(L->stackSize) * sizeof(vcValue), bytes));
    for (int i = L->stackSize; i < newSize; i++) SetNil(stack + i);
    // Set before RebaseStack, which derives stackLast from it.
    L->stackSize = newSize;
    RebaseStack(L, old, stack);
}

void RebaseStack(vcState* L, vcValue* old, vcValue* stack) {
    // Every pointer into the stack moves by offset, never through the old block.
    auto move = [&](vcValue* p) { return stack + (p - old); };
    L->top = move(L->top);
    L->base = move(L->base);
    // Frames above L->ci are not adjusted and keep pointers into the old block; their base and top
    // must be set afresh before use.
    for (vcCallInfo* ci = L->baseCi; ci <= L->ci; ci++) {
        ci->base = move(ci->base);
        ci->top = move(ci->top);
    }
    for (vcUpVal* uv = L->openUpvalues; uv; uv = static_cast<vcUpVal*>(uv->next)) uv->v = move(uv->v);
    L->stack = stack;
    L->stackLast = stack + L->stackSize - VM_STACK_RESERVE;
}

// Doubles the stack unless n exceeds its size: from 45 slots, n = 10 gives 90 and n = 100 gives
// 150. The 64-bit arithmetic lets the limit be checked before narrowing to int.
void GrowStack(vcState* L, int n) {
    int64_t size = L->stackSize;
    int64_t newSize = size >= n ? 2 * size : size + n + 5;
    if (newSize > INT32_MAX) RaiseError(L, ERR_MEM);
    ResizeStack(L, int(newSize));
}

void ResizeCallInfo(vcState* L, int newCount) {
    // The array may move, so the current frame is kept as an index. newCount must be greater than
    // that index and fit the 16 bits of ciCount.
    ptrdiff_t current = L->ci - L->baseCi;
    L->baseCi = static_cast<vcCallInfo*>(ReallocVM(L, L->baseCi, size_t(L->ciCount) * sizeof(vcCallInfo),
                                                   CheckedVMSize(L, size_t(newCount), sizeof(vcCallInfo))));
    if (newCount > L->ciCount)
        std::memset(L->baseCi + L->ciCount, 0, size_t(newCount - L->ciCount) * sizeof(vcCallInfo));
    L->ciCount = uint16_t(newCount);
    L->ci = L->baseCi + current;
    L->endCi = L->baseCi + newCount - 1;
}

namespace {

// The upvalue array shares the closure's block: whole values for a native function, pointers for a
// script one. FreeClosure recomputes the size from isNative and upvalueCount, so neither may
// change after creation, and n must fit in 8 bits.
size_t ClosureSize(int native, int n) {
    return sizeof(vcClosure) + size_t(n) * (native ? sizeof(vcValue) : sizeof(vcUpVal*));
}

vcClosure* NewClosure(vcState* L, int native, int n) {
    vcClosure* c = static_cast<vcClosure*>(ReallocVM(L, nullptr, 0, ClosureSize(native, n)));
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->type = VMT_FUNCTION;
    c->isNative = uint8_t(native);
    c->upvalueCount = uint8_t(n);
    SetNil(&c->globals);
    if (native) {
        c->upvalues = reinterpret_cast<vcValue*>(c + 1);
        for (int i = 0; i < n; i++) SetNil(c->upvalues + i);
    } else {
        c->upvals = reinterpret_cast<vcUpVal**>(c + 1);
        for (int i = 0; i < n; i++) c->upvals[i] = nullptr;
    }
    c->next = L->g->objects;
    L->g->objects = c;
    return c;
}

}  // namespace

vcClosure* NewScriptClosure(vcState* L, int upvalueCount, const vcValue* globals) {
    vcClosure* c = NewClosure(L, 0, upvalueCount);
    c->globals = *globals;
    return c;
}

vcClosure* NewNativeClosure(vcState* L, int upvalueCount) { return NewClosure(L, 1, upvalueCount); }

void FreeClosure(vcState* L, vcClosure* c) { ReallocVM(L, c, ClosureSize(c->isNative, c->upvalueCount), 0); }

vcProto* NewProto(vcState* L) {
    vcProto* p = static_cast<vcProto*>(ReallocVM(L, nullptr, 0, sizeof(vcProto)));
    // Zeroed arrays and counts let FreeProto release a prototype that was only partly filled in.
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->type = VMT_PROTO;
    p->next = L->g->objects;
    L->g->objects = p;
    return p;
}

// Each count must match its array's allocated length at this point, or bytesInUse drifts.
void FreeProto(vcState* L, vcProto* p) {
    ReallocVM(L, p->code, size_t(p->codeCount) * sizeof(uint32_t), 0);
    ReallocVM(L, p->protos, size_t(p->protoCount) * sizeof(vcProto*), 0);
    ReallocVM(L, p->constants, size_t(p->constantCount) * sizeof(vcValue), 0);
    ReallocVM(L, p->lineInfo, size_t(p->lineInfoCount) * sizeof(int32_t), 0);
    ReallocVM(L, p->locVars, size_t(p->locVarCount) * sizeof(vcLocVar), 0);
    ReallocVM(L, p->upvalueNames, size_t(p->upvalueNameCount) * sizeof(vcString*), 0);
    ReallocVM(L, p, sizeof(vcProto), 0);
}

// Returns the existing upvalue for a slot, so closures capturing the same variable share it. The
// list runs from the highest slot down: with 9, 5 and 2 open, a request for 7 stops at 5 and links
// the new one between 9 and 5.
vcUpVal* FindUpValue(vcState* L, vcValue* slot) {
    vcUpVal* prev = nullptr;
    vcUpVal* p = L->openUpvalues;
    while (p && p->v >= slot) {
        if (p->v == slot) return p;
        prev = p;
        p = static_cast<vcUpVal*>(p->next);
    }
    vcUpVal* uv = static_cast<vcUpVal*>(ReallocVM(L, nullptr, 0, sizeof(vcUpVal)));
    uv->type = VMT_UPVAL;
    uv->mark = 1;  // open upvalues are marked through their thread's stack
    uv->v = slot;
    SetNil(&uv->value);
    uv->next = p;
    if (prev) prev->next = uv;
    else L->openUpvalues = uv;
    return uv;
}

// The descending order lets the loop stop at the first upvalue below level. Each one takes its
// value along and points v at its own copy, so closures holding it go on reading through v
// unchanged.
void CloseUpValues(vcState* L, vcValue* level) {
    while (L->openUpvalues && L->openUpvalues->v >= level) {
        vcUpVal* uv = L->openUpvalues;
        uv->value = *uv->v;
        uv->v = &uv->value;
        L->openUpvalues = static_cast<vcUpVal*>(uv->next);
        uv->mark = 0;
        uv->next = L->g->objects;
        L->g->objects = uv;
    }
}

vcUserData* NewUserDataObject(vcState* L, size_t length) {
    // The length field has 32 bits, so a longer payload is refused before it could be truncated.
    if (length > UINT32_MAX) RaiseError(L, ERR_MEM);
    size_t bytes = CheckedVMSize(L, 1, length, sizeof(vcUserData));
    vcUserData* u = static_cast<vcUserData*>(ReallocVM(L, nullptr, 0, bytes));
    u->type = VMT_USERDATA;
    u->mark = VMMARK_FINALIZE;
    u->length = uint32_t(length);
    u->metatable = ToTable(&L->g->defaultMetatable);
    u->next = L->g->userData;
    L->g->userData = u;
    return u;
}

// Never calls a metamethod or raises a type error: a number and a string are simply unequal. Types
// without a case of their own compare by object identity.
int RawEqualValues(const vcValue* a, const vcValue* b) {
    if (a->type != b->type) return 0;
    switch (a->type) {
        case VMT_NIL: return 1;
        case VMT_NUMBER: return a->v.n == b->v.n;
        case VMT_BOOLEAN: return a->v.b == b->v.b;
        case VMT_LIGHTUSERDATA: return a->v.p == b->v.p;
        case VMT_STRING: return EqualStrings(ToString(a), ToString(b));
        default: return a->v.gc == b->v.gc;
    }
}
