// Open operating-system files with their own 64-bit position and size, also
// over a read-only byte range of another file (data linked into an applet or
// into the program file). End tests, sizes and range clipping need no
// system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/errors/error_codes.h"
#include "core/host/host_path.h"
#include "core/streams/file_info.h"

struct vcHostReplace;

// Open flags as the file-stream layer hands them in.
enum : uint32_t {
    HOSTFILE_READ = 1,
    HOSTFILE_WRITE = 2,      // create or truncate
    HOSTFILE_READWRITE = 4,  // update; creates a missing file, never empties one
    HOSTFILE_REPLACE = 8,    // with HOSTFILE_WRITE: a whole-file write (host_replace.h),
                             // kept only by FinishHostFile
    HOSTFILE_RAWNAME = 32,   // the name is in the system's encoding already
};

enum {
    HOSTSEEK_CURRENT = 0,
    HOSTSEEK_BEGINNING = 1,
    HOSTSEEK_END = 2,
};

struct vcHostFile {
    FILE* stream;        // null for a range whose container name is empty
    uint32_t linked;     // 1: a byte range of another file
    int64_t rangeStart;  // offset of the first byte in the underlying file
    int64_t size;        // -1 when the stream cannot tell
    int64_t position;    // relative to rangeStart
    uint32_t lastWasWrite;
    uint32_t sizeUntold; // 1: a file that reports no size but holds bytes (/proc);
                         // its size is known once a read comes back short
    uint32_t openFlags;
    uint32_t stoppableWrites;  // 1: a FIFO or pipe written through the descriptor
                               // in the player's own loop (stoppable_io.h), never stdio
    uint32_t lostWrite;        // 1: such a write came back short
    char* readBlock;     // the stream's buffer when it is ours, else null
    vcHostReplace* replace;  // a whole-file write's new file and target, or null
    char path[VC_HOST_PATH_SIZE];  // resolved path, or the linked name
};

// "PROGDIR:" at the start names the program's directory. Linked names are
// refused here (the file-stream layer parses them and calls
// OpenHostFileRange). Null when the file cannot be opened.
vcHostFile* OpenHostFile(const char* name, uint32_t flags);
// A read-only view of `size` bytes at `offset` of `containerPath`, kept
// under `linkedName`. Null for write flags, a bad range or an open failure.
vcHostFile* OpenHostFileRange(const char* linkedName, const char* containerPath,
                              int64_t offset, int64_t size, uint32_t flags);
// Takes over a descriptor open for reading and writing (a temporary file
// made by CreateTempFile), positioned where the descriptor is; `path` names
// it. Null when the descriptor cannot be used (it stays open then).
vcHostFile* OpenHostFileDescriptor(int fd, const char* path);

enum {
    HOSTFILEKIND_NONE = 0,     // does not exist or cannot be examined
    HOSTFILEKIND_REGULAR = 1,
    HOSTFILEKIND_OTHER = 2,    // a directory, FIFO, device or socket
};
// What a name leads to, found without opening it (a FIFO with no writer
// would block an open). Opening for reading never waits either.
int GetHostFileKind(const char* name);

// 1, or 0 when fclose fails; the record is freed either way. A whole-file
// write is dropped: its target stays as it was.
int CloseHostFile(vcHostFile* file);
// Flushes and closes, checking both, and puts a whole-file write in place
// of its target: 0, ERR_WRITE (the flush failed, or any write of a
// whole-file write did), ERR_CLOSEFILE (the close failed) or ERR_WRITEFILE
// (the rename failed). After a failure a whole-file
// write is dropped. The record is freed either way.
vcErrorCode FinishHostFile(vcHostFile* file);

// Bytes read; a range is never read past its end.
size_t ReadHostFile(vcHostFile* file, void* buffer, size_t count);
// Bytes read up to and including the first `delimiter` byte, at most count.
size_t ReadHostFileUntil(vcHostFile* file, void* buffer, size_t count, int delimiter);
// The bytes up to and including the next '\n' when they already lie whole
// in the stream's read buffer, taken as read: they stay valid until the next
// call on the file; *hasCR tells whether a '\r' stands among them. Null
// otherwise (nothing read): ranges, a stream last written, or a line end not
// yet buffered.
const char* TakeBufferedHostFileLine(vcHostFile* file, size_t* length, bool* hasCR);
size_t WriteHostFile(vcHostFile* file, const void* buffer, size_t count);
// The next byte 0..255, or -1 at the end.
int GetCharHostFile(vcHostFile* file);
// 1, or 0 when the byte could not be written.
int PutCharHostFile(vcHostFile* file, int byte);
// Returns the position before the move, or -1 when the stream cannot be
// positioned (a pipe) or the target lies before the start: the position
// stays then. Ranges and files opened for writing clamp at their end.
int64_t SeekHostFile(vcHostFile* file, int64_t offset, int mode);
// -1 while it cannot be told. A file read to a short read ends there.
int64_t GetHostFileSize(const vcHostFile* file);
// A file whose size is untold is at its end only once a read came back
// short; one that cannot tell its size at all (a pipe) is always.
int IsHostFileEof(const vcHostFile* file);
// 1, or 0 when buffered data could not be written.
int FlushHostFile(vcHostFile* file);
// Fills the information from the open file (a range reports its own size)
// and points its path at the record's path; 1.
int StatHostFile(vcHostFile* file, vcFileInfo* info);
