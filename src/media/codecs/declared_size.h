// What a file's header may ask for: sizes and counts read from a header
// are checked against what the bytes behind them can deliver at the
// format's densest coding before anything is allocated for them, so a
// short file never buys a large picture, frame table or buffer.
#pragma once

#include <cstdint>

struct vcFileStream;

// The densest coding of a format: at most `units` units out (pixels,
// bytes, frames) of every `bytes` bytes in.
struct vcDensestCoding {
    uint64_t units;
    uint64_t bytes;
};

// Bytes stored as they are.
constexpr vcDensestCoding CODING_STORED = {1, 1};
// zlib (PNG): a 258-byte match from under two bits.
constexpr vcDensestCoding CODING_ZLIB = {1032, 1};
// JPEG: every 8 x 8 block costs at least one bit of its DC code.
constexpr vcDensestCoding CODING_JPEG = {512, 1};
// ByteRun1 (ILBM, IFF ANIM first frames): 128 bytes from a 2-byte run.
constexpr vcDensestCoding CODING_BYTERUN1 = {64, 1};

// True when `declared` units can come out of `available` bytes coded as
// densely as the format allows; a negative `available` (a stream of
// unknown size) cannot be judged and passes.
bool DeclaredFits(uint64_t declared, int64_t available, vcDensestCoding coding);
// The bytes from the stream's position to its end; -1 when unknown.
int64_t StreamBytesLeft(vcFileStream* stream);
