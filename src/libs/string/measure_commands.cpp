// Lengths, offsets, validation, conversion and the codes and classes of
// single characters.
#include <cctype>
#include <string>

#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "core/text/encoding_unicode.h"
#include "core/text/encoding_utf8.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/string/string_commands.h"
#include "libs/string/string_text.h"

namespace {

// The character at a checked position of a string argument: *p and *end
// bound it. 0 or ERR_WRONGUSAGE for a position outside the string.
struct vcCharArg {
    const char* p;
    const char* end;
    int utf8;
};

// The string is argument 1 and the position counts characters, so it is checked against the
// character count first and only then turned into a byte offset. On failure p and end stay unset,
// and callers must return the error before using them.
vcErrorCode CheckCharArg(vcState* L, int posIndex, int encIndex, vcCharArg* out) {
    out->utf8 = OptEncoding(L, encIndex);
    size_t chars, bytes;
    const char* s = CheckStringArgUTF8(L, 1, &chars, out->utf8, &bytes);
    size_t pos;
    if (!CheckPosition(OptNumber(L, posIndex, 0), chars, &pos)) return ERR_WRONGUSAGE;
    out->p = s + CharToByte(s, bytes, pos, out->utf8);
    out->end = s + bytes;
    return 0;
}

// The class tests of the Is... commands: Unicode's in UTF-8 mode; in ISO
// 8859-1 mode the player's tables for letters and visible characters and
// the C library's (under the process locale) for the rest.
using vcClassTest = int (*)(uint32_t c, int utf8);

// Shared body of the Is... commands: it reads one character and hands its code to the test. The
// test is a plain function pointer, so the lambdas passed in can't capture anything. Like the
// other commands, it returns the number of results or an error code.
int ClassCommand(vcState* L, vcClassTest test) {
    CheckArgCount(L, 1, 3, 0, 0);
    vcCharArg c;
    if (vcErrorCode err = CheckCharArg(L, 2, 3, &c)) return err;
    uint32_t code;
    ReadChar(c.p, c.end, c.utf8, &code);
    // The C library's tests may return any nonzero value for a hit, so the result is reduced to 1
    // or 0.
    PushNumber(L, test(code, c.utf8) ? 1 : 0);
    return 1;
}

}  // namespace

// Characters are counted in the chosen encoding; the byte length isn't needed, hence the null.
int CmdStrLen(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    size_t chars;
    CheckStringArgUTF8(L, 1, &chars, OptEncoding(L, 2), nullptr);
    PushNumber(L, static_cast<double>(chars));
    return 1;
}

// Takes no encoding: "é" stored as UTF-8 gives 2 here and 1 from CmdStrLen in UTF-8 mode.
int CmdByteLen(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t bytes;
    CheckLString(L, 1, &bytes);
    PushNumber(L, static_cast<double>(bytes));
    return 1;
}

// The number of bytes taken by the character at the position, which is 2 for "é" in UTF-8 mode.
int CmdCharWidth(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    vcCharArg c;
    if (vcErrorCode err = CheckCharArg(L, 2, 3, &c)) return err;
    PushNumber(L, static_cast<double>(CharLength(c.p, c.end, c.utf8)));
    return 1;
}

// Turns a character position into a byte offset. In the UTF-8 string "éa", position 1 gives offset
// 2.
int CmdByteOffset(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcCharArg c;
    if (vcErrorCode err = CheckCharArg(L, 2, 3, &c)) return err;
    PushNumber(L, static_cast<double>(c.p - GetString(L, 1)));
    // The difference is only meaningful while argument 1 is still the same string that c.p points
    // into, so nothing may replace it in between.
    return 1;
}

