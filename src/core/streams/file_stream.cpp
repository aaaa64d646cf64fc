/*
 * Serves byte streams from one of three back ends, picked once at open: a file adapter's
 * callbacks, a memory file, or the host file layer. OpenStream takes virtual names apart first,
 * then offers the name to adapters if the caller asked for that, and falls back to the memory file
 * or the host file. Later calls test the adapter first, then the memory file, and otherwise treat
 * the handle as a host file, so exactly one of these must serve a stream. A string file stays held
 * through heldFile until the stream ends. A stream is ended by either CloseFileStream or
 * FinishFileStream, since both free it, and only the latter keeps a whole-file write.
 */
#include "core/streams/file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_file.h"
#include "core/host/host_fileops.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/adapter_call.h"
#include "core/streams/adapter_file_info.h"
#include "core/streams/adapters.h"
#include "core/streams/loader_lists.h"
#include "core/streams/memory_file.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding_convert.h"
#include "core/text/strings_bounded.h"

namespace {

constexpr size_t NAME_SIZE = 1024;
// Emulated seeks skip through a buffer of this size, whatever the distance.
constexpr size_t SKIP_BUFFER_SIZE = 16384;
// Adapter counts are 32-bit words.
constexpr size_t MAX_ADAPTER_COUNT = INT32_MAX;
// A line is read in pieces of at most this size, so that a termination
// signal is heard between them.
constexpr size_t LINE_PIECE = size_t(1) << 20;

// Valid only when neither adapter nor memoryFile is set: with an adapter the same field carries
// that plugin's own handle, and with a memory file it is null.
vcHostFile* HostFile(vcFileStream* stream) {
    return static_cast<vcHostFile*>(stream->handle);
}

const vcPluginInfo* AdapterInfo(const vcFileStream* stream) {
    return stream->adapter;
}

// What OpenFileStream learned from a virtual name.
struct VirtualName {
    // Set for string files, ":::memory" data and linked ranges alike; linked is set only for the
    // last. A virtual name is shown to adapters as `stored`, never as the name the caller passed.
    bool isVirtual = false;
    bool linked = false;  // a byte range of a container file
    uint64_t offset = 0;
    uint64_t size = 0;
    char stored[NAME_SIZE] = "";
    char container[NAME_SIZE] = "";
};

// Decides whether an adapter is passed over for this open. One flagged as needing to be required
// is left out until it has been, one that cannot read virtual files is left out for virtual names,
// and one that was activated through a loader list takes part only when the present list names it
// too.
bool AdapterSkipped(const vcPluginInfo* info, bool isVirtual, const char* list) {
    if (info->disabled) return true;
    if ((info->fileAdapterFlags & FILEADAPTER_REQUIRED) && !info->required) return true;
    if (isVirtual && !(info->fileAdapterFlags & FILEADAPTER_VIRTUALFILES)) return true;
    if (!info->moduleName || !IsLoaderAllowed(list, info->moduleName, 1)) return true;
    if (info->activatedByList && !IsLoaderListed(list, info->moduleName)) return true;
    return false;
}

// Write wins over read-write when both bits are set, and no write bit at all means reading. The
// numbers differ from the caller's flags: FILESTREAM_READWRITE is 4 but goes out as 2, and
// FILESTREAM_READ is 1 but goes out as 4, so the mode cannot be passed through as it is.
int32_t AdapterOpenMode(uint32_t mode) {
    if (mode & FILESTREAM_WRITE) return ADAPTEROPEN_WRITE;
    if (mode & FILESTREAM_READWRITE) return ADAPTEROPEN_READWRITE;
    return ADAPTEROPEN_READ;
}

// Offers the name to the file adapters in list order; true when one took it.
bool OpenWithAdapter(vcFileStream* stream, const char* name, uint32_t mode, const char* list,
                     const VirtualName& vn) {
    // Stays null unless a real name is converted. When the conversion gives nothing, the adapters
    // get the name unconverted instead of the open failing.
    char* converted = nullptr;
    const char* adapterName = vn.isVirtual ? vn.stored : name;
    if (!vn.isVirtual && (mode & FILESTREAM_LATIN1NAME)) {
        converted = ConvertUtf8ToLatin1(name);
        if (converted) adapterName = converted;
    }
    // Five entries is the exact need of the longest case: flags, container, offset and size for a
    // linked range, then the closing zero entry. Another tag needs a larger array.
    vcTagItem tags[5] = {};
    int n = 0;
    // The adapter writes through this address, so it must point into the stream record itself;
    // SeekFileStream later reads FILESTREAM_NOSEEK from there.
    tags[n++] = {FOPENTAG_FLAGS, reinterpret_cast<uintptr_t>(&stream->adapterFlags)};
    if (vn.linked) {
        tags[n++] = {FOPENTAG_CONTAINER, reinterpret_cast<uintptr_t>(vn.container)};
        tags[n++] = {FOPENTAG_OFFSET, static_cast<uintptr_t>(vn.offset)};
        tags[n++] = {FOPENTAG_SIZE, static_cast<uintptr_t>(vn.size)};
    } else if (stream->memoryFile) {
        tags[n++] = {FOPENTAG_DATA, reinterpret_cast<uintptr_t>(stream->memoryFile->data)};
        tags[n++] = {FOPENTAG_SIZE, static_cast<uintptr_t>(stream->memoryFile->size)};
    }
    tags[n] = {0, 0};

    // Must come before the walk, so that loaders named by the list can be found by it.
    ActivateLoaders(list, PLUGINCAPS_FILEADAPTER);
    bool taken = false;
    for (vcAdapterWalk walk(PLUGINCAPS_FILEADAPTER); const vcPluginInfo* info = walk.Next();) {
        if (AdapterSkipped(info, vn.isVirtual, list) || !info->FOpen) continue;
        void* handle = CallAdapter(info, info->FOpen, adapterName, AdapterOpenMode(mode), tags);
        if (handle) {
            // The first adapter to return a handle ends the walk. The adapter is remembered beside
            // its handle because later calls go through its callbacks.
            stream->adapter = info;
            stream->handle = handle;
            taken = true;
            break;
        }
    }
    // Freed only after the walk, since each adapter tried is given this pointer as the name.
    FreeHostMem(converted);
    return taken;
}

// Writing creates or empties: a whole-file write starts a new content of
// its own, so the old one stays until the write finishes well; any other
// write empties the file now. False without memory.
bool OpenMemoryFileForWriting(vcFileStream* stream) {
    // Memory files get here only through a ":::chunk" name when writing, so heldFile already
    // points at the same target and keeps it reachable after memoryFile is redirected below.
    vcMemoryFile* target = stream->memoryFile;
    if (!(stream->mode & FILESTREAM_REPLACE)) {
        target->size = 0;
        return true;
    }
    vcMemoryFile* content = NewMemoryFile(target->name, nullptr, 0, 1);
    if (!content) return false;
    // From here the stream writes to the new content while heldFile still names the old file. The
    // replacing mark tells CloseFileStream to free the new content and FinishFileStream to swap it
    // in first.
    stream->memoryFile = content;
    stream->replacing = 1;
    return true;
}

vcFileStream* OpenStream(const char* name, uint32_t mode, const char* list, bool native) {
    // The record must start out all zero: `fail` tests heldFile and owned before anything has set
    // them, and a null adapter and memoryFile mean the host layer.
    auto* stream = static_cast<vcFileStream*>(AllocHostMem(sizeof(vcFileStream), 1));
    if (!stream) return nullptr;
    const bool writing = (mode & (FILESTREAM_WRITE | FILESTREAM_READWRITE)) != 0;
    VirtualName vn;
    // Undoes whatever has been set up so far, in any state of the open. Anything acquired later
    // must be recorded in the stream at once, or an early return through here loses it.
    auto fail = [&]() -> vcFileStream* {
        if (stream->heldFile) ReleaseMemoryFile(stream->heldFile);
        if (stream->owned) FreeHostMem(stream->memoryFile);
        FreeHostMem(stream);
        return nullptr;
    };

    if (IsChunkFileName(name)) {
        vcMemoryFile* memory = nullptr;
        if (!ParseChunkFileName(name, &vn.offset, &vn.size, vn.stored, sizeof(vn.stored), vn.container,
                                sizeof(vn.container), nullptr, 0, &memory))
            return fail();
        if (memory) {
            // Tested before the file is held, so this failure has no hold to give back.
            if (writing && !memory->writable) return fail();
            stream->memoryFile = memory;
            // Also while an adapter serves it: adapters get its data pointer.
            HoldMemoryFile(memory);
            stream->heldFile = memory;
        } else {
            // Only byte ranges of containers this run named itself.
            if (!IsIssuedChunkContainer(vn.container)) return fail();
            vn.linked = true;
        }
        vn.isVirtual = true;
    } else if (IsMemoryFileName(name)) {
        // The cast below reads a structure through the name pointer, so only callers that vouch
        // for it may get this far. Such data belongs to the caller and is read-only here, hence no
        // writing.
        if (!native || writing) return fail();
        const auto* spec = reinterpret_cast<const vcMemoryFileSpec*>(name);
        auto* memory = static_cast<vcMemoryFile*>(AllocHostMem(sizeof(vcMemoryFile), 1));
        if (!memory) return fail();
        // Only the pointer is taken over, not the bytes: the caller's data must outlive the
        // stream, and freeing this record leaves it alone.
        memory->data = static_cast<uint8_t*>(const_cast<void*>(spec->data));
        memory->size = static_cast<int64_t>(spec->size);
        memory->sourceRef = -1;
        memory->selfRef = -1;
        CopyStringBounded(memory->nameText, sizeof(memory->nameText), "Unnamed");
        memory->name = memory->nameText;
        stream->memoryFile = memory;
        stream->owned = 1;
        vn.isVirtual = true;
        CopyStringBounded(vn.stored, sizeof(vn.stored), "Unnamed");
    }

    // Comes before any emptying of a memory file, so an adapter that takes the name decides itself
    // what writing does to the data.
    if ((mode & FILESTREAM_ADAPTERS) && OpenWithAdapter(stream, name, mode, list, vn)) {
        // The adapter serves the data now.
        if (stream->owned) FreeHostMem(stream->memoryFile);
        // Cleared so that later calls and the close do not touch the record again. The data
        // pointer the adapter was given stays good: it belongs either to the native caller or to
        // the string file that heldFile keeps.
        stream->memoryFile = nullptr;
        stream->owned = 0;
    }
    // Set before OpenMemoryFileForWriting, which reads FILESTREAM_REPLACE from the stream and not
    // from a parameter.
    stream->mode = mode;
    // Only FILESTREAM_WRITE empties the file; FILESTREAM_READWRITE keeps the content and starts at
    // position 0.
    if (stream->memoryFile && !stream->adapter && (mode & FILESTREAM_WRITE) && !OpenMemoryFileForWriting(stream))
        return fail();
    if (stream->adapter || stream->memoryFile) return stream;

    // A loader list can shut out the plain host layer under the name "inbuilt". Memory files have
    // returned above and are not subject to this.
    if (!IsLoaderAllowed(list, "inbuilt", 0)) return fail();
    // Only the access bits go down; the host layer has its own replace flag. Mode 74 (write 2,
    // adapters 8, replace 64) becomes 2 plus HOSTFILE_REPLACE.
    uint32_t hostFlags = mode & (FILESTREAM_READ | FILESTREAM_WRITE | FILESTREAM_READWRITE);
    if ((mode & FILESTREAM_REPLACE) && (mode & FILESTREAM_WRITE)) hostFlags |= HOSTFILE_REPLACE;
    vcHostFile* host = vn.linked ? OpenHostFileRange(name, vn.container, static_cast<int64_t>(vn.offset),
                                                     static_cast<int64_t>(vn.size), hostFlags)
                                 : OpenHostFile(name, hostFlags);
    if (!host) return fail();
    stream->handle = host;
    return stream;
}

// Reads and discards n bytes of an adapter stream; false on a short read.
bool SkipAdapterBytes(vcFileStream* stream, uint64_t n) {
    if (n == 0) return true;
    void* buffer = AllocHostMem(SKIP_BUFFER_SIZE, 0);
    if (!buffer) return false;
    bool ok = true;
    while (n > 0 && ok) {
        // The last piece is cut to what is left, so n never wraps below zero: 40000 bytes go as
        // 16384, 16384 and 7232.
        size_t chunk = n < SKIP_BUFFER_SIZE ? static_cast<size_t>(n) : SKIP_BUFFER_SIZE;
        ok = ReadFileStream(stream, buffer, chunk) == chunk;
        n -= chunk;
    }
    FreeHostMem(buffer);
    return ok;
}

// Moves by reading, for adapters without random access. From position 100, a move to 150 reads 50
// bytes; a move to 30 first rewinds to 0 and then reads 30. Both return 100, the position before
// the move. Seeks from the end are refused because reading forward needs a known target.
int64_t EmulateSeek(vcFileStream* stream, int64_t offset, int mode) {
    if (!(stream->mode & FILESTREAM_EMULATESEEK) || mode == SEEKMODE_END) return -1;
    const vcPluginInfo* info = AdapterInfo(stream);
    if (!info->FSeek) return -1;
    // Offset 0 from the current position asks only where the stream stands, a call adapters
    // without random access are still expected to answer.
    int64_t current = CallAdapter(info, info->FSeek, stream->handle, int64_t{0}, int32_t{SEEKMODE_CURRENT});
    if (current < 0) return -1;
    int64_t target;
    if (mode == SEEKMODE_CURRENT) {
        if (__builtin_add_overflow(current, offset, &target)) return -1;
    } else if (mode == SEEKMODE_BEGINNING) {
        target = offset;
    } else {
        return -1;
    }
    if (target < 0) return -1;
    uint64_t skip;
    if (target < current) {
        if (CallAdapter(info, info->FSeek, stream->handle, int64_t{0}, int32_t{SEEKMODE_BEGINNING}) < 0) return -1;
        skip = static_cast<uint64_t>(target);
    } else {
        skip = static_cast<uint64_t>(target - current);
    }
    if (!SkipAdapterBytes(stream, skip)) return -1;
    return current;
}

// Adapters move wherever they are told; a target before the start is
// refused here as the host and memory files refuse it. A base the adapter
// cannot tell is left to the adapter.
bool AdapterTargetBeforeStart(vcFileStream* stream, int64_t offset, int mode) {
    if (offset >= 0) return false;
    if (mode == SEEKMODE_BEGINNING) return true;
    int64_t base;
    if (mode == SEEKMODE_CURRENT) {
        const vcPluginInfo* info = AdapterInfo(stream);
        if (!info->FSeek) return false;
        base = CallAdapter(info, info->FSeek, stream->handle, int64_t{0}, int32_t{SEEKMODE_CURRENT});
    } else {
        base = GetFileStreamSize(stream);
    }
    // Cannot overflow, as base is not negative and offset is. With base 10, offset -10 lands on 0
    // and passes, while -11 is refused.
    return base >= 0 && base + offset < 0;
}

}  // namespace

