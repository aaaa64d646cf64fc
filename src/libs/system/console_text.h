// Console input of the system library: reading one line from a stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "core/errors/error_codes.h"

struct vcState;

constexpr size_t CONSOLE_LINE_MAX = 16384;

// Reads at most CONSOLE_LINE_MAX bytes up to the line end into a new block
// (FreeHostMem), without trailing LF and CR characters; the end of input
// gives the empty string. With latin1 the line is converted from UTF-8.
// ERR_MEM, ERR_TEXTCONVERT; ERR_USERABORT when a termination signal
// interrupted the wait.
vcErrorCode ReadConsoleLine(std::FILE* in, int latin1, char** line);
// The same; *ended is 1 when the input had ended before the line (the line
// is then empty), else 0.
vcErrorCode ReadConsoleLineOrEnd(std::FILE* in, int latin1, char** line, int* ended);
// Joins the text forms of all arguments with one blank between them, each
// made by the script's global "tostring" so "__tostring" metamethods apply.
// 0 or the error of a call.
vcErrorCode JoinArgumentsText(vcState* L, std::string* out);
