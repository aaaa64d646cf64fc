/*
 * Checks the input stream that sits between a chunk reader and its consumers, with a block size of
 * 3 so that requests have to cross block borders. Reads copy bytes out and return how many are
 * missing; gathering instead makes a run of bytes contiguous at z.pos without consuming them. The
 * last test covers the ready-made reader that hands over a whole buffer as one block.
 */
#include "chunk_fixture.h"
#include "core/vm/chunk.h"

namespace {

TEST(ChunkStreamTest, ReadsAcrossBlocks) {
    ChunkReader reader{"abcdefg", 3};
    vcInputStream z;
    InitInputStream(&z, ChunkReader::Read, &reader, nullptr);
    EXPECT_STREQ(z.name, "?");
    EXPECT_EQ(PeekInputStream(&z), 'a');
    char out[8] = {};
    EXPECT_EQ(ReadInputStream(&z, out, 5), 0u);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(ReadInputStream(&z, out, 4), 2u);  // only "fg" was left
    EXPECT_EQ(PeekInputStream(&z), -1);
}

class ChunkStreamGatherTest : public VMTest {};

TEST_F(ChunkStreamGatherTest, GathersBlocksIntoOneRun) {
    ChunkReader reader{"abcdefghij", 3};
    vcInputStream z;
    InitInputStream(&z, ChunkReader::Read, &reader, "name");
    vcByteBuffer buffer{nullptr, 0};
    char two[2];
    ASSERT_EQ(ReadInputStream(&z, two, 2), 0u);
    ASSERT_TRUE(EnsureInputStream(L, &z, &buffer, 5));
    ASSERT_GE(z.left, 5u);
    EXPECT_EQ(std::string(z.pos, 5), "cdefg");
    // Takes 'c' by hand: pos and left must move together. Seven bytes, d to j, now remain, so 7 is
    // the largest gather that can succeed.
    z.pos += 1;
    z.left -= 1;
    // Gathering again while already inside the buffer keeps the bytes.
    ASSERT_TRUE(EnsureInputStream(L, &z, &buffer, 7));
    EXPECT_EQ(std::string(z.pos, 7), "defghij");
    EXPECT_FALSE(EnsureInputStream(L, &z, &buffer, 8));
    EXPECT_EQ(std::string(z.pos, z.left), "defghij");  // nothing lost at the end
    EXPECT_EQ(reader.callsAfterEnd, 1);
    EXPECT_FALSE(EnsureInputStream(L, &z, &buffer, 8));
    EXPECT_EQ(reader.callsAfterEnd, 1);
    ReallocVM(L, buffer.data, buffer.size, 0);
}

TEST(ReadWholeBuffer, DeliversTheBlockOnce) {
    const char data[] = "abc";
    vcChunkSource source = {data, 3, 0};
    size_t size = 0;
    EXPECT_EQ(ReadWholeBuffer(nullptr, &source, &size), data);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(ReadWholeBuffer(nullptr, &source, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
