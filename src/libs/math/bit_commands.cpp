// Bit operations on 32-bit words, casts and random numbers. Operands go
// through CheckInteger (2^31 … 2^32 − 1 stay unsigned); counts, bit numbers
// and type selectors are truncated.
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/host/sysinfo.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/math/math_bits.h"
#include "libs/math/math_commands.h"
#include "libs/memblock/memblock.h"

namespace {

int32_t CheckCount(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

// BitSet, BitClear and BitTest: bit n of x, n in 0 … 31.
int BitCommand(vcState* L, uint32_t (*op)(uint32_t x, uint32_t bit)) {
    CheckArgCount(L, 2, 2, 0, 0);
    uint32_t x = CheckInteger(L, 1);
    int32_t n = CheckCount(L, 2);
    // Checked before the mask is built, because shifting a 32-bit value by 32 or more is
    // undefined.
    if (n < 0 || n > 31) return ERR_WRONGUSAGE;
    // The operation returns an unsigned word, so setting bit 31 of 0 gives 2147483648 and not a
    // negative number.
    PushNumber(L, op(x, 1u << n));
    return 1;
}

int ShiftCommand(vcState* L, uint32_t (*shift)(uint32_t x, uint32_t count)) {
    CheckArgCount(L, 2, 2, 0, 0);
    uint32_t x = CheckInteger(L, 1);
    // A negative count wraps to a large unsigned one and is then taken modulo 64: −1 becomes 63
    // and shifts every bit out.
    PushNumber(L, shift(x, static_cast<uint32_t>(CheckCount(L, 2))));
    return 1;
}

int RotateCommand(vcState* L, uint32_t (*rotate)(uint32_t x, int32_t count, int width)) {
    CheckArgCount(L, 2, 3, 0, 0);
    uint32_t x = CheckInteger(L, 1);
    int32_t n = CheckCount(L, 2);
    // The third argument names the width by memory type and defaults to the full integer. A width
    // of 0 means the type has none and is an error.
    int width = GetMemIntegerBits(ToInt32Saturated(OptNumber(L, 3, MEMTYPE_INTEGER)));
    if (width == 0) return ERR_WRONGUSAGE;
    PushNumber(L, rotate(x, n, width));
    return 1;
}

}  // namespace

int CmdBitComplement(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushNumber(L, ~CheckInteger(L, 1));
    return 1;
}

int CmdBitXor(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    PushNumber(L, CheckInteger(L, 1) ^ CheckInteger(L, 2));
    return 1;
}

int CmdBitSet(vcState* L) { return BitCommand(L, [](uint32_t x, uint32_t bit) { return x | bit; }); }
int CmdBitClear(vcState* L) { return BitCommand(L, [](uint32_t x, uint32_t bit) { return x & ~bit; }); }
// Gives 1 or 0 and not the masked bit: bit 4 of 16 gives 1, not 16.
int CmdBitTest(vcState* L) { return BitCommand(L, [](uint32_t x, uint32_t bit) { return (x & bit) ? 1u : 0u; }); }

int CmdShl(vcState* L) { return ShiftCommand(L, ShiftWordLeft); }
int CmdShr(vcState* L) { return ShiftCommand(L, ShiftWordRight); }

int CmdSar(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    // Made signed so that the shift copies the sign bit: 0xFFFFFFF0 is −16, and shifted by 2 it
    // gives −4.
    int32_t x = static_cast<int32_t>(CheckInteger(L, 1));
    PushNumber(L, ShiftWordArithmetic(x, static_cast<uint32_t>(CheckCount(L, 2))));
    return 1;
}

int CmdRol(vcState* L) { return RotateCommand(L, RotateWordLeft); }
int CmdRor(vcState* L) { return RotateCommand(L, RotateWordRight); }

int CmdCast(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    uint32_t x = CheckInteger(L, 1);
    bool isSigned = CheckNumber(L, 2) != 0;
    int width = GetMemIntegerBits(CheckCount(L, 3));
    if (width == 0) return ERR_WRONGUSAGE;
    // 0xFF cast to 8 bits gives −1 when signed and 255 when not.
    PushNumber(L, static_cast<double>(CastWord(x, width, isSigned)));
    return 1;
}

int CmdEndianSwap(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    uint32_t x = CheckInteger(L, 1);
    int32_t bits = CheckCount(L, 2);
    if (bits == 16) {
        // Swaps the two low bytes and drops the upper half: 0x11223344 gives 0x4433.
        PushNumber(L, ((x & 0xFF) << 8) | ((x >> 8) & 0xFF));
    } else if (bits == 32) {
        PushNumber(L, __builtin_bswap32(x));
    } else {
        return ERR_WRONGUSAGE;
    }
    return 1;
}

int CmdRndF(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, drand48());
    return 1;
}

int CmdRnd(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    int32_t n = CheckCount(L, 1);
    if (n < 0) return ERR_WRONGUSAGE;
    // drand48 stays below 1, so the result runs from 0 to n − 1, and n = 0 gives 0. With n = 10 a
    // draw of 0.57 gives 5. The generator's state is shared with CmdRndF.
    PushNumber(L, std::trunc(drand48() * n));
    return 1;
}

int CmdRndStrong(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    int type = CheckCount(L, 1);
    if (type == MEMTYPE_INTEGER) {
        uint32_t n = CheckInteger(L, 2);
        uint32_t v;
        if (!ReadRandomBytes(&v, sizeof v)) return ERR_RANDOMIZE;
        // The limit is inclusive, unlike in CmdRnd: n = 9 and v = 25 give 5, out of 0 to 9. For
        // the largest n, n + 1 would wrap to 0 and divide by zero, so the word is used as drawn.
        PushNumber(L, n == 0xFFFFFFFFu ? v : v % (n + 1));
        return 1;
    }
    if (type == MEMTYPE_STRING) {
        int32_t n = CheckCount(L, 2);
        if (n < 0) return ERR_WRONGUSAGE;
        std::string bytes(static_cast<size_t>(n), '\0');
        // A length of 0 reads nothing and gives an empty string.
        if (n > 0 && !ReadRandomBytes(bytes.data(), bytes.size())) return ERR_RANDOMIZE;
        // Pushed with its length, since random bytes may include zeros.
        PushLString(L, bytes.data(), bytes.size());
        return 1;
    }
    return ERR_WRONGUSAGE;
}