vcFileStream* OpenFileStream(const char* name, uint32_t mode, const char* adapterList) {
    if (!name) return nullptr;
    return OpenStream(name, mode, adapterList, false);
}

vcFileStream* OpenFileStreamNative(const char* name, uint32_t mode, const char* adapterList) {
    if (!name) return nullptr;
    return OpenStream(name, mode, adapterList, true);
}

// The descriptor changes owner only on success. On null it is still the caller's to close, which
// both temporary-file makers below do.
vcFileStream* OpenFileStreamDescriptor(int fd, const char* name) {
    auto* stream = static_cast<vcFileStream*>(AllocHostMem(sizeof(vcFileStream), 1));
    vcHostFile* host = stream ? OpenHostFileDescriptor(fd, name) : nullptr;
    if (!host) {
        FreeHostMem(stream);
        return nullptr;
    }
    stream->handle = host;
    stream->mode = FILESTREAM_READWRITE;
    return stream;
}

vcFileStream* CreateTempFileStream(char* name, size_t size) {
    int fd = CreateTempFile(name, size, "");
    if (fd < 0) return nullptr;
    vcFileStream* stream = OpenFileStreamDescriptor(fd, name);
    if (!stream) {
        close(fd);
        // The file already exists under its name by now, so closing the descriptor alone would
        // leave it on disk.
        DeleteHostFile(name);
    }
    return stream;
}

