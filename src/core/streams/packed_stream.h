// Packed streams: a 4-byte magic ("VCPK", "VCZ\0", "PLPK"), 4 reserved bytes
// and one zlib stream. Unpacking serves compressed applets, linked plugins
// and the dos library; packing serves CompressFile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

constexpr size_t PACKEDSTREAM_BUFFER_SIZE = 16384;

// Unpacks the packed stream with the 4-byte `magic`. The source is the open
// `sourceStream` (read from its current position) or `sourceName`, opened
// here and positioned at `sourceOffset`. The destination is a memory block
// (`destMemory`, `destCapacity`: unpacking stops successfully once it is
// full), a file `destName` (created), or nothing (data dropped).
// `unpackedSize` gets the bytes written to a file destination; `consumedSize`
// the packed stream's full length (head + zlib input taken). Any out may be
// null. ERR_MEM, ERR_READFILE / ERR_WRITEFILE (name in the message buffer),
// ERR_READ, ERR_WRITE, ERR_PAKFORMAT, ERR_ZLIB*.
vcErrorCode InflatePackedStream(const char* magic, const char* sourceName, const char* destName,
                                vcFileStream* sourceStream, int64_t sourceOffset, int64_t* unpackedSize,
                                int64_t* consumedSize, void* destMemory, size_t destCapacity);

// The same into an open stream `dest` (written from its position, left
// open): how temporary files are filled through the descriptor that made
// them.
vcErrorCode InflatePackedStreamInto(const char* magic, const char* sourceName, int64_t sourceOffset,
                                    vcFileStream* dest, int64_t* consumedSize);

// Packs the file sourceName behind the 4-byte `magic` and 4 zero bytes, into
// destStream at its current position (left open) or into the new file
// destName. *packedSize (may be null) gets the bytes written. ERR_MEM,
// ERR_READFILE / ERR_WRITEFILE (name in the message buffer), ERR_READ,
// ERR_WRITE, ERR_ZLIB*.
vcErrorCode WritePackedStream(const char* magic, const char* sourceName, const char* destName,
                              vcFileStream* destStream, int64_t* packedSize);

// The error code of a zlib result (0 for Z_OK).
vcErrorCode MapZlibResult(int zlibResult);
