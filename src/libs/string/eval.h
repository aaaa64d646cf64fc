// The expression evaluator behind Eval: a tokenizer and a recursive
// operator-precedence parser that computes while it parses. It knows only
// numbers, and named variables given by the caller.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"

// Nesting allowed of parentheses, unary operators and right operands of
// "^"; deeper expressions give ERR_STACK 1135 instead of ending the player.
constexpr int EVAL_MAXNESTING = 200;
constexpr int EVAL_MAXNAME = 64;

// 1 for the characters of names: ASCII letters, digits, '_', '$' and '!'.
int IsEvalNameChar(char c);

// Computes the expression: length bytes followed by a NUL (as every VM
// string is). names holds the variable names one
// after another, each ended by a NUL, the list ended by an extra NUL (or is
// null); values one number per name. 0 with *result, or ERR_SYNTAXERROR,
// ERR_VALUEEXPECTED, ERR_ZERODIVISION, ERR_UNMPARENTHESES, ERR_WRONGOPCST
// or ERR_STACK.
vcErrorCode EvaluateExpression(const char* text, size_t length, const char* names, const double* values,
                               double* result);
