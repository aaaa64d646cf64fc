// The floating-point commands: libm functions called directly; domain
// errors give what libm gives (NaN or an infinity), never an error code.
#include <cmath>

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/math/math_commands.h"

namespace {

// Radians in one degree: CmdRad multiplies by it and CmdDeg divides by it.
constexpr double DEGREE = 0.017453292519943295;
constexpr double LOG10_2 = 0.3010299956639812;

// Takes a plain function pointer, so the lambdas passed in must not capture anything. They also
// settle which overload of a math function is meant.
int Unary(vcState* L, double (*f)(double)) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushNumber(L, f(CheckNumber(L, 1)));
    return 1;
}

int Binary(vcState* L, double (*f)(double, double)) {
    CheckArgCount(L, 2, 2, 0, 0);
    PushNumber(L, f(CheckNumber(L, 1), CheckNumber(L, 2)));
    return 1;
}

// Min and Max: a later argument replaces the value only when strictly
// smaller (larger).
int Extreme(vcState* L, bool smallest) {
    CheckArgCount(L, 2, 0, 0, 0);
    double value = CheckNumber(L, 1);
    int n = GetStackTop(L);
    for (int i = 2; i <= n; ++i) {
        double v = CheckNumber(L, i);
        // A comparison with NaN is false, so a later NaN is ignored while a NaN in first place
        // stays: the minimum of 3, NaN, 2 is 2, but that of NaN, 2 is NaN.
        if (smallest ? v < value : v > value) value = v;
    }
    PushNumber(L, value);
    return 1;
}

}  // namespace

int CmdAbs(vcState* L) { return Unary(L, [](double x) { return std::fabs(x); }); }
int CmdAdd(vcState* L) { return Binary(L, [](double a, double b) { return a + b; }); }
int CmdSub(vcState* L) { return Binary(L, [](double a, double b) { return a - b; }); }
int CmdMul(vcState* L) { return Binary(L, [](double a, double b) { return a * b; }); }

int CmdDiv(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    double a = CheckNumber(L, 1), b = CheckNumber(L, 2);
    // Matches both +0 and −0, so a zero divisor gives an error code and never an infinity.
    if (b == 0) return ERR_ZERODIVISION;
    PushNumber(L, a / b);
    return 1;
}

int CmdMod(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    double a = CheckNumber(L, 1), b = CheckNumber(L, 2);
    if (b == 0) return ERR_ZERODIVISION;
    // The remainder takes the sign of the dividend and keeps fractions: −7 and 3 give −1, 5.5 and
    // 2 give 1.5.
    PushNumber(L, std::fmod(a, b));
    return 1;
}

int CmdPow(vcState* L) { return Binary(L, [](double x, double y) { return std::pow(x, y); }); }

int CmdRt(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    double x = CheckNumber(L, 1), n = CheckNumber(L, 2);
    if (n == 0) return ERR_ZERODIVISION;
    if (n < 0) return ERR_WRONGUSAGE;
    // The n-th root as a power: 16 and 4 give 16^0.25 = 2. A negative x with a fractional exponent
    // gives NaN, so the cube root of −8 is NaN as well.
    PushNumber(L, std::pow(x, 1 / n));
    return 1;
}

