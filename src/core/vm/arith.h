// Arithmetic of the script VM: the number rules of the instruction set
// (saturating 32-bit conversions, integer division and remainder, unsigned
// bit operations) and the metamethod fallback of every operator.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/vm/state.h"

// Operator events, in the metamethod order of vcTagMethod.
enum vcArithEvent : int {
    ARITH_ADD = TM_ADD, ARITH_SUB = TM_SUB, ARITH_MUL = TM_MUL, ARITH_DIV = TM_DIV,
    ARITH_DIVINT = TM_DIVINT, ARITH_MOD = TM_MOD, ARITH_LSH = TM_LSH, ARITH_RSH = TM_RSH,
    ARITH_OR = TM_OR, ARITH_AND = TM_AND, ARITH_XOR = TM_XOR, ARITH_POW = TM_POW,
};

// Truncation toward zero, saturating at the 32-bit range; NaN gives INT32_MIN.
inline int32_t NumberToInt32(double x) {
    if (x >= 2147483647.0) return INT32_MAX;
    if (x > -2147483648.0) return int32_t(x);
    return INT32_MIN;  // below the range, or NaN
}

// The unsigned 32-bit pattern of a number for the bit operations.
inline uint32_t NumberToUInt32(double x) {
    if (x >= 2147483648.0) return uint32_t(NumberToInt32(x - 2147483648.0)) + 2147483648u;
    return uint32_t(NumberToInt32(x));
}

// The operation on two numbers; raises ERR_ZERODIVISION for DIV, DIVINT, MOD.
double ArithNumbers(vcState* L, int event, double b, double c);
// destination := b op c, through ValueToNumber or else the metamethod;
// ERR_WRONGOP 1030 without one. destination may alias an operand.
void Arith(vcState* L, vcValue* destination, const vcValue* b, const vcValue* c, int event);
// Calls the metamethod of p1, or failing that of p2, with (p1, p2) for one
// result into destination; 0 when neither is a function.
int CallBinaryMetaMethod(vcState* L, const vcValue* p1, const vcValue* p2, vcValue* destination, int event);
// OP_UNM and OP_BNOT with their "__unm"/"__not" fallback.
void ArithNegate(vcState* L, vcValue* destination, const vcValue* b);
void ArithComplement(vcState* L, vcValue* destination, const vcValue* b);
// The <= test of OP_LE.
int LessEqual(vcState* L, const vcValue* l, const vcValue* r);
