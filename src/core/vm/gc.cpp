/*
 * Reclaims the VM's unreachable objects in one full pass. FullCollect marks from the global
 * values, the main thread and the running thread, and works through a gray list until nothing is
 * left to visit. It then clears dead entries from weak tables, sets aside userdata that needs
 * finalising and marks again from it, since finalisers still use what it refers to. Only after
 * that does the sweep free what stayed unmarked and reset the marks of survivors. Finalisers run
 * last, when lists, marks and threshold are ready for another collection.
 */
#include "core/vm/gc.h"

#include <cstring>

#include "core/vm/call.h"
#include "core/vm/errors.h"
#include "core/vm/string.h"
#include "core/vm/table.h"

namespace {

constexpr int VM_CI_SHRINK_MIN = 16;
constexpr int VM_STACK_SHRINK_MIN = 2 * VM_STACK_INITIAL;  // shrink from 91 slots on
constexpr int VM_STRINGTABLE_SHRINK_MIN = 64;
constexpr size_t VM_BUFFER_SHRINK_MIN = 64;

// State of one collection. All four lists are chained through the objects' single gcList field, so
// an object can be on only one of them at a time.
struct GCState {
    vcGlobalState* g;
    vcGCObject* gray;
    vcGCObject* weakKeys;
    vcGCObject* weakValues;
    vcGCObject* weakBoth;
};

bool IsMarked(const vcGCObject* o) { return (o->mark & (VMMARK_REACHED | VMMARK_FIXED)) != 0; }

// Valid only for the four types that have a gcList; MarkObject handles strings, upvalues and
// userdata before it gets here.
vcGCObject** GrayLink(vcGCObject* o) {
    switch (o->type) {
        case VMT_TABLE: return &static_cast<vcTable*>(o)->gcList;
        case VMT_FUNCTION: return &static_cast<vcClosure*>(o)->gcList;
        case VMT_THREAD: return &static_cast<vcState*>(o)->gcList;
        default: return &static_cast<vcProto*>(o)->gcList;
    }
}

// The bit is set before queueing, so cycles end and an object is queued once. Recursion stays
// shallow: userdata leads to its metatable, and a table is queued rather than entered.
void MarkObject(GCState* st, vcGCObject* o) {
    if (IsMarked(o)) return;
    o->mark |= VMMARK_REACHED;
    switch (o->type) {
        case VMT_STRING:
        case VMT_UPVAL: break;
        case VMT_USERDATA: MarkObject(st, static_cast<vcUserData*>(o)->metatable); break;
        default:
            *GrayLink(o) = st->gray;
            st->gray = o;
    }
}

void MarkValue(GCState* st, const vcValue* v) {
    if (IsCollectable(v) && !IsMarked(v->v.gc)) MarkObject(st, v->v.gc);
}

void TraverseTable(GCState* st, vcTable* t) {
    MarkObject(st, t->metatable);
    bool weakKeys = false;
    bool weakValues = false;
    // Weakness is worked out afresh at each collection, because the metatable or its mode may have
    // changed since the last one.
    t->mark &= uint8_t(~(VMMARK_WEAKKEYS | VMMARK_WEAKVALUES));
    if (!MetaMethodAbsent(t->metatable, TM_MODE)) {
        const vcValue* mode = GetMetaMethodCached(t->metatable, TM_MODE, st->g->tmNames[TM_MODE]);
        if (mode && mode->type == VMT_STRING) {
            const vcString* s = ToString(mode);
            // The mode string is searched for letters: "k" makes keys weak, "v" values, and "kv"
            // puts the table on weakBoth.
            weakKeys = std::memchr(StringData(s), 'k', s->length) != nullptr;
            weakValues = std::memchr(StringData(s), 'v', s->length) != nullptr;
        }
        if (weakKeys || weakValues) {
            t->mark |= uint8_t((weakKeys ? VMMARK_WEAKKEYS : 0) | (weakValues ? VMMARK_WEAKVALUES : 0));
            vcGCObject** list = weakKeys && weakValues ? &st->weakBoth : weakKeys ? &st->weakKeys : &st->weakValues;
            // The link is free for reuse here, as PropagateMarks took the table off the gray list
            // before traversing it.
            t->gcList = *list;
            *list = t;
        }
    }
    // Array slots have no key objects, so only weak values exempt them from marking.
    if (!weakValues)
        for (int i = 0; i < t->arraySize; i++) MarkValue(st, t->array + i);
    for (int i = NodeCount(t) - 1; i >= 0; i--) {
        vcNode* n = t->node + i;
        if (IsNil(&n->value)) continue;
        if (!weakKeys) MarkValue(st, &n->key);
        if (!weakValues) MarkValue(st, &n->value);
    }
}

void TraverseClosure(GCState* st, vcClosure* c) {
    if (c->isNative) {
        for (int i = 0; i < c->upvalueCount; i++) MarkValue(st, c->upvalues + i);
        return;
    }
    MarkValue(st, &c->globals);
    if (c->proto) MarkObject(st, c->proto);
    for (int i = 0; i < c->upvalueCount; i++) {
        vcUpVal* uv = c->upvals[i];
        if (uv && uv->mark == 0) {  // closed and not yet visited; open ones go with their stack
            MarkValue(st, uv->v);
            uv->mark = 1;
        }
    }
}

void TraverseStack(GCState* st, vcState* L1) {
    MarkValue(st, &L1->globals);
    // Finds the highest slot that any active call may use. Slots from top up to it are set to nil
    // below, so they keep no stale pointers to objects the sweep frees.
    vcValue* lim = L1->top;
    for (vcCallInfo* ci = L1->baseCi; ci <= L1->ci; ci++)
        if (lim < ci->top) lim = ci->top;
    vcValue* o = L1->stack;
    for (; o < L1->top; o++) MarkValue(st, o);
    for (; o <= lim; o++) SetNil(o);
    // Halves only when under a quarter is in use: with 64 records, a depth of 15 shrinks to 32 (60
    // < 64), a depth of 16 does not.
    if (L1->ciCount > VM_CI_SHRINK_MIN && 4 * (L1->ci - L1->baseCi) < L1->ciCount)
        ResizeCallInfo(L1, L1->ciCount / 2);
    if (L1->stackSize > VM_STACK_SHRINK_MIN && 4 * (lim - L1->stack) < L1->stackSize)
        ResizeStack(L1, L1->stackSize / 2);
}

void TraverseProto(GCState* st, vcProto* p) {
    if (p->source) MarkObject(st, p->source);
    for (int i = 0; i < p->constantCount; i++)
        if (p->constants[i].type == VMT_STRING) MarkObject(st, p->constants[i].v.gc);
    for (int i = 0; i < p->upvalueNameCount; i++)
        if (p->upvalueNames[i]) MarkObject(st, p->upvalueNames[i]);
    for (int i = 0; i < p->protoCount; i++)
        if (p->protos[i]) MarkObject(st, p->protos[i]);
    for (int i = 0; i < p->locVarCount; i++)
        if (p->locVars[i].name) MarkObject(st, p->locVars[i].name);
}

void PropagateMarks(GCState* st) {
    while (st->gray) {
        vcGCObject* o = st->gray;
        // The link must be read before the traversal, which may overwrite it when a weak table
        // joins its list.
        st->gray = *GrayLink(o);
        switch (o->type) {
            case VMT_TABLE: TraverseTable(st, static_cast<vcTable*>(o)); break;
            case VMT_FUNCTION: TraverseClosure(st, static_cast<vcClosure*>(o)); break;
            case VMT_THREAD: TraverseStack(st, static_cast<vcState*>(o)); break;
            case VMT_PROTO: TraverseProto(st, static_cast<vcProto*>(o)); break;
            default: break;
        }
    }
}

// Strings are values, not references: they are never removed from weak tables.
bool KeepWeakEntry(const vcValue* v) {
    if (!IsCollectable(v)) return true;
    if (v->type == VMT_STRING) {
        // The entry stays, so the string must survive the sweep even if nothing else refers to it.
        v->v.gc->mark |= VMMARK_REACHED;
        return true;
    }
    return IsMarked(v->v.gc);
}

// The node keeps its place and its next link, so collision chains stay whole; the key's type is
// changed so that it no longer counts as an object reference.
void RemoveEntry(vcNode* n) {
    SetNil(&n->value);
    if (IsCollectable(&n->key)) n->key.type = VMT_NONE;
}

void ClearWeakKeys(vcGCObject* list) {
    for (; list; list = static_cast<vcTable*>(list)->gcList) {
        vcTable* t = static_cast<vcTable*>(list);
        for (int i = 0, n = NodeCount(t); i < n; i++)
            if (!IsNil(&t->node[i].value) && !KeepWeakEntry(&t->node[i].key)) RemoveEntry(t->node + i);
    }
}

void ClearWeakValues(vcGCObject* list) {
    for (; list; list = static_cast<vcTable*>(list)->gcList) {
        vcTable* t = static_cast<vcTable*>(list);
        for (int i = 0; i < t->arraySize; i++)
            if (!KeepWeakEntry(t->array + i)) SetNil(t->array + i);
        for (int i = 0, n = NodeCount(t); i < n; i++)
            if (!IsNil(&t->node[i].value) && !KeepWeakEntry(&t->node[i].value)) RemoveEntry(t->node + i);
    }
}

const vcValue* FinalizerOf(vcGlobalState* g, vcUserData* u) {
    if (MetaMethodAbsent(u->metatable, TM_GC)) return nullptr;
    return GetMetaMethodCached(u->metatable, TM_GC, g->tmNames[TM_GC]);
}

// Unlinks and frees every dead object of a list. The list is detached first:
// freeing a thread closes its upvalues onto the object list, and those must
// not be swept in the same pass.
void SweepList(vcState* L, vcGCObject** head, bool all) {
    vcGCObject* list = *head;
    *head = nullptr;
    vcGCObject* survivors = nullptr;
    // Survivors keep their order, and whatever was added to the head meanwhile goes behind them:
    // if a and c survive and freeing b adds u, the list becomes a, c, u.
    vcGCObject** tail = &survivors;
    while (list) {
        vcGCObject* o = list;
        list = o->next;
        // The reached and fixed bits decide, not the whole mark byte: the weak
        // bits a table keeps must not keep it alive.
        if (all || !IsMarked(o)) {
            FreeObject(L, o);
        } else {
            // Leaves the object unmarked for the next collection; a fixed bit stays.
            o->mark &= uint8_t(~VMMARK_REACHED);
            *tail = o;
            tail = &o->next;
        }
    }
    *tail = *head;
    *head = survivors;
}

// The destructor restores the flag on a C++ exception as well as on a normal exit.
struct AllowHookGuard {
    vcState* L;
    uint8_t saved;
    ~AllowHookGuard() { L->allowHook = saved; }
};

}  // namespace

