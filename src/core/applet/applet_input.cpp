/*
 * Reads big-endian numbers, strings and raw bytes from a file stream while tracking the position
 * and the known size. The readers end up in InputByte or InputBytes, which refuse to read beyond
 * that size and advance the position. Position and stream must move together, so jumps have to go
 * through InputSeek or InputSkip.
 */
#include "core/applet/applet_input.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/text/strings_bounded.h"

// The stream must already stand at the given position, as no seek is made here. The version starts
// as 0.0, so InputAtLeast fails for any later version until major and minor are set.
void InitAppletInput(vcAppletInput* in, vcFileStream* stream, int64_t position, int64_t size,
                     int64_t appletStart, const char* containerPath) {
    std::memset(in, 0, sizeof *in);
    in->stream = stream;
    in->position = position;
    in->size = size;
    in->appletStart = appletStart;
    CopyStringBounded(in->containerPath, sizeof in->containerPath, containerPath ? containerPath : "");
}

// Never negative, even after a seek beyond the end; InputBytes relies on this when it casts to
// unsigned.
int64_t InputRemaining(const vcAppletInput* in) {
    return in->position < in->size ? in->size - in->position : 0;
}

bool InputAtLeast(const vcAppletInput* in, int major, int minor) {
    // The minor number counts only when the majors are equal: 6.0 passes a test for 5.3, 5.2 does
    // not.
    return in->major > major || (in->major == major && in->minor >= minor);
}

vcErrorCode InputByte(vcAppletInput* in, uint8_t* value) {
    if (InputRemaining(in) < 1) return ERR_UNEXPECTEDEOF;
    int c = ReadStreamByte(in->stream);
    if (c < 0) return ERR_UNEXPECTEDEOF;
    in->position++;
    *value = static_cast<uint8_t>(c);
    return 0;
}

vcErrorCode InputBytes(vcAppletInput* in, void* buffer, size_t n) {
    if (static_cast<uint64_t>(InputRemaining(in)) < n) return ERR_UNEXPECTEDEOF;
    size_t got = n ? ReadFileStream(in->stream, buffer, n) : 0;
    // Counts what was really read, so the position still matches the stream after a short read.
    in->position += static_cast<int64_t>(got);
    return got == n ? 0 : ERR_UNEXPECTEDEOF;
}

vcErrorCode InputBE16(vcAppletInput* in, uint16_t* value) {
    uint8_t b[2];
    if (vcErrorCode err = InputBytes(in, b, 2)) return err;
    *value = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return 0;
}

vcErrorCode InputBE32(vcAppletInput* in, uint32_t* value) {
    uint8_t b[4];
    if (vcErrorCode err = InputBytes(in, b, 4)) return err;
    *value = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
             static_cast<uint32_t>(b[2]) << 8 | b[3];
    return 0;
}

vcErrorCode InputDouble(vcAppletInput* in, double* value) {
    uint32_t hi, lo;
    if (vcErrorCode err = InputBE32(in, &hi)) return err;
    if (vcErrorCode err = InputBE32(in, &lo)) return err;
    // The high word is stored first: 3F F0 followed by six zero bytes gives 1.0. Copying the bits
    // avoids reading an integer through a double pointer.
    uint64_t bits = static_cast<uint64_t>(hi) << 32 | lo;
    std::memcpy(value, &bits, sizeof bits);
    return 0;
}

// The size is not checked; a position beyond it makes the next read report the end of the data. On
// failure the old position is kept.
vcErrorCode InputSeek(vcAppletInput* in, int64_t position) {
    if (position < 0 || SeekFileStream(in->stream, position, SEEKMODE_BEGINNING) < 0) return ERR_READ;
    in->position = position;
    return 0;
}

vcErrorCode InputSkip(vcAppletInput* in, int64_t n) {
    if (n < 0 || InputRemaining(in) < n) return ERR_UNEXPECTEDEOF;
    if (n == 0) return 0;
    return InputSeek(in, in->position + n) ? ERR_UNEXPECTEDEOF : 0;
}

namespace {

// Reads up to the terminator even when the buffer is full, so the input always ends up behind the
// string. The size must be at least 1. On an error the part read so far stays, terminated.
vcErrorCode ReadTerminated(vcAppletInput* in, char* buffer, size_t size, uint8_t flip) {
    size_t n = 0;
    for (;;) {
        uint8_t c;
        if (vcErrorCode err = InputByte(in, &c)) {
            buffer[n] = 0;
            return err;
        }
        c ^= flip;
        if (c == 0) break;
        if (n + 1 < size) buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = 0;
    return 0;
}

}  // namespace

vcErrorCode InputZString(vcAppletInput* in, char* buffer, size_t size) {
    return ReadTerminated(in, buffer, size, 0);
}

vcErrorCode InputScrambledString(vcAppletInput* in, char* buffer, size_t size) {
    // Each byte is inverted before the test for zero, so a stored FF ends the text and BE reads as
    // 41.
    return ReadTerminated(in, buffer, size, 0xFF);
}

vcErrorCode InputShortString(vcAppletInput* in, char* buffer, size_t size) {
    uint16_t length;
    buffer[0] = 0;
    if (vcErrorCode err = InputBE16(in, &length)) return err;
    // With a length of 300 and a size of 256, 255 bytes are kept and the last 45 skipped, leaving
    // the input at the next field.
    size_t keep = length < size ? length : size - 1;
    if (vcErrorCode err = InputBytes(in, buffer, keep)) {
        buffer[0] = 0;
        return err;
    }
    buffer[keep] = 0;
    return InputSkip(in, length - static_cast<int64_t>(keep));
}

// An empty string succeeds with a null result, so callers must look at the error code to tell it
// from a failure. The caller frees the text with FreeHostMem.
vcErrorCode InputShortStringAlloc(vcAppletInput* in, char** result) {
    uint16_t length;
    *result = nullptr;
    if (vcErrorCode err = InputBE16(in, &length)) return err;
    if (length == 0) return 0;
    if (InputRemaining(in) < length) return ERR_UNEXPECTEDEOF;
    char* text = static_cast<char*>(AllocHostMem(static_cast<size_t>(length) + 1, 0));
    if (!text) return ERR_MEM;
    if (vcErrorCode err = InputBytes(in, text, length)) {
        FreeHostMem(text);
        return err;
    }
    text[length] = 0;
    *result = text;
    return 0;
}
