#include "libs/string/string_library.h"

#include <cstdio>

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "libs/string/string_commands.h"

namespace {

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
    RegisterLibrary(L, "string", kStringCommands, 0);
    return AddLibraryEntry(kStringCommands, "string");
}
