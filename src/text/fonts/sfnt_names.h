// Family and style names of an sfnt face (TrueType, OpenType), read from
// the face's table directory and its "name" table without FreeType, for
// the list of installed fonts. Font files come from outside: every read is
// checked against the size of the source, so a bad file only fails.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of a file or of memory by absolute offset.
struct vcSfntSource {
    void* context;
    int64_t size;
    // True when all n bytes at offset were read.
    bool (*read)(void* context, int64_t offset, void* buffer, size_t n);
};

// n bytes at offset of the source; false past its end.
bool ReadSfntBytes(const vcSfntSource* source, int64_t offset, void* buffer, size_t n);
bool ReadSfntU16(const vcSfntSource* source, int64_t offset, uint32_t* value);
bool ReadSfntU32(const vcSfntSource* source, int64_t offset, uint32_t* value);

// The table directory lies at `directory`; the name table's offset counts
// from `base`. 1 with both buffers filled as far as the face names them
// (either may stay empty), 0 when the face is no sfnt, has no name table,
// names a string longer than 511 bytes, or a read fails. Zero bytes of a
// string are dropped (16-bit ASCII becomes 8-bit text).
int ReadSfntNames(const vcSfntSource* source, int64_t directory, char* family, size_t familySize, char* style,
                  size_t styleSize, int64_t base);
