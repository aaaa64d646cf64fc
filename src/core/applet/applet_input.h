// Reading an applet stream: a cursor over an open file stream that knows the
// file's size, so every length, count and offset the applet states is
// checked against what is left (64-bit) before anything is read or
// allocated. All integers of an applet are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

struct vcAppletInput {
    vcFileStream* stream;
    int64_t position;     // in the file
    int64_t size;         // of the file
    int64_t appletStart;  // base of every offset the applet stores
    int32_t major;        // version of the last tag 10 (0.0 before any)
    int32_t minor;
    char containerPath[1024];  // file that holds the applet's data
};

// Sets the cursor over a stream positioned at `position`.
void InitAppletInput(vcAppletInput* in, vcFileStream* stream, int64_t position, int64_t size,
                     int64_t appletStart, const char* containerPath);
// Bytes left behind the cursor.
int64_t InputRemaining(const vcAppletInput* in);
// The version in force is at least major.minor.
bool InputAtLeast(const vcAppletInput* in, int major, int minor);

// Each returns 0, or ERR_UNEXPECTEDEOF when the data ends first (nothing
// past the end is read).
vcErrorCode InputByte(vcAppletInput* in, uint8_t* value);
vcErrorCode InputBE16(vcAppletInput* in, uint16_t* value);
vcErrorCode InputBE32(vcAppletInput* in, uint32_t* value);
vcErrorCode InputBytes(vcAppletInput* in, void* buffer, size_t n);
vcErrorCode InputSkip(vcAppletInput* in, int64_t n);
// A big-endian IEEE 754 double.
vcErrorCode InputDouble(vcAppletInput* in, double* value);
// A zero-terminated string into buffer (size > 0); a longer one is cut,
// the rest up to its zero skipped.
vcErrorCode InputZString(vcAppletInput* in, char* buffer, size_t size);
// The same for a string stored complemented, ended by 0xFF.
vcErrorCode InputScrambledString(vcAppletInput* in, char* buffer, size_t size);
// A BE16 length and that many bytes, cut to size - 1 and terminated; length
// 0 stores an empty string.
vcErrorCode InputShortString(vcAppletInput* in, char* buffer, size_t size);
// The same into a new block (AllocHostMem) of length + 1; length 0 leaves
// *result null and succeeds. ERR_MEM.
vcErrorCode InputShortStringAlloc(vcAppletInput* in, char** result);
// Moves the cursor to an absolute file position (0 or ERR_READ).
vcErrorCode InputSeek(vcAppletInput* in, int64_t position);