vcFileStream* CreateUnnamedTempStream() {
    const int fd = CreateUnnamedTempFile();
    if (fd < 0) return nullptr;
    vcFileStream* stream = OpenFileStreamDescriptor(fd, "");
    if (!stream) close(fd);
    return stream;
}

// Ends a stream without keeping a whole-file write: the separate content is freed and never
// reaches heldFile. The owned and replacing marks cannot both be set, as ":::memory" names are
// refused for writing, so memoryFile is freed at most once.
int CloseFileStream(vcFileStream* stream) {
    if (!stream) return 0;
    int result;
    if (stream->adapter) {
        const vcPluginInfo* info = AdapterInfo(stream);
        result = info->FClose ? CallAdapter(info, info->FClose, stream->handle) : 0;
    } else if (stream->memoryFile) {
        if (stream->owned) FreeHostMem(stream->memoryFile);
        if (stream->replacing) FreeMemoryFile(stream->memoryFile);
        result = 1;
    } else {
        result = CloseHostFile(HostFile(stream));
    }
    // Comes after the adapter's FClose, since the adapter may use the string file's data until
    // then.
    if (stream->heldFile) ReleaseMemoryFile(stream->heldFile);
    FreeHostMem(stream);
    return result;
}

vcErrorCode FinishFileStream(vcFileStream* stream, vcErrorCode err, vcErrorCode flushError) {
    if (!stream) return err;
    // The swap must come before the close: CloseFileStream then frees the stream's own record with
    // the content it is left with, while the string file keeps the new bytes.
    if (!err && stream->replacing) SwapMemoryFileContent(stream->heldFile, stream->memoryFile);
    if (err || stream->adapter || stream->memoryFile) {
        // Adapters answer a close in their own terms.
        CloseFileStream(stream);
        return err;
    }
    if (stream->heldFile) ReleaseMemoryFile(stream->heldFile);
    vcHostFile* file = HostFile(stream);
    // The name outlives the record for the message of a failed rename.
    char* name = file->replace ? CopyHostText(file->path, std::strlen(file->path)) : nullptr;
    // Ends the host file record, so neither `file` nor its path may be used below this line.
    err = FinishHostFile(file);
    // Lets the caller choose how a failed flush is named: with ERR_CLOSEFILE as flushError,
    // ERR_WRITE becomes ERR_CLOSEFILE. Other errors pass unchanged.
    if (err == ERR_WRITE) err = flushError;
    FreeHostMem(stream);
    if (err == ERR_WRITEFILE) SetErrorString(name ? name : "");
    FreeHostMem(name);
    return err;
}

