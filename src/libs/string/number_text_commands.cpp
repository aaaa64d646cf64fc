// Numbers as text and as raw bytes, checksums and Base64 of strings.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/crc32.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "libs/dos/base64.h"
#include "libs/dos/md5.h"
#include "libs/memblock/memblock.h"
#include "libs/string/string_commands.h"
#include "libs/string/string_text.h"

namespace {

// A missing type means MEMTYPE_INTEGER. Numbers out of range saturate instead of wrapping round to
// another type; whether the type exists is left to the callers.
int OptType(vcState* L, int index) { return ToInt32Saturated(OptNumber(L, index, MEMTYPE_INTEGER)); }

// An unsigned integer in base 2 … 36 with nothing but white space around
// it; 0 when there is no digit or anything else follows.
double ParseUnsignedInBase(const char* s, size_t length, int base) {
    const char* end = s + length;
    while (s < end && std::isspace(static_cast<unsigned char>(*s))) ++s;
    // Summing in a double means that long inputs lose low digits above 2^53 instead of wrapping
    // round.
    double value = 0;
    const char* digits = s;
    for (; s < end; ++s) {
        int c = std::tolower(static_cast<unsigned char>(*s));
        // 99 is above every base, so any other character ends the digits just as a digit too large
        // for the base does. In base 16, "ff" gives 15 * 16 + 15 = 255, while "g" has the value 16
        // and stops the loop.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99;
        if (d >= base) break;
        value = value * base + d;
    }
    // This covers empty and blank text, and also "-5", since a sign isn't a digit.
    if (s == digits) return 0;
    while (s < end && std::isspace(static_cast<unsigned char>(*s))) ++s;
    return s == end ? value : 0;
}

// The one string argument of CRC32Str and MD5Str; null when it is empty.
const char* CheckSumArg(vcState* L, size_t* bytes) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* s = CheckLString(L, 1, bytes);
    // Null is the only sign of an empty string; both callers turn it into ERR_WRONGUSAGE.
    return *bytes ? s : nullptr;
}

}  // namespace

// The base is checked first, even for values that don't use it. Types that can't be converted give
// 0, not an error.
int CmdToNumber(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    int base = ToInt32Saturated(OptNumber(L, 2, 10));
    if (base < 2 || base > 36) return ERR_WRONGUSAGE;
    int type = GetValueType(L, 1);
    double value = 0;
    // A pointer gives its address whatever the base. Addresses above 2^53 may be rounded by the
    // double.
    if (type == VMT_LIGHTUSERDATA) {
        value = static_cast<double>(reinterpret_cast<uintptr_t>(GetUserData(L, 1)));
    } else if (base == 10) {
        if (type == VMT_NUMBER || type == VMT_STRING) value = GetNumber(L, 1);
    } else if (type == VMT_STRING || type == VMT_NUMBER) {
        // A number is read through its text, so the number 101 in base 2 gives 5.
        const char* s = GetString(L, 1);
        value = ParseUnsignedInBase(s, GetStringLength(L, 1), base);
    }
    PushNumber(L, value);
    return 1;
}

// Digits after the point are cut, not rounded. An exponent stays: cutting
// "1.5e-07" to "1.5e" or "1" would give another number.
int CmdStrStr(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    double number = CheckNumber(L, 1);
    double decimals = std::trunc(OptNumber(L, 2, 2));
    char text[64];
    // 14 significant digits with sign, point and exponent stay well within the 64 bytes.
    std::snprintf(text, sizeof text, "%.14g", number);
    std::string out(text);
    size_t point = out.find('.');
    // Text without a point, such as "42" or "1e+20", is left as it is.
    if (point != std::string::npos) {
        size_t mantissaEnd = out.find_first_of("eE", point);
        if (mantissaEnd == std::string::npos) mantissaEnd = out.size();
        size_t cut = mantissaEnd;
        // Zero decimals remove the point as well, while a negative count keeps the point and drops
        // the digits after it. With 2 decimals, "3.14159" has its point at 1 and its mantissa end
        // at 7, so the cut is at 4 and leaves "3.14". A count above the digits present removes
        // nothing; the comparison is made in doubles, so the cast to size_t only sees small
        // values.
        if (decimals == 0) cut = point;
        else if (decimals < 0) cut = point + 1;
        else if (decimals < static_cast<double>(mantissaEnd - point - 1)) cut = point + 1 + static_cast<size_t>(decimals);
        out.erase(cut, mantissaEnd - cut);
    }
    PushLString(L, out.data(), out.size());
    return 1;
}

int CmdHexStr(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    double number = CheckNumber(L, 1);
    if (number > 4294967295.0) number = std::fmod(number, 4294967295.0) - 1;
    // Negative numbers go through a signed conversion to get their two's complement: -1 gives
    // $FFFFFFFF, and anything below -2^31 saturates to $80000000.
    uint32_t word = number < 0 ? static_cast<uint32_t>(ToInt32Saturated(number)) : ToUInt32Saturated(number);
    char text[16];
    std::snprintf(text, sizeof text, "$%X", word);
    PushString(L, text);
    return 1;
}

