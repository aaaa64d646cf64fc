/*
 * Builds and takes apart the text names that stand for byte ranges of a container or for memory
 * files, and derives display names and temporary file names from them. MakeChunkFileName writes
 * the form that ParseChunkFileName reads, so the two must change together. Building an offset name
 * also enters its container in a program-wide list, which IsIssuedChunkContainer later searches.
 * That list is guarded by a mutex; the display name buffer is not.
 */
#include "core/streams/virtual_names.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/sysinfo.h"
#include "core/streams/memory_file.h"
#include "core/text/strings_bounded.h"

namespace {

// One instance serves the whole program. The lock covers the container list only, so a pointer
// into displayName is valid just until another chunk name is shown.
struct vcVirtualNameState {
    char displayName[1024];
    // Decoder threads open linked files while the main thread issues names.
    std::mutex containerLock;
    std::vector<std::string> containers;
};

vcVirtualNameState* GetVirtualNameState() {
    // A function-local static is constructed on first use, and C++ makes that construction
    // thread-safe, so the mutex exists before anyone locks it.
    static vcVirtualNameState state;
    return &state;
}

// Decimal number with an optional '-'; false without digits or on overflow.
bool ParseDecimal(const char* p, int64_t* value, const char** end) {
    bool negative = *p == '-';
    if (negative) ++p;
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        // Stops before v * 10 + 9 could wrap around 64 bits; the exact signed limit is tested
        // after the loop.
        if (v > (UINT64_MAX - 9) / 10) return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    // The same limit holds for both signs, so the negation below cannot overflow; the smallest
    // int64_t value is refused.
    if (v > static_cast<uint64_t>(INT64_MAX)) return false;
    *value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    *end = p;
    return true;
}

// Extension of a stored name: from its last '.' that is not the last
// character; empty when there is none.
const char* FindExtension(const char* stored, size_t length) {
    // The last dot decides: "a.b.txt" gives ".txt", while "a.b." gives an empty extension and not
    // ".b.".
    for (size_t i = length; i-- > 0;) {
        if (stored[i] == '.') return i + 1 < length ? stored + i : stored + length;
    }
    return stored + length;
}

}  // namespace

int IsChunkFileName(const char* name) {
    return name && strncmp(name, ":::chunk", 8) == 0 ? 1 : 0;
}

int MakeChunkFileName(const char* storedName, char* buffer, size_t bufferSize, int64_t entryOffset,
                      uint64_t size, int64_t base, const char* container) {
    if (bufferSize == 0) return 0;
    int n;
    if (entryOffset == CHUNKNAME_REFERENCE) {
        n = snprintf(buffer, bufferSize, ":::chunkS%" PRId64 ":%" PRIu64, base, size);
    } else {
        // With base 100 and entry offset 20 the name starts ":::chunk120:", so readers need only
        // the container and no base.
        uint64_t offset = static_cast<uint64_t>(base) + static_cast<uint64_t>(entryOffset);
        n = snprintf(buffer, bufferSize, ":::chunk%" PRIu64 ":%" PRIu64, offset, size);
    }
    // snprintf returns the length it wanted to write, so a result of bufferSize or more means the
    // text was cut.
    if (n < 0 || static_cast<size_t>(n) >= bufferSize) return 0;
    if (!AppendStringBounded(buffer, bufferSize, "*") || !AppendStringBounded(buffer, bufferSize, storedName) ||
        !AppendStringBounded(buffer, bufferSize, "?") || !AppendStringBounded(buffer, bufferSize, container))
        return 0;
    // Entered only once the complete name has fitted; the reference form is left out because its
    // last part names no container.
    if (entryOffset != CHUNKNAME_REFERENCE) RegisterChunkContainer(container);
    return 1;
}

int ParseChunkFileName(const char* name, uint64_t* offset, uint64_t* size, char* storedName, size_t storedSize,
                       char* container, size_t containerSize, char* extension, size_t extensionSize,
                       vcMemoryFile** memoryFile) {
    // Cleared before the first check, so the caller sees null after every failure.
    if (memoryFile) *memoryFile = nullptr;
    if (!IsChunkFileName(name)) return 0;
    bool reference = name[8] == 'S';
    // The number starts behind the 8 prefix characters, or behind 9 with the 'S'. For
    // ":::chunk120:50*a.png?data.bin" this leads to offset 120, size 50, stored name "a.png" and
    // container "data.bin".
    const char* p = name + (reference ? 9 : 8);
    int64_t first = 0;
    int64_t sizeValue = 0;
    if (!ParseDecimal(p, &first, &p) || *p != ':') return 0;
    if (!ParseDecimal(p + 1, &sizeValue, &p) || sizeValue < 0) return 0;
    // Only a reference may be negative; an offset is handed out as unsigned and would turn into a
    // huge position.
    if (!reference && first < 0) return 0;
    const char* star = strchr(p, '*');
    if (!star) return 0;
    const char* rest = star + 1;
    // The first '?' ends the stored name, so later ones belong to the container path.
    const char* question = strchr(rest, '?');
    if (!question) return 0;
    size_t storedLength = static_cast<size_t>(question - rest);

    if (storedName) {
        if (storedSize == 0 || strlen(rest) + 1 > storedSize) return 0;
        memcpy(storedName, rest, storedLength);
        storedName[storedLength] = 0;
    }
    if (container) {
        if (containerSize == 0) return 0;
        if (!CopyStringBounded(container, containerSize, reference ? "" : question + 1)) return 0;
    }
    uint64_t sizeOut = static_cast<uint64_t>(sizeValue);
    if (reference && memoryFile) {
        // The lookup takes 32 bits. Without this test a larger number would be narrowed and could
        // match a different file.
        if (first < INT32_MIN || first > INT32_MAX) return 0;
        vcMemoryFile* file = FindStringFileByRef(static_cast<int32_t>(first));
        if (!file) return 0;
        *memoryFile = file;
        // The memory file's present size replaces the number written in the name.
        sizeOut = static_cast<uint64_t>(file->size);
    }
    if (extension) {
        const char* ext = FindExtension(rest, storedLength);
        size_t extLength = static_cast<size_t>(question - ext);
        if (extLength + 1 > extensionSize) return 0;
        memcpy(extension, ext, extLength);
        extension[extLength] = 0;
    }
    // Offset and size are written after the last check, but the text buffers may already have
    // changed when 0 is returned.
    if (offset) *offset = reference ? 0 : static_cast<uint64_t>(first);
    if (size) *size = sizeOut;
    return 1;
}