int CmdSqrt(vcState* L) { return Unary(L, [](double x) { return std::sqrt(x); }); }
int CmdExp(vcState* L) { return Unary(L, [](double x) { return std::exp(x); }); }
int CmdLn(vcState* L) { return Unary(L, [](double x) { return std::log(x); }); }
// Change of base: 8 to base 2 is about 0.903 / 0.301 = 3. Base 1 divides by log 1 = 0, which gives
// an infinity or NaN and no error.
int CmdLog(vcState* L) { return Binary(L, [](double x, double base) { return std::log10(x) / std::log10(base); }); }
int CmdLd(vcState* L) { return Unary(L, [](double x) { return std::log10(x) / LOG10_2; }); }
int CmdSin(vcState* L) { return Unary(L, [](double x) { return std::sin(x); }); }
int CmdCos(vcState* L) { return Unary(L, [](double x) { return std::cos(x); }); }
int CmdTan(vcState* L) { return Unary(L, [](double x) { return std::tan(x); }); }
int CmdASin(vcState* L) { return Unary(L, [](double x) { return std::asin(x); }); }
int CmdACos(vcState* L) { return Unary(L, [](double x) { return std::acos(x); }); }
int CmdATan(vcState* L) { return Unary(L, [](double x) { return std::atan(x); }); }
// y comes first; the signs of both arguments select the quadrant, which y / x alone would lose.
int CmdATan2(vcState* L) { return Binary(L, [](double y, double x) { return std::atan2(y, x); }); }
// hypot avoids the overflow that squaring large sides could cause.
int CmdHypot(vcState* L) { return Binary(L, [](double x, double y) { return std::hypot(x, y); }); }
int CmdRad(vcState* L) { return Unary(L, [](double d) { return d * DEGREE; }); }
int CmdDeg(vcState* L) { return Unary(L, [](double r) { return r / DEGREE; }); }
int CmdCeil(vcState* L) { return Unary(L, [](double x) { return std::ceil(x); }); }
int CmdFloor(vcState* L) { return Unary(L, [](double x) { return std::floor(x); }); }

int CmdFrac(vcState* L) {
    return Unary(L, [](double x) {
        double whole;
        // Only the fraction is returned, with the sign of x: −2.75 gives −0.75.
        return std::modf(x, &whole);
    });
}

// Cuts toward zero by way of a 32-bit integer: −2.7 gives −2, where CmdFloor gives −3.
int CmdInt(vcState* L) { return Unary(L, [](double x) { return double(ToInt32Saturated(x)); }); }

// nearbyint rounds ties to the even neighbour (the default rounding mode).
int CmdRound(vcState* L) { return Unary(L, [](double x) { return double(ToInt32Saturated(std::nearbyint(x))); }); }

// NaN fails both comparisons and gives 0, as does −0.
int CmdSgn(vcState* L) { return Unary(L, [](double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }); }

int CmdMin(vcState* L) { return Extreme(L, true); }
int CmdMax(vcState* L) { return Extreme(L, false); }

int CmdLimit(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    double x = CheckNumber(L, 1), low = CheckNumber(L, 2), high = CheckNumber(L, 3);
    // The lower bound is tested first, so it wins when the bounds are crossed: 5 with low 10 and
    // high 1 gives 10. A NaN x passes through.
    PushNumber(L, x < low ? low : x > high ? high : x);
    return 1;
}

// One wrap, not a modulo: a value more than one range away stays outside.
int CmdWrap(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    double x = CheckNumber(L, 1), low = CheckNumber(L, 2), high = CheckNumber(L, 3);
    // The upper bound is exclusive. In the range 0 to 360, −10 gives 350, 360 gives 0, and 800
    // gives 440.
    PushNumber(L, x < low ? high + (x - low) : x >= high ? low + (x - high) : x);
    return 1;
}

int CmdFrExp(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    int exponent = 0;
    // Called in its own statement so that the exponent is set before it is pushed. 8 gives 0.5 and
    // 4, since 0.5 x 2^4 = 8; zero gives 0 and 0.
    double mantissa = std::frexp(CheckNumber(L, 1), &exponent);
    PushNumber(L, mantissa);
    PushNumber(L, exponent);
    return 2;
}

int CmdLdExp(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    double x = CheckNumber(L, 1);
    // The inverse of CmdFrExp: 0.5 and 4 give 8. The exponent is reduced to an integer first, so a
    // fraction in it has no effect.
    PushNumber(L, std::ldexp(x, ToInt32Saturated(CheckNumber(L, 2))));
    return 1;
}
