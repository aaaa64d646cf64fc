/*
 * Packs a file into, and unpacks it from, a small container: four magic characters, a reserved
 * four-byte word, then one zlib stream. Both directions pump data through two fixed buffers owned
 * by a run object, whose destructor frees whatever the run still holds, so error paths simply
 * return. Streams passed in by the caller are borrowed and never enter the run. A destination
 * opened by name is taken out of the run after success and handed to FinishFileStream, whose
 * result becomes the result of the whole call.
 */
#include "core/streams/packed_stream.h"

#include <zlib.h>

#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"

namespace {

// Buffers and streams of one unpacking run, released on every way out.
struct InflateRun {
    uint8_t* input = nullptr;
    uint8_t* output = nullptr;
    // Set only for a source the run opened itself; a borrowed one stays the caller's to close.
    vcFileStream* openedSource = nullptr;
    vcFileStream* dest = nullptr;
    z_stream z{};
    bool zOpen = false;

    ~InflateRun() {
        // The run may end before inflateInit has succeeded, and then there is no zlib state to
        // release.
        if (zOpen) inflateEnd(&z);
        if (dest) CloseFileStream(dest);
        if (openedSource) CloseFileStream(openedSource);
        FreeHostMem(input);
        FreeHostMem(output);
    }
};

// The same for a packing run.
struct DeflateRun {
    uint8_t* input = nullptr;
    uint8_t* output = nullptr;
    vcFileStream* source = nullptr;
    vcFileStream* openedDest = nullptr;
    z_stream z{};
    bool zOpen = false;

    ~DeflateRun() {
        if (zOpen) deflateEnd(&z);
        if (openedDest) CloseFileStream(openedDest);
        if (source) CloseFileStream(source);
        FreeHostMem(input);
        FreeHostMem(output);
    }
};

// Opening a destination for writing empties it: never the source itself.
vcErrorCode RefuseSameFile(vcFileStream* source, const char* destName) {
    if (!IsSameHostFile(source, destName)) return 0;
    SetErrorString(destName);
    return ERR_WRITEFILE;
}

}  // namespace

