// Handlers of the string library's commands, by family.
#pragma once

struct vcState;

// Measuring, characters and their codes (measure_commands.cpp).
int CmdStrLen(vcState* L);
int CmdByteLen(vcState* L);
int CmdCharWidth(vcState* L);
int CmdByteOffset(vcState* L);
int CmdCharOffset(vcState* L);
int CmdValidateStr(vcState* L);
int CmdConvertStr(vcState* L);
int CmdAsc(vcState* L);
int CmdChr(vcState* L);
int CmdByteAsc(vcState* L);
int CmdByteChr(vcState* L);
int CmdStrToArray(vcState* L);
int CmdArrayToStr(vcState* L);
int CmdIsAlNum(vcState* L);
int CmdIsAlpha(vcState* L);
int CmdIsCntrl(vcState* L);
int CmdIsDigit(vcState* L);
int CmdIsGraph(vcState* L);
int CmdIsLower(vcState* L);
int CmdIsPrint(vcState* L);
int CmdIsPunct(vcState* L);
int CmdIsSpace(vcState* L);
int CmdIsUpper(vcState* L);
int CmdIsXDigit(vcState* L);

// Cutting, joining and case (cut_commands.cpp).
int CmdLeftStr(vcState* L);
int CmdRightStr(vcState* L);
// MidStr with a negative position returns the part of the window
// [pos, pos + len) that lies inside the string ("abcdef", -2, 3 gives "a").
int CmdMidStr(vcState* L);
int CmdUnleftStr(vcState* L);
int CmdUnrightStr(vcState* L);
// UnmidStr with a position at or past the end removes nothing. Neither
// command reads outside the string.
int CmdUnmidStr(vcState* L);
int CmdInsertStr(vcState* L);
int CmdAddStr(vcState* L);
int CmdRepeatStr(vcState* L);
int CmdReverseStr(vcState* L);
int CmdTrimStr(vcState* L);
int CmdStripStr(vcState* L);
int CmdEmptyStr(vcState* L);
int CmdLowerStr(vcState* L);
int CmdUpperStr(vcState* L);

// Searching, comparing and splitting (search_commands.cpp).
int CmdFindStr(vcState* L);
int CmdCountStr(vcState* L);
int CmdReplaceStr(vcState* L);
int CmdStartsWith(vcState* L);
int CmdEndsWith(vcState* L);
int CmdCompareStr(vcState* L);
int CmdSplitStr(vcState* L);

// Numbers and bytes as text (number_text_commands.cpp, format_commands.cpp).
int CmdToNumber(vcState* L);
int CmdStrStr(vcState* L);
int CmdHexStr(vcState* L);
int CmdBinStr(vcState* L);
int CmdPadNum(vcState* L);
int CmdFormatStr(vcState* L);
int CmdByteStrStr(vcState* L);
int CmdByteVal(vcState* L);
int CmdToUserData(vcState* L);
int CmdCRC32Str(vcState* L);
int CmdMD5Str(vcState* L);
int CmdBase64Str(vcState* L);

// Expressions and number literals (eval_commands.cpp).
int CmdVal(vcState* L);
int CmdEval(vcState* L);

// Patterns (pattern_commands.cpp).
int CmdPatternFindStrDirect(vcState* L);
int CmdPatternFindStrShort(vcState* L);
int CmdPatternFindStr(vcState* L);
int CmdPatternReplaceStr(vcState* L);
