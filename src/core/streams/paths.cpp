/*
 * Joins and splits path names by looking at their characters alone, without asking the file system
 * whether anything exists.
 */
#include "core/streams/paths.h"

#include <cstring>

#include "core/text/strings_bounded.h"

int JoinPath(char* path, const char* part, size_t size) {
    size_t len = strnlen(path, size);
    if (len > 0 && path[len - 1] != '/' && path[len - 1] != '\\') {
        // The slash and its NUL take two bytes: with size 8 a path of 6 characters gets its slash,
        // one of 7 is refused.
        if (size == 0 || len >= size - 1) return 0;
        path[len] = '/';
        path[len + 1] = '\0';
    }
    AppendStringBounded(path, size, part);
    return 1;
}

const char* FindFilePart(const char* path) {
    const char* rest = path;
    while (*rest == '/') ++rest;
    const char* found = rest;
    for (const char* p = rest; *p; ++p) {
        // A slash stays at the front of the result, a colon does not: "a/b" gives "/b", "vol:b"
        // gives "b".
        if (*p == '/' || *p == '\\') found = p;
        else if (*p == ':') found = p + 1;
    }
    return found;
}

char* FindFilePart(char* path) {
    return const_cast<char*>(FindFilePart(static_cast<const char*>(path)));
}

int IsAbsolutePath(const char* path) { return path[0] == '/' ? 1 : 0; }