size_t ReadFileStream(vcFileStream* stream, void* buffer, size_t n) {
    if (stream->adapter) {
        const vcPluginInfo* info = AdapterInfo(stream);
        if (!info->FRead) return 0;
        size_t total = 0;
        while (total < n) {
            // Requests beyond the 32-bit count are split: 3221225472 bytes go as 2147483647 and
            // then 1073741825.
            size_t chunk = n - total < MAX_ADAPTER_COUNT ? n - total : MAX_ADAPTER_COUNT;
            int32_t got = CallAdapter(info, info->FRead, stream->handle, static_cast<char*>(buffer) + total,
                                      static_cast<int32_t>(chunk));
            if (got <= 0) break;
            // An answer larger than the request counts as the request, so total never passes n. A
            // short answer ends the loop below instead of asking again, and bytes read before an
            // error are still reported.
            total += static_cast<size_t>(got) < chunk ? static_cast<size_t>(got) : chunk;
            if (static_cast<size_t>(got) < chunk) break;
        }
        return total;
    }
    if (stream->memoryFile) return ReadMemoryFile(stream->memoryFile, &stream->position, buffer, n);
    return ReadHostFile(HostFile(stream), buffer, n);
}

size_t ReadStreamUntil(vcFileStream* stream, void* buffer, size_t n, int delimiter) {
    if (!stream->adapter && stream->memoryFile) {
        const vcMemoryFile* file = stream->memoryFile;
        int64_t pos = stream->position;
        if (pos < 0 || pos >= file->size) return 0;
        uint64_t left = static_cast<uint64_t>(file->size - pos);
        // Keeps memchr inside the file's data. For "ab\ncd" read from 0, the newline is found at 2
        // and 3 bytes are copied; the next call finds none in the 2 bytes left and returns those.
        if (n > left) n = static_cast<size_t>(left);
        const void* found = memchr(file->data + pos, delimiter, n);
        if (found) n = static_cast<size_t>(static_cast<const uint8_t*>(found) - (file->data + pos)) + 1;
        return ReadMemoryFile(file, &stream->position, buffer, n);
    }
    if (!stream->adapter) return ReadHostFileUntil(HostFile(stream), buffer, n, delimiter);
    // Adapters are read byte by byte because a larger FRead could run past the delimiter, and
    // there is no way to hand the surplus back.
    auto* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < n) {
        int c = ReadStreamByte(stream);
        if (c < 0) break;
        out[got++] = static_cast<unsigned char>(c);
        if (c == delimiter) break;
    }
    return got;
}

