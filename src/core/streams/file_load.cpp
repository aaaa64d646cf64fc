// Whole-file services over file streams: loading into memory and copying.
#include "core/streams/stream_copy.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_file.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"

namespace {

// Loading and copying work in blocks of this size.
constexpr size_t BLOCK_SIZE = 16384;
// What a told size promises is read in pieces of this size, so that a
// termination signal is heard between them.
constexpr size_t PIECE_SIZE = size_t(4) << 20;
// A loaded file becomes a string: it holds at most what a string can.
constexpr uint64_t LOAD_LIMIT = STREAM_STRING_LIMIT;

// Closes a stream that this module opened, when it goes out of scope.
struct OwnedStream {
    vcFileStream* stream = nullptr;
    bool owned = false;
    ~OwnedStream() {
        if (owned && stream) CloseFileStream(stream);
    }
};

// Opens the named source, or rewinds the given one.
bool OpenSource(OwnedStream* source, const char* name, const char* list, vcFileStream* open, uint32_t mode) {
    if (open) {
        source->stream = open;
        SeekFileStream(open, 0, SEEKMODE_BEGINNING);
        return true;
    }
    source->stream = OpenFileStream(name, mode, list);
    source->owned = source->stream != nullptr;
    return source->owned;
}

// Moves the first `used` bytes of *data into a new block of `size` bytes
// (at least one); the old block is freed. False without memory, *data kept.
bool MoveToNewBlock(uint8_t** data, size_t used, size_t size) {
    auto* moved = static_cast<uint8_t*>(AllocHostMem(size ? size : 1, 0));
    if (!moved) return false;
    if (used) memcpy(moved, *data, used);
    FreeHostMem(*data);
    *data = moved;
    return true;
}

}  // namespace

vcErrorCode ReadWholeFileBlock(vcFileStream* stream, void* buffer, size_t n, size_t* got) {
    *got = 0;
    if (TerminationSignal()) return ERR_USERABORT;
    *got = ReadFileStream(stream, buffer, n);
    // Also a read the signal cut short.
    if (TerminationSignal()) return ERR_USERABORT;
    // A character device (/dev/zero, /dev/urandom, a terminal) has no end
    // a whole-file read could wait for; /dev/null gives nothing and reads
    // empty.
    return *got && IsFileStreamDevice(stream) ? ERR_READ : 0;
}

bool IsSameHostFile(vcFileStream* source, const char* destination) {
    if (source->adapter || source->memoryFile) return false;
    auto* host = static_cast<vcHostFile*>(source->handle);
    if (!host || !host->stream) return false;
    vcHostFile* target = OpenHostFile(destination, FILESTREAM_READ);
    if (!target) return false;
    struct stat a, b;
    bool same = target->stream && fstat(fileno(host->stream), &a) == 0 && fstat(fileno(target->stream), &b) == 0 &&
                a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    CloseHostFile(target);
    return same;
}

