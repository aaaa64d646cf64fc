/*
 * Splits a list in one copied block by turning each bar into a NUL.
 */
#include "core/text/bar_list.h"

#include <cstring>

#include "core/runtime/memory.h"

char* SplitBarList(const char* text) {
    size_t length = std::strlen(text);
    // "a|b" needs 5 bytes: a, 0, b, 0, 0.
    char* block = static_cast<char*>(AllocHostMem(length + 2, 0));
    if (!block) return nullptr;
    for (size_t i = 0; i < length; ++i) block[i] = text[i] == '|' ? 0 : text[i];
    block[length] = 0;
    block[length + 1] = 0;
    return block;
}
