/*
 * Copies and appends strings within a fixed buffer size, and doubles percent signs so that text
 * can pass through a format string unchanged. Appending finds the used part of the buffer and then
 * becomes a bounded copy into the rest.
 */
#include "core/text/strings_bounded.h"

#include <cstring>

#include "core/runtime/memory.h"

int CopyStringBounded(char* dest, size_t size, const char* source) {
    if (size == 0) return 0;
    size_t len = std::strlen(source);
    size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(dest, source, n);
    dest[n] = '\0';
    return n == len ? 1 : 0;
}

int AppendStringBounded(char* dest, size_t size, const char* source) {
    if (size == 0) return 0;
    // The last byte is left out of the search: a NUL there means dest is already full.
    const void* nul = std::memchr(dest, '\0', size - 1);
    if (!nul) {
        dest[size - 1] = '\0';
        return source[0] == '\0' ? 1 : 0;
    }
    size_t used = static_cast<const char*>(nul) - dest;
    // Size 8 holding "abc" leaves 5 bytes: appending "defgh" gives "abcdefg" and returns 0.
    return CopyStringBounded(dest + used, size - used, source);
}

char* EscapePercentSigns(const char* text) {
    size_t len = std::strlen(text);
    size_t percents = 0;
    for (const char* p = text; *p; ++p) percents += *p == '%';
    if (percents == 0) return nullptr;
    size_t total;
    if (!CheckedAddSize(len, percents, &total) || !CheckedAddSize(total, 1, &total)) return nullptr;
    char* out = static_cast<char*>(AllocHostMem(total, 0));
    if (!out) return nullptr;
    char* w = out;
    for (const char* p = text; *p; ++p) {
        *w++ = *p;
        if (*p == '%') *w++ = '%';
    }
    *w = '\0';
    return out;
}
