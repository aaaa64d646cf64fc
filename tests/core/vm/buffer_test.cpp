/*
 * Tests string buffers, registry references and named metatables, which all work through the VM
 * stack. A buffer keeps unfinished pieces on the stack and merges them as more arrive, until
 * PushBufferResult leaves one string. References store a value in a table under an integer that
 * can be released and handed out again. Many checks therefore look at the stack height as well as
 * the value.
 */
#include <string>

#include "core/vm/buffer.h"
#include "vm_fixture.h"

namespace {

using BufferTest = VMTest;

TEST_F(BufferTest, ManySmallPiecesStayWithinTenOnTheStack) {
    vcBuffer b;
    InitBuffer(L, &b);
    int most = 0;
    for (int i = 0; i < 5000; i++) {
        char c = char('a' + i % 26);
        AddBufferBytes(&b, &c, 1);
        // The peak is taken after every byte, since the waiting pieces are gone once the result is
        // pushed.
        if (GetStackTop(L) > most) most = GetStackTop(L);
    }
    EXPECT_LE(most, 10);
    PushBufferResult(&b);
    ASSERT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(GetStringLength(L, -1), 5000u);
    std::string s = GetString(L, -1);
    EXPECT_EQ(s.substr(0, 3), "abc");
    // 4999 % 26 is 7, so the last letter is 'h'.
    EXPECT_EQ(s[4999], char('a' + 4999 % 26));
}

TEST_F(BufferTest, PiecesMergeWithDecreasingLengths) {
    vcBuffer b;
    InitBuffer(L, &b);
    std::string expected;
    for (int i = 0; i < 40; i++) {
        // Lengths grow from 700 to 2650 bytes. Each new piece is longer than the one before, which
        // forces merges.
        std::string piece(size_t(700 + i * 50), char('A' + i % 26));
        PushString(L, piece.c_str());
        AddBufferValue(&b);
        expected += piece;
        ASSERT_LE(b.pieces, 10);
        // Index -b.pieces is the oldest piece and -1 the newest; no piece may be shorter than the
        // one above it.
        for (int k = -b.pieces; k < -1; k++) EXPECT_GE(GetStringLength(L, k), GetStringLength(L, k + 1));
    }
    AddBufferString(&b, "tail");
    PushNumber(L, 12);
    AddBufferValue(&b);
    PushBufferResult(&b);
    EXPECT_EQ(std::string(GetString(L, -1)), expected + "tail12");
}

TEST_F(BufferTest, ReferencesAreReused) {
    PushString(L, "a");
    EXPECT_EQ(CreateRef(L, VM_REGISTRYINDEX), 3);
    PushString(L, "b");
    EXPECT_EQ(CreateRef(L, VM_REGISTRYINDEX), 4);
    ReleaseRef(L, VM_REGISTRYINDEX, 3);
    PushString(L, "c");
    // The released 3 is used again before the new number 5.
    EXPECT_EQ(CreateRef(L, VM_REGISTRYINDEX), 3);
    PushString(L, "d");
    EXPECT_EQ(CreateRef(L, VM_REGISTRYINDEX), 5);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, 4);
    EXPECT_STREQ(GetString(L, -1), "b");
    EXPECT_EQ(GetStackTop(L), 1);
}

TEST_F(BufferTest, NilReferenceIsMinusOne) {
    PushNil(L);
    EXPECT_EQ(CreateRef(L, VM_REGISTRYINDEX), VM_NOREF);
    EXPECT_EQ(GetStackTop(L), 0);
    ReleaseRef(L, VM_REGISTRYINDEX, VM_NOREF);
    PushString(L, "x");
    // Still 3, the first number in a fresh registry: the nil used no slot, and releasing VM_NOREF
    // put nothing on the free list.
    EXPECT_EQ(CreateRef(L, VM_REGISTRYINDEX), 3);
}

TEST_F(BufferTest, ReferencesInATableWithAnNField) {
    NewTable(L);
    PushString(L, "n");
    // The field n gives the list size 7, so the new reference goes to slot 8, although slots 1 to
    // 7 are empty.
    PushNumber(L, 7);
    SetTableRaw(L, 1);
    PushString(L, "v");
    EXPECT_EQ(CreateRef(L, 1), 8);
    EXPECT_EQ(GetListSize(L, 1), 8);
}

TEST_F(BufferTest, NamedMetatables) {
    EXPECT_EQ(NewMetaTable(L, "brush"), 1);
    EXPECT_EQ(NewMetaTable(L, "brush"), 0);
    EXPECT_EQ(IsRawEqual(L, 1, 2), 1);
    NewMetaTable(L, "sample");
    SetStackTop(L, 0);
    void* data = NewUserData(L, 8);
    GetNamedMetaTable(L, "sample");
    SetValueMetaTable(L, 1);
    // A user data of another type gives nullptr, not an error, and must leave nothing on the
    // stack.
    EXPECT_EQ(GetTypedUserData(L, 1, "brush"), nullptr);
    EXPECT_EQ(GetTypedUserData(L, 1, "sample"), data);
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(GetMetaField(L, 1, "__gc"), 0);
    EXPECT_EQ(GetStackTop(L), 1);
}

TEST(FindStringIndexTest, ExactMatches) {
    const char* const list[] = {"utf8", "iso8859_1", nullptr};
    EXPECT_EQ(FindStringIndex("iso8859_1", list), 1);
    EXPECT_EQ(FindStringIndex("UTF8", list), -1);
}

}  // namespace
