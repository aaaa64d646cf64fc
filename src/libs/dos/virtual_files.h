// Virtual string files: script strings opened as files through
// ":::chunkS" names. A read-only one reads the string itself (kept alive by
// a registry reference), a writeable one an owned, growing copy. The record
// lives on the stream layer's string-file list (memory_file.h).
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"

struct vcMemoryFile;
struct vcState;

// Makes a string file of the string at stringIndex under `name` and writes
// its virtual name into out. ERR_MEM (also when the name does not fit).
vcErrorCode DefineStringFile(vcState* L, int stringIndex, const char* name, int writeable, char* out,
                             size_t outSize);
// Releases the string reference of a read-only file or frees the copy of a
// writeable one; the data pointer is null afterwards.
void FreeStringFileData(vcState* L, vcMemoryFile* file);
// Takes the file off the list at once, so its name stops opening; streams
// open on it keep reading (a read-only file's bytes are copied for them)
// until the last closes. ERR_MEM (file left defined) when that copy fails.
vcErrorCode UndefineStringFile(vcState* L, vcMemoryFile* file);
// The defined string file a ":::chunkS" name refers to, or null.
vcMemoryFile* FindStringFileByName(const char* name);
// Shutdown: every string file still defined.
void FreeAllStringFiles(vcState* L);
