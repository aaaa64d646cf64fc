/*
 * Evaluates the arithmetic and bitwise operators of the VM. Each entry point first tries to read
 * its operands as numbers and computes directly; only if that fails does it look for a metamethod,
 * and without one it raises ERR_WRONGOP. Results go to a destination slot that may lie on the VM
 * stack, which a metamethod call can move.
 */
#include "core/vm/arith.h"

#include "core/vm/call.h"
#include "core/vm/errors.h"
#include "core/vm/ops.h"
#include "core/vm/table.h"

namespace {

// Integer quotient and remainder on the saturated 32-bit values; the sign of
// the remainder follows the dividend. -1 is apart: INT32_MIN / -1 overflows.
double DivInt(vcState* L, double b, double c, bool remainder) {
    int32_t ci = NumberToInt32(c);
    // The test is on the converted integer, so a nonzero divisor that converts to 0 raises too.
    if (ci == 0) RaiseError(L, ERR_ZERODIVISION);
    int32_t bi = NumberToInt32(b);
    // Negating in unsigned arithmetic wraps instead of overflowing: INT32_MIN divided by -1 stays
    // INT32_MIN, and the remainder is 0.
    if (ci == -1) return remainder ? 0.0 : double(int32_t(0u - uint32_t(bi)));
    return remainder ? double(bi % ci) : double(bi / ci);
}

// Only the low 6 bits of the count matter; 32..63 shift everything out.
uint32_t Shift(double b, double c, bool left) {
    // A count of 65 shifts by 1, and -1 becomes 63, which gives 0. The early return also keeps the
    // C++ shift below the 32-bit width, where it is defined.
    uint32_t n = uint32_t(NumberToInt32(c)) & 63;
    if (n >= 32) return 0;
    uint32_t v = NumberToUInt32(b);
    return left ? v << n : v >> n;
}

}  // namespace

double ArithNumbers(vcState* L, int event, double b, double c) {
    switch (event) {
        case ARITH_ADD: return b + c;
        case ARITH_SUB: return b - c;
        case ARITH_MUL: return b * c;
        case ARITH_DIV:
            if (c == 0) RaiseError(L, ERR_ZERODIVISION);
            return b / c;
        case ARITH_DIVINT: return DivInt(L, b, c, false);
        case ARITH_MOD: return DivInt(L, b, c, true);
        case ARITH_LSH: return Shift(b, c, true);
        case ARITH_RSH: return Shift(b, c, false);
        case ARITH_OR: return NumberToUInt32(b) | NumberToUInt32(c);
        case ARITH_AND: return NumberToUInt32(b) & NumberToUInt32(c);
        case ARITH_XOR: return NumberToUInt32(b) ^ NumberToUInt32(c);
        case ARITH_POW: return std::pow(b, c);
        default: RaiseError(L, ERR_WRONGOP);
    }
}

// The left operand's handler wins; the right one is asked only when the left has nil. A handler
// that is not a function ends the search, returning 0 with the destination untouched.
int CallBinaryMetaMethod(vcState* L, const vcValue* p1, const vcValue* p2, vcValue* destination, int event) {
    const vcValue* tm = GetMetaMethodOf(L, p1, event);
    if (IsNil(tm)) tm = GetMetaMethodOf(L, p2, event);
    if (tm->type != VMT_FUNCTION) return 0;
    // The offset is taken before the call, while the stack base still matches the pointer. A
    // destination outside the stack keeps its address.
    ptrdiff_t at = destination - L->stack;
    bool onStack = destination >= L->stack && destination < L->stack + L->stackSize;
    vcValue result = CallTagMethod(L, *tm, *p1, *p2);
    if (onStack) destination = L->stack + at;  // the call may move the stack
    *destination = result;
    return 1;
}

// The same event number selects the operation in ArithNumbers and the metamethod, so the ARITH_
// codes must agree with the metamethod events.
void Arith(vcState* L, vcValue* destination, const vcValue* b, const vcValue* c, int event) {
    vcValue sb, sc;
    const vcValue* nb = ValueToNumber(b, &sb);
    const vcValue* nc = nb ? ValueToNumber(c, &sc) : nullptr;
    if (nb && nc) {
        SetNumber(destination, ArithNumbers(L, event, nb->v.n, nc->v.n));
        return;
    }
    // Copies, because b and c may point into the stack that the call can move.
    vcValue p1 = *b, p2 = *c;
    if (!CallBinaryMetaMethod(L, &p1, &p2, destination, event)) RaiseError(L, ERR_WRONGOP);
}

void ArithNegate(vcState* L, vcValue* destination, const vcValue* b) {
    vcValue s;
    if (const vcValue* n = ValueToNumber(b, &s)) {
        SetNumber(destination, -n->v.n);
        return;
    }
    // A nil stands in for the missing second operand, so the binary call path also serves unary
    // operators.
    vcValue p1 = *b, nil;
    SetNil(&nil);
    if (!CallBinaryMetaMethod(L, &p1, &nil, destination, TM_UNM)) RaiseError(L, ERR_WRONGOP);
}

void ArithComplement(vcState* L, vcValue* destination, const vcValue* b) {
    vcValue s;
    if (const vcValue* n = ValueToNumber(b, &s)) {
        // The result is unsigned: the complement of 0 is 4294967295, not -1.
        SetNumber(destination, double(~NumberToUInt32(n->v.n)));
        return;
    }
    vcValue p1 = *b, nil;
    SetNil(&nil);
    if (!CallBinaryMetaMethod(L, &p1, &nil, destination, TM_NOT)) RaiseError(L, ERR_WRONGOP);
}