vcErrorCode ReadStreamDelimited(vcFileStream* stream, char** buffer, size_t* capacity, int delimiter, uint64_t limit,
                                size_t* length) {
    // A line that never ends stops growing at the bound.
    const bool device = IsFileStreamDevice(stream) && DEVICE_LINE_LIMIT < limit;
    const uint64_t bound = device ? DEVICE_LINE_LIMIT : limit;
    size_t n = 0;
    *length = 0;
    for (;;) {
        // Asked before each piece and again after it, so a signal stops even a line made of many
        // pieces. Whatever the result, *buffer stays the caller's to free.
        if (TerminationSignal()) return ERR_USERABORT;
        // Stands before the growth and the read, so n is below the bound there: the buffer really
        // grows and at least one byte is wanted.
        if (n >= bound) return device ? ERR_READ : ERR_MEM;
        if (n == *capacity) {
            // Doubling: the copies of a long line add up to its length once.
            size_t grown = n < 128 ? 128 : n * 2;
            // An empty buffer grows to 128, then 256, 512 and so on. The last step is cut to the
            // bound: with a bound of 300, a full 256-byte buffer grows to 300, not 512. The second
            // test catches a doubling that wrapped.
            if (grown > bound || grown < n) grown = static_cast<size_t>(bound);
            auto* moved = static_cast<char*>(AllocHostMem(grown, 0));
            if (!moved) return ERR_MEM;
            if (n) std::memcpy(moved, *buffer, n);
            FreeHostMem(*buffer);
            *buffer = moved;
            *capacity = grown;
        }
        // The smallest of free room, piece size and what the bound still allows. The bound counts
        // here too, because a caller's reused buffer may be larger than it.
        const size_t want = std::min({*capacity - n, LINE_PIECE, static_cast<size_t>(bound - n)});
        const size_t got = ReadStreamUntil(stream, *buffer + n, want, delimiter);
        n += got;
        *length = n;
        // Also a read the signal cut short.
        if (TerminationSignal()) return ERR_USERABORT;
        // A short read means the delimiter, the end or an error, and all of these finish the line.
        // The last byte is looked at only after a full read, which had at least one byte, so n - 1
        // is a valid index.
        if (got < want || (*buffer)[n - 1] == delimiter) return 0;
    }
}

