// Virtual file names: data that is no ordinary file handed around under a
// name, so that every loader opens it through the file-stream layer.
//   ":::chunk<offset>:<size>*<name>?<container>"  size bytes at offset of container
//   ":::chunkS<reference>:<size>*<name>?unused"    a defined string file (memory file)
// <name> is the file's own name (extension, display name). Prefixes are
// case-sensitive; ":::chunk" also matches ":::chunkS". "PROGDIR:" names are
// resolved by the host file layer; ":::memory" blocks are in memory_file.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct vcMemoryFile;

constexpr int64_t CHUNKNAME_REFERENCE = -1;

// 1 when the name begins with ":::chunk".
int IsChunkFileName(const char* name);
// Builds a chunk name: offset base + entryOffset, or with entryOffset
// CHUNKNAME_REFERENCE the reference form with base as registry reference.
// The container of the offset form is entered as issued (below). 1, or 0
// when the result does not fit.
int MakeChunkFileName(const char* storedName, char* buffer, size_t bufferSize, int64_t entryOffset,
                      uint64_t size, int64_t base, const char* container);
// Splits a chunk name; every out argument may be null. For the reference
// form the offset is 0, the container empty, and with memoryFile given the
// reference must name a defined string file, whose size then becomes *size.
// The stored-name buffer must hold the whole rest ("name?container").
// 1, or 0 for a malformed or cut name.
int ParseChunkFileName(const char* name, uint64_t* offset, uint64_t* size, char* storedName, size_t storedSize,
                       char* container, size_t containerSize, char* extension, size_t extensionSize,
                       vcMemoryFile** memoryFile);
// The name to show: the part behind the last '/' or '\\' (else behind the
// first ':') of the name, or of a chunk name's stored name. The result may
// live in a program-wide buffer overwritten by the next call.
const char* GetFileDisplayName(const char* name);
// Creates a new empty temporary file exclusively whose name ends in the
// extension of fileName (of its stored name for a chunk name). 1 when the
// extension is part of the name, 0 when the file was made without one (no
// usable extension); an empty buffer when no file could be made.
int MakeTempFileNameWithExt(char* buffer, size_t size, const char* fileName);
// The same file kept open: its descriptor (read and write), to be written
// through; -1 with an empty buffer when no file could be made.
int OpenTempFileWithExt(char* buffer, size_t size, const char* fileName);

// Containers this run issued chunk names for. Opening a chunk name of any
// other container fails as a missing file, so a script cannot read byte
// ranges of arbitrary files through a forged name.
void RegisterChunkContainer(const char* path);
int IsIssuedChunkContainer(const char* path);
void ResetChunkContainers();
