#include "libs/math/math_library.h"

#include <cstdlib>
#include <ctime>

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "libs/math/math_commands.h"

namespace {

const vcCommandRow kMathCommands[] = {
    {"Abs", CmdAbs, "x", "|x|", "", nullptr},
    {"Add", CmdAdd, "a, b", "a + b", "", nullptr},
    {"Sub", CmdSub, "a, b", "a - b", "", nullptr},
    {"Mul", CmdMul, "a, b", "a x b", "", nullptr},
    {"Div", CmdDiv, "a, b", "a / b", "1089", nullptr},
    {"Mod", CmdMod, "a, b", "the remainder of a / b, with the sign of a", "1089", nullptr},
    {"Pow", CmdPow, "x, y", "x to the power of y", "", nullptr},
    {"Rt", CmdRt, "x, n", "pow(x, 1 / n): the n-th root of x; NaN for a negative x unless 1 / n is a whole number; n = 0 -> 1089, n < 0 -> 1055", "1055, 1089", nullptr},
    {"Sqrt", CmdSqrt, "x", "square root", "", nullptr},
    {"Exp", CmdExp, "x", "e^x", "", nullptr},
    {"Ln", CmdLn, "x", "natural logarithm", "", nullptr},
    {"Log", CmdLog, "x, base", "the logarithm of x to the base", "", nullptr},
    {"Ld", CmdLd, "x", "the base-2 logarithm", "", nullptr},
    {"Sin", CmdSin, "x (radians)", "the sine", "", nullptr},
    {"Cos", CmdCos, "x (radians)", "the cosine", "", nullptr},
    {"Tan", CmdTan, "x (radians)", "the tangent", "", nullptr},
    {"ASin", CmdASin, "x", "the arc sine (radians)", "", nullptr},
    {"ACos", CmdACos, "x", "the arc cosine (radians)", "", nullptr},
    {"ATan", CmdATan, "x", "the arc tangent (radians)", "", nullptr},
    {"ATan2", CmdATan2, "y, x", "the angle of the point (x, y) (radians)", "", nullptr},
    {"Hypot", CmdHypot, "x, y", "sqrt(x^2 + y^2)", "", nullptr},
    {"Rad", CmdRad, "degrees", "radians", "", nullptr},
    {"Deg", CmdDeg, "radians", "degrees", "", nullptr},
    {"Ceil", CmdCeil, "x", "the smallest integer >= x", "", nullptr},
    {"Floor", CmdFloor, "x", "the largest integer <= x", "", nullptr},
    {"Frac", CmdFrac, "x", "the fractional part, with the sign of x", "", nullptr},
    {"Int", CmdInt, "x", "x truncated toward zero to a 32-bit integer", "", nullptr},
    {"Round", CmdRound, "x", "x rounded to the nearest integer, ties to the even neighbour", "", nullptr},
    {"Sgn", CmdSgn, "x", "-1 when x < 0, 1 when x > 0, else 0 (also for a NaN)", "", nullptr},
    {"Min", CmdMin, "a, b[, ...]", "the smallest", "", nullptr},
    {"Max", CmdMax, "a, b[, ...]", "the largest", "", nullptr},
    {"Limit", CmdLimit, "x, low, high", "low when x < low, else high when x > high, else x", "", nullptr},
    {"Wrap", CmdWrap, "x, low, high", "x wrapped once into low ... high", "", nullptr},
    {"FrExp", CmdFrExp, "x", "two results: the mantissa m (0.5 <= |m| < 1, or 0) and the exponent e with x = m x 2^e", "", nullptr},
    {"LdExp", CmdLdExp, "x, e", "x x 2^e (e truncated)", "", nullptr},
    {"BitComplement", CmdBitComplement, "x", "NOT x, unsigned", "", nullptr},
    {"BitXor", CmdBitXor, "a, b", "a XOR b, unsigned", "", nullptr},
    {"BitSet", CmdBitSet, "x, n", "x OR (1 << n), unsigned; n outside 0 ... 31 -> 1055", "1055", nullptr},
    {"BitClear", CmdBitClear, "x, n", "x AND NOT (1 << n), unsigned; n outside 0 ... 31 -> 1055", "1055", nullptr},
    {"BitTest", CmdBitTest, "x, n", "1 when bit n of x is set, else 0; n outside 0 ... 31 -> 1055", "1055", nullptr},
    {"Shl", CmdShl, "x, n", "x << n, unsigned; the count is taken modulo 64 and a count of 32 ... 63 gives 0", "", nullptr},
    {"Shr", CmdShr, "x, n", "logical x >> n, unsigned; count modulo 64, 32 ... 63 gives 0", "", nullptr},
    {"Sar", CmdSar, "x, n", "arithmetic x >> n, signed; count modulo 64, 32 ... 63 shift by 31 (all sign bits)", "", nullptr},
    {"Rol", CmdRol, "x, n[, type = #INTEGER]", "x rotated left within the type's width, unsigned", "", nullptr},
    {"Ror", CmdRor, "x, n[, type = #INTEGER]", "x rotated right within the type's width, unsigned", "", nullptr},
    {"Cast", CmdCast, "x, signed, type", "x cut to the type (#INTEGER 32, #SHORT 16, #BYTE 8 bits)", "", nullptr},
    {"EndianSwap", CmdEndianSwap, "x, bits (16 or 32)", "x with its bytes reversed, unsigned", "1055", nullptr},
    {"RndF", CmdRndF, "", "a random number in [0, 1)", "", nullptr},
    {"Rnd", CmdRnd, "n", "a random integer 0 ... n - 1 (0 for n = 0); n < 0 -> 1055", "1055", nullptr},
    {"RndStrong", CmdRndStrong, "type, n", "#INTEGER: a random unsigned number 0 ... n; #STRING: n random bytes", "1055, 1602", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const vcConstantEntry kMathConstants[] = {
    {"PI", nullptr, 3.141592653589793},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenMathLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "math", kMathCommands)) return err;
    RegisterConstants(L, kMathConstants, 0);
    long seed = static_cast<long>(std::time(nullptr));
    srand48(seed);
    std::srand(static_cast<unsigned>(seed));
    return 0;
}