const char* TakeBufferedLine(vcFileStream* stream, size_t* length, bool* hasCR) {
    // Null here is no error: only host files have such a buffer, and callers go on with an
    // ordinary read.
    if (stream->adapter || stream->memoryFile) return nullptr;
    return TakeBufferedHostFileLine(HostFile(stream), length, hasCR);
}

size_t WriteFileStream(vcFileStream* stream, const void* buffer, size_t n) {
    if (stream->adapter) {
        const vcPluginInfo* info = AdapterInfo(stream);
        if (!info->FWrite) return 0;
        size_t total = 0;
        while (total < n) {
            size_t chunk = n - total < MAX_ADAPTER_COUNT ? n - total : MAX_ADAPTER_COUNT;
            int32_t put = CallAdapter(info, info->FWrite, stream->handle, static_cast<const char*>(buffer) + total,
                                      static_cast<int32_t>(chunk));
            if (put <= 0) break;
            // Counted as in ReadFileStream: an overlong answer is cut to the request and a short
            // one ends the write, so a result below n is how callers learn of a failure.
            total += static_cast<size_t>(put) < chunk ? static_cast<size_t>(put) : chunk;
            if (static_cast<size_t>(put) < chunk) break;
        }
        return total;
    }
    if (stream->memoryFile) return WriteMemoryFile(stream->memoryFile, &stream->position, buffer, n);
    return WriteHostFile(HostFile(stream), buffer, n);
}