void FreeObject(vcState* L, vcGCObject* o) {
    switch (o->type) {
        case VMT_STRING: FreeString(L, static_cast<vcString*>(o)); break;
        case VMT_TABLE: FreeTable(L, static_cast<vcTable*>(o)); break;
        case VMT_FUNCTION: FreeClosure(L, static_cast<vcClosure*>(o)); break;
        case VMT_USERDATA:
            ReallocVM(L, o, sizeof(vcUserData) + static_cast<vcUserData*>(o)->length, 0);
            break;
        case VMT_THREAD: FreeThread(L, static_cast<vcState*>(o)); break;
        case VMT_PROTO: FreeProto(L, static_cast<vcProto*>(o)); break;
        case VMT_UPVAL: ReallocVM(L, o, sizeof(vcUpVal), 0); break;
        default: break;
    }
}

void SweepObjects(vcState* L, int all) {
    vcGlobalState* g = L->g;
    SweepList(L, &g->userData, all);
    vcGCObject** buckets = g->strings.buckets;
    const int capacity = g->strings.capacity;
    for (int i = 0; i < capacity; i++) {
        vcGCObject** p = &buckets[i];
        while (*p) {
            vcGCObject* o = *p;
            if (all || !IsMarked(o)) {
                *p = o->next;
                g->strings.count--;
                FreeString(L, static_cast<vcString*>(o));
            } else {
                o->mark &= uint8_t(~VMMARK_REACHED);
                p = &o->next;
            }
        }
    }
    SweepUnhashedStrings(L, all);
    // When closing, freeing threads can add upvalues to the list again, so the sweep repeats until
    // it is empty.
    do {
        SweepList(L, &g->objects, all);
    } while (all && g->objects);
    if (all) SweepList(L, &g->finalizeList, all);
}

