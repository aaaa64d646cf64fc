/*
 * Compares the CRC-32 code with a known value and with zlib, first over whole buffers and then
 * with the checksum carried from piece to piece.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

TEST(Crc32, KnownValue) {
    InitCRC32Table();
    EXPECT_EQ(ComputeCRC32("abc", 3), 0x352441C2u);
    // Zero length gives 0, which is also the starting value for UpdateCRC32.
    EXPECT_EQ(ComputeCRC32("abc", 0), 0u);
}

TEST(Crc32, MatchesZlib) {
    std::string data;
    // The odd factor 131 makes the low byte run through all 256 values in each 256 bytes.
    for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    for (size_t len : {size_t{1}, size_t{2}, size_t{255}, size_t{256}, size_t{4097}, data.size()}) {
        uLong expected = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(len));
        EXPECT_EQ(ComputeCRC32(data.data(), len), static_cast<uint32_t>(expected)) << len;
    }
}

TEST(Crc32, UpdatingInPiecesEqualsTheWhole) {
    std::string data;
    for (int i = 0; i < 70000; ++i) data.push_back(static_cast<char>((i * 7 + (i >> 5)) & 0xFF));
    const uint32_t reference =
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Uneven tails are covered: 65536 leaves a last piece of 4464 bytes, and 3 leaves one byte.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}, size_t{65536}, data.size()}) {
        uint32_t crc = 0;
        for (size_t at = 0; at < data.size(); at += piece)
            crc = UpdateCRC32(crc, data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(crc, reference) << piece;
    }
    EXPECT_EQ(ComputeCRC32(data.data(), data.size()), reference);
}
