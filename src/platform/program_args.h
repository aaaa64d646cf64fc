// The argument vector of a program started directly: the program, then the
// argument text split at spaces, with double quotes grouping and ">"
// naming a file for standard output and standard error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

constexpr uint32_t VC_MAX_PROGRAM_ARGS = 127;

struct vcProgramArgs {
    char* entries[VC_MAX_PROGRAM_ARGS + 2];  // program, arguments, null
    uint32_t count;                          // entries before the null
    char* redirect;                          // whole target name, or null
};

// Entry 0 is a copy of the program. Tokens: runs of spaces separate; a
// token opened by a double quote runs to the next one (spaces kept, "" is
// an empty argument, the character after the closing quote starts a new
// token); other tokens run to the next space, quotes inside them being
// ordinary. A token beginning with ">" names the target (">" alone: the
// next token), a later one replacing an earlier one. 0, ERR_MEM, or
// ERR_WRONGUSAGE for an unclosed quote or a 128th argument; on failure
// nothing is left to free.
vcErrorCode BuildProgramArgs(const char* program, const char* arguments, vcProgramArgs* args);
// Appends a copy of one more argument: 0, ERR_MEM, or ERR_WRONGUSAGE when
// the vector is full.
vcErrorCode AddProgramArg(vcProgramArgs* args, const char* begin, size_t length);
void FreeProgramArgs(vcProgramArgs* args);
