/*
 * Keeps files in memory as records whose bytes live in a libc heap block, while each reader or
 * writer brings its own position. Reads and seeks stay within the size; writes may enlarge the
 * block. A record's lifetime follows its count of open streams: an owner that lets go early only
 * marks it, and the last release frees it. A separate process-wide list links string files without
 * owning them, so a record must be taken off the list before it is freed.
 */
#include "core/streams/memory_file.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/runtime/memory.h"
#include "core/text/strings_bounded.h"

namespace {

struct vcStringFileState {
    vcMemoryFile* head;
};

vcStringFileState* GetStringFileState() {
    static vcStringFileState state;
    return &state;
}

}  // namespace

vcMemoryFile* NewMemoryFile(const char* name, const void* data, int64_t size, int writable) {
    if (size < 0) return nullptr;
    auto* file = static_cast<vcMemoryFile*>(AllocHostMem(sizeof(vcMemoryFile), 1));
    if (!file) return nullptr;
    if (size > 0) {
        // libc heap so that writes can realloc the block.
        file->data = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
        if (!file->data) {
            FreeHostMem(file);
            return nullptr;
        }
        // Null data asks for a zero-filled block instead of leaving old heap bytes readable.
        if (data) memcpy(file->data, data, static_cast<size_t>(size));
        else memset(file->data, 0, static_cast<size_t>(size));
    }
    file->writable = writable ? 1 : 0;
    file->sourceRef = -1;
    file->selfRef = -1;
    file->capacity = size;
    file->size = size;
    CopyStringBounded(file->nameText, sizeof(file->nameText), name ? name : "Unnamed");
    file->name = file->nameText;
    return file;
}

void FreeMemoryFile(vcMemoryFile* file) {
    if (!file) return;
    free(file->data);
    FreeHostMem(file);
}

// Names, registry references and stream counts stay with their records, so a stream holding one
// file sees the other's bytes from now on.
void SwapMemoryFileContent(vcMemoryFile* a, vcMemoryFile* b) {
    std::swap(a->data, b->data);
    std::swap(a->size, b->size);
    std::swap(a->capacity, b->capacity);
}

size_t ReadMemoryFile(const vcMemoryFile* file, int64_t* position, void* buffer, size_t n) {
    int64_t pos = *position;
    if (pos < 0 || pos >= file->size) return 0;
    uint64_t left = static_cast<uint64_t>(file->size - pos);
    if (n > left) n = static_cast<size_t>(left);
    if (n) memcpy(buffer, file->data + pos, n);
    *position = pos + static_cast<int64_t>(n);
    return n;
}

size_t WriteMemoryFile(vcMemoryFile* file, int64_t* position, const void* buffer, size_t n) {
    if (!file->writable || *position < 0) return 0;
    if (n == 0) return 0;
    uint64_t end = static_cast<uint64_t>(*position) + n;
    // The first test catches a wrapped sum. The second keeps one growth step free below INT64_MAX,
    // so rounding the capacity up cannot overflow it.
    if (end < n || end > static_cast<uint64_t>(INT64_MAX - MEMORYFILE_GROWTH)) return 0;
    if (static_cast<int64_t>(end) > file->capacity) {
        // Steps count from the present capacity: 100 bytes with an end of 70000 go to 65636, then
        // 131172.
        uint64_t capacity = static_cast<uint64_t>(file->capacity);
        while (capacity < end) capacity += MEMORYFILE_GROWTH;
        if (capacity > SIZE_MAX) return 0;
        void* grown = realloc(file->data, static_cast<size_t>(capacity));
        // A failed realloc keeps the old block, so data and capacity still match.
        if (!grown) return 0;
        file->data = static_cast<uint8_t*>(grown);
        file->capacity = static_cast<int64_t>(capacity);
    }
    // A position past the size (after a seek on a shrunk file) leaves no
    // uninitialised gap behind.
    if (*position > file->size) memset(file->data + file->size, 0, static_cast<size_t>(*position - file->size));
    memcpy(file->data + *position, buffer, n);
    *position = static_cast<int64_t>(end);
    if (*position > file->size) file->size = *position;
    return n;
}

int ReadMemoryFileByte(const vcMemoryFile* file, int64_t* position) {
    if (*position < 0 || *position >= file->size) return -1;
    return file->data[(*position)++];
}

int64_t SeekMemoryFile(const vcMemoryFile* file, int64_t* position, int64_t offset, int mode) {
    int64_t base;
    switch (mode) {
    case 0: base = *position; break;
    case 1: base = 0; break;
    case 2: base = file->size; break;
    default: return -1;
    }
    int64_t target;
    // An overflow or a target before the start is refused, but one past the end is clamped: size
    // 10 with mode 2 and offset 5 sets position 10.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
    int64_t old = *position;
    *position = target < file->size ? target : file->size;
    return old;
}

void HoldMemoryFile(vcMemoryFile* file) { ++file->openStreams; }

void ReleaseMemoryFile(vcMemoryFile* file) {
    if (file->openStreams > 0) --file->openStreams;
    // The record may be gone after this, so a caller must not touch it once its own hold is
    // released.
    if (file->openStreams == 0 && file->detached) FreeMemoryFile(file);
}

void DetachMemoryFile(vcMemoryFile* file) {
    if (file->openStreams == 0) {
        FreeMemoryFile(file);
        return;
    }
    file->detached = 1;
}

void AddStringFile(vcMemoryFile* file) {
    vcMemoryFile** tail = &GetStringFileState()->head;
    while (*tail) tail = &(*tail)->next;
    // The file must not be in the list yet: resetting next would break the chain.
    file->next = nullptr;
    *tail = file;
}

vcMemoryFile* GetStringFileList() { return GetStringFileState()->head; }

void RemoveStringFile(vcMemoryFile* file) {
    for (vcMemoryFile** link = &GetStringFileState()->head; *link; link = &(*link)->next) {
        if (*link == file) {
            *link = file->next;
            file->next = nullptr;
            return;
        }
    }
}

vcMemoryFile* FindStringFileByRef(int32_t selfRef) {
    // New records carry -1 until a reference is set, so a negative search would match them.
    if (selfRef < 0) return nullptr;
    for (vcMemoryFile* f = GetStringFileState()->head; f; f = f->next) {
        if (f->selfRef == selfRef) return f;
    }
    return nullptr;
}

void ResetStringFiles() {
    GetStringFileState()->head = nullptr;
}

void MakeMemoryFileName(vcMemoryFileSpec* spec, const void* data, size_t size) {
    memset(spec, 0, sizeof(*spec));
    // The ten bytes include the NUL that IsMemoryFileName looks for.
    memcpy(spec->text, ":::memory", 10);
    spec->data = data;
    spec->size = size;
}

// name[9] is read only after nine matching characters, so a shorter name is not read past its NUL.
int IsMemoryFileName(const char* name) {
    // The text ends with its NUL; the block pointer follows.
    return strncmp(name, ":::memory", 9) == 0 && name[9] == '\0' ? 1 : 0;
}
