/*
 * Finds, closes and frees open file records, and moves bytes, typed values, UTF-8 characters and
 * text lines between their streams and memory. GetFileArg turns a script's id into a record
 * through FindFileById and checks its access; the record's stream then goes to the read and write
 * functions. The file list, the I/O mode and the single line buffer live in the state behind
 * GetDosLibState. ReadTextLine fills that buffer, so a line has to be used up before
 * ReleaseLongLineBuffer is called.
 */
#include "libs/dos/dos_files.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/object_ids.h"
#include "core/streams/file_stream.h"
#include "core/text/encoding_utf8.h"
#include "core/vm/api.h"
#include "libs/dos/dos_library.h"

namespace {

constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;
// ReadLine keeps a line buffer up to this size between lines.
constexpr size_t LINE_BUFFER_KEPT = size_t(1) << 20;

void FreeLineBuffer(vcDosLibState* state) {
    FreeHostMem(state->lineBuffer);
    state->lineBuffer = nullptr;
    state->lineCapacity = 0;
}

vcFile* AsFile(vcObjectHeader* h) { return static_cast<vcFile*>(h); }

// Copies n bytes, reversed when the value's byte order differs between the
// two sides.
void CopyOrdered(void* to, const void* from, int raw, size_t n, int swap) {
    // Other sizes, such as a single byte, are copied as they stand. On a little-endian host the
    // 2-byte value 0x1234 lies in memory as 34 12; without swap it is reversed to 12 34 in the
    // file, with swap it stays 34 12.
    bool typed = !raw && (n == 2 || n == 4 || n == 8);
    // The file is big-endian without swap, little-endian with it.
    bool reverse = typed && (swap ? !kHostLittleEndian : kHostLittleEndian);
    if (!reverse) {
        std::memcpy(to, from, n);
        return;
    }
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
}

}  // namespace

