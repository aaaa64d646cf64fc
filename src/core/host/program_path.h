// The program's own path, taken from /proc/self/exe (never argv[0], which
// the caller of the process chooses).
#pragma once

#include <cstddef>

// Copies the program's resolved path into the buffer, in the program's
// encoding unless `raw` (then as the system has it); 1, or 0 with an empty
// buffer when it is unknown or does not fit.
int GetProgramDir(char* buffer, size_t size, int raw);
// The program's directory without a trailing "/"; 1, or 0 as above.
int GetProgramDirPath(char* buffer, size_t size, int raw);

struct vcProgramPathState {
    char programDir[4096];  // empty until first asked
};
