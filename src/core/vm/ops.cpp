/*
 * Carries out table access, comparison and concatenation on tagged values, with metamethods as the
 * fallback when the raw operation does not apply. Reads and writes follow a chain of handlers; a
 * handler that is a function goes through CallTagMethod, which pushes it and its arguments on the
 * thread's stack. Such a call may move the stack, so values are copied, or slots kept as offsets,
 * before it. Failures leave through the raise functions, not through return values.
 */
#include "core/vm/ops.h"

#include <cstring>

#include "core/vm/call.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "core/vm/table.h"

namespace {

// Bounds a handler chain. A table whose "__index" leads back to itself misses the same key on each
// pass and would otherwise loop forever.
constexpr int VM_MAXTAGLOOP = 100;

void RaiseLoopLimit(vcState* L, const char* which) {
    if (GetVMErrorState()->services.setErrorString) GetVMErrorState()->services.setErrorString(which);
    RaiseError(L, ERR_INTERNAL1);
}

vcTable* MetatableOf(const vcValue* o) {
    if (o->type == VMT_TABLE) return ToTable(o)->metatable;
    if (o->type == VMT_USERDATA) return ToUserData(o)->metatable;
    return nullptr;
}

// Null stands both for no metatable and for no handler, so callers need a single test.
const vcValue* CachedMetaMethod(vcState* L, vcTable* mt, int event) {
    if (!mt || MetaMethodAbsent(mt, event)) return nullptr;
    return GetMetaMethodCached(mt, event, L->g->tmNames[event]);
}

// The metamethod both operands share, or null.
const vcValue* GetCompareMetaMethod(vcState* L, vcTable* mt1, vcTable* mt2, int event) {
    // Each operand must supply the handler and the two must be raw-equal; one shared metatable
    // settles that without the second lookup.
    const vcValue* tm1 = CachedMetaMethod(L, mt1, event);
    if (!tm1) return nullptr;
    if (mt1 == mt2) return tm1;
    const vcValue* tm2 = CachedMetaMethod(L, mt2, event);
    if (!tm2 || !RawEqualValues(tm1, tm2)) return nullptr;
    return tm1;
}


// Looks at the first byte, not the length, so a string of NUL followed by "abc" also counts as
// empty.
bool IsEmptyString(const vcValue* s) { return StringData(ToString(s))[0] == '\0'; }

// A number is converted in its own slot, so the operand has changed type afterwards.
bool CanBeString(vcState* L, vcValue* o) { return o->type == VMT_STRING || NumberToString(L, o); }

}  // namespace

// Calls f(a, b) for one result, or f(a, b, c) for none.
vcValue CallTagMethod(vcState* L, vcValue f, vcValue a, vcValue b, const vcValue* c) {
    // Arguments are copies: growing the stack may move the slots they came from.
    vcValue third;
    SetNil(&third);
    if (c) third = *c;
    // Four slots cover the function and up to three arguments.
    EnsureStack(L, 4);
    vcValue* func = L->top;
    func[0] = f;
    func[1] = a;
    func[2] = b;
    L->top = func + 3;
    if (c) {
        func[3] = third;
        L->top++;
    }
    // The callee may reallocate the stack and leave func dangling; the offset finds the slot
    // again. The result arrives where the function was, and top drops back to that slot.
    ptrdiff_t at = func - L->stack;
    CallValue(L, func, c ? 0 : 1);
    vcValue result;
    SetNil(&result);
    if (!c) {
        result = L->stack[at];
        L->top = L->stack + at;
    }
    return result;
}

bool IsTrueResult(const vcValue* v) { return !(IsNil(v) || (v->type == VMT_NUMBER && v->v.n == 0)); }

bool IsFalse(const vcValue* o) {
    switch (o->type) {
        case VMT_NIL: return true;
        case VMT_BOOLEAN: return o->v.b == 0;
        case VMT_NUMBER: return o->v.n == 0;
        case VMT_STRING: return IsEmptyString(o);
        default: return false;
    }
}

