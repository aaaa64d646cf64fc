// Console output on standard output. In ISO 8859-1 mode text is converted
// to UTF-8 on its way out.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// printf-style; `args` is read from its start by every formatting pass.
void PrintConsole(const char* format, va_list args);
// The same on another stream (console prompts write where their seam says).
void PrintConsoleStream(std::FILE* stream, const char* format, va_list args);
// Writes `length` bytes of text as they stand, NUL bytes included: no
// format, so no length a printf count could not hold.
void WriteConsoleText(std::FILE* stream, const char* text, size_t length);
// An error report or warning: on standard error, after whatever standard
// output holds so far, so a terminal or a joined log shows both in order.
void PrintConsoleError(const char* format, va_list args);
void PrintConsoleErrorF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Makes standard output line-buffered (a terminal has it so already), so
// that a log in a pipe or file keeps every line the script printed even
// when the run is killed. Before anything is printed.
void UseLineBufferedOutput();

// Nothing has to be set up for the console here: 0.
int PrepareConsole();
void ReleaseConsole();
