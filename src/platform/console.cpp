/*
 * Formats console text to standard output; set-up and release do nothing here.
 */
#include "platform/console.h"

#include <cstdio>

void PrintConsole(const char* format, va_list args) {
    va_list copy;
    // vfprintf uses up the list it is given, so the caller's own stays usable.
    va_copy(copy, args);
    std::vfprintf(stdout, format, copy);
    va_end(copy);
}

void PrintConsoleF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsole(format, args);
    va_end(args);
}

int PrepareConsole() { return 0; }

void ReleaseConsole() {}
