/*
 * Lets native code work with the VM through a value stack and integer indexes. Values are pushed
 * on top of the current frame, named by index and consumed from the top; IndexToSlot turns
 * positive, negative and pseudo indexes into slots. Queries give a neutral answer for a missing
 * argument, while operations raise ERR_STACK on misuse and rely on RaiseError not returning.
 * Pushes store at L->top and then check the frame limit ci->top, which CheckStackSpace can raise
 * beforehand. Slot pointers are short-lived, because the stack can move.
 */
#include "core/vm/api.h"

#include <cstdint>
#include <cstring>

#include "core/vm/args.h"
#include "core/vm/call.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/ops.h"
#include "core/vm/string.h"
#include "core/vm/table.h"

namespace {

constexpr int VM_GC_NEVER_KB = 4194304;

// The called function sits in the slot just below base. The result is null when there is no such
// slot or it holds no native function, so only native closures can reach upvalues by index.
vcClosure* RunningNative(vcState* L) {
    const vcValue* fn = L->base - 1;
    if (fn < L->stack || fn->type != VMT_FUNCTION) return nullptr;
    vcClosure* c = ToClosure(fn);
    return c->isNative ? c : nullptr;
}

// Optional form of the queries: null for a positive index at or past the top.
const vcValue* QuerySlot(vcState* L, int index) {
    if (index > 0 && L->base + (index - 1) >= L->top) return nullptr;
    return IndexToSlot(L, index);
}

void CheckValues(vcState* L, int n) {
    if (n < 0 || L->top - L->base < n) RaiseError(L, ERR_STACK);
}

// The caller has already stored the value in the old top slot; this makes it count and enforces
// the limit.
void IncrementTop(vcState* L) {
    L->top++;
    if (L->top > L->ci->top) RaiseError(L, ERR_STACK);
}

vcTable* TableAt(vcState* L, int index) {
    vcValue* o = IndexToSlot(L, index);
    if (!o || o->type != VMT_TABLE) RaiseError(L, ERR_STACK);
    return ToTable(o);
}

// Stands for "no metatable": GetValueMetaTable hides it, and SetValueMetaTable puts it back when
// given nil.
vcTable* DefaultMetatable(vcState* L) { return ToTable(&L->g->defaultMetatable); }

}  // namespace

// Index 1 is base[0] and -1 is top[-1]. Below the registry and globals indexes come the upvalues
// of the running native closure: VM_GLOBALSINDEX - 1 is the first. An upvalue that does not exist
// gives null instead of an error, so callers must test for it. The pointer must not be kept across
// a call that can move the stack.
vcValue* IndexToSlot(vcState* L, int index) {
    if (index > 0) {
        vcValue* o = L->base + (index - 1);
        if (o >= L->top) RaiseError(L, ERR_STACK);
        return o;
    }
    if (index > VM_REGISTRYINDEX) {
        if (index == 0 || -index > L->top - L->base) RaiseError(L, ERR_STACK);
        return L->top + index;
    }
    if (index == VM_REGISTRYINDEX) return &L->g->registry;
    if (index == VM_GLOBALSINDEX) return &L->globals;
    vcClosure* c = RunningNative(L);
    int n = VM_GLOBALSINDEX - index;
    if (!c || n > c->upvalueCount) return nullptr;
    return c->upvalues + (n - 1);
}

// --- stack manipulation ----------------------------------------------------------

int GetStackTop(vcState* L) { return int(L->top - L->base); }

void SetStackTop(vcState* L, int index) {
    if (index >= 0) {
        // Growing fills the new slots with nil, so old values never show again. The bound is the
        // end of the stack, not ci->top.
        if (index > L->stackLast - L->base) RaiseError(L, ERR_STACK);
        vcValue* newTop = L->base + index;
        while (L->top < newTop) SetNil(L->top++);
        L->top = newTop;
    } else {
        // -1 changes nothing and -2 drops one value, so -n - 1 drops n.
        if (-(index + 1) > L->top - L->base) RaiseError(L, ERR_STACK);
        L->top += index + 1;
    }
}

void PushValue(vcState* L, int index) {
    const vcValue* o = IndexToSlot(L, index);
    vcValue v;
    if (o) v = *o;
    else SetNil(&v);
    *L->top = v;
    IncrementTop(L);
}

