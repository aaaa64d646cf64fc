/*
 * Makes the string commands callable from scripts and turns a VM value of any type into text. Two
 * constant tables, one pairing script names with handlers and one holding their reference lines,
 * are handed to the runtime when the library is opened; after that a script call goes through the
 * registered handler, not through this code. The exception is the text conversion, whose handler
 * sits here as a thin wrapper around a function that other C++ code can call as well. That
 * function leaves its result on the VM stack, so callers take it from the top.
 */
#include "libs/string/string_library.h"

#include <cstdio>

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "libs/string/string_commands.h"

namespace {

// Each row ties the name a script uses to its handler. The closing null row marks the end, since
// neither call in OpenStringLibrary passes a count; a row added after it would not be seen. A new
// command needs a row here and one at the same place in kStringCommandDocs, or the two tables fall
// out of step. CmdToString is defined further down, so its declaration has to come from a header
// included above.
const vcCommandEntry kStringCommands[] = {
    {"StrLen", CmdStrLen},
    {"ByteLen", CmdByteLen},
    {"CharWidth", CmdCharWidth},
    {"ByteOffset", CmdByteOffset},
    {"CharOffset", CmdCharOffset},
    {"ValidateStr", CmdValidateStr},
    {"ConvertStr", CmdConvertStr},
    {"Asc", CmdAsc},
    {"Chr", CmdChr},
    {"ByteAsc", CmdByteAsc},
    {"ByteChr", CmdByteChr},
    {"StrToArray", CmdStrToArray},
    {"ArrayToStr", CmdArrayToStr},
    {"IsAlNum", CmdIsAlNum},
    {"IsAlpha", CmdIsAlpha},
    {"IsCntrl", CmdIsCntrl},
    {"IsDigit", CmdIsDigit},
    {"IsGraph", CmdIsGraph},
    {"IsLower", CmdIsLower},
    {"IsPrint", CmdIsPrint},
    {"IsPunct", CmdIsPunct},
    {"IsSpace", CmdIsSpace},
    {"IsUpper", CmdIsUpper},
    {"IsXDigit", CmdIsXDigit},
    {"LeftStr", CmdLeftStr},
    {"RightStr", CmdRightStr},
    {"MidStr", CmdMidStr},
    {"UnleftStr", CmdUnleftStr},
    {"UnrightStr", CmdUnrightStr},
    {"UnmidStr", CmdUnmidStr},
    {"InsertStr", CmdInsertStr},
    {"AddStr", CmdAddStr},
    {"RepeatStr", CmdRepeatStr},
    {"ReverseStr", CmdReverseStr},
    {"TrimStr", CmdTrimStr},
    {"StripStr", CmdStripStr},
    {"EmptyStr", CmdEmptyStr},
    {"LowerStr", CmdLowerStr},
    {"UpperStr", CmdUpperStr},
    {"FindStr", CmdFindStr},
    {"CountStr", CmdCountStr},
    {"ReplaceStr", CmdReplaceStr},
    {"StartsWith", CmdStartsWith},
    {"EndsWith", CmdEndsWith},
    {"CompareStr", CmdCompareStr},
    {"SplitStr", CmdSplitStr},
    {"ToNumber", CmdToNumber},
    {"ToString", CmdToString},
    {"StrStr", CmdStrStr},
    {"HexStr", CmdHexStr},
    {"BinStr", CmdBinStr},
    {"PadNum", CmdPadNum},
    {"FormatStr", CmdFormatStr},
    {"ByteStrStr", CmdByteStrStr},
    {"ByteVal", CmdByteVal},
    {"ToUserData", CmdToUserData},
    {"CRC32Str", CmdCRC32Str},
    {"MD5Str", CmdMD5Str},
    {"Base64Str", CmdBase64Str},
    {"Val", CmdVal},
    {"Eval", CmdEval},
    {"PatternFindStr", CmdPatternFindStr},
    {"PatternFindStrShort", CmdPatternFindStrShort},
    {"PatternFindStrDirect", CmdPatternFindStrDirect},
    {"PatternReplaceStr", CmdPatternReplaceStr},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kStringCommandDocs[] = {
    {"StrLen", "s[, enc]", "characters in s", "", nullptr},
    {"ByteLen", "s", "bytes in s", "", nullptr},
    {"CharWidth", "s, pos = 0[, enc]", "bytes taken by the character at pos (1 in ISO mode)", "1055", nullptr},
    {"ByteOffset", "s, charpos[, enc]", "byte offset where character charpos begins (charpos itself in ISO mode)", "1055", nullptr},
    {"CharOffset", "s, byteoffset[, enc]", "index of the character that contains that byte", "1055", nullptr},
    {"ValidateStr", "s[, enc]", "True and the character count, or False and the index of the first bad character", "", nullptr},
    {"ConvertStr", "s, from, to", "s converted between #ENCODING_ISO8859_1 and #ENCODING_UTF8", "1303", nullptr},
    {"Asc", "s, pos = 0[, enc]", "code of the character at pos; 0 for an empty s", "1055", nullptr},
    {"Chr", "code[, enc]", "one-character string (UTF-8 sequence in UTF-8 mode)", "1055", nullptr},
    {"ByteAsc", "s, pos = 0", "byte value at byte pos", "1055", nullptr},
    {"ByteChr", "code", "one-byte string (code 0 gives a string holding one NUL byte)", "1055", nullptr},
    {"StrToArray", "s[, enc]", "table t[0] ... t[n-1] = character codes, t[n] = 0", "", nullptr},
    {"ArrayToStr", "t[, enc]", "string of the codes t[0], t[1], ... up to the first entry that is not a number or is 0", "1055", nullptr},
    {"IsAlNum", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsAlpha", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsCntrl", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsDigit", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsGraph", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsLower", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsPrint", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsPunct", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsSpace", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsUpper", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsXDigit", "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"LeftStr", "s, n[, enc]", "first n characters; \"\" when n < 1; whole s when n >= length", "", nullptr},
    {"RightStr", "s, n[, enc]", "last n characters; \"\" when n < 1", "", nullptr},
    {"MidStr", "s, pos, len = -1[, enc]", "len characters from pos (-1 = to the end), cut at the end", "", nullptr},
    {"UnleftStr", "s, n[, enc]", "s without its last n characters (removes from the end)", "1055", nullptr},
    {"UnrightStr", "s, n[, enc]", "s without its first n characters (removes from the start)", "1055", nullptr},
    {"UnmidStr", "s, pos, len[, enc]", "s without len characters at pos (cut at the end)", "1055", nullptr},
    {"InsertStr", "s, ins, pos, overwrite = False[, enc]", "s with ins inserted before character pos (pos beyond the end appends)", "1055", nullptr},
    {"AddStr", "a, b", "a followed by b", "", nullptr},
    {"RepeatStr", "s, n", "s repeated n times (\"\" for n = 0)", "1055", nullptr},
    {"ReverseStr", "s[, enc]", "characters in reverse order (whole UTF-8 sequences stay intact)", "", nullptr},
    {"TrimStr", "s, trimchar, fromend[, enc]", "s without the leading (fromend False) or trailing (fromend True) run of trimchar", "1055", nullptr},
    {"StripStr", "s", "s without leading and trailing white space", "", nullptr},
    {"EmptyStr", "s", "True when s is empty or only white space", "", nullptr},
    {"LowerStr", "s[, enc]", "s in lower case", "1588", nullptr},
    {"UpperStr", "s[, enc]", "s in upper case", "1588", nullptr},
    {"FindStr", "s, sub, casesensitive = True, start = 0[, enc]", "character index of the first occurrence of sub at or after start, or -1", "1055", nullptr},
    {"CountStr", "s, sub, casesensitive = True, start = 0[, enc]", "number of non-overlapping occurrences from start", "1055", nullptr},
    {"ReplaceStr", "s, search, replace, casesensitive = True, start = 0[, enc]", "s with every non-overlapping occurrence of search at or after start replaced", "1055", nullptr},
    {"StartsWith", "s, sub[, casesensitive = True][, enc]", "True when s begins with sub", "1588", nullptr},
    {"EndsWith", "s, sub[, casesensitive = True][, enc]", "True when s ends with sub", "1588", nullptr},
    {"CompareStr", "a, b[, casesensitive = True][, enc]", "negative, 0 or positive as a sorts before, with or after b", "1588", nullptr},
    {"SplitStr", "s, sep, mergeseparators = False", "table t[0] ... t[n-1] of the pieces, and n", "1055", nullptr},
    {"ToNumber", "value[, base = 10]", "the number (0 when it is none)", "1055", nullptr},
    {"ToString", "value", "its text form", "", nullptr},
    {"StrStr", "number[, decimals = 2]", "the number as text, cut after decimals digits", "", nullptr},
    {"HexStr", "number", "\"$\" and upper-case hexadecimal digits", "", nullptr},
    {"BinStr", "number[, type = #INTEGER]", "binary digits, 32 for #INTEGER, 16 for #SHORT, 8 for #BYTE", "", nullptr},
    {"PadNum", "number, width", "the integer as decimal digits, left-padded with \"0\" to width characters", "1055", nullptr},
    {"FormatStr", "format, values...", "the formatted text (%d %i %c %o %u %x %X %e %E %f %g %G %s %q)", "1055", nullptr},
    {"ByteStrStr", "value[, type = #INTEGER[, littleendian = False]]", "the value as raw bytes of the type", "1055", nullptr},
    {"ByteVal", "s[, type = #INTEGER[, littleendian = False]]", "the value of the type read from the first bytes of s", "1055, 1146", nullptr},
    {"ToUserData", "number", "a light user-data value with that address (values from 2^31 up taken unsigned)", "", nullptr},
    {"CRC32Str", "s", "CRC-32 of the bytes, unsigned", "1055", nullptr},
    {"MD5Str", "s", "MD5 digest as 32 lower-case hexadecimal digits", "1055", nullptr},
    {"Base64Str", "s, decode", "standard Base64 encoding of s, or (decode True) the decoded bytes", "", nullptr},
    {"Val", "s", "the number s denotes (decimal, $hex, %binary, 0x hex)", "", nullptr},
    {"Eval", "expression[, options]", "the value of the arithmetic expression", "1055", nullptr},
    {"PatternFindStr", "s, pattern[, encoding = default]", "an iterator function", "", nullptr},
    {"PatternFindStrShort", "s, pattern, start position = 0[, encoding = default]", "captures (or the whole match); or -1 alone when nothing matches", "", nullptr},
    {"PatternFindStrDirect", "s, pattern, start position = 0 (characters)[, encoding = default]", "start index, end index, captures...; or -1 alone when nothing matches", "", nullptr},
    {"PatternReplaceStr", "s, pattern, replacement (string, table or function), maximum count = byte length of s + 1[, enc]oding = default", "new string, number of replacements", "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Pushes exactly one value on every path, which lets CmdToString report one result without looking
// at the type. The value at index stays where it is. Each branch reads it before pushing, because
// a push would shift what an index relative to the stack top refers to.
void PushValueText(vcState* L, int index) {
    // The metamethod goes first, ahead of the type switch, so a value that defines "__tostring"
    // decides its own text whatever its type. Its result is already on the stack when the call
    // reports success, hence the bare return. The switch below reads the same index again and so
    // relies on an unsuccessful call leaving nothing behind.
    if (CallMetaMethod(L, index, "__tostring")) return;
    // Stays null for the types that push their text inside the switch and return there. Only the
    // cases that set it leave by break, so the final snprintf always has a name to print.
    const char* kind = nullptr;
    switch (GetValueType(L, index)) {
    case VMT_NIL: PushString(L, "Nil"); return;
    // The spelling is part of what scripts see: booleans come out in lower case, while "Nil" and
    // the type names below start with a capital.
    case VMT_BOOLEAN: PushString(L, GetBoolean(L, index) ? "true" : "false"); return;
    case VMT_NUMBER: {
        char text[64];
        // Fourteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3" and 3.0
        // gives "3", with no trailing zeros. The price is that large integers lose digits:
        // 9007199254740992 becomes "9.007199254741e+15", so the text does not always convert back
        // to the same number. The longest finite result is 21 characters (sign, 14 digits, point,
        // "e+308"), well within the 64 bytes.
        std::snprintf(text, sizeof text, "%.14g", GetNumber(L, index));
        PushString(L, text);
        return;
    }
    // The string itself is pushed again rather than rebuilt through PushString, which gets no
    // length and would stop at the first NUL byte.
    case VMT_STRING: PushValue(L, index); return;
    case VMT_TABLE: kind = "Table"; break;
    case VMT_FUNCTION: kind = "Function"; break;
    // Full and light user data share one name, so the text alone does not tell them apart.
    case VMT_USERDATA:
    case VMT_LIGHTUSERDATA: kind = "UserData"; break;
    case VMT_THREAD: kind = "Thread"; break;
    // Any type value not named above reads as "Nil", so the function still pushes something.
    default: PushString(L, "Nil"); return;
    }
    char text[64];
    // These types have no content to print, so the text is the type name and an address, such as
    // "Table: " followed by the pointer in the platform's %p form. Two references to one table
    // give equal texts while it lives, but the address differs between runs and should not be
    // stored or used for ordering.
    std::snprintf(text, sizeof text, "%s: %p", kind, GetPointer(L, index));
    PushString(L, text);
}

// The returned 1 is the number of results on the stack, as in the other handlers.
int CmdToString(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushValueText(L, 1);
    return 1;
}

// The commands are registered before their reference entry is added, and the caller gets the
// outcome of the second step only. An error from it does not undo the registration here. Both
// tables have static storage, so pointers into them stay valid after this returns.
vcErrorCode OpenStringLibrary(vcState* L) {
    RegisterLibrary(L, "string", kStringCommands, 0);
    return AddLibraryEntry(kStringCommands, "string", kStringCommandDocs);
}
