// Base64 (the RFC 4648 alphabet with "=" padding), shared by stored tables
// and functions, the string library, the network library and plugins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBuffer;
struct vcFileStream;

// Line breaks of stream output: before the 73rd character of a line.
constexpr size_t BASE64_LINE_LENGTH = 72;

// Encodes length bytes into exactly one destination, the first given of:
// the VM string buffer, memory (4 * ceil(length / 3) bytes), the stream.
// Only stream output gets line breaks (LF, or CR LF when the dos library's
// carriage-return flag is on), unless noLineBreaks is set. *count (may be
// null) grows by every byte written to memory or the stream. 0, or
// ERR_WRITE when the stream refuses a byte.
vcErrorCode EncodeBase64(vcFileStream* stream, vcBuffer* buffer, char* memory, const void* source, size_t length,
                         uint64_t* count, int noLineBreaks);

// Decodes text of length bytes into the VM string buffer when given, else
// into memory (at most 3 * length / 4 bytes; a block as long as the text
// always suffices). Bytes below 33 are skipped; after a padded group the
// rest is ignored. *count (may be null) gets the bytes written to memory.
// 0, or ERR_BADBASE64 for a character outside the alphabet or text that
// ends inside a group.
vcErrorCode DecodeBase64(const char* text, void* memory, vcBuffer* buffer, size_t length, size_t* count);
