#include "libs/string/string_library.h"

#include <cstdio>

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "libs/string/string_commands.h"

namespace {

const vcCommandRow kStringCommands[] = {
    {"StrLen", CmdStrLen, "s[, enc]", "characters in s", "", nullptr},
    {"ByteLen", CmdByteLen, "s", "bytes in s", "", nullptr},
    {"CharWidth", CmdCharWidth, "s, pos = 0[, enc]", "bytes taken by the character at pos (1 in ISO mode)", "1055", nullptr},
    {"ByteOffset", CmdByteOffset, "s, charpos[, enc]", "byte offset where character charpos begins (charpos itself in ISO mode)", "1055", nullptr},
    {"CharOffset", CmdCharOffset, "s, byteoffset[, enc]", "index of the character that contains that byte", "1055", nullptr},
    {"ValidateStr", CmdValidateStr, "s[, enc]", "True and the character count, or False and the index of the first bad character", "", nullptr},
    {"ConvertStr", CmdConvertStr, "s, from, to", "s converted between #ENCODING_ISO8859_1 and #ENCODING_UTF8", "1303", nullptr},
    {"Asc", CmdAsc, "s, pos = 0[, enc]", "code of the character at pos; 0 for an empty s", "1055", nullptr},
    {"Chr", CmdChr, "code[, enc]", "one-character string (UTF-8 sequence in UTF-8 mode)", "1055", nullptr},
    {"ByteAsc", CmdByteAsc, "s, pos = 0", "byte value at byte pos", "1055", nullptr},
    {"ByteChr", CmdByteChr, "code", "one-byte string (code 0 gives a string holding one NUL byte)", "1055", nullptr},
    {"StrToArray", CmdStrToArray, "s[, enc]", "table t[0] ... t[n-1] = character codes, t[n] = 0", "", nullptr},
    {"ArrayToStr", CmdArrayToStr, "t[, enc]", "string of the codes t[0], t[1], ... up to the first entry that is not a number or is 0", "1055", nullptr},
    {"IsAlNum", CmdIsAlNum, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsAlpha", CmdIsAlpha, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsCntrl", CmdIsCntrl, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsDigit", CmdIsDigit, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsGraph", CmdIsGraph, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsLower", CmdIsLower, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsPrint", CmdIsPrint, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsPunct", CmdIsPunct, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsSpace", CmdIsSpace, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsUpper", CmdIsUpper, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"IsXDigit", CmdIsXDigit, "s, pos = 0[, enc]", "True or False: class of the character at pos", "1055", nullptr},
    {"LeftStr", CmdLeftStr, "s, n[, enc]", "first n characters; \"\" when n < 1; whole s when n >= length", "", nullptr},
    {"RightStr", CmdRightStr, "s, n[, enc]", "last n characters; \"\" when n < 1", "", nullptr},
    {"MidStr", CmdMidStr, "s, pos, len = -1[, enc]", "len characters from pos (-1 = to the end), cut at the end", "", nullptr},
    {"UnleftStr", CmdUnleftStr, "s, n[, enc]", "s without its last n characters (removes from the end)", "1055", nullptr},
    {"UnrightStr", CmdUnrightStr, "s, n[, enc]", "s without its first n characters (removes from the start)", "1055", nullptr},
    {"UnmidStr", CmdUnmidStr, "s, pos, len[, enc]", "s without len characters at pos (cut at the end)", "1055", nullptr},
    {"InsertStr", CmdInsertStr, "s, ins, pos, overwrite = False[, enc]", "s with ins inserted before character pos (pos beyond the end appends)", "1055", nullptr},
    {"AddStr", CmdAddStr, "a, b", "a followed by b", "", nullptr},
    {"RepeatStr", CmdRepeatStr, "s, n", "s repeated n times (\"\" for n = 0)", "1055", nullptr},
    {"ReverseStr", CmdReverseStr, "s[, enc]", "characters in reverse order (whole UTF-8 sequences stay intact)", "", nullptr},
    {"TrimStr", CmdTrimStr, "s, trimchar, fromend[, enc]", "s without the leading (fromend False) or trailing (fromend True) run of trimchar", "1055", nullptr},
    {"StripStr", CmdStripStr, "s", "s without leading and trailing white space", "", nullptr},
    {"EmptyStr", CmdEmptyStr, "s", "True when s is empty or only white space", "", nullptr},
    {"LowerStr", CmdLowerStr, "s[, enc]", "s in lower case", "1588", nullptr},
    {"UpperStr", CmdUpperStr, "s[, enc]", "s in upper case", "1588", nullptr},
    {"FindStr", CmdFindStr, "s, sub, casesensitive = True, start = 0[, enc]", "character index of the first occurrence of sub at or after start, or -1", "1055", nullptr},
    {"CountStr", CmdCountStr, "s, sub, casesensitive = True, start = 0[, enc]", "number of non-overlapping occurrences from start", "1055", nullptr},
    {"ReplaceStr", CmdReplaceStr, "s, search, replace, casesensitive = True, start = 0[, enc]", "s with every non-overlapping occurrence of search at or after start replaced", "1055", nullptr},
    {"StartsWith", CmdStartsWith, "s, sub[, casesensitive = True][, enc]", "True when s begins with sub", "1588", nullptr},
    {"EndsWith", CmdEndsWith, "s, sub[, casesensitive = True][, enc]", "True when s ends with sub", "1588", nullptr},
    {"CompareStr", CmdCompareStr, "a, b[, casesensitive = True][, enc]", "negative, 0 or positive as a sorts before, with or after b", "1588", nullptr},
    {"SplitStr", CmdSplitStr, "s, sep, mergeseparators = False", "table t[0] ... t[n-1] of the pieces, and n", "1055", nullptr},
    {"ToNumber", CmdToNumber, "value[, base = 10]", "the number (0 when it is none)", "1055", nullptr},
    {"ToString", CmdToString, "value", "its text form", "", nullptr},
    {"StrStr", CmdStrStr, "number[, decimals = 2]", "the number as text, cut after decimals digits", "", nullptr},
    {"HexStr", CmdHexStr, "number", "\"$\" and upper-case hexadecimal digits", "", nullptr},
    {"BinStr", CmdBinStr, "number[, type = #INTEGER]", "binary digits, 32 for #INTEGER, 16 for #SHORT, 8 for #BYTE", "", nullptr},
    {"PadNum", CmdPadNum, "number, width", "the integer as decimal digits, left-padded with \"0\" to width characters", "1055", nullptr},
    {"FormatStr", CmdFormatStr, "format, values...", "the formatted text (%d %i %c %o %u %x %X %e %E %f %g %G %s %q)", "1055", nullptr},
    {"ByteStrStr", CmdByteStrStr, "value[, type = #INTEGER[, littleendian = False]]", "the value as raw bytes of the type", "1055", nullptr},
    {"ByteVal", CmdByteVal, "s[, type = #INTEGER[, littleendian = False]]", "the value of the type read from the first bytes of s", "1055, 1146", nullptr},
    {"ToUserData", CmdToUserData, "number", "a light user-data value with that address (values from 2^31 up taken unsigned)", "", nullptr},
    {"CRC32Str", CmdCRC32Str, "s", "CRC-32 of the bytes, unsigned", "1055", nullptr},
    {"MD5Str", CmdMD5Str, "s", "MD5 digest as 32 lower-case hexadecimal digits", "1055", nullptr},
    {"Base64Str", CmdBase64Str, "s, decode", "standard Base64 encoding of s, or (decode True) the decoded bytes", "", nullptr},
    {"Val", CmdVal, "s", "the number s denotes (decimal, $hex, %binary, 0x hex)", "", nullptr},
    {"Eval", CmdEval, "expression[, options]", "the value of the arithmetic expression", "1055", nullptr},
    {"PatternFindStr", CmdPatternFindStr, "s, pattern[, encoding = default]", "an iterator function", "", nullptr},
    {"PatternFindStrShort", CmdPatternFindStrShort, "s, pattern, start position = 0[, encoding = default]", "captures (or the whole match); or -1 alone when nothing matches", "", nullptr},
    {"PatternFindStrDirect", CmdPatternFindStrDirect, "s, pattern, start position = 0 (characters)[, encoding = default]", "start index, end index, captures...; or -1 alone when nothing matches", "", nullptr},
    {"PatternReplaceStr", CmdPatternReplaceStr, "s, pattern, replacement (string, table or function), maximum count = byte length of s + 1[, enc]oding = default", "new string, number of replacements", "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void PushValueText(vcState* L, int index) {
    if (CallMetaMethod(L, index, "__tostring")) return;
    const char* kind = nullptr;
    switch (GetValueType(L, index)) {
    case VMT_NIL: PushString(L, "Nil"); return;
    case VMT_BOOLEAN: PushString(L, GetBoolean(L, index) ? "true" : "false"); return;
    case VMT_NUMBER: {
        char text[64];
        std::snprintf(text, sizeof text, "%.14g", GetNumber(L, index));
        PushString(L, text);
        return;
    }
    case VMT_STRING: PushValue(L, index); return;
    case VMT_TABLE: kind = "Table"; break;
    case VMT_FUNCTION: kind = "Function"; break;
    case VMT_USERDATA:
    case VMT_LIGHTUSERDATA: kind = "UserData"; break;
    case VMT_THREAD: kind = "Thread"; break;
    default: PushString(L, "Nil"); return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s: %p", kind, GetPointer(L, index));
    PushString(L, text);
}

int CmdToString(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushValueText(L, 1);
    return 1;
}

vcErrorCode OpenStringLibrary(vcState* L) {
    return OpenCommandTable(L, "string", kStringCommands);
}
