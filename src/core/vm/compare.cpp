// The <= test of OP_LE; equality and < live with the data operations.
#include "core/vm/arith.h"
#include "core/vm/call.h"
#include "core/vm/errors.h"
#include "core/vm/ops.h"
#include "core/vm/table.h"

namespace {

// Calls the metamethod both operands share; -1 when they share none.
int CallOrderMetaMethod(vcState* L, const vcValue* l, const vcValue* r, int event) {
    const vcValue* tm1 = GetMetaMethodOf(L, l, event);
    if (tm1->type != VMT_FUNCTION) return -1;
    const vcValue* tm2 = GetMetaMethodOf(L, r, event);
    if (!RawEqualValues(tm1, tm2)) return -1;
    vcValue result = CallTagMethod(L, *tm1, *l, *r);
    return IsTrueResult(&result);
}

}  // namespace

int LessEqual(vcState* L, const vcValue* l, const vcValue* r) {
    if (IsNil(l) || IsNil(r)) {
        if (IsNil(l) && IsNil(r)) return 1;
        const vcValue* other = IsNil(l) ? r : l;
        if (other->type == VMT_NUMBER) return IsNil(l) ? 0 <= r->v.n : l->v.n <= 0;
        if (other->type == VMT_STRING) return 0;
        RaiseError(L, ERR_WRONGOP);
    }
    if (l->type != r->type) RaiseOrderTypeError(L, l, r);
    if (l->type == VMT_NUMBER) return l->v.n <= r->v.n;
    // Byte order here, unlike the collated < test.
    if (l->type == VMT_STRING) return CompareStrings(L, ToString(l), ToString(r), 0) <= 0;
    int res = CallOrderMetaMethod(L, l, r, TM_LE);
    if (res >= 0) return res;
    res = CallOrderMetaMethod(L, r, l, TM_LT);
    if (res >= 0) return !res;
    RaiseError(L, ERR_WRONGOP);
}