void RemoveValue(vcState* L, int index) {
    vcValue* p = IndexToSlot(L, index);
    // Pseudo indexes resolve to slots outside the frame and fail here, as only stack slots can be
    // shifted.
    if (!p || p < L->base || p >= L->top) RaiseError(L, ERR_STACK);
    for (; p + 1 < L->top; p++) p[0] = p[1];
    L->top--;
}

void InsertValue(vcState* L, int index) {
    vcValue* p = IndexToSlot(L, index);
    if (!p || p < L->base || p >= L->top) RaiseError(L, ERR_STACK);
    // The slot at top serves as scratch: the shift first copies the top value there, and from
    // there it lands in p. With a b c on the stack and index 1 the result is c a b.
    for (vcValue* q = L->top; q > p; q--) *q = q[-1];
    *p = *L->top;
}

void ReplaceValue(vcState* L, int index) {
    CheckValues(L, 1);
    // Resolved before the pop, so a negative index still counts the value on top: -2 overwrites
    // the slot beneath it.
    vcValue* p = IndexToSlot(L, index);
    if (!p) RaiseError(L, ERR_STACK);
    *p = L->top[-1];
    L->top--;
}

int CheckStackSpace(vcState* L, int n) {
    if (n < 0 || (L->top - L->base) + n > VM_FRAME_MAX) return 0;
    EnsureStack(L, n);
    if (L->ci->top < L->top + n) L->ci->top = L->top + n;
    return 1;
}

void MoveValues(vcState* from, vcState* to, int n) {
    CheckValues(from, n);
    if (from == to) return;
    // The popped values stay readable above the new top, so they can be copied in order, deepest
    // first.
    from->top -= n;
    for (int i = 0; i < n; i++) {
        EnsureStack(to, 1);
        *to->top = from->top[i];
        IncrementTop(to);
    }
}

// --- queries ---------------------------------------------------------------------

int GetValueType(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    return o ? o->type : VMT_NONE;
}

const char* GetTypeName(vcState*, int type) {
    // Indexed by type number, so the order must follow the VMT_ values; both kinds of user data
    // share one name.
    static const char* const names[] = {"nil", "boolean", "userdata", "number", "string",
                                        "table", "function", "userdata", "thread"};
    if (type >= VMT_NIL && type <= VMT_THREAD) return names[type];
    return "no value";
}

int IsNumber(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    vcValue scratch;
    return o && ValueToNumber(o, &scratch) ? 1 : 0;
}

int IsString(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    return o && (o->type == VMT_STRING || o->type == VMT_NUMBER) ? 1 : 0;
}

int IsNativeFunction(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    return o && o->type == VMT_FUNCTION && ToClosure(o)->isNative ? 1 : 0;
}

int IsUserData(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    return o && (o->type == VMT_USERDATA || o->type == VMT_LIGHTUSERDATA) ? 1 : 0;
}

int IsEqual(vcState* L, int index1, int index2) {
    const vcValue* a = QuerySlot(L, index1);
    const vcValue* b = QuerySlot(L, index2);
    if (!a || !b || a->type != b->type) return 0;
    // The comparison gets copies, so it does not depend on the slots staying where they are.
    vcValue va = *a, vb = *b;
    return EqualValues(L, &va, &vb);
}

int IsRawEqual(vcState* L, int index1, int index2) {
    const vcValue* a = QuerySlot(L, index1);
    const vcValue* b = QuerySlot(L, index2);
    return a && b ? RawEqualValues(a, b) : 0;
}

int IsLessThan(vcState* L, int index1, int index2, int collate) {
    const vcValue* a = QuerySlot(L, index1);
    const vcValue* b = QuerySlot(L, index2);
    if (!a || !b) return 0;
    vcValue va = *a, vb = *b;
    return LessThan(L, &va, &vb, collate);
}

double GetNumber(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    vcValue scratch;
    const vcValue* n = o ? ValueToNumber(o, &scratch) : nullptr;
    return n ? n->v.n : 0;
}

int GetBoolean(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    // A missing value, nil and false give 0; the number 0 and an empty string give 1.
    return !o || IsNil(o) || (o->type == VMT_BOOLEAN && o->v.b == 0) ? 0 : 1;
}

