// The standard CRC-32 (ISO 3309 / ITU-T V.42, as zlib): reflected polynomial
// 0xEDB88320, initial value all ones, final complement.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills the table; start-up calls it once. The table is built at compile
// time, so calling it again (or not at all) changes nothing.
void InitCRC32Table();
// 0 for an empty buffer.
uint32_t ComputeCRC32(const void* buffer, size_t length);
// Continues a CRC over more bytes: start with 0, feed the blocks in order;
// the result after the last block equals ComputeCRC32 over all of them.
uint32_t UpdateCRC32(uint32_t crc, const void* buffer, size_t length);
