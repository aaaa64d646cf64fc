// The math library: libm results against Debian's python3 over the same
// values, rounding and saturation, 32-bit bit operations and casts, random
// numbers and the seeding the transitions rely on.
#include "libs/library_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/runtime/constants.h"
#include "support/python.h"

namespace libtest {
namespace {

class MathLibrary : public LibraryTest {};

// The comparison is exact, without a tolerance, so each Python expression has to repeat the
// library's own steps. For example, log divides two base 10 logarithms; another formula for the
// same value could differ in the last bit.
TEST_F(MathLibrary, FloatingPointAgreesWithPython) {
    struct Function {
        const char* command;
        std::vector<Arg> args;
        const char* python;
    };
    const Function cases[] = {
        {"sin", {0.5}, "math.sin(0.5)"},
        {"cos", {2.0}, "math.cos(2.0)"},
        {"tan", {1.2}, "math.tan(1.2)"},
        {"asin", {0.3}, "math.asin(0.3)"},
        {"acos", {-0.7}, "math.acos(-0.7)"},
        {"atan", {5.0}, "math.atan(5.0)"},
        {"atan2", {1.0, -2.0}, "math.atan2(1.0, -2.0)"},
        {"sqrt", {2.0}, "math.sqrt(2.0)"},
        {"exp", {1.5}, "math.exp(1.5)"},
        {"ln", {10.0}, "math.log(10.0)"},
        {"log", {1000.0, 2.0}, "math.log10(1000.0) / math.log10(2.0)"},
        {"ld", {10.0}, "math.log10(10.0) / 0.3010299956639812"},
        {"pow", {2.0, 0.5}, "math.pow(2.0, 0.5)"},
        {"rt", {27.0, 3.0}, "math.pow(27.0, 1 / 3.0)"},
        {"mod", {-7.5, 2.0}, "math.fmod(-7.5, 2.0)"},
        {"div", {1.0, 3.0}, "1.0 / 3.0"},
        {"hypot", {3.0, 4.0}, "5.0"},
        {"rad", {90.0}, "90.0 * 0.017453292519943295"},
        {"deg", {1.0}, "1.0 / 0.017453292519943295"},
        {"frac", {-2.75}, "math.modf(-2.75)[0]"},
        {"ldexp", {0.75, 10}, "math.ldexp(0.75, 10)"},
        {"add", {0.1, 0.2}, "0.1 + 0.2"},
        {"sub", {0.3, 0.1}, "0.3 - 0.1"},
        {"mul", {0.1, 3.0}, "0.1 * 3.0"},
        {"abs", {-3.25}, "abs(-3.25)"},
        {"ceil", {-1.5}, "float(math.ceil(-1.5))"},
        {"floor", {-1.5}, "float(math.floor(-1.5))"},
    };
    std::vector<std::string> expressions;
    for (const Function& c : cases) expressions.push_back(std::string("struct.pack('<d', ") + c.python + ")");
    // All expressions go to Python in one call, and the results are matched to the cases by index.
    std::vector<std::string> python = vctest::PythonBytesList(expressions);
    for (size_t i = 0; i < std::size(cases); ++i) {
        double expected;
        // '<d' packs a double as 8 bytes, lowest first, so the bits arrive without passing through
        // decimal text. The plain copy relies on a little-endian host.
        std::memcpy(&expected, python[i].data(), sizeof expected);
        ExpectResults(Call(cases[i].command, cases[i].args), {expected}, cases[i].python);
    }
}

TEST_F(MathLibrary, RoundingDomainsAndLimits) {
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Results of round and int
    // are held to the signed 32-bit range, and int turns NaN into its lowest value. With crossed
    // bounds limit returns the lower one, so 5 with 10 and 0 gives 10. The upper bound of wrap is
    // exclusive, and wrap moves a value by one range at most: 725 - 360 = 365. A fractional
    // exponent of ldexp is cut, so 2.9 counts as 2. An expected NAN is matched with isnan, as NaN
    // equals nothing.
    RunCases({
        {"round", {2.5}, {2}},
        {"round", {3.5}, {4}},
        {"round", {0.5}, {0}},
        {"round", {1.5}, {2}},
        {"round", {-0.5}, {0}},
        {"round", {-2.5}, {-2}},
        {"round", {2.6}, {3}},
        {"round", {1e10}, {2147483647}},
        {"round", {-1e10}, {-2147483648.0}},
        {"int", {-1.9}, {-1}},
        {"int", {1e10}, {2147483647}},
        {"int", {NAN}, {-2147483648.0}},
        {"sgn", {-3}, {-1}},
        {"sgn", {0}, {0}},
        {"sgn", {NAN}, {0}},
        {"sgn", {7}, {1}},
        {"sqrt", {-1}, {NAN}},
        {"asin", {2}, {NAN}},
        {"ln", {0}, {-INFINITY}},
        {"div", {1, 0}, {Err{ERR_ZERODIVISION}}},
        {"mod", {-7, 3}, {-1}},
        {"mod", {1, 0}, {Err{ERR_ZERODIVISION}}},
        {"rt", {8, 0}, {Err{ERR_ZERODIVISION}}},
        {"rt", {8, -1}, {Err{ERR_WRONGUSAGE}}},
        {"min", {3, 1, 2}, {1}},
        {"max", {3, 1, 2, 9, 4}, {9}},
        {"max", {1}, {Err{ERR_MISSINGPARAMTR}}},
        {"max", {1, "x"}, {Err{ERR_NUMEXPECTED}}},
        {"limit", {5, 10, 0}, {10}},
        {"limit", {5, 0, 10}, {5}},
        {"limit", {15, 0, 10}, {10}},
        {"wrap", {370, 0, 360}, {10}},
        {"wrap", {-10, 0, 360}, {350}},
        {"wrap", {725, 0, 360}, {365}},
        {"wrap", {360, 0, 360}, {0}},
        {"frexp", {8}, {0.5, 4}},
        {"frexp", {0}, {0, 0}},
        {"ldexp", {1, 2.9}, {4}},
    });
}

TEST_F(MathLibrary, BitsAndCasts) {
    // Operands are taken as 32-bit patterns, so -1 and 4294967295 are the same value; sar and
    // signed casts give signed results, the others unsigned ones. Shift counts wrap at 64, not at
    // 32: 65 acts as 1, but 32 clears the value and -1 acts as 63. A 32-bit rotation by 33 acts as
    // 1, while a byte rotated by 9 gives 0, since the count is not reduced to the width of the
    // type. A 16-bit endianswap drops the upper half: 0x12345678 becomes 0x7856.
    RunCases({
        {"bitcomplement", {0}, {4294967295.0}},
        {"bitcomplement", {-1}, {0}},
        {"bitxor", {5, 3}, {6}},
        {"bitxor", {-1, 4294967295.0}, {0}},
        {"bitset", {0, 31}, {2147483648.0}},
        {"bitset", {0, 32}, {Err{ERR_WRONGUSAGE}}},
        {"bitclear", {255, 0}, {254}},
        {"bittest", {4, 2}, {1}},
        {"bittest", {4, 1}, {0}},
        {"bittest", {-1, -1}, {Err{ERR_WRONGUSAGE}}},
        {"shl", {1, 31}, {2147483648.0}},
        {"shl", {1, 32}, {0}},
        {"shl", {1, -1}, {0}},
        {"shl", {1, 65}, {2}},
        {"shr", {-1, 28}, {15}},
        {"shr", {2147483648.0, 63}, {0}},
        {"sar", {-8, 1}, {-4}},
        {"sar", {-8, 40}, {-1}},
        {"sar", {2147483648.0, 4}, {-134217728}},
        {"rol", {129, 1, BYTE}, {3}},
        {"rol", {1, 9, BYTE}, {0}},
        {"rol", {0x81, 8, BYTE}, {0x81}},
        {"ror", {1, 1, SHORT}, {32768}},
        {"rol", {1, 33}, {2}},
        {"ror", {1, 1}, {2147483648.0}},
        {"ror", {0x12345678, 8, INTEGER}, {0x78123456}},
        {"rol", {1, 1, 5}, {Err{ERR_WRONGUSAGE}}},
        {"cast", {255, 1, BYTE}, {-1}},
        {"cast", {255, 0, BYTE}, {255}},
        {"cast", {-1, 0, INTEGER}, {4294967295.0}},
        {"cast", {-1, 1, INTEGER}, {-1}},
        {"cast", {40000, 1, SHORT}, {-25536}},
        {"cast", {1, 0, 2}, {Err{ERR_WRONGUSAGE}}},
        {"endianswap", {4660, 16}, {13330}},
        {"endianswap", {0x12345678, 16}, {0x7856}},
        {"endianswap", {0x12345678, 32}, {0x78563412}},
        {"endianswap", {4660, 24}, {Err{ERR_WRONGUSAGE}}},
    });
}

TEST_F(MathLibrary, RandomNumbers) {
    // The argument of rnd is an exclusive limit and that of rndstrong an inclusive one, so rnd
    // with 1 can give nothing but 0. Only cases with a fixed result fit in this table; the loop
    // below checks the ranges.
    RunCases({
        {"rnd", {0}, {0}},
        {"rnd", {1}, {0}},
        {"rnd", {-1}, {Err{ERR_WRONGUSAGE}}},
        {"rndstrong", {INTEGER, 0}, {0}},
        {"rndstrong", {5, 1}, {Err{ERR_WRONGUSAGE}}},
        {"rndstrong", {STRING, -1}, {Err{ERR_WRONGUSAGE}}},
        {"rndstrong", {STRING, 0}, {""}},
    });
    // Set once a draw needs more than 16 bits. An even 32-bit draw stays at or below 65535 once in
    // 65536 times, so 64 such draws in a row are practically impossible.
    bool high = false;
    for (int i = 0; i < 64; ++i) {
        Ok("rndf");
        EXPECT_GE(Num(1), 0);
        EXPECT_LT(Num(1), 1);
        Ok("rnd", {6});
        EXPECT_EQ(Num(1), std::trunc(Num(1)));
        EXPECT_GE(Num(1), 0);
        EXPECT_LE(Num(1), 5);
        Ok("rndstrong", {INTEGER, 9});
        EXPECT_LE(Num(1), 9);
        // A limit of -1 stands for the full unsigned 32-bit range.
        Ok("rndstrong", {INTEGER, -1});
        EXPECT_LE(Num(1), 4294967295.0);
        high = high || Num(1) > 65535;
    }
    EXPECT_TRUE(high);
    Ok("rndstrong", {STRING, 16});
    EXPECT_EQ(Str(1).size(), 16u);
}

// Opening the library seeds both generators with the time in seconds.
TEST_F(MathLibrary, OpeningSeedsTheGeneratorsWithTheTime) {
    // SetUp has already opened the library; it is opened again here between two readings of the
    // clock, which bound the seed.
    long before = static_cast<long>(std::time(nullptr));
    PushValue(L, VM_GLOBALSINDEX);
    ASSERT_EQ(OpenMathLibrary(L), 0);
    SetStackTop(L, 0);
    long after = static_cast<long>(std::time(nullptr));
    // Both generators are global to the process, so the first number of each has to be drawn
    // before anything else uses or seeds them.
    double drawn = drand48();
    int rolled = std::rand();
    bool seeded = false;
    // The second may change between the two readings, so each candidate is tried. Both generators
    // have to match for the same t, and every round seeds them afresh.
    for (long t = before; t <= after; ++t) {
        srand48(t);
        std::srand(static_cast<unsigned>(t));
        seeded = seeded || (drand48() == drawn && std::rand() == rolled);
    }
    EXPECT_TRUE(seeded);
    double pi = 0;
    // Opening the library also registers its constants, which are looked up through the VM.
    ASSERT_TRUE(LookupConstant(L, "pi", nullptr, &pi));
    EXPECT_EQ(pi, 3.141592653589793);
}

}  // namespace
}  // namespace libtest