// Each pass looks the key up in cur and, on a miss, makes the handler the next cur. If A lacks the
// key and its "__index" is table B, the second pass searches B. A function handler ends the walk
// and returns 1 even when its result is nil.
int GetTableValue(vcState* L, const vcValue* t, const vcValue* key, vcValue* out) {
    vcValue cur = *t;
    vcValue k = *key;
    for (int loop = 0; loop < VM_MAXTAGLOOP; loop++) {
        vcValue tm;
        if (cur.type == VMT_TABLE) {
            vcTable* h = ToTable(&cur);
            const vcValue* raw = TableGet(h, &k);
            if (!IsNil(raw)) {
                *out = *raw;
                return 1;
            }
            const vcValue* index = CachedMetaMethod(L, h->metatable, TM_INDEX);
            if (!index) {
                SetNil(out);
                return 0;
            }
            tm = *index;
        } else {
            // A missing handler comes back here as a nil value, not a null pointer. The error
            // names t, the value the caller indexed, not the link reached.
            tm = *GetMetaMethodOf(L, &cur, TM_INDEX);
            if (IsNil(&tm)) RaiseTypeError(L, t, ERR_TABLEDECLA, "{}");
        }
        if (tm.type == VMT_FUNCTION) {
            *out = CallTagMethod(L, tm, cur, k);
            return 1;
        }
        cur = tm;
    }
    RaiseLoopLimit(L, "#1");
    return 0;
}

void SetTableValue(vcState* L, const vcValue* t, const vcValue* key, const vcValue* value) {
    vcValue cur = *t;
    vcValue k = *key;
    vcValue v = *value;
    for (int loop = 0; loop < VM_MAXTAGLOOP; loop++) {
        vcValue tm;
        if (cur.type == VMT_TABLE) {
            vcTable* h = ToTable(&cur);
            vcValue* slot = TableSet(L, h, &k);
            // "__newindex" is consulted only while the slot is nil; a key that already has a value
            // is overwritten directly.
            const vcValue* newIndex = IsNil(slot) ? CachedMetaMethod(L, h->metatable, TM_NEWINDEX) : nullptr;
            if (!newIndex) {
                *slot = v;
                return;
            }
            tm = *newIndex;
        } else {
            tm = *GetMetaMethodOf(L, &cur, TM_NEWINDEX);
            if (IsNil(&tm)) RaiseTypeError(L, t, ERR_TABLEDECLA, "{}");
        }
        if (tm.type == VMT_FUNCTION) {
            CallTagMethod(L, tm, cur, k, &v);
            return;
        }
        cur = tm;
    }
    RaiseLoopLimit(L, "#2");
}

// Nil equals nil, 0 and an empty string, and differs from anything else. Two other values of
// different types raise an error instead of comparing unequal.
int EqualValues(vcState* L, const vcValue* a, const vcValue* b) {
    if (IsNil(a) && IsNil(b)) return 1;
    if (IsNil(a) || IsNil(b)) {
        const vcValue* other = IsNil(a) ? b : a;
        if (other->type == VMT_NUMBER) return other->v.n == 0;
        if (other->type == VMT_STRING) return IsEmptyString(other);
        return 0;
    }
    if (a->type != b->type) {
        bool numberString = (a->type == VMT_NUMBER && b->type == VMT_STRING) ||
                            (a->type == VMT_STRING && b->type == VMT_NUMBER);
        RaiseError(L, numberString ? ERR_NUMSTRCMP : ERR_WRONGOP);
    }
    switch (a->type) {
        case VMT_NUMBER: return a->v.n == b->v.n;
        case VMT_TABLE:
        case VMT_USERDATA: {
            // Identity is decided first, so "__eq" runs only for two distinct objects.
            if (a->v.gc == b->v.gc) return 1;
            const vcValue* tm = GetCompareMetaMethod(L, MetatableOf(a), MetatableOf(b), TM_EQ);
            if (!tm) return 0;
            vcValue result = CallTagMethod(L, *tm, *a, *b);
            return IsTrueResult(&result);
        }
        default: return RawEqualValues(a, b);
    }
}

