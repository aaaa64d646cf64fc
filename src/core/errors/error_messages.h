// The finished message of an error code: the code's text with the message
// buffer (its "%s") or the failing argument's index (its "%d") filled in.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"

// Message ids of the words the error reports use.
constexpr int32_t MSG_NOERROR = 0;
constexpr int32_t MSG_UNKNOWNERROR = 91;  // "Unknown error code!"
constexpr int32_t MSG_CURRENTLINE = 92;
constexpr int32_t MSG_DONE = 95;
constexpr int32_t MSG_FAILED = 108;
constexpr int32_t MSG_FILE = 194;
constexpr int32_t MSG_INFUNCTION = 280;
constexpr int32_t MSG_ERROR = 402;

// Writes the message of `code` into buffer (bounded, terminated). Codes
// 1064, 1239 and 1265 show the message buffer; registered names (1630 and
// up) their name; a code nobody knows "Unknown error code!". For a "%s" a
// linked file's virtual name shows its stored name's file part ("unknown"
// when malformed), and the file codes (1044, 1045, ...) show a path's file
// part only.
void FormatErrorMessage(vcErrorCode code, char* buffer, size_t size);