// The reverse of CmdByteOffset: the offset is checked against the byte length, and the characters
// before it are counted.
int CmdCharOffset(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    double offset = CheckNumber(L, 2);
    int utf8 = OptEncoding(L, 3);
    size_t at;
    if (!CheckPosition(offset, bytes, &at)) return ERR_WRONGUSAGE;
    // An offset inside a character is moved back to its first byte, so it gives the index of that
    // character. In the UTF-8 string "aéb", offset 2 is the second byte of "é"; it moves back to
    // 1, and the one character before it gives 1.
    if (utf8) {
        while (at > 0 && IsUtf8Continuation(static_cast<uint8_t>(s[at]))) --at;
    }
    PushNumber(L, static_cast<double>(CountChars(s, s + at, utf8)));
    return 1;
}

// Gives two results in both modes: validity and a count.
int CmdValidateStr(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    // Every byte string is valid ISO 8859-1, so nothing is scanned, and -1 takes the place of the
    // count.
    if (!OptEncoding(L, 2)) {
        PushNumber(L, 1);
        PushNumber(L, -1);
        return 2;
    }
    size_t count = 0;
    int ok = ValidateUtf8String(s, bytes, &count);
    PushNumber(L, ok);
    PushNumber(L, static_cast<double>(count));
    return 2;
}

// Converted by length, so NUL bytes inside the string survive.
int CmdConvertStr(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    int32_t from = static_cast<int32_t>(CheckInteger(L, 2));
    int32_t to = static_cast<int32_t>(CheckInteger(L, 3));
    // Equal encodings are settled first, whatever their numbers, and give the string back
    // unconverted. Below this point only the two directions between ISO 8859-1 and UTF-8 are
    // accepted.
    if (from == to) {
        PushValue(L, 1);
        return 1;
    }
    std::string out;
    if (from == ENCODING_ISO8859_1 && to == ENCODING_UTF8) {
        // An ISO 8859-1 character takes one or two bytes in UTF-8, so the result can't outgrow
        // this reservation.
        out.reserve(bytes * 2);
        char code[5];
        // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended: 0xE9 must be
        // encoded as code 233, which gives the bytes C3 A9.
        for (size_t i = 0; i < bytes; ++i)
            out.append(code, static_cast<size_t>(EncodeUtf8Char(code, static_cast<uint8_t>(s[i]))));
    } else if (from == ENCODING_UTF8 && to == ENCODING_ISO8859_1) {
        // The string is given its working room first and is then cut to the length the conversion
        // returns.
        out.resize(bytes + 1);
        out.resize(Utf8ToLatin1N(s, out.data(), bytes));
    } else {
        return ERR_TEXTCONVERT;
    }
    PushLString(L, out.data(), out.size());
    return 1;
}

// An empty string gives 0 before the position is looked at, because it has no position that
// CheckCharArg could accept. For other strings, a position outside is an error.
int CmdAsc(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    size_t bytes;
    CheckLString(L, 1, &bytes);
    if (bytes == 0) {
        PushNumber(L, 0);
        return 1;
    }
    vcCharArg c;
    if (vcErrorCode err = CheckCharArg(L, 2, 3, &c)) return err;
    uint32_t code;
    ReadChar(c.p, c.end, c.utf8, &code);
    PushNumber(L, code);
    return 1;
}

// Code 0 is handled by mode: it is an error in UTF-8 mode and gives an empty string in ISO 8859-1
// mode.
int CmdChr(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    uint32_t code = CheckInteger(L, 1);
    int utf8 = OptEncoding(L, 2);
    char text[5];
    if (utf8) {
        int n = code == 0 ? 0 : EncodeUtf8Char(text, code);
        // Zero bytes written also covers codes the encoder refuses.
        if (n == 0) return ERR_WRONGUSAGE;
        PushLString(L, text, static_cast<size_t>(n));
        return 1;
    }
    if (code > 255) return ERR_WRONGUSAGE;
    text[0] = static_cast<char>(code);
    PushLString(L, text, code == 0 ? 0 : 1);
    return 1;
}

int CmdByteAsc(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    size_t bytes;
    const char* s = CheckLString(L, 1, &bytes);
    size_t pos;
    if (!CheckPosition(OptNumber(L, 2, 0), bytes, &pos)) return ERR_WRONGUSAGE;
    // Without the cast, a byte such as 0xE9 could come out as -23 instead of 233 where char is
    // signed.
    PushNumber(L, static_cast<uint8_t>(s[pos]));
    return 1;
}