const char* GetFileDisplayName(const char* name) {
    const char* text = name;
    if (IsChunkFileName(name)) {
        char* buffer = GetVirtualNameState()->displayName;
        // A chunk name that does not parse is shown from its raw text instead.
        if (ParseChunkFileName(name, nullptr, nullptr, buffer, sizeof(GetVirtualNameState()->displayName), nullptr,
                               0, nullptr, 0, nullptr))
            text = buffer;
    }
    // A single character is returned as it is, so "/" does not become an empty name.
    if (strlen(text) < 2) return text;
    const char* slash = nullptr;
    for (const char* p = text; *p; ++p) {
        if (*p == '/' || *p == '\\') slash = p;
    }
    // A slash outranks a colon: "Work:pics/a.png" gives "a.png", and the colon counts only when
    // there is no slash.
    if (slash) return slash + 1;
    if (const char* colon = strchr(text, ':')) return colon + 1;
    return text;
}

namespace {

// The extension a temporary copy of fileName keeps, or an empty one.
void TempExtension(const char* fileName, char (&ext)[256]) {
    ext[0] = 0;
    if (IsChunkFileName(fileName)) {
        char stored[1024];
        if (!ParseChunkFileName(fileName, nullptr, nullptr, stored, sizeof(stored), nullptr, 0, ext, sizeof(ext),
                                nullptr))
            ext[0] = 0;
    } else if (const char* dot = strrchr(fileName, '.')) {
        // The search covers the whole path, so "dir.d/file" yields ".d/file"; the slash test below
        // then empties it.
        if (!CopyStringBounded(ext, sizeof(ext), dot)) ext[0] = 0;
    }
    // An extension that names a directory would move the file elsewhere.
    if (strchr(ext, '/') || strchr(ext, '\\') || strlen(ext) < 2) ext[0] = 0;
}

}  // namespace

int OpenTempFileWithExt(char* buffer, size_t size, const char* fileName) {
    if (size == 0) return -1;
    buffer[0] = 0;
    char ext[256];
    TempExtension(fileName, ext);
    int fd = CreateTempFile(buffer, size, ext);
    if (fd < 0) buffer[0] = 0;
    return fd;
}

int MakeTempFileNameWithExt(char* buffer, size_t size, const char* fileName) {
    if (size == 0) return 0;
    buffer[0] = 0;
    char ext[256];
    TempExtension(fileName, ext);
    // Created exclusively with the extension in place, so no other process
    // can slip in a file of that name.
    int fd = ext[0] ? CreateTempFile(buffer, size, ext) : -1;
    if (fd >= 0) {
        // Closing keeps the file on disk, which reserves the name for the caller.
        close(fd);
        return 1;
    }
    // Reached without a usable extension or when creating the file with it failed. The result is 0
    // even if a plain file was made, so callers tell failure by the empty buffer.
    if (MakeTempFileName(buffer, size) != 0) buffer[0] = 0;
    return 0;
}

namespace {

// The caller must hold containerLock; std::mutex is not recursive, so locking again here would be
// an error. Paths are compared as exact text, so "./a" and "a" are different containers.
bool IsIssuedLocked(vcVirtualNameState* s, const char* path) {
    for (const std::string& c : s->containers) {
        if (c == path) return true;
    }
    return false;
}

}  // namespace

void RegisterChunkContainer(const char* path) {
    if (!path || !*path) return;
    vcVirtualNameState* s = GetVirtualNameState();
    std::lock_guard<std::mutex> lock(s->containerLock);
    // Search and insertion share one lock, so two threads cannot both add the same path.
    if (!IsIssuedLocked(s, path)) s->containers.emplace_back(path);
}

int IsIssuedChunkContainer(const char* path) {
    if (!path) return 0;
    vcVirtualNameState* s = GetVirtualNameState();
    std::lock_guard<std::mutex> lock(s->containerLock);
    return IsIssuedLocked(s, path) ? 1 : 0;
}

void ResetChunkContainers() {
    vcVirtualNameState* s = GetVirtualNameState();
    std::lock_guard<std::mutex> lock(s->containerLock);
    // Names built earlier keep their text, but their containers no longer count as issued until
    // registered again.
    s->containers.clear();
}
