// The lexical pieces of the assembly text shared by the assembler and the
// disassembler: tokens, quoted strings, number constants and integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits one line into tokens separated by spaces, tabs or commas, dropping
// a ';' comment. Quoted parts stay inside their token with their escapes.
// Fails with a message on an unterminated string.
bool SplitAsmLine(std::string_view line, std::vector<std::string>* tokens, std::string* error);

// Decodes a token that is exactly one quoted string ("..."), with the escapes
// \n \t \r \\ \" \0 and \xHH.
bool DecodeAsmString(std::string_view token, std::string* out, std::string* error);
// The inverse: a quoted string that decodes back to the same bytes.
std::string QuoteAsmString(std::string_view bytes);

// Number constant text (without the K): decimal, 0x hex integers and hex
// floats, inf, nan, or bits:0x<16 hex digits> for an exact bit pattern.
bool ParseAsmNumber(std::string_view text, uint64_t* bits);
// Shortest text that ParseAsmNumber reads back to the same bits.
std::string FormatAsmNumber(uint64_t bits);

// A plain integer: optional sign, then decimal digits or 0x and hex digits.
bool ParseAsmInteger(std::string_view text, int64_t* value);

// [A-Za-z_][A-Za-z0-9_]*
bool IsAsmIdentifier(std::string_view text);