vcErrorCode FindFileById(vcObjectId id, vcFile** out) {
    *out = AsFile(FindObjectInList(&GetDosLibState()->fileList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDFILE);
}

vcErrorCode FreeFileRecord(vcState* L, vcFile* file) {
    // The last buffered bytes go out with the close: their failure is the close's.
    const vcErrorCode err = FinishFileStream(file->stream, 0, ERR_CLOSEFILE);
    FreeObjectDataEntries(L, file->dataList);
    FreeHostMem(file);
    return err;
}

vcErrorCode CloseFileById(vcState* L, vcObjectId id) {
    vcFile* file;
    if (vcErrorCode err = FindFileById(id, &file)) return err;
    // Unlinking comes first, so the id can no longer be found even while a pin keeps the record
    // alive. A deferred close answers 0, as the stream is still open and its close error is not
    // known yet.
    UnlinkObjectFromList(&GetDosLibState()->fileList, file);
    return DeferWhilePinned(&file->pin) ? 0 : FreeFileRecord(L, file);
}

vcErrorCode GetFileArg(vcState* L, int index, uint32_t check, vcFile** out) {
    if (vcErrorCode err = FindFileById(CheckObjectId(L, index), out)) return err;
    // The access is compared as a whole, so a read/write file (4) equals neither 1 nor 2 and
    // passes both checks.
    if ((check & FILECHECK_READ) && (*out)->access == FILEACCESS_WRITE) return ERR_WRITEONLY;
    if ((check & FILECHECK_WRITE) && (*out)->access == FILEACCESS_READ) return ERR_READONLY;
    return 0;
}

size_t ReadDosBytes(vcFileStream* stream, void* buffer, size_t n) { return ReadFileStream(stream, buffer, n); }

size_t WriteDosBytes(vcFileStream* stream, const void* buffer, size_t n) {
    size_t written = WriteFileStream(stream, buffer, n);
    if (GetDosLibState()->ioMode == IO_UNBUFFERED) FlushFileStream(stream, 0);
    return written;
}

vcErrorCode ReadRawValue(vcFileStream* stream, void* destination, int raw, size_t n, int swap,
                         vcMemCursor* cursor) {
    uint8_t local[8];
    // Up to 8 bytes go through local, so a short read leaves the destination untouched. A longer
    // block is read straight into the destination, which may be partly filled when ERR_READ comes
    // back.
    bool typed = n <= sizeof local;
    uint8_t* bytes = typed ? local : static_cast<uint8_t*>(destination);
    if (stream) {
        if (ReadDosBytes(stream, bytes, n) != n) return ERR_READ;
    } else {
        if (static_cast<size_t>(cursor->end - cursor->p) < n) return ERR_READ;
        std::memcpy(bytes, cursor->p, n);
        cursor->p += n;
    }
    if (typed) CopyOrdered(destination, bytes, raw, n, swap);
    return 0;
}

vcErrorCode WriteRawValue(vcFileStream* stream, const void* source, int raw, size_t n, int swap,
                          vcMemCursor* cursor) {
    uint8_t local[8];
    const void* bytes = source;
    if (n <= sizeof local) {
        CopyOrdered(local, source, raw, n, swap);
        bytes = local;
    }
    if (cursor) {
        if (static_cast<size_t>(cursor->end - cursor->p) < n) return ERR_WRITE;
        std::memcpy(cursor->p, bytes, n);
        cursor->p += n;
        return 0;
    }
    return WriteDosBytes(stream, bytes, n) == n ? 0 : ERR_WRITE;
}

int64_t GetStreamBytesLeft(vcFileStream* stream) {
    int64_t size = GetFileStreamSize(stream);
    if (size < 0) return -1;
    int64_t position = SeekFileStream(stream, 0, SEEKMODE_CURRENT);
    if (position < 0) return -1;
    // A position past the size counts as nothing left, never as a negative number that would read
    // as unknown.
    return position < size ? size - position : 0;
}

vcErrorCode ReadUtf8Sequence(vcFileStream* stream, uint32_t* code, char* bytes, int* length) {
    for (;;) {
        int lead = ReadStreamByte(stream);
        if (lead < 0) return ERR_READ;
        int n = 1;
        // The top bits of the lead byte choose the length: 0xC3 & 0xE0 is 0xC0, so two bytes. A
        // stray continuation byte such as 0x80 keeps length 1 and is left to ValidateUtf8String.
        if ((lead & 0xE0) == 0xC0) n = 2;
        else if ((lead & 0xF0) == 0xE0) n = 3;
        else if ((lead & 0xF8) == 0xF0) n = 4;
        bytes[0] = static_cast<char>(lead);
        for (int i = 1; i < n; ++i) {
            int c = ReadStreamByte(stream);
            if (c < 0) return ERR_READ;
            bytes[i] = static_cast<char>(c);
        }
        if (n == 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) continue;
        if (!ValidateUtf8String(bytes, static_cast<size_t>(n), nullptr)) return ERR_INVALIDUTF8;
        size_t pos = 0;
        *code = DecodeUtf8CharN(bytes, &pos, static_cast<size_t>(n));
        *length = n;
        return 0;
    }
}

void ReleaseLongLineBuffer() {
    vcDosLibState* state = GetDosLibState();
    if (state->lineCapacity > LINE_BUFFER_KEPT) FreeLineBuffer(state);
}

vcErrorCode ReadTextLine(vcFileStream* stream, const char** line, size_t* length, bool inPlace) {
    vcDosLibState* state = GetDosLibState();
    size_t n;
    bool hasCR = true;
    if (const char* buffered = TakeBufferedLine(stream, &n, &hasCR)) {
        --n;
        // A line without CR bytes can be handed out from the stream's buffer.
        if (inPlace && !hasCR) {
            *line = n ? buffered : "";
            *length = n;
            return 0;
        }
        // The stream's buffer is only read: the line is trimmed in ours.
        if (state->lineCapacity < n) {
            // The new buffer is allocated before the old one goes, so a failure leaves pointer and
            // capacity matching. The old text is not carried over, as the whole line is copied
            // next.
            char* grown = static_cast<char*>(AllocHostMem(n, 0));
            if (!grown) return ERR_MEM;
            FreeHostMem(state->lineBuffer);
            state->lineBuffer = grown;
            state->lineCapacity = n;
        }
        if (n) std::memcpy(state->lineBuffer, buffered, n);
    } else {
        if (vcErrorCode err = ReadStreamDelimited(stream, &state->lineBuffer, &state->lineCapacity, '\n',
                                                  STREAM_STRING_LIMIT, &n)) {
            // A line that failed may have grown the buffer to gigabytes.
            FreeLineBuffer(state);
            return err;
        }
        // Without an LF the line is complete only when the stream is at its end; otherwise reading
        // stopped early and the partial line is refused.
        bool ended = n > 0 && state->lineBuffer[n - 1] == '\n';
        if (!ended && !IsFileStreamAtEnd(stream)) return ERR_READ;
        if (ended) --n;
    }
    char* text = state->lineBuffer;
    // CR bytes are dropped wherever they stand.
    if (char* cr = n && hasCR ? static_cast<char*>(std::memchr(text, '\r', n)) : nullptr) {
        // Kept bytes move down over the dropped ones, from the first CR on: "a\rb\r" with n = 4
        // becomes "ab" with n = 2.
        char* out = cr;
        for (char* p = cr; p < text + n; ++p)
            if (*p != '\r') *out++ = *p;
        n = static_cast<size_t>(out - text);
    }
    *line = n ? text : "";
    *length = n;
    return 0;
}