// Compares piece by piece because strcmp stops at a NUL. For "a\0b" and "a\0c" the first pieces
// match with length 1, both pointers skip 2 bytes, and "b" against "c" gives a negative result.
// When the pieces match and only the left string ends there, it is the smaller one.
int CompareStrings(vcState* L, const vcString* a, const vcString* b, int collate) {
    // The comparison reads up to each terminator.
    const char* l = StringText(L, const_cast<vcString*>(a));
    size_t ll = a->length;
    const char* r = StringText(L, const_cast<vcString*>(b));
    size_t lr = b->length;
    auto collated = GetVMErrorState()->services.compareCollated;
    for (;;) {
        int c = collate && collated ? collated(l, r) : std::strcmp(l, r);
        if (c != 0) return c;
        size_t len = std::strlen(l);  // both pieces are equal up to their NUL
        if (len == ll) return len == lr ? 0 : -1;
        if (len == lr) return 1;
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

void RaiseOrderTypeError(vcState* L, const vcValue* l, const vcValue* r) {
    bool numberString = (l->type == VMT_NUMBER && r->type == VMT_STRING) ||
                        (l->type == VMT_STRING && r->type == VMT_NUMBER);
    RaiseError(L, numberString ? ERR_NUMSTRCMP : ERR_WRONGOP);
}

// Nil acts as 0 against a number, so nil < 5 holds and nil < 0 does not. Against a string the
// answer is 0 in either order.
int LessThan(vcState* L, const vcValue* l, const vcValue* r, int collate) {
    if (IsNil(l) || IsNil(r)) {
        if (IsNil(l) && IsNil(r)) return 0;
        const vcValue* other = IsNil(l) ? r : l;
        if (other->type == VMT_NUMBER) return IsNil(l) ? 0 < r->v.n : l->v.n < 0;
        if (other->type == VMT_STRING) return 0;
        RaiseError(L, ERR_WRONGOP);
    }
    if (l->type != r->type) RaiseOrderTypeError(L, l, r);
    if (l->type == VMT_NUMBER) return l->v.n < r->v.n;
    if (l->type == VMT_STRING) return CompareStrings(L, ToString(l), ToString(r), collate) < 0;
    const vcValue* tm = GetCompareMetaMethod(L, MetatableOf(l), MetatableOf(r), TM_LT);
    if (!tm) RaiseError(L, ERR_WRONGOP);
    vcValue result = CallTagMethod(L, *tm, *l, *r);
    return IsTrueResult(&result);
}

// The buffer never shrinks here, and growing it may move it, so pointers from earlier calls become
// stale.
char* OpenBufferSpace(vcState* L, vcByteBuffer* buffer, size_t n) {
    if (n > buffer->size) {
        if (n < 32) n = 32;
        buffer->data = static_cast<char*>(ReallocVM(L, buffer->data, buffer->size, n));
        buffer->size = n;
    }
    return buffer->data;
}

// Works from the right, replacing n values by one in each pass. For a table followed by three
// strings, the first pass joins the strings (n = 3, total 4 to 2), and the second hands the table
// and the joined string to "__concat".
void ConcatStackValues(vcState* L, int total, int last) {
    do {
        // Recomputed from L->base in each pass, since a metamethod may have moved the stack.
        vcValue* top = L->base + last + 1;
        int n = 2;
        if (!CanBeString(L, top - 2) || !CanBeString(L, top - 1)) {
            ptrdiff_t at = (top - 2) - L->stack;
            const vcValue* tm = GetMetaMethodOf(L, top - 2, TM_CONCAT);
            if (IsNil(tm)) tm = GetMetaMethodOf(L, top - 1, TM_CONCAT);
            if (tm->type != VMT_FUNCTION) RaiseError(L, ERR_CONCAT);
            vcValue result = CallTagMethod(L, *tm, top[-2], top[-1]);
            L->stack[at] = result;
        } else if (ToString(top - 1)->length == 0) {
            // top - 2 is already a string
        } else {
            // Extends the run leftwards while values convert to strings, adding up the length so
            // that ConcatStrings gets the final size.
            size_t length = ToString(top - 1)->length;
            for (n = 1; n < total && CanBeString(L, top - n - 1); n++) {
                length += ToString(top - n - 1)->length;
                if (length > VM_MAXCONCAT) RaiseError(L, ERR_INTERNAL);
            }
            SetString(top - n, ConcatStrings(L, top - n, n, length));
        }
        total -= n - 1;
        last -= n - 1;
    } while (total > 1);
}
