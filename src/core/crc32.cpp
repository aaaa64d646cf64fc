/*
 * Computes CRC-32 checksums through zlib, for one buffer or carried on from block to block.
 */
#include "core/crc32.h"

#include <zlib.h>

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

void InitCRC32Table() {}

uint32_t ComputeCRC32(const void* buffer, size_t length) { return UpdateCRC32(0, buffer, length); }

uint32_t UpdateCRC32(uint32_t crc, const void* buffer, size_t length) {
    // zlib's CRC is this one, computed several bytes at a time.
    const Bytef* p = static_cast<const Bytef*>(buffer);
    uLong value = crc;
    while (length > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so long buffers go
        // in pieces of at most 1 GiB: 2.5 GiB takes three calls, each continuing from the last
        // value.
        uInt chunk = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        value = crc32(value, p, chunk);
        p += chunk;
        length -= chunk;
    }
    return static_cast<uint32_t>(value);
}