vcErrorCode LoadFileIntoMemory(const char* name, const char* adapterList, vcFileStream* openStream, void** block,
                               int64_t* size, int tryAdapters, size_t extra) {
    *block = nullptr;
    if (size) *size = 0;
    OwnedStream source;
    uint32_t mode = tryAdapters ? (FILESTREAM_READ | FILESTREAM_ADAPTERS) : FILESTREAM_READ;
    if (!OpenSource(&source, name, adapterList, openStream, mode)) {
        SetErrorString(name);
        return ERR_READFILE;
    }
    vcFileStream* stream = source.stream;
    // The size only sizes the first block: files of /proc tell none, sysfs
    // tells more than it holds, and a file may grow while it is read. The
    // reading goes on until a read comes back short.
    int64_t known = GetFileStreamSize(stream);
    // More than a string can hold fails before its memory is asked for.
    if (known >= 0 && static_cast<uint64_t>(known) > LOAD_LIMIT) return ERR_MEM;
    size_t room = known >= 0 ? static_cast<size_t>(known) : BLOCK_SIZE;
    size_t allocation;
    if (!CheckedAddSize(room, extra, &allocation)) return ERR_MEM;
    // At least one byte, so an empty file without extra bytes still gives
    // a block.
    auto* data = static_cast<uint8_t*>(AllocHostMem(allocation ? allocation : 1, 0));
    if (!data) return ERR_MEM;
    size_t total = 0;
    for (;;) {
        size_t got;
        if (total == room) {
            // Full: a read into the side block tells whether more comes.
            uint8_t probe[BLOCK_SIZE];
            vcErrorCode err = ReadWholeFileBlock(stream, probe, BLOCK_SIZE, &got);
            if (!err && got == 0) break;
            // Growth stops at what a string can hold.
            size_t grown = room + (room > BLOCK_SIZE ? room : BLOCK_SIZE), grownAllocation;
            if (grown > LOAD_LIMIT || grown < room) grown = static_cast<size_t>(LOAD_LIMIT);
            if (!err && total + got > LOAD_LIMIT) err = ERR_MEM;
            if (!err && (!CheckedAddSize(grown, extra, &grownAllocation) ||
                         !MoveToNewBlock(&data, total, grownAllocation)))
                err = ERR_MEM;
            if (err) {
                FreeHostMem(data);
                return err;
            }
            room = grown;
            memcpy(data + total, probe, got);
            total += got;
            if (got < BLOCK_SIZE) break;
            continue;
        }
        // What the size promises comes in a few large reads.
        size_t want = room - total < PIECE_SIZE ? room - total : PIECE_SIZE;
        if (vcErrorCode err = ReadWholeFileBlock(stream, data + total, want, &got)) {
            FreeHostMem(data);
            return err;
        }
        total += got;
        if (got < want) break;
    }
    // A short read before the size the stream told, and not at its end, is
    // a failing file.
    if ((known < 0 || total < static_cast<uint64_t>(known)) && !IsFileStreamAtEnd(stream)) {
        FreeHostMem(data);
        return ERR_READ;
    }
    if (total != room) {
        // The block was sized by a guess: give back what it has too much.
        size_t exactAllocation;
        if (!CheckedAddSize(total, extra, &exactAllocation) || !MoveToNewBlock(&data, total, exactAllocation)) {
            FreeHostMem(data);
            return ERR_MEM;
        }
    }
    *block = data;
    if (size) *size = static_cast<int64_t>(total);
    return 0;
}

namespace {

// Copies everything of `in` to `out` through a block buffer, until a read
// comes back short (a size the stream tells may be wrong, as in /proc).
vcErrorCode CopyStreamData(vcFileStream* in, vcFileStream* out) {
    void* buffer = AllocHostMem(BLOCK_SIZE, 0);
    if (!buffer) return ERR_MEM;
    struct BufferGuard {
        void* block;
        ~BufferGuard() { FreeHostMem(block); }
    } guard{buffer};
    const int64_t known = GetFileStreamSize(in);
    uint64_t copied = 0;
    for (;;) {
        size_t got;
        if (vcErrorCode err = ReadWholeFileBlock(in, buffer, BLOCK_SIZE, &got)) return err;
        if (got && WriteFileStream(out, buffer, got) != got) return ERR_WRITE;
        copied += got;
        if (got < BLOCK_SIZE) break;
    }
    if (known >= 0 && copied >= static_cast<uint64_t>(known)) return 0;
    return IsFileStreamAtEnd(in) ? 0 : ERR_READ;
}

}  // namespace

vcErrorCode CopyFileContents(const char* source, const char* adapterList, const char* destination,
                             vcFileStream* openSource) {
    OwnedStream in;
    if (!OpenSource(&in, source, adapterList, openSource, FILESTREAM_READ | FILESTREAM_ADAPTERS)) {
        SetErrorString(source);
        return ERR_READFILE;
    }
    // Opening the destination truncates it: never when it is the source.
    if (IsSameHostFile(in.stream, destination)) {
        SetErrorString(destination);
        return ERR_WRITEFILE;
    }
    vcFileStream* out = OpenFileStream(destination, FILESTREAM_WRITE | FILESTREAM_REPLACE, nullptr);
    if (!out) {
        SetErrorString(destination);
        return ERR_WRITEFILE;
    }
    return FinishFileStream(out, CopyStreamData(in.stream, out));
}

vcErrorCode CopyFileToStream(const char* source, const char* adapterList, vcFileStream* destination) {
    OwnedStream in;
    if (!OpenSource(&in, source, adapterList, nullptr, FILESTREAM_READ | FILESTREAM_ADAPTERS)) {
        SetErrorString(source);
        return ERR_READFILE;
    }
    return CopyStreamData(in.stream, destination);
}