int ReadStreamByte(vcFileStream* stream) {
    if (stream->adapter) {
        const vcPluginInfo* info = AdapterInfo(stream);
        // Without an FGetC the stream reads as ended, which also stops the loop in
        // ReadStreamUntil.
        return info->FGetC ? CallAdapter(info, info->FGetC, stream->handle) : -1;
    }
    if (stream->memoryFile) return ReadMemoryFileByte(stream->memoryFile, &stream->position);
    return GetCharHostFile(HostFile(stream));
}

int WriteStreamByte(vcFileStream* stream, int byte) {
    if (stream->adapter) {
        const vcPluginInfo* info = AdapterInfo(stream);
        return info->FPutC ? CallAdapter(info, info->FPutC, stream->handle, int32_t{byte}) : 0;
    }
    if (stream->memoryFile) {
        // Only the low eight bits are stored, so 0x141 writes 0x41. An adapter's FPutC gets the
        // whole int instead.
        unsigned char c = static_cast<unsigned char>(byte);
        return WriteMemoryFile(stream->memoryFile, &stream->position, &c, 1) == 1;
    }
    return PutCharHostFile(HostFile(stream), byte);
}

int IsFileStreamAtEnd(vcFileStream* stream) {
    if (stream->adapter) {
        const vcPluginInfo* info = AdapterInfo(stream);
        // An adapter that cannot tell counts as at its end, so loops that wait for the end do
        // stop.
        return info->FEof ? CallAdapter(info, info->FEof, stream->handle) : 1;
    }
    // True as soon as the last byte has been read, before any read has come back empty; also true
    // when a seek went past the end.
    if (stream->memoryFile) return stream->position >= stream->memoryFile->size ? 1 : 0;
    return IsHostFileEof(HostFile(stream));
}