const char* GetString(vcState* L, int index) {
    vcValue* o = const_cast<vcValue*>(QuerySlot(L, index));
    if (!o) return nullptr;
    if (o->type != VMT_STRING) {
        // A number becomes a string in its own slot, not in a copy. Doing this to a key between
        // GetNextEntry calls changes the key that the next step looks up.
        if (!NumberToString(L, o)) return nullptr;
        ptrdiff_t at = o - L->stack;
        bool onStack = o >= L->stack && o < L->stack + L->stackSize;
        CheckGC(L);
        if (onStack) o = L->stack + at;  // a collection may have moved the stack
    }
    return StringText(L, ToString(o));
}

size_t GetStringLength(vcState* L, int index) {
    vcValue* o = const_cast<vcValue*>(QuerySlot(L, index));
    if (!o) return 0;
    if (o->type != VMT_STRING && !NumberToString(L, o)) return 0;
    return ToString(o)->length;
}

vcCommandFn GetNativeFunction(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    return o && o->type == VMT_FUNCTION && ToClosure(o)->isNative ? ToClosure(o)->function : nullptr;
}

void* GetUserData(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    if (!o) return nullptr;
    if (o->type == VMT_USERDATA) return UserDataBlock(ToUserData(o));
    if (o->type == VMT_LIGHTUSERDATA) return o->v.p;
    return nullptr;
}

const void* GetPointer(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    if (!o) return nullptr;
    switch (o->type) {
        case VMT_USERDATA:
        case VMT_LIGHTUSERDATA: return GetUserData(L, index);
        case VMT_TABLE:
        case VMT_FUNCTION:
        case VMT_THREAD: return o->v.gc;
        default: return nullptr;
    }
}

vcState* GetThread(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    return o && o->type == VMT_THREAD ? static_cast<vcState*>(o->v.gc) : nullptr;
}

// --- pushes ----------------------------------------------------------------------

void PushNil(vcState* L) {
    SetNil(L->top);
    IncrementTop(L);
}

void PushNumber(vcState* L, double n) {
    SetNumber(L->top, n);
    IncrementTop(L);
}

void PushBoolean(vcState* L, int b) {
    SetBoolean(L->top, b);
    IncrementTop(L);
}

void PushLString(vcState* L, const char* s, size_t length) {
    // Runs before the string exists: a collection between creating and storing it would find no
    // reference to it on the stack.
    CheckGC(L);
    vcString* str = InternString(L, s, length);
    SetString(L->top, str);
    IncrementTop(L);
}

void PushLooseString(vcState* L, const char* s, size_t length) {
    CheckGC(L);
    SetString(L->top, NewLooseString(L, s, length));
    IncrementTop(L);
}

void PushString(vcState* L, const char* s) {
    if (!s) PushNil(L);
    else PushLString(L, s, std::strlen(s));
}

const char* PushVFString(vcState* L, const char* format, va_list args) {
    CheckGC(L);
    const char* result = FormatVMString(L, format, args);
    // Nothing is pushed here: the result is expected on the stack already, so only the limit is
    // checked.
    if (L->top > L->ci->top) RaiseError(L, ERR_STACK);
    return result;
}

const char* PushFString(vcState* L, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* result = PushVFString(L, format, args);
    va_end(args);
    return result;
}

void PushLightUserData(vcState* L, void* p) {
    SetLightUserData(L->top, p);
    IncrementTop(L);
}

void PushNativeClosure(vcState* L, vcCommandFn fn, int n) {
    CheckGC(L);
    CheckValues(L, n);
    if (n > 255) RaiseError(L, ERR_STACK);
    // The upvalues stay on the stack until the closure exists, which keeps them reachable during
    // the allocation. The deepest becomes upvalue 1: with a b on top and n = 2, a is the first and
    // the closure replaces both.
    vcClosure* c = NewNativeClosure(L, n);
    c->function = fn;
    L->top -= n;
    for (int i = 0; i < n; i++) c->upvalues[i] = L->top[i];
    SetObject(L->top, c);
    IncrementTop(L);
}

void NewTable(vcState* L) { CreateTable(L, 0, 0); }

void CreateTable(vcState* L, int arraySize, int log2Nodes) {
    CheckGC(L);
    SetObject(L->top, NewTableObject(L, arraySize, log2Nodes));
    IncrementTop(L);
}

// Builds the same table as NewTable but leaves out the CheckGC call.
void PushEmptyTable(vcState* L) {
    SetObject(L->top, NewTableObject(L, 0, 0));
    IncrementTop(L);
}

