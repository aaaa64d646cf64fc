// The file-stream layer: every file access of the runtime, the command
// libraries and plugins. A stream is served by a file-adapter plugin, a
// memory file, or the host file layer (which also reads the byte ranges
// behind ":::chunk" names). Positions and sizes are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/streams/file_info.h"

struct vcMemoryFile;
struct vcPluginInfo;

// Caller's mode flags of OpenFileStream.
enum : uint32_t {
    FILESTREAM_READ = 1,
    FILESTREAM_WRITE = 2,         // create or truncate
    FILESTREAM_READWRITE = 4,
    FILESTREAM_ADAPTERS = 8,      // try the file adapters first
    FILESTREAM_EMULATESEEK = 16,  // emulate forward seeks on adapter streams without random access
    FILESTREAM_LATIN1NAME = 32,   // hand adapters the name converted to ISO 8859-1
    FILESTREAM_REPLACE = 64,      // with FILESTREAM_WRITE: a whole-file write, see FinishFileStream
};

// Adapter open modes passed to FOpen.
enum : int32_t {
    ADAPTEROPEN_WRITE = 1,
    ADAPTEROPEN_READWRITE = 2,
    ADAPTEROPEN_READ = 4,
};

// Adapter flags bit (written by the adapter through FOpen tag 1).
enum : uint32_t {
    FILESTREAM_NOSEEK = 0x2,  // a stream without random access
};

// FOpen tags.
enum : uint32_t {
    FOPENTAG_FLAGS = 1,      // address of the stream's adapter-flags word
    FOPENTAG_CONTAINER = 2,  // path of the file holding linked data
    FOPENTAG_OFFSET = 3,     // offset of the data in that file
    FOPENTAG_SIZE = 4,       // size of virtual data
    FOPENTAG_DATA = 5,       // data pointer of a memory file
};

// Seek modes (the script constants SEEK_CURRENT, SEEK_BEGINNING, SEEK_END).
enum {
    SEEKMODE_CURRENT = 0,
    SEEKMODE_BEGINNING = 1,
    SEEKMODE_END = 2,
};

struct vcFileStream {
    const vcPluginInfo* adapter;  // the serving file adapter (kept while unregistered), or null
    void* handle;               // the adapter's handle, or the vcHostFile
    uint32_t mode;              // caller's mode flags
    uint32_t adapterFlags;      // written by the adapter in FOpen
    vcMemoryFile* memoryFile;   // backing memory file, or null
    int64_t position;           // inside a memory file
    uint32_t owned;             // 1: memoryFile was made for a ":::memory" name
    vcMemoryFile* heldFile;     // the string file this stream keeps alive, or null
    uint32_t replacing;         // 1: memoryFile is a whole-file write's own new content,
                                // which a successful finish hands to heldFile
};

// Opens a name for script-facing callers: ":::chunk" names (of issued
// containers only), "PROGDIR:" and host names, adapters by the list ("|"-
// separated loader names, or null). ":::memory" names are refused here.
// Writing empties a writeable string file, as it empties a host file; a
// whole-file write gathers its bytes apart and hands them to the string
// file only at a successful FinishFileStream.
// Null on any failure; callers report ERR_READFILE / ERR_WRITEFILE.
vcFileStream* OpenFileStream(const char* name, uint32_t mode, const char* adapterList);
// The same for native callers, which may also pass a vcMemoryFileSpec
// (":::memory") as the name. Never hand it a name that came from a script.
vcFileStream* OpenFileStreamNative(const char* name, uint32_t mode, const char* adapterList);
// A new temporary file (CreateTempFile) as a stream for reading and
// writing, through the descriptor that made it; its name goes to `name`.
// Null when no file could be made.
vcFileStream* CreateTempFileStream(char* name, size_t size);
// A new temporary file without a name (CreateUnnamedTempFile) as a stream
// for reading and writing; null when none could be made.
vcFileStream* CreateUnnamedTempStream();
// A host stream for reading and writing over an open descriptor, which it
// owns from now on; null (the descriptor stays open) when memory is short.
vcFileStream* OpenFileStreamDescriptor(int fd, const char* name);
// The back end's result (memory files: 1); the stream is always freed. A
// whole-file write is dropped: the file it replaces stays as it was.
int CloseFileStream(vcFileStream* stream);
// Ends a stream a writer made with `err`, the first error of its writes.
// With err 0 a host file is flushed and closed with both results checked
// (flushError, ERR_CLOSEFILE; writers whose format counts the last buffered
// bytes as part of the close pass ERR_CLOSEFILE as flushError), and a
// whole-file write (FILESTREAM_REPLACE)
// is renamed over its target (ERR_WRITEFILE with the target's name in the
// message buffer when that fails). With an error, or when any of these
// fails, a whole-file write is dropped and the old file stays. Adapters
// and memory files close as with CloseFileStream and answer err (a
// string file takes a whole-file write's bytes when err is 0). The
// stream is always freed; the result is the first error.
vcErrorCode FinishFileStream(vcFileStream* stream, vcErrorCode err, vcErrorCode flushError = ERR_WRITE);