// The type decides only how many digits are written; bits of the word above that width are
// dropped.
int CmdBinStr(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    uint32_t word = CheckInteger(L, 1);
    int type = OptType(L, 2);
    int bits = GetMemIntegerBits(type);
    char text[33];
    // The highest bit comes first: with 8 bits, 5 gives 00000101. No terminator is written, so the
    // text must be pushed by length.
    for (int i = 0; i < bits; ++i) text[i] = (word >> (bits - 1 - i)) & 1 ? '1' : '0';
    PushLString(L, text, static_cast<size_t>(bits));
    return 1;
}

// The width is a minimum: 7 with width 3 gives "007", and 1234 with width 2 stays "1234". Numbers
// too large for 32 bits saturate before they are printed.
int CmdPadNum(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    double number = CheckNumber(L, 1);
    int32_t width = ToInt32Saturated(CheckNumber(L, 2));
    if (number < 0 || width < 1) return ERR_WRONGUSAGE;
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d", ToInt32Saturated(number));
    std::string out(width > length ? static_cast<size_t>(width - length) : 0, '0');
    out.append(text, static_cast<size_t>(length));
    PushLString(L, out.data(), out.size());
    return 1;
}

// The bytes are big-endian unless the third argument asks otherwise: for a type two bytes wide,
// 258 gives 01 02, or 02 01 with the flag set. A width of 0 marks an unknown type.
int CmdByteStrStr(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    double value = CheckNumber(L, 1);
    int type = OptType(L, 2);
    int littleEndian = OptFlag(L, 3, 0);
    size_t size = GetMemTypeWidth(type);
    if (size == 0) return ERR_WRONGUSAGE;
    uint8_t out[8];
    StoreMemValue(out, size, littleEndian ? MEM_LITTLEENDIAN : MEM_BIGENDIAN, MemValueBits(type, value));
    PushLString(L, reinterpret_cast<const char*>(out), size);
    return 1;
}

// The counterpart of CmdByteStrStr, with the same defaults for type and byte order, so its strings
// can be read back with the same arguments. Bytes after the value are ignored.
int CmdByteVal(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    int type = OptType(L, 2);
    int littleEndian = OptFlag(L, 3, 0);
    size_t size = GetMemTypeWidth(type);
    if (size == 0) return ERR_WRONGUSAGE;
    // Must come before the load, which reads size bytes from the string.
    if (bytes < size) return ERR_MEMRANGE;
    uint64_t bits = LoadMemValue(reinterpret_cast<const uint8_t*>(s), size, littleEndian ? MEM_LITTLEENDIAN : MEM_BIGENDIAN);
    PushNumber(L, MemBitsValue(type, bits, false));
    return 1;
}

// Addresses here are 64 bits wide, so the whole number is the address
// (negative numbers as their two's complement).
int CmdToUserData(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    double number = std::trunc(CheckNumber(L, 1));
    // NaN and numbers below -2^63 pass none of the tests that follow and leave the address 0.
    uint64_t address = 0;
    // The ranges are tested before each cast because converting a double that the integer type
    // can't hold is undefined. -1 goes through int64_t and gives an address with all 64 bits set.
    if (number >= 18446744073709551616.0) address = UINT64_MAX;
    else if (number >= 0) address = static_cast<uint64_t>(number);
    else if (number >= -9223372036854775808.0) address = static_cast<uint64_t>(static_cast<int64_t>(number));
    PushLightUserData(L, reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
    return 1;
}

int CmdCRC32Str(vcState* L) {
    size_t bytes;
    const char* s = CheckSumArg(L, &bytes);
    if (!s) return ERR_WRONGUSAGE;
    PushNumber(L, ComputeCRC32(s, bytes));
    return 1;
}

int CmdMD5Str(vcState* L) {
    size_t bytes;
    const char* s = CheckSumArg(L, &bytes);
    if (!s) return ERR_WRONGUSAGE;
    vcMD5Context context;
    MD5Init(&context);
    MD5Update(&context, s, bytes);
    // 32 hexadecimal digits and the terminator.
    char text[33];
    FinishMD5Text(&context, text);
    PushString(L, text);
    return 1;
}

int CmdBase64Str(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    int decode = OptFlag(L, 2, 0);
    // Leaves just the two arguments below the buffer. Argument 1 stays on the stack and so keeps s
    // valid while the buffer is filled.
    SetStackTop(L, 2);
    vcBuffer b;
    InitBuffer(L, &b);
    vcErrorCode err = decode ? DecodeBase64(s, nullptr, &b, bytes, nullptr)
                             : EncodeBase64(nullptr, &b, nullptr, s, bytes, nullptr, 1);
    if (err) return err;
    PushBufferResult(&b);
    return 1;
}
