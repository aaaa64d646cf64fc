/*
 * Searches the applet's linked list of line ranges and creates and frees its entries. The first
 * entry that matches both chunk name and line wins, so list order matters where ranges overlap.
 */
#include "core/applet/include_map.h"

#include <cstddef>
#include <cstring>

#include "core/applet/applet.h"
#include "core/runtime/memory.h"

int32_t MapIncludeLine(const vcApplet* applet, const char* chunkName, int32_t line, const char** fileName) {
    if (!chunkName || chunkName[0] == '?') chunkName = "";
    for (const vcIncludeEntry* e = applet->includeMap; e; e = e->next) {
        if (std::strcmp(e->chunkName, chunkName) != 0) continue;
        if (line < e->firstLine || line > e->lastLine) continue;
        if (fileName) *fileName = e->fileName;
        // 64-bit: stored values are untrusted.
        int64_t mapped = static_cast<int64_t>(line) - e->firstLine + e->lineOffset + 1;
        return mapped > INT32_MAX ? -1 : static_cast<int32_t>(mapped);
    }
    return -1;
}

vcIncludeEntry* NewIncludeEntry(const char* fileName, const char* chunkName, const vcIncludeEntry* previous) {
    const char* chunk = nullptr;
    // The text starts at the offset of fileName, so the name runs on past the declared
    // one-character array.
    auto* e = static_cast<vcIncludeEntry*>(AllocTextRecord(offsetof(vcIncludeEntry, fileName), fileName, chunkName,
                                                           previous ? previous->chunkName : nullptr, &chunk));
    if (e) e->chunkName = chunk;
    return e;
}

void FreeIncludeMap(vcApplet* applet) {
    FreeHostList(applet->includeMap);
}
