// Typed access to memory blocks: values in each byte order, text, tables,
// fills, the console dump and the errors of bad offsets and types.
#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/memory.h"
#include "memblock_fixture.h"
#include "support/allocation_budget.h"

namespace memtest {
namespace {

// Runs the memory block commands as a script would and checks both the raw bytes they leave and
// the values they hand back. A test usually allocates a block under a small number, writes with
// one command and reads with another, so a mistake in either direction shows. The result checks
// read what the last command left on the VM stack, and BlockBytes runs a command of its own, so
// results are read before it is called. Expected bytes for native order assume a little-endian
// host. The fixture frees the blocks after each test, which lets the tests reuse the same ids.
class MemblockAccess : public MemblockTest {};

TEST_F(MemblockAccess, PokeAndPeekInEachByteOrder) {
    struct Case {
        int type;
        int order;
        double value;
        std::string bytes;
    };
    const Case cases[] = {
        {INTEGER, BIG, 258, Bytes({0, 0, 1, 2})},
        {INTEGER, LITTLE, 258, Bytes({2, 1, 0, 0})},
        {INTEGER, NATIVE, 258, Bytes({2, 1, 0, 0})},  // this host is little-endian
        {INTEGER, BIG, 4294967295.0, Bytes({255, 255, 255, 255})},
        {INTEGER, BIG, 3000000000.0, Bytes({0xB2, 0xD0, 0x5E, 0x00})},
        {SHORT, BIG, 0x1234, Bytes({0x12, 0x34, 0, 0})},
        {SHORT, LITTLE, 0x1234, Bytes({0x34, 0x12, 0, 0})},
        {BYTE, LITTLE, 0xAB, Bytes({0xAB, 0, 0, 0})},
        {FLOAT, BIG, 1.5, Bytes({0x3F, 0xC0, 0, 0})},
        {FLOAT, LITTLE, 1.5, Bytes({0, 0, 0xC0, 0x3F})},
        {FLOAT, NATIVE, -2.0, Bytes({0, 0, 0, 0xC0})},
    };
    for (const Case& c : cases) {
        // Allocating id 1 again replaces the block of the previous round. The zeros behind the
        // SHORT and BYTE values are expected because a new block starts zeroed.
        Ok("allocmem", {1, 4});
        Ok("poke", {1, 0, c.value, c.type, c.order});
        EXPECT_EQ(BlockBytes(1), c.bytes) << c.type << "/" << c.order << " " << c.value;
        Ok("peek", {1, 0, c.type, c.order});
        EXPECT_EQ(Num(1), c.value) << c.type << "/" << c.order;
    }
    Ok("allocmem", {1, 8});
    // One third is 0x3FD5555555555555 as a double, so big-endian order stores 3F D5 first. Reading
    // those bytes as little-endian makes 3F the lowest byte, which gives the bit pattern compared
    // below.
    Ok("poke", {1, 0, 1.0 / 3, DOUBLE, BIG});
    EXPECT_EQ(BlockBytes(1), Bytes({0x3F, 0xD5, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}));
    Ok("peek", {1, 0, DOUBLE, LITTLE});
    EXPECT_EQ(Num(1), std::bit_cast<double>(0x55555555'5555D53Full));
    // Read back in the other order.
    Ok("poke", {1, 0, 258});
    // The poke without type and order stored 258 as a big-endian INTEGER, bytes 0 0 1 2. Read as
    // little-endian they are 0x02010000, which is 33619968; the peek with defaults gets 258 back.
    Ok("peek", {1, 0, INTEGER, LITTLE});
    EXPECT_EQ(Num(1), 33619968);
    Ok("peek", {1, 0});
    EXPECT_EQ(Num(1), 258);
    // Integers are truncated and keep their low bits; floats round to single.
    Ok("poke", {1, 0, -1.9, SHORT, BIG});
    // -1.9 is cut to -1, not rounded down to -2. Its low 16 bits are 0xFFFF, and peek reads them
    // unsigned, hence 65535.
    Ok("peek", {1, 0, SHORT});
    EXPECT_EQ(Num(1), 65535);
    Ok("poke", {1, 0, 0.1, FLOAT});
    Ok("peek", {1, 0, FLOAT});
    // The comparison goes through 0.1f because the stored single, widened again, is not equal to
    // the double 0.1.
    EXPECT_EQ(Num(1), static_cast<double>(0.1f));
}

TEST_F(MemblockAccess, IntegersReadUnsignedUnlessTablesAskForSigned) {
    Block(1, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    Ok("peek", {1, 0});
    EXPECT_EQ(Num(1), 4294967295.0);
    Ok("peek", {1, 2, SHORT});
    EXPECT_EQ(Num(1), 65535);
    Ok("peek", {1, 3, BYTE});
    EXPECT_EQ(Num(1), 255);

    struct Case {
        int type;
        double isSigned;
        double expected;
    };
    // The signed option changes how BYTE and SHORT are read, but an INTEGER of all ones stays
    // 4294967295 even with it set.
    const Case cases[] = {
        {BYTE, 1, -1}, {BYTE, 0, 255}, {SHORT, 1, -1}, {SHORT, 0, 65535}, {INTEGER, 1, 4294967295.0},
    };
    for (const Case& c : cases) {
        Ok("memtotable", {1, c.type, Options({{"signed", c.isSigned}, {"items", 1}})});
        EXPECT_EQ(ListAt1(1)[0], c.expected) << c.type << " signed " << c.isSigned;
    }
}

TEST_F(MemblockAccess, TablesGoInAndOutInHostOrderOrSwapped) {
    Ok("allocmem", {1, 8});
    // In host order 0x0102 is stored as 2 1, and "772" is 0x0304, stored as 4 3. The \"x\" becomes
    // 0 and still takes up its two bytes.
    Ok("tabletomem", {List({0x0102, "772", 7, "x"}), 1, SHORT});
    // Numeric strings give their number, anything else 0.
    EXPECT_EQ(BlockBytes(1), Bytes({2, 1, 4, 3, 7, 0, 0, 0}));
    // The offset counts bytes, not items: 6 is the fourth SHORT. Only that pair is written, in
    // swapped order.
    Ok("tabletomem", {List({0x0102}), 1, SHORT, Options({{"offset", 6}, {"endianswitch", 1}})});
    EXPECT_EQ(BlockBytes(1), Bytes({2, 1, 4, 3, 7, 0, 1, 2}));

    // This read does not swap, so the pair 1 2 written with endianswitch comes back as 0x0201
    // rather than 0x0102.
    Ok("memtotable", {1, SHORT});
    EXPECT_EQ(ListAt1(4), (std::vector<double>{0x0102, 0x0304, 7, 0x0201}));
    Ok("memtotable", {1, SHORT, Options({{"endianswitch", 1}, {"offset", 2}, {"items", 2}})});
    EXPECT_EQ(ListAt1(2), (std::vector<double>{0x0403, 0x0700}));
    // Items 0: as many as fit behind the offset.
    Ok("memtotable", {1, INTEGER, Options({{"offset", 3}})});
    // Five bytes lie behind offset 3, room for one INTEGER. Lists count from 0, so index 1 would
    // be the second item and has to be nil; the odd byte left over is no error.
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);

    Ok("tabletomem", {List({1.5, -0.25}), 1, FLOAT});
    Ok("memtotable", {1, FLOAT});
    EXPECT_EQ(ListAt1(2), (std::vector<double>{1.5, -0.25}));
    Ok("tabletomem", {List({2.5}), 1, DOUBLE, Options({{"endianswitch", 1}})});
    EXPECT_EQ(BlockBytes(1), Bytes({0x40, 0x04, 0, 0, 0, 0, 0, 0}));
    Ok("memtotable", {1, DOUBLE, Options({{"endianswitch", 1}})});
    EXPECT_EQ(ListAt1(1)[0], 2.5);

    // An element that does not fit ends the command; those before stay.
    Ok("fillmem", {1, 0, 8});
    // Three INTEGERs need 12 bytes and the block has 8. The range is checked per element, so 1 and
    // 2 are already written when the third fails.
    EXPECT_EQ(Call("tabletomem", {List({1, 2, 3}), 1, INTEGER}), ERR_MEMRANGE);
    EXPECT_EQ(BlockBytes(1), Bytes({1, 0, 0, 0, 2, 0, 0, 0}));
    Ok("tabletomem", {List({}), 1, INTEGER});
}

TEST_F(MemblockAccess, TextWithAndWithoutLength) {
    Block(1, Bytes({'A', 'B', 0, 'C', '\t', 'D', 0x80, 'E'}));
    struct Case {
        double offset;
        double length;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, "AB"},
        {0, 4, Bytes({'A', 'B', 0, 'C'})},
        {3, 0, "C\tD"},  // stops at a byte of 128 or above
        {7, 0, "E"},     // stops at the end of the block
        {2, 0, ""},
    };
    for (const Case& c : cases) {
        // With STRING the fourth argument is a length, not a byte order. Length 0 reads up to a
        // stopping byte, while a given length takes exactly that many bytes, NULs included.
        Ok("peek", {1, c.offset, STRING, c.length});
        EXPECT_EQ(Str(1), c.expected) << c.offset << "," << c.length;
    }
    // The NUL goes in too.
    Ok("allocmem", {2, 6});
    // Filling with 'x' first shows which bytes the poke leaves alone. The text and its NUL take
    // bytes 2 to 5, exactly up to the block's end.
    Ok("fillmem", {2, 'x', 6});
    Ok("poke", {2, 2, "abc", STRING});
    EXPECT_EQ(BlockBytes(2), std::string("xxabc\0", 6));
    Ok("getmemstring", {2, 1, 3});
    EXPECT_EQ(Str(1), "xab");
    // Without a length getmemstring runs to the end of the block and keeps the NUL, where peek
    // would stop at it.
    Ok("getmemstring", {2, 4});
    EXPECT_EQ(Str(1), std::string("c\0", 2));
}

TEST_F(MemblockAccess, FillsInNativeOrder) {
    Ok("allocmem", {1, 8});
    Ok("fillmem", {1, 0x1FF, 8});
    EXPECT_EQ(BlockBytes(1), std::string(8, '\xFF'));
    // The length is in bytes: 4 bytes hold two SHORTs. 0x10203 keeps its low 16 bits, 0x0203,
    // stored as 3 2 each time.
    Ok("fillmem", {1, 0x10203, 4, 2, SHORT});
    EXPECT_EQ(BlockBytes(1), Bytes({255, 255, 3, 2, 3, 2, 255, 255}));
    Ok("fillmem", {1, 0x01020304, 4, 4, INTEGER});
    EXPECT_EQ(BlockBytes(1), Bytes({255, 255, 3, 2, 4, 3, 2, 1}));
    // Offset 100 lies far outside the block, yet the call succeeds: with nothing to fill the
    // offset does not matter.
    Ok("fillmem", {1, 0, 0, 100});  // a length below 1 does nothing
    Ok("fillmem", {1, 0, -3});
    EXPECT_EQ(BlockBytes(1), Bytes({255, 255, 3, 2, 4, 3, 2, 1}));
}

TEST_F(MemblockAccess, DumpPrintsSixteenBytesALine) {
    Ok("allocmem", {1, 20});
    Ok("poke", {1, 0, "ABCDEFGHIJKLMNOPQRS", STRING});
    // The 19 letters and their NUL fill the block, so the last letter goes in as a single BYTE
    // over the NUL.
    Ok("poke", {1, 19, 'T', BYTE});
    // Each missing byte leaves three blanks, so the text column stays aligned: the second line has
    // 4 of 16 bytes, and 12 times 3 gives the 36 spaces.
    EXPECT_EQ(Printed("dumpmem", {1}),
              "00000000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
              "00000010: 51 52 53 54 " + std::string(36, ' ') + "QRST\n");
    // Lines count from the block's start; bytes that are not visible show as dots.
    Ok("poke", {1, 17, 0, SHORT});
    Ok("poke", {1, 19, 0x7F, BYTE});
    EXPECT_EQ(Printed("dumpmem", {1, 5, 15}),
              "0000000f: 50 51 00 00 7f " + std::string(33, ' ') + "PQ...\n");
    // Length 0 dumps everything behind the offset, here the two bytes from 18 on.
    EXPECT_EQ(Printed("dumpmem", {1, 0, 18}), "00000012: 00 7f " + std::string(42, ' ') + "..\n");
    vcErrorCode code;
    EXPECT_EQ(Printed("dumpmem", {1, 21}, &code), "");
    EXPECT_EQ(code, ERR_MEMRANGE);
}

TEST_F(MemblockAccess, BadSizesOffsetsAndTypes) {
    Ok("allocmem", {1, 8});
    // Block 2 has the same size and is never successfully written. Comparing it with block 1 after
    // the loop shows that none of the rejected commands changed a byte.
    Ok("allocmem", {2, 8});
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // The code depends on the command as well as the mistake: offset 8 is ERR_MEMRANGE for peek
    // but ERR_WRONGUSAGE for getmemstring. Fills need length and offset to be multiples of the
    // item size. Poking \"abc\" at 5 fails because the NUL makes it 4 bytes, ending at 9 in a
    // block of 8. A nil option table counts as no options and succeeds.
    const Case cases[] = {
        {"allocmem", {3, 0}, ERR_WRONGUSAGE},
        {"allocmem", {3, -4}, ERR_WRONGUSAGE},
        {"allocmem", {3, 0.5}, ERR_WRONGUSAGE},
        {"copymem", {1, 1, 4}, ERR_WRONGUSAGE},
        {"copymem", {1, 2, 4, 5}, ERR_MEMRANGE},
        {"copymem", {1, 2, 4, 0, -1}, ERR_MEMRANGE},
        {"fillmem", {1, 0, 3, 0, SHORT}, ERR_WRONGUSAGE},
        {"fillmem", {1, 0, 4, 1, SHORT}, ERR_WRONGUSAGE},
        {"fillmem", {1, 0, 4, 2, INTEGER}, ERR_WRONGUSAGE},
        {"fillmem", {1, 0, 4, 0, FLOAT}, ERR_WRONGUSAGE},
        {"fillmem", {1, 0, 4, 6}, ERR_MEMRANGE},
        {"fillmem", {1, 0, 4, -1}, ERR_MEMRANGE},
        {"poke", {1, 5, "abc", STRING}, ERR_MEMRANGE},
        {"poke", {1, 5, 1}, ERR_MEMRANGE},
        {"poke", {1, -1, 1, BYTE}, ERR_MEMRANGE},
        {"poke", {1, 0, 1, 99}, ERR_WRONGUSAGE},
        {"poke", {1, 0, 1, INTEGER, 3}, ERR_WRONGUSAGE},
        {"peek", {1, 1, DOUBLE}, ERR_MEMRANGE},
        {"peek", {1, -1, BYTE}, ERR_MEMRANGE},
        {"peek", {1, 8, STRING}, ERR_MEMRANGE},
        {"peek", {1, 4, STRING, 5}, ERR_MEMRANGE},
        {"peek", {1, 0, STRING, -1}, ERR_WRONGUSAGE},
        {"peek", {1, 0, 2}, ERR_WRONGUSAGE},
        {"getmempointer", {1, 8}, ERR_WRONGUSAGE},
        {"getmempointer", {1, -1}, ERR_WRONGUSAGE},
        {"getmemstring", {1, 8}, ERR_WRONGUSAGE},
        {"getmemstring", {1, 2, 7}, ERR_WRONGUSAGE},
        {"getmemstring", {1, 0, -1}, ERR_WRONGUSAGE},
        {"memtotable", {1, STRING}, ERR_WRONGUSAGE},
        {"memtotable", {1, BYTE, dostest::Arg(Nil{})}, 0},
        {"memtotable", {1, INTEGER, Options({{"items", 3}})}, ERR_MEMRANGE},
        {"memtotable", {1, DOUBLE, Options({{"offset", 1}})}, ERR_WRONGUSAGE},
        {"memtotable", {1, BYTE, Options({{"offset", -1}})}, ERR_WRONGUSAGE},
        {"tabletomem", {1, 1, BYTE}, ERR_WRONGUSAGE},
        {"tabletomem", {List({1}), 1, STRING}, ERR_WRONGUSAGE},
        {"tabletomem", {List({1}), 1, BYTE, Options({{"offset", 9}})}, ERR_MEMRANGE},
        {"tabletomem", {List({1}), 1, BYTE, Options({{"offset", -1}})}, ERR_WRONGUSAGE},
        {"dumpmem", {1, 0, -1}, ERR_WRONGUSAGE},
        {"dumpmem", {1, 9}, ERR_MEMRANGE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command << " " << c.args.size();
    // A rejected Poke leaves the bytes alone.
    EXPECT_EQ(BlockBytes(1), BlockBytes(2));
    // At the end exactly: the string and its NUL fit.
    Ok("poke", {1, 4, "abc", STRING});
}

// A size above what a block's size field holds fails like an allocation
// that memory cannot give; nothing is allocated for it and no smaller block
// stands in. An older block under the id stays.
TEST_F(MemblockAccess, SizesABlockCannotHoldFailAsAllocations) {
    Ok("allocmem", {1, 8});
    // The 42 marks the old block, so the peek after the loop can tell it from a fresh, zeroed one.
    Ok("poke", {1, 0, 42, BYTE});
    struct Case {
        const char* command;
        double size;
    };
    // 2147483648 is one more than a signed 32-bit size can hold, and 4294967296 would become 0 if
    // cut to 32 bits.
    const Case cases[] = {
        {"allocmem", 4294967296.0},
        {"allocmem", 1e15},
        {"allocmem", 2147483648.0},
        {"allocmem", INFINITY},
        {"allocmemfrompointer", 4294967296.0},
        {"allocmemfrompointer", 1e15},
    };
    vcMemblock* block;
    ASSERT_EQ(FindMemblockById({1, nullptr}, &block), 0);
    // A real address, taken from block 1 itself, leaves the size as the only reason for
    // allocmemfrompointer to fail.
    void* bytes = GetMemblockData(block);
    {
        // None of these asks the allocator for anything.
        const vctest::AllocationBudget budget(1024);
        for (const Case& c : cases) {
            const std::vector<Arg> args = std::string(c.command) == "allocmem"
                                              ? std::vector<Arg>{1, c.size}
                                              : std::vector<Arg>{1, dostest::Pointer{bytes}, c.size};
            EXPECT_EQ(Call(c.command, args), ERR_MEM) << c.command << " " << c.size;
            // The block is looked up afresh after each call, since a wrongly replaced block would
            // leave the old pointer dangling.
            ASSERT_EQ(FindMemblockById({1, nullptr}, &block), 0);
            EXPECT_EQ(block->size, 8) << c.command << " " << c.size;
        }
        EXPECT_EQ(budget.Exceeded(), 0);
    }
    Ok("peek", {1, 0, BYTE});
    EXPECT_EQ(Num(1), 42);
    // The largest size the field holds is a size like any other; memory
    // that cannot be had answers the same (the record, then the bytes).
    for (int64_t failing : {1, 2}) {
        FailHostAllocationAt(failing);
        EXPECT_EQ(Call("allocmem", {2, 2147483647.0}), ERR_MEM) << failing;
        FailHostAllocationAt(0);
        // When the second allocation fails the record already exists, so this also checks that no
        // half-made block stays in the list.
        EXPECT_EQ(FindMemblockById({2, nullptr}, &block), ERR_FINDMEMBLK);
    }
}

TEST_F(MemblockAccess, BlocksAreFoundByIdOnly) {
    Ok("allocmem", {Nil{}, 4});
    // With nil as id, allocmem returns a pointer that names the block from then on. Lookups pass
    // it in the second field of the id, with 0 as the number.
    void* automatic = GetUserData(L, 1);
    ASSERT_NE(automatic, nullptr);
    Ok("poke", {dostest::Pointer{automatic}, 0, 7});
    vcMemblock* block;
    ASSERT_EQ(FindMemblockById({0, automatic}, &block), 0);
    EXPECT_EQ(block->type, static_cast<uint32_t>(OBJTYPE_MEMORY));
    EXPECT_EQ(block->size, 4);
    // The default order is big-endian, so the 7 sits in the last of the four bytes.
    EXPECT_EQ(GetMemblockData(block)[3], 7);

    // A number id again replaces the block.
    Ok("allocmem", {5, 4});
    Ok("poke", {5, 0, 1});
    Ok("allocmem", {5, 2});
    ASSERT_EQ(FindMemblockById({5, nullptr}, &block), 0);
    EXPECT_EQ(block->size, 2);
    // A null next means the new block is last in the list, with no replaced block 5 behind it.
    EXPECT_EQ(block->next, nullptr);

    Ok("freemem", {dostest::Pointer{automatic}});
    // An unknown pointer id gives ERR_FINDARRAY, an unknown number ERR_FINDMEMBLK, whose message
    // names the number last asked for.
    EXPECT_EQ(Call("peek", {dostest::Pointer{automatic}, 0}), ERR_FINDARRAY);
    Ok("freemem", {5});
    EXPECT_EQ(Call("freemem", {5}), ERR_FINDMEMBLK);
    EXPECT_EQ(Message(ERR_FINDMEMBLK), "Could not find memory block 5!");
    EXPECT_EQ(GetMemblockLibState()->blockList.head, nullptr);
}

}  // namespace
}  // namespace memtest