vcErrorCode WritePackedStream(const char* magic, const char* sourceName, const char* destName,
                              vcFileStream* destStream, int64_t* packedSize) {
    DeflateRun run;
    run.input = static_cast<uint8_t*>(AllocHostMem(PACKEDSTREAM_BUFFER_SIZE, 0));
    run.output = static_cast<uint8_t*>(AllocHostMem(PACKEDSTREAM_BUFFER_SIZE, 0));
    if (!run.input || !run.output) return ERR_MEM;
    run.source = OpenFileStream(sourceName, FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    if (!run.source) {
        SetErrorString(sourceName ? sourceName : "");
        return ERR_READFILE;
    }
    vcFileStream* dest = destStream;
    if (!dest) {
        if (vcErrorCode err = RefuseSameFile(run.source, destName)) return err;
        run.openedDest =
            OpenFileStream(destName, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
        if (!run.openedDest) {
            SetErrorString(destName ? destName : "");
            return ERR_WRITEFILE;
        }
        dest = run.openedDest;
    }

    // A borrowed dest may already hold data, so the packed size is taken as the distance from
    // here. It includes the eight header bytes.
    int64_t start = SeekFileStream(dest, 0, SEEKMODE_CURRENT);
    const uint8_t head[8] = {uint8_t(magic[0]), uint8_t(magic[1]), uint8_t(magic[2]), uint8_t(magic[3]), 0, 0, 0, 0};
    if (WriteFileStream(dest, head, sizeof head) != sizeof head) return ERR_WRITE;
    int result = deflateInit(&run.z, Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) return MapZlibResult(result);
    run.zOpen = true;

    for (;;) {
        size_t got;
        if (vcErrorCode err = ReadWholeFileBlock(run.source, run.input, PACKEDSTREAM_BUFFER_SIZE, &got)) return err;
        // A pipe is at its end from the start as far as the stream can
        // tell: only a short read ends it.
        const bool atEnd = got < PACKEDSTREAM_BUFFER_SIZE;
        if (atEnd && !IsFileStreamAtEnd(run.source)) return ERR_READ;
        // A source of exactly one buffer size takes a second round with got 0. That round, like
        // the single one of an empty source, must still call deflate with Z_FINISH to write the
        // stream's end.
        int flush = atEnd ? Z_FINISH : Z_NO_FLUSH;
        run.z.next_in = run.input;
        run.z.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean that deflate holds more, so it is called again until it
        // leaves room. Only then may the next block overwrite run.input.
        do {
            run.z.next_out = run.output;
            run.z.avail_out = PACKEDSTREAM_BUFFER_SIZE;
            result = deflate(&run.z, flush);
            // Z_BUF_ERROR is not a failure here: a call after output that exactly filled the
            // buffer can find nothing left to do.
            if (result == Z_STREAM_ERROR) return MapZlibResult(result);
            size_t produced = PACKEDSTREAM_BUFFER_SIZE - run.z.avail_out;
            if (produced > 0 && WriteFileStream(dest, run.output, produced) != produced) return ERR_WRITE;
        } while (run.z.avail_out == 0);
        if (atEnd) break;
    }
    if (packedSize) *packedSize = SeekFileStream(dest, 0, SEEKMODE_CURRENT) - start;
    if (!run.openedDest) return 0;
    vcFileStream* opened = run.openedDest;
    // FinishFileStream takes the stream over, so the run lets go first; its destructor would
    // otherwise close it again.
    run.openedDest = nullptr;
    return FinishFileStream(opened, 0);
}

vcErrorCode MapZlibResult(int zlibResult) {
    switch (zlibResult) {
    case Z_OK: return 0;
    case Z_VERSION_ERROR: return ERR_ZLIBVERSION;
    case Z_BUF_ERROR: return ERR_UNKNOWN;
    case Z_MEM_ERROR: return ERR_MEM;
    case Z_DATA_ERROR: return ERR_ZLIBDATA;
    case Z_STREAM_ERROR: return ERR_ZLIBSTREAM;
    case Z_ERRNO: return ERR_ZLIBIO;
    // Z_STREAM_END and Z_NEED_DICT land here too, so callers must sort them out before asking.
    default: return ERR_UNKNOWN;
    }
}

namespace {

// One unpacking run into `dest` (borrowed; null drops the data) or into
// memory; see InflatePackedStream.
vcErrorCode Inflate(InflateRun& run, const char* magic, const char* sourceName, vcFileStream* sourceStream,
                    int64_t sourceOffset, const char* destName, vcFileStream* dest, int64_t* consumedSize,
                    void* destMemory, size_t destCapacity) {
    run.input = static_cast<uint8_t*>(AllocHostMem(PACKEDSTREAM_BUFFER_SIZE, 0));
    run.output = static_cast<uint8_t*>(AllocHostMem(PACKEDSTREAM_BUFFER_SIZE, 0));
    if (!run.input || !run.output) return ERR_MEM;

    // sourceOffset counts only for a source opened here; a borrowed stream is read from where it
    // stands.
    vcFileStream* source = sourceStream;
    if (!source) {
        run.openedSource =
            OpenFileStream(sourceName, FILESTREAM_READ | FILESTREAM_ADAPTERS | FILESTREAM_EMULATESEEK, nullptr);
        if (!run.openedSource || SeekFileStream(run.openedSource, sourceOffset, SEEKMODE_BEGINNING) < 0) {
            SetErrorString(sourceName ? sourceName : "");
            return ERR_READFILE;
        }
        source = run.openedSource;
    }

    if (destName)
        if (vcErrorCode err = RefuseSameFile(source, destName)) return err;
    uint8_t head[4];
    if (ReadFileStream(source, head, 4) != 4) return ERR_READ;
    if (std::memcmp(head, magic, 4) != 0) return ERR_PAKFORMAT;
    // The reserved word is skipped unread: any value is accepted.
    if (SeekFileStream(source, 4, SEEKMODE_CURRENT) < 0) return ERR_READ;

    // Opened only once the magic has matched, so a source of another format fails with the
    // destination untouched.
    if (destName) {
        run.dest = OpenFileStream(destName, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
        if (!run.dest) {
            SetErrorString(destName);
            return ERR_WRITEFILE;
        }
        dest = run.dest;
    }
    int result = inflateInit(&run.z);
    if (result != Z_OK) return MapZlibResult(result);
    run.zOpen = true;

    uint8_t* memory = static_cast<uint8_t*>(destMemory);
    size_t capacity = destCapacity;
    // Zero capacity succeeds without reading any zlib data; consumedSize is then 8, just the
    // header.
    bool memoryFull = memory && capacity == 0;
    bool streamEnd = false;
    while (!memoryFull && !streamEnd) {
        size_t got = ReadFileStream(source, run.input, PACKEDSTREAM_BUFFER_SIZE);
        if (got < PACKEDSTREAM_BUFFER_SIZE && !IsFileStreamAtEnd(source)) return ERR_READ;
        if (got == 0) break;
        run.z.next_in = run.input;
        run.z.avail_in = static_cast<uInt>(got);
        // One input block can fill the output many times, so inflate stays on it until a call
        // leaves output room.
        for (;;) {
            // A few bytes can inflate for a long time.
            if (TerminationSignal()) return ERR_USERABORT;
            run.z.next_out = run.output;
            run.z.avail_out = PACKEDSTREAM_BUFFER_SIZE;
            result = inflate(&run.z, Z_NO_FLUSH);
            // No dictionary is ever supplied, so a stream that asks for one counts as bad data.
            if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
            if (result == Z_MEM_ERROR || result == Z_DATA_ERROR) return MapZlibResult(result);
            size_t produced = PACKEDSTREAM_BUFFER_SIZE - run.z.avail_out;
            if (memory) {
                // Output beyond the capacity is dropped and the run still succeeds: with 10 bytes
                // left and 64 produced, 10 are copied and unpacking stops, whether or not the zlib
                // stream has ended.
                size_t n = produced < capacity ? produced : capacity;
                std::memcpy(memory, run.output, n);
                memory += n;
                capacity -= n;
                if (capacity == 0) {
                    memoryFull = true;
                    break;
                }
            } else if (dest && produced > 0) {
                if (WriteFileStream(dest, run.output, produced) != produced) return ERR_WRITE;
            }
            // A stream end that exactly fills the buffer goes round once more; inflate then
            // reports Z_STREAM_END again with nothing produced.
            if (run.z.avail_out == 0) continue;
            if (result == Z_STREAM_END) streamEnd = true;
            break;
        }
    }
    // The input ran out before the zlib stream ended.
    if (!memoryFull && !streamEnd) return ERR_ZLIBDATA;
    // total_in counts what inflate used, not what was read: a 100-byte zlib stream gives 108,
    // although a borrowed source may stand further on.
    if (consumedSize) *consumedSize = static_cast<int64_t>(run.z.total_in) + 8;
    return 0;
}

}  // namespace

vcErrorCode InflatePackedStream(const char* magic, const char* sourceName, const char* destName,
                                vcFileStream* sourceStream, int64_t sourceOffset, int64_t* unpackedSize,
                                int64_t* consumedSize, void* destMemory, size_t destCapacity) {
    InflateRun run;
    if (vcErrorCode err = Inflate(run, magic, sourceName, sourceStream, sourceOffset, destName, nullptr,
                                  consumedSize, destMemory, destCapacity))
        return err;
    // Stored only for a named destination; callers unpacking to memory get no count.
    if (unpackedSize && run.dest) *unpackedSize = SeekFileStream(run.dest, 0, SEEKMODE_CURRENT);
    if (!run.dest) return 0;
    vcFileStream* dest = run.dest;
    run.dest = nullptr;
    return FinishFileStream(dest, 0);
}

vcErrorCode InflatePackedStreamInto(const char* magic, const char* sourceName, int64_t sourceOffset,
                                    vcFileStream* dest, int64_t* consumedSize) {
    // dest is kept out of the run, so it stays open for the caller on success and on error. With a
    // null dest the call still checks the data and reports consumedSize.
    InflateRun run;
    return Inflate(run, magic, sourceName, nullptr, sourceOffset, nullptr, dest, consumedSize, nullptr, 0);
}
