// Console output of the runtime: printf-style lines and the progress lines
// of start-up, preload and plugin loading.
#pragma once

#include <cstddef>

// PrintConsole, then a flush of standard output when FORCEFLUSH is set.
// The format must be the caller's own literal, never outside text.
void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text the script prints, written as it stands (NUL bytes too) whatever its
// length; then a flush of standard output when FORCEFLUSH is set.
void PrintTextToConsole(const char* text, size_t length);
// The player's error reports and warnings go to standard error; what
// scripts print and the progress lines stay on standard output.
void PrintErrorToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A progress line: the message text `format` with its "%s" filled with the
// display name of `file`, or the format alone when file is null. With dots
// "..." follows and the line stays open for PrintProgressDone/Failed.
// Nothing while the quiet flag is set. '%' in names is printed as it is.
void PrintFileMessage(const char* format, const char* file, int dots);
// Ends an open progress line with "done" or "failed" and a newline.
void PrintProgressDone();
void PrintProgressFailed();
// Ends a progress line still open with a newline, so that a line printed
// meanwhile (a plugin loaded on demand) starts on its own.
void EndPendingProgressLine();