void* NewUserData(vcState* L, size_t size) {
    CheckGC(L);
    vcUserData* u = NewUserDataObject(L, size);
    SetObject(L->top, u);
    IncrementTop(L);
    return UserDataBlock(u);
}

vcState* NewThread(vcState* L) {
    CheckGC(L);
    vcState* L1 = NewThreadState(L);
    SetObject(L->top, L1);
    IncrementTop(L);
    return L1;
}

void ConcatValues(vcState* L, int n) {
    CheckValues(L, n);
    CheckGC(L);
    if (n >= 2) {
        // The last argument is the position of the top value, counted from 0 at base. The result
        // is expected in the deepest of the n slots, so popping n - 1 leaves it on top; a single
        // value stays as it is.
        ConcatStackValues(L, n, int(L->top - L->base) - 1);
        L->top -= n - 1;
    } else if (n == 0) {
        SetString(L->top, InternString(L, "", 0));
        IncrementTop(L);
    }
}

// --- tables and metatables --------------------------------------------------------

void GetTable(vcState* L, int index) {
    CheckValues(L, 1);
    const vcValue* t = IndexToSlot(L, index);
    if (!t) RaiseError(L, ERR_STACK);
    // Works on copies and reads L->top again afterwards, so a stack that moves during the lookup
    // does no harm. The result takes the place of the key.
    vcValue tv = *t, key = L->top[-1], result;
    GetTableValue(L, &tv, &key, &result);
    L->top[-1] = result;
}

void GetTableRaw(vcState* L, int index) {
    CheckValues(L, 1);
    vcTable* t = TableAt(L, index);
    L->top[-1] = *TableGet(t, L->top - 1);
}

void GetTableIndexRaw(vcState* L, int index, int n) {
    vcTable* t = TableAt(L, index);
    *L->top = *TableGetInt(t, n);
    IncrementTop(L);
}

void SetTable(vcState* L, int index) {
    CheckValues(L, 2);
    const vcValue* t = IndexToSlot(L, index);
    if (!t) RaiseError(L, ERR_STACK);
    vcValue tv = *t, key = L->top[-2], value = L->top[-1];
    SetTableValue(L, &tv, &key, &value);
    L->top -= 2;
}

void SetTableRaw(vcState* L, int index) {
    CheckValues(L, 2);
    vcTable* t = TableAt(L, index);
    *TableSet(L, t, L->top - 2) = L->top[-1];
    L->top -= 2;
}

void SetTableIndexRaw(vcState* L, int index, int n) {
    CheckValues(L, 1);
    vcTable* t = TableAt(L, index);
    *TableSetInt(L, t, n) = L->top[-1];
    L->top--;
}

int GetNextEntry(vcState* L, int index) {
    CheckValues(L, 1);
    vcTable* t = TableAt(L, index);
    // TableNext replaces the key at top - 1 and puts the value in the slot at top, so that slot
    // must lie within the frame before the call.
    if (L->top >= L->ci->top) RaiseError(L, ERR_STACK);
    if (TableNext(L, t, L->top - 1)) {
        L->top++;
        return 1;
    }
    L->top--;
    return 0;
}

int TableTraversalStep(vcState* L) {
    CheckTable(L, 1);
    // A missing second argument becomes nil, the key that starts a traversal; extra arguments are
    // cut off so that the key is on top.
    SetStackTop(L, 2);
    if (GetNextEntry(L, 1)) return 2;
    PushNil(L);
    return 1;
}

int GetValueMetaTable(vcState* L, int index) {
    const vcValue* o = QuerySlot(L, index);
    vcTable* mt = o ? [&]() -> vcTable* {
        if (o->type == VMT_TABLE) return ToTable(o)->metatable;
        if (o->type == VMT_USERDATA) return ToUserData(o)->metatable;
        return nullptr;
    }() : nullptr;
    if (!mt || mt == DefaultMetatable(L)) return 0;
    SetObject(L->top, mt);
    IncrementTop(L);
    return 1;
}

