/*
 * Binds the math handlers to their script names and opens the library. Two parallel tables drive
 * it: one pairs a command name with its handler, the other holds the reference text of the same
 * command at the same position. OpenMathLibrary registers the command table, attaches the
 * reference text, registers the constant and last seeds the two random generators of the C
 * library. Adding, removing or moving a command means making the same edit in both tables.
 */
#include "libs/math/math_library.h"

#include <cstdlib>
#include <ctime>

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "libs/math/math_commands.h"

namespace {

// The position of a row matters, because nothing but the order ties it to its text: Div is the
// fifth row here and the fifth in kMathCommandDocs, where its error 1089 is listed. The null pair
// has to stay last, since the calls that take this table are given no row count.
const vcCommandEntry kMathCommands[] = {
    {"Abs", CmdAbs},
    {"Add", CmdAdd},
    {"Sub", CmdSub},
    {"Mul", CmdMul},
    {"Div", CmdDiv},
    {"Mod", CmdMod},
    {"Pow", CmdPow},
    {"Rt", CmdRt},
    {"Sqrt", CmdSqrt},
    {"Exp", CmdExp},
    {"Ln", CmdLn},
    {"Log", CmdLog},
    {"Ld", CmdLd},
    {"Sin", CmdSin},
    {"Cos", CmdCos},
    {"Tan", CmdTan},
    {"ASin", CmdASin},
    {"ACos", CmdACos},
    {"ATan", CmdATan},
    {"ATan2", CmdATan2},
    {"Hypot", CmdHypot},
    {"Rad", CmdRad},
    {"Deg", CmdDeg},
    {"Ceil", CmdCeil},
    {"Floor", CmdFloor},
    {"Frac", CmdFrac},
    {"Int", CmdInt},
    {"Round", CmdRound},
    {"Sgn", CmdSgn},
    {"Min", CmdMin},
    {"Max", CmdMax},
    {"Limit", CmdLimit},
    {"Wrap", CmdWrap},
    {"FrExp", CmdFrExp},
    {"LdExp", CmdLdExp},
    {"BitComplement", CmdBitComplement},
    {"BitXor", CmdBitXor},
    {"BitSet", CmdBitSet},
    {"BitClear", CmdBitClear},
    {"BitTest", CmdBitTest},
    {"Shl", CmdShl},
    {"Shr", CmdShr},
    {"Sar", CmdSar},
    {"Rol", CmdRol},
    {"Ror", CmdRor},
    {"Cast", CmdCast},
    {"EndianSwap", CmdEndianSwap},
    {"RndF", CmdRndF},
    {"Rnd", CmdRnd},
    {"RndStrong", CmdRndStrong},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kMathCommandDocs[] = {
    {"Abs", "x", "|x|", "", nullptr},
    {"Add", "a, b", "a + b", "", nullptr},
    {"Sub", "a, b", "a - b", "", nullptr},
    {"Mul", "a, b", "a x b", "", nullptr},
    {"Div", "a, b", "a / b", "1089", nullptr},
    {"Mod", "a, b", "the remainder of a / b, with the sign of a", "1089", nullptr},
    {"Pow", "x, y", "x to the power of y", "", nullptr},
    {"Rt", "x, n", "pow(x, 1 / n): the n-th root of x; NaN for a negative x unless 1 / n is a whole number; n = 0 -> 1089, n < 0 -> 1055", "1055, 1089", nullptr},
    {"Sqrt", "x", "square root", "", nullptr},
    {"Exp", "x", "e^x", "", nullptr},
    {"Ln", "x", "natural logarithm", "", nullptr},
    {"Log", "x, base", "the logarithm of x to the base", "", nullptr},
    {"Ld", "x", "the base-2 logarithm", "", nullptr},
    {"Sin", "x (radians)", "the sine", "", nullptr},
    {"Cos", "x (radians)", "the cosine", "", nullptr},
    {"Tan", "x (radians)", "the tangent", "", nullptr},
    {"ASin", "x", "the arc sine (radians)", "", nullptr},
    {"ACos", "x", "the arc cosine (radians)", "", nullptr},
    {"ATan", "x", "the arc tangent (radians)", "", nullptr},
    {"ATan2", "y, x", "the angle of the point (x, y) (radians)", "", nullptr},
    {"Hypot", "x, y", "sqrt(x^2 + y^2)", "", nullptr},
    {"Rad", "degrees", "radians", "", nullptr},
    {"Deg", "radians", "degrees", "", nullptr},
    {"Ceil", "x", "the smallest integer >= x", "", nullptr},
    {"Floor", "x", "the largest integer <= x", "", nullptr},
    {"Frac", "x", "the fractional part, with the sign of x", "", nullptr},
    {"Int", "x", "x truncated toward zero to a 32-bit integer", "", nullptr},
    {"Round", "x", "x rounded to the nearest integer, ties to the even neighbour", "", nullptr},
    {"Sgn", "x", "-1 when x < 0, 1 when x > 0, else 0 (also for a NaN)", "", nullptr},
    {"Min", "a, b[, ...]", "the smallest", "", nullptr},
    {"Max", "a, b[, ...]", "the largest", "", nullptr},
    {"Limit", "x, low, high", "low when x < low, else high when x > high, else x", "", nullptr},
    {"Wrap", "x, low, high", "x wrapped once into low ... high", "", nullptr},
    {"FrExp", "x", "two results: the mantissa m (0.5 <= |m| < 1, or 0) and the exponent e with x = m x 2^e", "", nullptr},
    {"LdExp", "x, e", "x x 2^e (e truncated)", "", nullptr},
    {"BitComplement", "x", "NOT x, unsigned", "", nullptr},
    {"BitXor", "a, b", "a XOR b, unsigned", "", nullptr},
    {"BitSet", "x, n", "x OR (1 << n), unsigned; n outside 0 ... 31 -> 1055", "1055", nullptr},
    {"BitClear", "x, n", "x AND NOT (1 << n), unsigned; n outside 0 ... 31 -> 1055", "1055", nullptr},
    {"BitTest", "x, n", "1 when bit n of x is set, else 0; n outside 0 ... 31 -> 1055", "1055", nullptr},
    {"Shl", "x, n", "x << n, unsigned; the count is taken modulo 64 and a count of 32 ... 63 gives 0", "", nullptr},
    {"Shr", "x, n", "logical x >> n, unsigned; count modulo 64, 32 ... 63 gives 0", "", nullptr},
    {"Sar", "x, n", "arithmetic x >> n, signed; count modulo 64, 32 ... 63 shift by 31 (all sign bits)", "", nullptr},
    {"Rol", "x, n[, type = #INTEGER]", "x rotated left within the type's width, unsigned", "", nullptr},
    {"Ror", "x, n[, type = #INTEGER]", "x rotated right within the type's width, unsigned", "", nullptr},
    {"Cast", "x, signed, type", "x cut to the type (#INTEGER 32, #SHORT 16, #BYTE 8 bits)", "", nullptr},
    {"EndianSwap", "x, bits (16 or 32)", "x with its bytes reversed, unsigned", "1055", nullptr},
    {"RndF", "", "a random number in [0, 1)", "", nullptr},
    {"Rnd", "n", "a random integer 0 ... n - 1 (0 for n = 0); n < 0 -> 1055", "1055", nullptr},
    {"RndStrong", "type, n", "#INTEGER: a random unsigned number 0 ... n; #STRING: n random bytes", "1055, 1602", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The 16 significant digits are enough to give the double nearest to pi. The row with the null
// name has to stay last, as RegisterConstants is given no count either.
const vcConstantEntry kMathConstants[] = {
    {"PI", nullptr, 3.141592653589793},
    {nullptr, nullptr, 0},
};

}  // namespace

// Returns 0, or the code of AddLibraryEntry. When that call fails, the commands are already
// registered, but PI is not and neither generator has been seeded.
vcErrorCode OpenMathLibrary(vcState* L) {
    RegisterLibrary(L, "math", kMathCommands, 0);
    // This call repeats the command table and the library name of the registration above, so a
    // change to either has to be made in both calls.
    if (vcErrorCode err = AddLibraryEntry(kMathCommands, "math", kMathCommandDocs)) return err;
    RegisterConstants(L, kMathConstants, 0);
    // The time counts whole seconds, so two starts within the same second get the same seed and
    // with it the same sequences.
    long seed = static_cast<long>(std::time(nullptr));
    // The drand48 family and rand keep separate states. Seeding only one would leave the other on
    // the same default sequence at every start.
    srand48(seed);
    // Where long is wider than unsigned, the cast keeps the low bits of the time, which are the
    // ones that change from second to second.
    std::srand(static_cast<unsigned>(seed));
    return 0;
}
