// Memory files: a block of memory seen as a file. The dos library's virtual
// string files (writable, growing) and blocks handed in by native code under
// a ":::memory" name (read-only, owned by the caller) are served here.
#pragma once

#include <cstddef>
#include <cstdint>

struct vcMemoryFile {
    vcMemoryFile* next;       // list of defined string files
    uint32_t writable;
    int32_t sourceRef;        // registry reference of the source string, -1 for a private copy
    int32_t selfRef;          // registry reference of the record's light userdata
    uint8_t* data;            // malloc'd when writable, so it can grow with realloc
    int64_t capacity;         // bytes allocated
    int64_t size;             // bytes valid
    const char* name;
    char nameText[256];
    uint32_t openStreams;     // streams reading or writing the data now
    uint32_t detached;        // its owner let go: the last stream frees it
};

// Memory files grow in these steps so that many small writes do not
// reallocate every time.
constexpr int64_t MEMORYFILE_GROWTH = 65536;

// A new record with a private copy of the data (capacity = size; sourceRef
// and selfRef -1), named `name` (cut to 255 characters); null without memory.
vcMemoryFile* NewMemoryFile(const char* name, const void* data, int64_t size, int writable);
// Frees a record made by NewMemoryFile and its data.
void FreeMemoryFile(vcMemoryFile* file);
// Exchanges the bytes (data, size, capacity) of two writeable files.
void SwapMemoryFileContent(vcMemoryFile* a, vcMemoryFile* b);

// Reads up to n bytes at *position; returns the bytes copied.
size_t ReadMemoryFile(const vcMemoryFile* file, int64_t* position, void* buffer, size_t n);
// Writes n bytes at *position, growing capacity in MEMORYFILE_GROWTH steps;
// n, or 0 with the file unchanged when it is read-only or cannot grow.
size_t WriteMemoryFile(vcMemoryFile* file, int64_t* position, const void* buffer, size_t n);
// Next byte 0..255, or -1 at the end.
int ReadMemoryFileByte(const vcMemoryFile* file, int64_t* position);
// Moves to offset (mode 1), position + offset (0) or size + offset (2),
// clamped to the size; returns the old position. A target before the start
// is refused with -1 and the position stays.
int64_t SeekMemoryFile(const vcMemoryFile* file, int64_t* position, int64_t offset, int mode);

// Streams hold the file they read: a string file undefined while streams
// are open stays readable until the last of them closes.
void HoldMemoryFile(vcMemoryFile* file);
void ReleaseMemoryFile(vcMemoryFile* file);
// The owner's free: at once when no stream holds the file, else by the last
// stream's release. The data must be the record's own (malloc'd) by then.
void DetachMemoryFile(vcMemoryFile* file);

// The dos library's defined string files, which ":::chunkS" names reach by
// the record's own registry reference.
// Appended at the tail.
void AddStringFile(vcMemoryFile* file);
void RemoveStringFile(vcMemoryFile* file);
vcMemoryFile* FindStringFileByRef(int32_t selfRef);
// The first string file (the list follows `next`), or null.
vcMemoryFile* GetStringFileList();
// Forgets all string files (tests, shutdown; the records are not freed).
void ResetStringFiles();

// A block passed where a file name is expected: ":::memory" and its NUL,
// then the block pointer and size at the next aligned position. Honoured
// only by OpenFileStreamNative.
struct vcMemoryFileSpec {
    char text[10];
    const void* data;
    size_t size;
};
void MakeMemoryFileName(vcMemoryFileSpec* spec, const void* data, size_t size);
// 1 when the name is ":::memory" with its NUL (a vcMemoryFileSpec).
int IsMemoryFileName(const char* name);