// The byte is pushed by length, so code 0 gives a string of one NUL byte, unlike CmdChr, which
// gives an empty string for it in ISO 8859-1 mode.
int CmdByteChr(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    uint32_t code = CheckInteger(L, 1);
    if (code > 255) return ERR_WRONGUSAGE;
    char byte = static_cast<char>(code);
    PushLString(L, &byte, 1);
    return 1;
}

// The codes go to indices from 0 on, with a closing 0 after the last: "Hi" gives 72, 105 and 0 at
// indices 0, 1 and 2. An empty string gives just the 0.
int CmdStrToArray(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    int utf8 = OptEncoding(L, 2);
    size_t chars, bytes;
    const char* s = CheckStringArgUTF8(L, 1, &chars, utf8, &bytes);
    // The character count only sizes the table in advance. From 2^26 characters on it is left out,
    // which also keeps the cast to int in range; the loop fills the table in the same way.
    CreateTable(L, static_cast<int>(chars < 1u << 26 ? chars : 0), 1);
    const char* end = s + bytes;
    int i = 0;
    for (const char* p = s; p < end; ++i) {
        uint32_t code;
        p += ReadChar(p, end, utf8, &code);
        PushNumber(L, code);
        SetTableIndexRaw(L, -2, i);
    }
    PushNumber(L, 0);
    SetTableIndexRaw(L, -2, i);
    return 1;
}

// Reads back the layout CmdStrToArray makes, from index 0 up to the first 0. A missing or
// non-number entry also counts as 0 and ends the text, so an array without the closing 0 works
// too.
int CmdArrayToStr(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    CheckTable(L, 1);
    int utf8 = OptEncoding(L, 2);
    std::string out;
    for (int i = 0;; ++i) {
        GetTableIndexRaw(L, 1, i);
        bool number = GetValueType(L, -1) == VMT_NUMBER;
        uint32_t code = number ? ToUInt32Saturated(GetNumber(L, -1)) : 0;
        // Drops the value just read before any exit from the loop, so the stack doesn't grow with
        // the length of the array.
        SetStackTop(L, -2);
        if (code == 0) break;
        char text[5];
        int n = PutChar(text, code, utf8);
        // A code that can't be written in the chosen encoding fails the whole command instead of
        // being skipped.
        if (n == 0) return ERR_WRONGUSAGE;
        out.append(text, static_cast<size_t>(n));
    }
    PushLString(L, out.data(), out.size());
    return 1;
}

int CmdIsAlNum(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeAlNum(c) : IsLatin1AlNum(int(c)); });
}
int CmdIsAlpha(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeAlpha(c) : IsLatin1Alpha(int(c)); });
}
// The C library's tests are defined only for EOF and the values of an unsigned char, which the
// code of a single ISO 8859-1 byte satisfies.
int CmdIsCntrl(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeCntrl(c) : std::iscntrl(int(c)); });
}
int CmdIsDigit(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeDigit(c) : std::isdigit(int(c)); });
}
int CmdIsGraph(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeGraph(c) : IsLatin1Graph(int(c)); });
}
int CmdIsLower(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeLower(c) : IsLatin1Lower(int(c)); });
}
// The space is printable but not visible, so ISO 8859-1 mode tests for it apart from the table of
// visible characters.
int CmdIsPrint(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) {
        return utf8 ? IsUnicodePrint(c) : (c == ' ' || IsLatin1Graph(int(c)));
    });
}
int CmdIsPunct(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodePunct(c) : std::ispunct(int(c)); });
}
int CmdIsSpace(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeSpace(c) : std::isspace(int(c)); });
}
int CmdIsUpper(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeUpper(c) : IsLatin1Upper(int(c)); });
}
int CmdIsXDigit(vcState* L) {
    return ClassCommand(L, [](uint32_t c, int utf8) { return utf8 ? IsUnicodeXDigit(c) : std::isxdigit(int(c)); });
}