// Needs finished marks. Userdata without a finaliser loses its finalise bit and stays in place for
// the sweep to free.
size_t SeparateUserData(vcState* L) {
    vcGlobalState* g = L->g;
    size_t bytes = 0;
    vcGCObject* collected = nullptr;
    vcGCObject** last = &collected;
    vcGCObject** p = &g->userData;
    while (*p) {
        vcUserData* u = static_cast<vcUserData*>(*p);
        if (IsMarked(u) || !(u->mark & VMMARK_FINALIZE)) {
            p = &u->next;
        } else if (!FinalizerOf(g, u)) {
            u->mark &= uint8_t(~VMMARK_FINALIZE);
            p = &u->next;
        } else {
            bytes += sizeof(vcUserData) + u->length;
            *p = u->next;
            u->next = nullptr;
            *last = u;
            last = &u->next;
        }
    }
    *last = g->finalizeList;
    // Newly found userdata goes ahead of any still waiting from before.
    g->finalizeList = collected;
    return bytes;
}

void CallFinalizers(vcState* L) {
    vcGlobalState* g = L->g;
    AllowHookGuard guard{L, L->allowHook};
    L->allowHook = 0;
    EnsureStack(L, 3);
    SetNil(L->top);
    // Kept as an offset because calls may move the stack. The reserved slot keeps the userdata
    // reachable while its finaliser runs.
    ptrdiff_t reserved = L->top - L->stack;
    L->top++;
    while (g->finalizeList) {
        vcUserData* u = static_cast<vcUserData*>(g->finalizeList);
        // Unlinked before the call, so a nested run or an error does not meet the same userdata
        // again.
        g->finalizeList = u->next;
        u->next = g->userData;
        g->userData = u;
        SetObject(L->stack + reserved, u);
        // With the finalise bit gone, a later collection frees the userdata without a second call.
        u->mark &= uint8_t(~(VMMARK_REACHED | VMMARK_FINALIZE));
        const vcValue* tm = FinalizerOf(g, u);
        if (!tm) continue;
        EnsureStack(L, 2);
        vcValue* func = L->top;
        func[0] = *tm;
        SetObject(func + 1, u);
        L->top = func + 2;
        CallValue(L, func, 0);
    }
    L->top = L->stack + reserved;
}

