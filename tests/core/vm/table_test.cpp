/*
 * Checks VM tables through the stack API: how keys are divided between the array part and the hash
 * nodes, when those parts grow or shrink, which keys count as the same, what a traversal tolerates
 * and which errors are raised. Two tests call the string interning and hashing functions directly.
 * The Set helpers write to the table on top of the stack and leave it there, so calls can follow
 * one another, and SizesOf reads back the size of both parts. Each test starts on the fixture's
 * new VM, where the first table pushed is index 1.
 */
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "core/vm/string.h"
#include "core/vm/table.h"
#include "core/vm/testing.h"
#include "vm_fixture.h"

namespace {

using TableTest = VMTest;

// The table must be on top on entry: the two pushes move it to -3, and SetTableRaw pops both. The
// key is a double so that -0.0 and 0.5 can be passed too.
void SetIntKey(vcState* L, double key, double value) {
    PushNumber(L, key);
    PushNumber(L, value);
    SetTableRaw(L, -3);
}

void SetStringKey(vcState* L, const char* key, double value) {
    PushString(L, key);
    PushNumber(L, value);
    SetTableRaw(L, -3);
}

struct Sizes {
    int array;
    int nodes;
};

Sizes SizesOf(vcState* L, int index) {
    Sizes s{};
    vcTableSizes(L, index, &s.array, &s.nodes);
    return s;
}

TEST_F(TableTest, DenseIntegerKeysFillTheArrayPart) {
    NewTable(L);
    for (int k = 1; k <= 100; k++) SetIntKey(L, k, k * 10);
    Sizes s = SizesOf(L, -1);
    // 128 is the smallest power of two that holds indices 1 to 100.
    EXPECT_EQ(s.array, 128);
    EXPECT_EQ(s.nodes, 0);
    for (int k = 1; k <= 100; k++) {
        GetTableIndexRaw(L, -1, k);
        EXPECT_EQ(GetNumber(L, -1), k * 10);
        SetStackTop(L, -2);
    }
}

TEST_F(TableTest, SparseIntegerKeysStayInTheHashPart) {
    NewTable(L);
    SetIntKey(L, 1000, 1);
    SetIntKey(L, 2000, 2);
    Sizes s = SizesOf(L, -1);
    EXPECT_EQ(s.array, 0);
    // Two keys would fit two nodes, but the hash part grows as soon as its last node is taken,
    // hence 4.
    EXPECT_EQ(s.nodes, 4);
}

TEST_F(TableTest, SixteenthStringKeyGrowsSixteenNodesToThirtyTwo) {
    // The last argument is an exponent: 4 asks for 2^4 = 16 nodes.
    CreateTable(L, 0, 4);
    for (int i = 0; i < 15; i++) {
        SetStringKey(L, ("key" + std::to_string(i)).c_str(), i);
        EXPECT_EQ(SizesOf(L, -1).nodes, 16) << "after key " << i;
    }
    SetStringKey(L, "key15", 15);
    EXPECT_EQ(SizesOf(L, -1).nodes, 32);
    for (int i = 0; i < 16; i++) {
        PushString(L, ("key" + std::to_string(i)).c_str());
        GetTableRaw(L, -2);
        EXPECT_EQ(GetNumber(L, -1), i);
        SetStackTop(L, -2);
    }
}

TEST_F(TableTest, NilKeyIsTheNumberZero) {
    NewTable(L);
    PushNil(L);
    PushString(L, "zero");
    SetTableRaw(L, -3);
    // Read back by the integer 0 and then by nil, so the mapping is checked for reads as well as
    // for the write.
    GetTableIndexRaw(L, -1, 0);
    EXPECT_STREQ(GetString(L, -1), "zero");
    SetStackTop(L, -2);
    PushNil(L);
    GetTableRaw(L, -2);
    EXPECT_STREQ(GetString(L, -1), "zero");
}

// NaN is not equal to itself, so an entry stored under it could not be found again.
TEST_F(TableTest, NaNKeyRaisesTableIndex) {
    NewTable(L);
    EXPECT_EQ(Protect([&] {
                  PushNumber(L, std::nan(""));
                  PushNumber(L, 1);
                  SetTableRaw(L, -3);
              }),
              ERR_TABLEINDEX);
    // The error leaves the key and value pushed; Protect cuts the stack back to the table alone.
    EXPECT_EQ(GetStackTop(L), 1);
}

// The two zeros compare equal but differ in their sign bit, so hashing the raw bytes would
// separate them.
TEST_F(TableTest, NegativeAndPositiveZeroAreOneKey) {
    NewTable(L);
    SetIntKey(L, -0.0, 7);
    SetIntKey(L, 0.5, 8);  // a non-integer key, hashed
    PushNumber(L, 0.0);
    GetTableRaw(L, -2);
    EXPECT_EQ(GetNumber(L, -1), 7);
}

TEST_F(TableTest, InterningGivesOneObjectPerByteSequence) {
    std::string a = "hello";
    std::string b = std::string("hel") + "lo";
    EXPECT_EQ(InternString(L, a.data(), a.size()), InternString(L, b.data(), b.size()));
    const char withNul[] = {'a', 'b', '\0', 'c'};
    // The length is passed explicitly, so the zero byte is part of the string: four bytes here,
    // "ab" below.
    vcString* full = InternString(L, withNul, 4);
    vcString* prefix = InternString(L, withNul, 2);
    EXPECT_NE(full, prefix);
    EXPECT_EQ(full->length, 4u);
}

TEST_F(TableTest, LongStringHashSkipsEverySecondByte) {
    std::string s(40, 'a');
    std::string t = s;
    t[38] = 'b';  // index 38 is not among the hashed bytes 39, 37, ..., 1
    EXPECT_EQ(HashStringBytes(s.data(), s.size()), HashStringBytes(t.data(), t.size()));
    t = s;
    t[39] = 'b';
    EXPECT_NE(HashStringBytes(s.data(), s.size()), HashStringBytes(t.data(), t.size()));
}

TEST_F(TableTest, TraversalSurvivesRemovalOfVisitedEntries) {
    NewTable(L);
    for (int k = 1; k <= 5; k++) SetIntKey(L, k, k);
    for (int i = 0; i < 20; i++) SetStringKey(L, ("s" + std::to_string(i)).c_str(), i);
    std::set<std::string> seen;
    PushNil(L);
    while (GetNextEntry(L, 1)) {
        // GetString would turn a number key into a string in place, and GetNextEntry could then
        // not find it.
        PushValue(L, -2);
        std::string key = GetString(L, -1);  // converts the copy only
        SetStackTop(L, -2);
        EXPECT_TRUE(seen.insert(key).second) << key;
        SetStackTop(L, -2);  // drop the value
        // SetTableRaw pops the key it is given, so it gets a copy and the original stays for the
        // next step.
        PushValue(L, -1);
        PushNil(L);
        SetTableRaw(L, 1);   // remove the visited entry
    }
    EXPECT_EQ(seen.size(), 25u);
    PushNil(L);
    EXPECT_EQ(GetNextEntry(L, 1), 0);
}

TEST_F(TableTest, UnknownTraversalKeyRaises) {
    NewTable(L);
    SetStringKey(L, "a", 1);
    // A key that is not in the table gives the traversal no position to continue from.
    PushString(L, "missing");
    EXPECT_EQ(Protect([&] { GetNextEntry(L, 1); }), ERR_INVNEXTKEY);
}

TEST_F(TableTest, WritingIndexIntoAUsedMetatableTakesEffect) {
    NewTable(L);  // 1: the table
    NewTable(L);  // 2: its metatable
    PushValue(L, 2);
    SetValueMetaTable(L, 1);
    PushString(L, "x");
    GetTable(L, 1);  // caches the absence of "__index"
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    SetStackTop(L, 2);
    NewTable(L);
    SetStringKey(L, "x", 42);
    PushString(L, "__index");
    // Moves the name below the new table, since SetTableRaw expects the key under the value.
    InsertValue(L, -2);
    // This write has to drop the cached absence, or the lookup below would still give nil.
    SetTableRaw(L, 2);
    PushString(L, "x");
    GetTable(L, 1);
    EXPECT_EQ(GetNumber(L, -1), 42);
}

TEST_F(TableTest, ShrinkingRehashMovesArrayEntriesToTheHash) {
    CreateTable(L, 64, 0);
    SetIntKey(L, 64, 1);  // a lone high index in a large array
    // The string keys outgrow the minimal hash part and force a rehash, which finds one of 64
    // array slots in use and gives up the array.
    for (int i = 0; i < 3; i++) SetStringKey(L, ("k" + std::to_string(i)).c_str(), i);
    Sizes s = SizesOf(L, -1);
    EXPECT_EQ(s.array, 0);
    GetTableIndexRaw(L, -1, 64);
    EXPECT_EQ(GetNumber(L, -1), 1);
}

TEST_F(TableTest, OversizedHashPartRaisesTableOverflow) {
    EXPECT_EQ(Protect([&] { CreateTable(L, 0, 25); }), ERR_TABLEOVERFLOW);
}

}  // namespace