size_t ReadFileStream(vcFileStream* stream, void* buffer, size_t n);
// Reads up to and including the first `delimiter` byte, at most n bytes;
// the bytes stored. Fewer than n without the delimiter: the end or an error.
size_t ReadStreamUntil(vcFileStream* stream, void* buffer, size_t n, int delimiter);
// What one read may make into a string: a whole file, or one line.
constexpr uint64_t STREAM_STRING_LIMIT = UINT32_MAX;
// A line of a character device stops here: no real line is that long, and
// some devices (/dev/zero) never end one. As a network line (16 MiB).
constexpr uint64_t DEVICE_LINE_LIMIT = uint64_t(16) << 20;
// Reads up to and including the first `delimiter` byte into *buffer
// (AllocHostMem'd, grown here, freed by the caller with FreeHostMem);
// *length tells the bytes read, without the delimiter at their end at the
// end of the stream or on a failed read. A line that would need more than
// `limit` bytes fails with ERR_MEM, one of a character device longer than
// DEVICE_LINE_LIMIT with ERR_READ, a termination signal with
// ERR_USERABORT.
vcErrorCode ReadStreamDelimited(vcFileStream* stream, char** buffer, size_t* capacity, int delimiter, uint64_t limit,
                                size_t* length);
// The bytes up to and including the next '\n' when a host file has them in
// its buffer already, taken as read and valid until the next call on the
// stream, with whether a '\r' stands among them; null (nothing read)
// otherwise.
const char* TakeBufferedLine(vcFileStream* stream, size_t* length, bool* hasCR);
size_t WriteFileStream(vcFileStream* stream, const void* buffer, size_t n);
// 0..255, or -1 at the end.
int ReadStreamByte(vcFileStream* stream);
// Nonzero on success.
int WriteStreamByte(vcFileStream* stream, int byte);
int IsFileStreamAtEnd(vcFileStream* stream);
// A host file that is a character device (/dev/zero, /dev/null, a
// terminal): its size tells nothing of where it ends.
bool IsFileStreamDevice(vcFileStream* stream);
// `word` goes unchanged to an adapter's FFlush; memory files give 1.
int FlushFileStream(vcFileStream* stream, intptr_t word);
// Returns the position before the move, or -1. On adapter streams without
// random access only offset 0 from the current position or the beginning
// passes, unless FILESTREAM_EMULATESEEK emulates it by rewinding and
// skipping; a target before the start is refused.
int64_t SeekFileStream(vcFileStream* stream, int64_t offset, int mode);
// The size, or -1 when unknown (a stream; an adapter whose FStat fails).
int64_t GetFileStreamSize(vcFileStream* stream);
// Clears and fills the information; nonzero on success.
int ExamineFileStream(vcFileStream* stream, vcFileInfo* info);
// Bytes written; the NUL is not written.
size_t WriteFileString(vcFileStream* stream, const char* text);

// One block of a read to the end of a file (loading, copying, sums,
// packing): the bytes into *got, fewer than n at the end. ERR_USERABORT once
// a termination signal came, ERR_READ from a device that never ends (a
// character device that gives bytes, as /dev/zero does), else 0.
vcErrorCode ReadWholeFileBlock(vcFileStream* stream, void* buffer, size_t n, size_t* got);
// Reads a whole file (or the open stream, from its start) into a new block
// of its size plus `extra` bytes, freed with FreeHostMem. ERR_READFILE with
// the name in the message buffer, ERR_READ (also from a device that never
// ends), ERR_MEM (also for more than a string holds, before its memory is
// asked for), ERR_USERABORT once a termination signal came.
vcErrorCode LoadFileIntoMemory(const char* name, const char* adapterList, vcFileStream* openStream, void** block,
                               int64_t* size, int tryAdapters, size_t extra);
// True when `destination` names the very file a host source stream reads
// (device and inode), so that opening it for writing would empty the source.
bool IsSameHostFile(vcFileStream* source, const char* destination);
// Copies a file (or the open source stream, from its start) to a host file.
// ERR_READFILE / ERR_WRITEFILE with the name in the message buffer,
// ERR_READ, ERR_WRITE, ERR_MEM, ERR_USERABORT, as ReadWholeFileBlock gives
// them. A destination that is the source file itself is refused with
// ERR_WRITEFILE and left untouched.
vcErrorCode CopyFileContents(const char* source, const char* adapterList, const char* destination,
                             vcFileStream* openSource);

// Typed reads and writes over ReadStreamByte / WriteStreamByte, without an
// end test: a byte past the end contributes all bits set, so callers test
// the size or IsFileStreamAtEnd first.
int16_t ReadStreamLE16(vcFileStream* stream);
int16_t ReadStreamBE16(vcFileStream* stream);
uint16_t ReadStreamBE16U(vcFileStream* stream);
uint32_t ReadStreamLE32(vcFileStream* stream);
uint32_t ReadStreamBE32(vcFileStream* stream);
// Result of the last byte write.
int WriteStreamLE16(vcFileStream* stream, uint32_t value);
int WriteStreamBE16(vcFileStream* stream, uint32_t value);
int WriteStreamLE32(vcFileStream* stream, uint32_t value);
int WriteStreamBE32(vcFileStream* stream, uint32_t value);
