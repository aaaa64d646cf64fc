#include "core/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

TEST(Crc32, KnownValue) {
    InitCRC32Table();
    EXPECT_EQ(ComputeCRC32("abc", 3), 0x352441C2u);
    EXPECT_EQ(ComputeCRC32("abc", 0), 0u);
}

TEST(Crc32, MatchesZlib) {
    std::string data;
    for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    for (size_t len : {size_t{1}, size_t{2}, size_t{255}, size_t{256}, size_t{4097}, data.size()}) {
        uLong expected = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(len));
        EXPECT_EQ(ComputeCRC32(data.data(), len), static_cast<uint32_t>(expected)) << len;
    }
    const uint32_t* table = GetCRC32Table();
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}
