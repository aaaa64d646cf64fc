// The number syntax of option values, SETCONSTANTS entries and the script
// library's number conversion: "$FF", "%101", "0x1F", "-12.5e3", ".5".
#pragma once

#include "core/errors/error_codes.h"

// Parses a number at the start of text. *consumed gets the characters used
// (sign included), *error 0, ERR_SYNTAXERROR ('$' or "0x" without digits) or
// ERR_VALUEEXPECTED (no number at all; the result is then 0). Hexadecimal
// and binary values are unsigned 32-bit numbers.
double ParseNumberLiteral(const char* text, int* consumed, vcErrorCode* error);