bool IsFileStreamDevice(vcFileStream* stream) {
    if (stream->adapter || stream->memoryFile) return false;
    const vcHostFile* host = HostFile(stream);
    struct stat st;
    // Asks the open descriptor rather than the path, so the answer is about the file being read
    // even if the name has changed since. Byte ranges of a container are never devices, and a
    // failed fstat counts as no.
    return host && host->stream && !host->linked && fstat(fileno(host->stream), &st) == 0 && S_ISCHR(st.st_mode);
}

int FlushFileStream(vcFileStream* stream, intptr_t word) {
    if (stream->adapter) {
        const vcPluginInfo* info = AdapterInfo(stream);
        return info->FFlush ? CallAdapter(info, info->FFlush, stream->handle, word) : 0;
    }
    if (stream->memoryFile) return 1;
    return FlushHostFile(HostFile(stream));
}

int64_t SeekFileStream(vcFileStream* stream, int64_t offset, int mode) {
    if (mode < SEEKMODE_CURRENT || mode > SEEKMODE_END) return -1;
    if (stream->adapter) {
        // These two requests are let through to an adapter without random access: the first asks
        // for the position, the second rewinds. EmulateSeek itself is built on both.
        bool noMove = offset == 0 && (mode == SEEKMODE_CURRENT || mode == SEEKMODE_BEGINNING);
        if ((stream->adapterFlags & FILESTREAM_NOSEEK) && !noMove) return EmulateSeek(stream, offset, mode);
        if (AdapterTargetBeforeStart(stream, offset, mode)) return -1;
        const vcPluginInfo* info = AdapterInfo(stream);
        return info->FSeek ? CallAdapter(info, info->FSeek, stream->handle, offset, int32_t{mode}) : -1;
    }
    if (stream->memoryFile) return SeekMemoryFile(stream->memoryFile, &stream->position, offset, mode);
    return SeekHostFile(HostFile(stream), offset, mode);
}

int ExamineFileStream(vcFileStream* stream, vcFileInfo* info) {
    // Cleared first, so a failed query leaves zeros and not the caller's old values.
    memset(info, 0, sizeof(*info));
    if (stream->adapter) {
        const vcPluginInfo* plugin = AdapterInfo(stream);
        if (!plugin->FStat) return 0;
        vcAdapterFileInfo record = {};
        int32_t result = CallAdapter(plugin, plugin->FStat, stream->handle, int32_t{0}, &record,
                                     static_cast<vcTagItem*>(nullptr));
        if (result) ConvertAdapterFileInfo(&record, info);
        return result;
    }
    if (stream->memoryFile) {
        // Memory files fill the same record an adapter would, so one conversion serves both.
        vcAdapterFileInfo record = {};
        uint64_t size = static_cast<uint64_t>(stream->memoryFile->size);
        // The record holds the size as two 32-bit halves: 4294967301 bytes give high 1 and low 5.
        record.sizeHigh = static_cast<uint32_t>(size >> 32);
        record.sizeLow = static_cast<uint32_t>(size);
        record.protection = VIRTUALFILE_PROTECTION;
        record.name = stream->memoryFile->name;
        ConvertAdapterFileInfo(&record, info);
        return 1;
    }
    return StatHostFile(HostFile(stream), info);
}

int64_t GetFileStreamSize(vcFileStream* stream) {
    if (stream->adapter) {
        vcFileInfo info;
        // A failed query means a size nobody knows, not an empty file.
        return ExamineFileStream(stream, &info) ? info.size : -1;
    }
    if (stream->memoryFile) return stream->memoryFile->size;
    return GetHostFileSize(HostFile(stream));
}

// Needs NUL-terminated text. A result below strlen(text) means that not everything was written.
size_t WriteFileString(vcFileStream* stream, const char* text) {
    return WriteFileStream(stream, text, strlen(text));
}
