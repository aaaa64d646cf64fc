// Console input: reading one line from a stream (the console commands and
// the console prompts).
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/errors/error_codes.h"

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
