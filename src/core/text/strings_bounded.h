// Bounded string copy and append, and format escaping. The bounded forms
// never write beyond the given size and always terminate (size > 0).
#pragma once

#include <cstddef>

// Copies at most size - 1 characters; 1 when the whole source fitted, 0 when
// it was cut. Size 0 writes nothing and returns 0.
int CopyStringBounded(char* dest, size_t size, const char* source);
// Appends behind dest's NUL within the total size; 1 when nothing was cut.
// A dest without a NUL in its first size - 1 bytes is terminated at
// size - 1 and nothing is appended (returns 0).
int AppendStringBounded(char* dest, size_t size, const char* source);
// A new copy (AllocHostMem) with every '%' doubled; null when the string is
// empty, holds no '%', or memory is short.
char* EscapePercentSigns(const char* text);
