// File objects of the dos library and the byte-level services the other dos
// files share: typed values in either byte order, over a stream or a memory
// cursor, UTF-8 characters and text lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_pins.h"
#include "core/runtime/object_registry.h"

struct vcFileStream;
struct vcState;

// Open modes (the script constants MODE_*).
enum : int32_t {
    MODE_READWRITE = 1004,
    MODE_READ = 1005,
    MODE_WRITE = 1006,
};

// What an open file allows, derived from its mode.
enum : uint32_t {
    FILEACCESS_READ = 1,
    FILEACCESS_WRITE = 2,
    FILEACCESS_READWRITE = 4,
};

// One file opened by OpenFile, object type FILE (44).
struct vcFile : vcObjectHeader {
    vcObjectPin pin;        // held by ApplyPatch while script code runs
    int32_t openMode;       // MODE_*
    uint32_t access;        // FILEACCESS_*
    vcFileStream* stream;   // owned
};

// 0, or ERR_FINDFILE (the number as %d) for a number id, ERR_FINDARRAY for an
// automatic id.
vcErrorCode FindFileById(vcObjectId id, vcFile** out);
// Unlinks the file and frees it (stream, user data, record); a pinned file
// is only unlinked, its holder frees it. 0, FindFileById's errors, or
// FreeFileRecord's.
vcErrorCode CloseFileById(vcState* L, vcObjectId id);
// Closes the stream and frees the user data and the record: 0, or
// ERR_CLOSEFILE when written data could not be flushed or the file not
// closed (host files; adapters answer in their own terms).
vcErrorCode FreeFileRecord(vcState* L, vcFile* file);

// What a command does with the file it takes.
enum : uint32_t {
    FILECHECK_NONE = 0,
    FILECHECK_READ = 1,   // refuses a write-only file: ERR_WRITEONLY
    FILECHECK_WRITE = 2,  // refuses a read-only file: ERR_READONLY
};
// Reads the file id at index and finds the file (raising ERR_NUMEXPECTED for
// an id of the wrong type); 0 or the error code for the command to return.
vcErrorCode GetFileArg(vcState* L, int index, uint32_t check, vcFile** out);

// A position in memory that typed reads and writes advance; never moved
// past end.
struct vcMemCursor {
    uint8_t* p;
    const uint8_t* end;
};

// Block reads and writes in the library's I/O mode: unbuffered writes reach
// the file before they return. Bytes moved.
size_t ReadDosBytes(vcFileStream* stream, void* buffer, size_t n);
size_t WriteDosBytes(vcFileStream* stream, const void* buffer, size_t n);

// Moves an n-byte value between a stream (when given, else the cursor) and
// memory. Unless raw, a 2-, 4- or 8-byte value is big-endian in the file,
// or little-endian with swap set; the memory side holds it in host order.
// ReadRawValue: 0 or ERR_READ (short read, or past the cursor's end).
// WriteRawValue: 0 or ERR_WRITE.
vcErrorCode ReadRawValue(vcFileStream* stream, void* destination, int raw, size_t n, int swap,
                         vcMemCursor* cursor);
vcErrorCode WriteRawValue(vcFileStream* stream, const void* source, int raw, size_t n, int swap,
                          vcMemCursor* cursor);

// The bytes still to come from the position, or -1 when the size is unknown.
int64_t GetStreamBytesLeft(vcFileStream* stream);

// One UTF-8 character: the lead byte gives the length (2, 3, 4, else 1), a
// byte-order mark is skipped, the sequence must be well-formed. Its bytes go
// to bytes (4 bytes) and *length. 0, ERR_READ or ERR_INVALIDUTF8.
vcErrorCode ReadUtf8Sequence(vcFileStream* stream, uint32_t* code, char* bytes, int* length);

// A text line: bytes up to LF (not kept) or the end, CR dropped. *line
// points into the library's line buffer until the next call, or with
// inPlace maybe into the stream's own buffer until the next call on the
// stream. 0, or ERR_READ when a byte cannot be read before the end.
vcErrorCode ReadTextLine(vcFileStream* stream, const char** line, size_t* length, bool inPlace);
// Once the line is a string: a line buffer that a long line grew beyond a
// mebibyte is given back rather than held for the rest of the run.
void ReleaseLongLineBuffer();