int SetValueMetaTable(vcState* L, int index) {
    CheckValues(L, 1);
    vcValue* o = IndexToSlot(L, index);
    const vcValue* m = L->top - 1;
    if (!IsNil(m) && m->type != VMT_TABLE) RaiseError(L, ERR_STACK);
    // After nil, GetValueMetaTable reports no metatable again.
    vcTable* mt = IsNil(m) ? DefaultMetatable(L) : ToTable(m);
    int result = 1;
    if (o && o->type == VMT_TABLE) ToTable(o)->metatable = mt;
    else if (o && o->type == VMT_USERDATA) ToUserData(o)->metatable = mt;
    else result = 0;
    // The value is popped even when the target could not take it.
    L->top--;
    return result;
}

void GetFunctionGlobals(vcState* L, int index) {
    const vcValue* o = IndexToSlot(L, index);
    vcValue v = (o && o->type == VMT_FUNCTION && !ToClosure(o)->isNative) ? ToClosure(o)->globals : L->globals;
    *L->top = v;
    IncrementTop(L);
}

int SetFunctionGlobals(vcState* L, int index) {
    CheckValues(L, 1);
    if (L->top[-1].type != VMT_TABLE) RaiseError(L, ERR_STACK);
    vcValue* o = IndexToSlot(L, index);
    int result = 0;
    if (o && o->type == VMT_FUNCTION && !ToClosure(o)->isNative) {
        ToClosure(o)->globals = L->top[-1];
        result = 1;
    }
    L->top--;
    return result;
}

// --- upvalues ----------------------------------------------------------------------

namespace {

// Finds upvalue n, counted from 1, and a name for it. A native closure holds its values itself; a
// script closure reaches them through upvals[n - 1]->v, and only when its prototype has a name for
// that upvalue. Null is the sole sign of failure, and *slot is then left untouched.
const char* FindUpValueSlot(vcState* L, int funcIndex, int n, vcValue** slot) {
    const vcValue* f = IndexToSlot(L, funcIndex);
    if (!f || f->type != VMT_FUNCTION) return nullptr;
    vcClosure* c = ToClosure(f);
    if (n < 1 || n > c->upvalueCount) return nullptr;
    if (c->isNative) {
        *slot = c->upvalues + (n - 1);
        return "";
    }
    vcProto* p = c->proto;
    if (!c->upvals[n - 1] || !p || n > p->upvalueNameCount || !p->upvalueNames[n - 1]) return nullptr;
    *slot = c->upvals[n - 1]->v;
    return StringText(L, p->upvalueNames[n - 1]);
}

}  // namespace

const char* GetUpValue(vcState* L, int funcIndex, int n) {
    vcValue* slot = nullptr;
    const char* name = FindUpValueSlot(L, funcIndex, n, &slot);
    if (name) {
        *L->top = *slot;
        IncrementTop(L);
    }
    return name;
}

const char* SetUpValue(vcState* L, int funcIndex, int n) {
    CheckValues(L, 1);
    vcValue* slot = nullptr;
    const char* name = FindUpValueSlot(L, funcIndex, n, &slot);
    if (name) {
        *slot = L->top[-1];
        // Popped only on success; after a null result the value is still on the stack for the
        // caller to remove.
        L->top--;
    }
    return name;
}

int PushUpValues(vcState* L) {
    vcClosure* c = RunningNative(L);
    if (!c) RaiseError(L, ERR_STACK);
    // Raising the frame limit for all of them first lets the loop push without the check in
    // IncrementTop.
    if (!CheckStackSpace(L, c->upvalueCount)) RaiseError(L, ERR_STACK);
    for (int i = 0; i < c->upvalueCount; i++) *L->top++ = c->upvalues[i];
    return c->upvalueCount;
}

// --- collector ---------------------------------------------------------------------

int GetGCThreshold(vcState* L) {
    // "Never" reads back as the all-ones 32-bit word in KB, as scripts knew it.
    if (L->g->gcThreshold == SIZE_MAX) return int(UINT32_MAX / 1024);
    size_t kb = L->g->gcThreshold / 1024;
    return kb > INT32_MAX ? INT32_MAX : int(kb);
}

int GetGCCount(vcState* L) {
    size_t kb = L->g->bytesInUse / 1024;
    return kb > INT32_MAX ? INT32_MAX : int(kb);
}

void SetGCThreshold(vcState* L, int kb) {
    if (kb >= VM_GC_NEVER_KB) L->g->gcThreshold = SIZE_MAX;
    else L->g->gcThreshold = size_t(kb < 0 ? 0 : kb) * 1024;
    // Checked at once, so a lowered threshold can take effect within this call.
    CheckGC(L);
}
