// Where a block's bytes come from and go to: wrapped pointers, string
// files, other blocks and files.
#include <gtest/gtest.h>

#include "memblock_fixture.h"

namespace memtest {
namespace {

using dostest::Pointer;

class MemblockSources : public MemblockTest {
protected:
    // A virtual string file of the text; its ":::chunkS" name.
    std::string StringFile(const std::string& text, int writeable) {
        Ok("definevirtualfilefromstring", {text, "s.bin", writeable});
        return Str(1);
    }
    void* MemPointer(double id, double offset = 0) {
        Ok("getmempointer", {id, offset});
        return GetUserData(L, 1);
    }
};

TEST_F(MemblockSources, AWriteableStringFileIsWrappedLive) {
    std::string name = StringFile("hello", 1);
    Ok("allocmemfromvirtualfile", {1, name});
    vcMemblock* block;
    ASSERT_EQ(FindMemblockById({1, nullptr}, &block), 0);
    EXPECT_EQ(block->size, 5);
    EXPECT_EQ(block->foreign, 1u);

    // The file grows (and moves its bytes) behind the block.
    Open(2, name, 1004);
    Ok("seek", {2, 0, 2});
    std::string chunk(25600, 'z');
    for (int i = 0; i < 4; ++i) Ok("writebytes", {2, chunk});
    Ok("peek", {1, 0, BYTE});
    EXPECT_EQ(Num(1), 'h');

    // Pokes reach the file, and the block still reads after the name is gone.
    Ok("poke", {1, 0, "J", STRING});
    Ok("seek", {2, 0, 1});
    Ok("readbytes", {2, 3});
    EXPECT_EQ(Str(1), std::string("J\0l", 3));
    Ok("closefile", {2});
    Ok("undefinevirtualstringfile", {name});
    SetGCThreshold(L, 0);
    Ok("peek", {1, 1, STRING, 4});
    EXPECT_EQ(Str(1), std::string("\0llo", 4));

    // Writing the block into the file it wraps, growing it.
    std::string second = StringFile("abcdefgh", 1);
    Ok("allocmemfromvirtualfile", {3, second});
    Open(4, second, 1004);
    Ok("seek", {4, 0, 2});
    for (int i = 0; i < 20; ++i) Ok("writemem", {4, 3, 8});
    Ok("seek", {4, 0, 1});
    Ok("readmem", {4, 3, 8, 0});
    Ok("filelength", {4});
    EXPECT_EQ(Num(1), 8 * 21);
    EXPECT_EQ(BlockBytes(3), "abcdefgh");
}

TEST_F(MemblockSources, AReadOnlyStringFileGivesACopy) {
    std::string name = StringFile("shared", 0);
    Ok("allocmemfromvirtualfile", {Nil{}, name});
    void* id = GetUserData(L, 1);
    Ok("poke", {Pointer{id}, 0, "X", STRING});
    Ok("getmemstring", {Pointer{id}});
    EXPECT_EQ(Str(1), std::string("X\0ared", 6));
    // The file reads the script string itself: it keeps its bytes.
    Open(2, name);
    Ok("readbytes", {2});
    EXPECT_EQ(Str(1), "shared");

    struct Case {
        std::string name;
        const char* why;
    };
    const Case cases[] = {
        {StringFile("", 0), "empty read-only file"},
        {StringFile("", 1), "empty writeable file"},
        {"plain.txt", "no string file"},
        {":::chunkS999:4*x?unused", "no such reference"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("allocmemfromvirtualfile", {5, c.name}), ERR_WRONGUSAGE) << c.why;
}

TEST_F(MemblockSources, PointersWrapOtherBlocksAndCopiesMayOverlap) {
    Block(1, "0123456789");
    Ok("allocmemfrompointer", {2, Pointer{MemPointer(1, 2)}, 6});
    Ok("allocmemfrompointer", {3, Pointer{MemPointer(1, 0)}, 6});
    Ok("copymem", {3, 2, 6});
    EXPECT_EQ(BlockBytes(1), "0101234589");
    Ok("copymem", {3, 2, 4, 0, 1});
    EXPECT_EQ(BlockBytes(1), "0100101589");
    Ok("copymem", {2, 3, 0});  // nothing to do

    // Size 0: unknown, so only the commands that need a size refuse.
    Ok("allocmemfrompointer", {4, Pointer{MemPointer(1, 4)}, 0});
    Ok("peek", {4, 0, STRING, 3});
    EXPECT_EQ(Str(1), "101");
    Ok("getmemstring", {4, 1, 2});
    EXPECT_EQ(Str(1), "01");
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"getmemstring", {4}, ERR_WRONGUSAGE},
        {"dumpmem", {4}, ERR_WRONGUSAGE},
        {"memtotable", {4, BYTE}, ERR_WRONGUSAGE},
        {"tabletomem", {List({1}), 4, BYTE}, ERR_MEMRANGE},
        {"allocmemfrompointer", {5, Pointer{MemPointer(1)}, -1}, ERR_WRONGUSAGE},
        {"allocmemfrompointer", {5, 1234, 4}, ERR_UDEXPECTED},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    EXPECT_EQ(BlockBytes(1), "0100101589");
    // Freeing a wrapping block leaves the bytes to their owner.
    Ok("freemem", {2});
    Ok("freemem", {3});
    EXPECT_EQ(BlockBytes(1), "0100101589");
}

TEST_F(MemblockSources, FilesFillAndTakeBlockRanges) {
    Block(1, "abcdefgh");
    Open(2, File("out.bin"), 1006);
    Ok("writemem", {2, 1, 3, 2});
    Ok("writemem", {2, 1, 0});
    EXPECT_EQ(Call("readmem", {2, 1, 2}), ERR_WRITEONLY);
    Ok("closefile", {2});

    Open(2, File("out.bin"));
    EXPECT_EQ(Call("writemem", {2, 1, 2}), ERR_READONLY);
    Ok("readmem", {2, 1, 2, 6});
    EXPECT_EQ(BlockBytes(1), "abcdefcd");
    // Fewer bytes than asked: those read stay in the block.
    Ok("seek", {2, 2, 1});
    EXPECT_EQ(Call("readmem", {2, 1, 4}), ERR_READ);
    EXPECT_EQ(BlockBytes(1), "ebcdefcd");
    EXPECT_EQ(Call("readmem", {2, 1, 4, 5}), ERR_MEMRANGE);
    EXPECT_EQ(Call("readmem", {2, 1, 1, -1}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("readmem", {7, 1, 1}), ERR_FINDFILE);
    EXPECT_EQ(Call("readmem", {2, 7, 1}), ERR_FINDMEMBLK);
}

}  // namespace
}  // namespace memtest