void FullCollect(vcState* L) {
    vcGlobalState* g = L->g;
    GCState st{g, nullptr, nullptr, nullptr, nullptr};
    MarkValue(&st, &g->defaultMetatable);
    MarkValue(&st, &g->traversalStep);
    MarkValue(&st, &g->registry);
    TraverseStack(&st, g->mainThread);
    if (L != g->mainThread) MarkObject(&st, L);
    PropagateMarks(&st);

    // Done before finalisable userdata is marked, so weak values lose it now. Weak keys are
    // cleared only after that marking, so entries keyed by such userdata last until its finaliser
    // has run.
    ClearWeakValues(st.weakBoth);
    ClearWeakValues(st.weakValues);
    vcGCObject* aside = st.weakBoth;
    // Emptied so that the second propagation collects only weak tables first reached through
    // finalisable userdata.
    st.weakBoth = st.weakValues = nullptr;

    size_t finalizing = SeparateUserData(L);
    for (vcGCObject* u = g->finalizeList; u; u = u->next) {
        // Userdata left from an earlier collection may still carry the bit, and MarkObject would
        // then skip its metatable.
        u->mark &= uint8_t(~VMMARK_REACHED);
        MarkObject(&st, u);
    }
    PropagateMarks(&st);

    ClearWeakKeys(aside);
    ClearWeakKeys(st.weakKeys);
    ClearWeakValues(st.weakValues);
    ClearWeakKeys(st.weakBoth);
    ClearWeakValues(st.weakBoth);

    SweepObjects(L, 0);
    ReleaseEmptySlabs(L);
    // For example, 256 buckets become 128 once fewer than 64 strings remain.
    if (g->strings.size > VM_STRINGTABLE_SHRINK_MIN && g->strings.count < uint32_t(g->strings.size / 4))
        ResizeStringTable(L, g->strings.size / 2);
    if (g->buffer.size > VM_BUFFER_SHRINK_MIN) {
        size_t half = g->buffer.size / 2;
        g->buffer.data = static_cast<char*>(ReallocVM(L, g->buffer.data, g->buffer.size, half));
        g->buffer.size = half;
    }
    // With 10 MiB in use and 2 MiB awaiting finalisers, the threshold is 18 MiB; with 600 KiB and
    // none waiting, the least step wins and gives 1624 KiB.
    const size_t doubled = 2 * g->bytesInUse - finalizing;
    const size_t least = g->bytesInUse + VM_GC_LEAST_STEP;
    g->gcThreshold = doubled > least ? doubled : least;
    CallFinalizers(L);
}
