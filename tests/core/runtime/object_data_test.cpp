/*
 * Checks a linked list of named entries whose values live in the VM registry, each entry holding
 * the reference to its value. Put stores a value through the stack, while Value and Names read the
 * list back for comparison. Freeing entries needs a live VM state, so the fixture frees its two
 * lists before the VM goes. Copied entries have references of their own, so the source can be
 * freed without losing the copies' values.
 */
#include <string>
#include <vector>

#include "core/runtime/object_data.h"
#include "core/vm/buffer.h"
#include "core/vm/gc.h"
#include "core/vm/vm_fixture.h"

namespace {

class ObjectDataTest : public VMTest {
protected:
    void TearDown() override {
        FreeObjectDataEntries(L, list);
        FreeObjectDataEntries(L, copy);
        VMTest::TearDown();
    }

    void Put(const char* name, const char* value) {
        PushString(L, value);
        // Index -1 is the value just pushed; storing it leaves it on the stack, so the next line
        // drops it.
        ASSERT_EQ(PutObjectDataEntry(L, name, -1, &list), 0);
        SetStackTop(L, -2);
    }
    std::string Value(vcObjectDataEntry* e) {
        // A value that is not a string comes back as "<nil>", so a lost reference shows up as a
        // plain mismatch in the comparison.
        GetTableIndexRaw(L, VM_REGISTRYINDEX, e->ref);
        std::string s = GetValueType(L, -1) == VMT_STRING ? GetString(L, -1) : "<nil>";
        SetStackTop(L, -2);
        return s;
    }
    std::string Names(vcObjectDataEntry* l) {
        std::string s;
        for (vcObjectDataEntry* e = l; e; e = NextObjectDataEntry(e)) s += std::string(e->name) + ";";
        return s;
    }

    vcObjectDataEntry* list = nullptr;
    vcObjectDataEntry* copy = nullptr;
};

TEST_F(ObjectDataTest, NamesIgnoreCaseAndKeepTheirPlace) {
    Put("Key", "first");
    Put("Other", "x");
    Put("KEY", "second");
    EXPECT_EQ(Names(list), "Key;Other;");
    vcObjectDataEntry* e = FindObjectDataEntry(list, "key");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Value(e), "second");
    EXPECT_EQ(FindObjectDataEntry(list, "missing"), nullptr);
}

TEST_F(ObjectDataTest, ValuesSurviveCollection) {
    PushString(L, "payload");
    PushString(L, "-tail");
    ConcatValues(L, 2);  // a fresh string only the reference keeps alive
    ASSERT_EQ(PutObjectDataEntry(L, "data", -1, &list), 0);
    SetStackTop(L, 0);
    FullCollect(L);
    EXPECT_EQ(Value(list), "payload-tail");
}

TEST_F(ObjectDataTest, RemoveFromAnyPlace) {
    for (const char* n : {"a", "b", "c", "d"}) Put(n, n);
    // The removals cover the middle, the head, the tail, a missing name and finally the sole
    // entry, which has to set the list pointer back to null.
    EXPECT_EQ(RemoveObjectDataEntry(L, &list, "C"), 1);
    EXPECT_EQ(Names(list), "a;b;d;");
    EXPECT_EQ(RemoveObjectDataEntry(L, &list, "a"), 1);
    EXPECT_EQ(RemoveObjectDataEntry(L, &list, "d"), 1);
    EXPECT_EQ(Names(list), "b;");
    EXPECT_EQ(RemoveObjectDataEntry(L, &list, "zz"), 0);
    EXPECT_EQ(RemoveObjectDataEntry(L, &list, "b"), 1);
    EXPECT_EQ(list, nullptr);
}

TEST_F(ObjectDataTest, CopyDuplicatesReferencesInOrder) {
    Put("one", "1");
    Put("two", "2");
    PushString(L, "existing");
    ASSERT_EQ(PutObjectDataEntry(L, "zero", -1, &copy), 0);
    ASSERT_EQ(CopyObjectDataEntries(L, list, &copy), 0);
    EXPECT_EQ(Names(copy), "zero;one;two;");
    vcObjectDataEntry* one = FindObjectDataEntry(copy, "one");
    EXPECT_NE(one->ref, list->ref);
    EXPECT_EQ(Value(one), "1");
    // Freeing the source leaves the copies' values alive.
    FreeObjectDataEntries(L, list);
    // The entries are gone, and TearDown would otherwise free them a second time.
    list = nullptr;
    SetStackTop(L, 0);
    FullCollect(L);
    EXPECT_EQ(Value(FindObjectDataEntry(copy, "two")), "2");
}

TEST_F(ObjectDataTest, CopyOntoItselfEnds) {
    Put("a", "1");
    Put("b", "2");
    // Source and target are one list, so a copy loop that ran until next is null would chase the
    // entries it appends. It has to stop at the last original one.
    ASSERT_EQ(CopyObjectDataEntries(L, list, &list), 0);
    EXPECT_EQ(Names(list), "a;b;a;b;");
}

}  // namespace
