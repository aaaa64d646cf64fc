// Path helpers over '/'-separated names ('\\' and ':' also end a directory
// part where FindFilePart says so).
#pragma once

#include <cstddef>

// Appends '/' unless the buffer is empty or ends in '/' or '\\' (0 without
// change when that '/' does not fit), then appends the part, which may be
// cut; 1 otherwise. Callers that must not cut check the length first.
int JoinPath(char* path, const char* part, size_t size);
// Where the file part starts: the last '/' or '\\', or just behind the last
// ':', after leading slashes; the start of the rest when there is none.
// Storing a NUL there keeps the directory part.
const char* FindFilePart(const char* path);
char* FindFilePart(char* path);
// 1 when the first character is '/'.
int IsAbsolutePath(const char* path);
