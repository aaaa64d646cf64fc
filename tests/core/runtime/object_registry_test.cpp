/*
 * Checks the process-wide registry that finds a record by its type number and two-word id. Callers
 * register the address of a list head, hang records on that list, and FindObject,
 * CountObjectsOfType and GetObjectTypeByPointer then walk the registered lists. A list may carry a
 * test that hides records from those walks, and plugin types register a list together with a name
 * and a handler. The records here are local variables, linked into the lists by pointer.
 * FreeObjectRegistry runs around each test, so lists and type numbers from one test do not reach
 * the next.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/object_registry.h"

namespace {

struct TestObject : vcObjectHeader {
    int payload;
};

class ObjectRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { FreeObjectRegistry(); }
    void TearDown() override { FreeObjectRegistry(); }

    // Appends at the tail, as libraries do.
    static void Append(vcObjectHeader** head, TestObject* o) {
        while (*head) head = &(*head)->next;
        *head = o;
    }

    TestObject Make(uint32_t type, int32_t number, int automatic) {
        TestObject o{};
        SetObjectHeaderId(&o, type, number, automatic);
        return o;
    }
};

TEST_F(ObjectRegistryTest, FindsByTypeAndBothIdWords) {
    vcObjectHeader* brushes = nullptr;
    vcObjectHeader* mixed = nullptr;
    // The registry is given the head's address while the list is still empty; records appended
    // later are found without registering again.
    ASSERT_EQ(RegisterObjectList(&brushes), 0);
    ASSERT_EQ(RegisterObjectList(&mixed), 0);
    TestObject b5 = Make(OBJTYPE_BRUSH, 5, 0);
    TestObject bAuto = Make(OBJTYPE_BRUSH, 5, 1);
    TestObject s5 = Make(OBJTYPE_SAMPLE, 5, 0);
    TestObject m5 = Make(OBJTYPE_MUSIC, 5, 0);
    Append(&brushes, &b5);
    Append(&brushes, &bAuto);
    Append(&mixed, &s5);
    Append(&mixed, &m5);

    // Asking for an automatic id discards the number 5: the id becomes number 0 plus the record's
    // own address.
    EXPECT_EQ(bAuto.idNumber, 0);
    EXPECT_EQ(bAuto.idPointer, &bAuto);
    EXPECT_EQ(FindObject(OBJTYPE_BRUSH, {5, nullptr}), &b5);
    EXPECT_EQ(FindObject(OBJTYPE_BRUSH, {0, &bAuto}), &bAuto);
    // Both words must match in one record. The number 5 fits b5 and the pointer fits bAuto, but no
    // brush has the two together.
    EXPECT_EQ(FindObject(OBJTYPE_BRUSH, {5, &bAuto}), nullptr);
    // Lists are searched whatever types they hold.
    EXPECT_EQ(FindObject(OBJTYPE_MUSIC, {5, nullptr}), &m5);
    EXPECT_EQ(FindObject(OBJTYPE_ANIM, {5, nullptr}), nullptr);
    EXPECT_FALSE((vcObjectId{5, nullptr} == vcObjectId{0, &bAuto}));

    EXPECT_EQ(CountObjectsOfType(OBJTYPE_BRUSH), 2);
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_SAMPLE), 1);
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_ANIM), 0);

    EXPECT_EQ(GetObjectTypeByPointer(&bAuto), OBJTYPE_BRUSH);
    EXPECT_EQ(GetObjectTypeByPointer(nullptr), -1);  // records with pointer 0 exist
    // The lookup compares the stored idPointer, not the record's address, so a record with a
    // numbered id cannot be found this way.
    EXPECT_EQ(GetObjectTypeByPointer(&b5), -1);
}

// Records a library keeps only for holders (freed by the script while a
// layer still uses them) answer as gone to every walk for the script; the
// holders still find theirs by its automatic id.
TEST_F(ObjectRegistryTest, KeptRecordsAreGoneForTheScript) {
    struct Kept : vcObjectHeader {
        bool kept;
    };
    vcObjectList list;
    // The test returns true for records to hide. It casts each header to Kept, so nothing but Kept
    // records may be put on this list.
    ASSERT_EQ(RegisterObjectList(&list, [](const vcObjectHeader* h) { return static_cast<const Kept*>(h)->kept; }), 0);
    vcObjectHeader* plain = nullptr;
    ASSERT_EQ(RegisterObjectList(&plain), 0);
    Kept live{}, keptAuto{}, keptNumbered{};
    SetObjectHeaderId(&live, OBJTYPE_VIDEO, 1, 0);
    SetObjectHeaderId(&keptAuto, OBJTYPE_VIDEO, 0, 1);
    SetObjectHeaderId(&keptNumbered, OBJTYPE_VIDEO, 2, 0);
    keptAuto.kept = keptNumbered.kept = true;
    for (Kept* k : {&live, &keptAuto, &keptNumbered}) AppendObjectToList(&list, k);
    // A list without a test keeps nothing back.
    TestObject other = Make(OBJTYPE_VIDEO, 3, 1);
    // Writing the head variable is enough to link a single record, since the registry reads the
    // list through its address.
    plain = &other;

    EXPECT_EQ(FindObject(OBJTYPE_VIDEO, {1, nullptr}), &live);
    EXPECT_EQ(FindObject(OBJTYPE_VIDEO, {0, &keptAuto}), nullptr);
    EXPECT_EQ(FindObject(OBJTYPE_VIDEO, {2, nullptr}), nullptr);
    EXPECT_EQ(FindObjectOrKept(OBJTYPE_VIDEO, {0, &keptAuto}), &keptAuto);
    EXPECT_EQ(FindObjectOrKept(OBJTYPE_VIDEO, {2, nullptr}), &keptNumbered);
    EXPECT_EQ(FindObject(OBJTYPE_VIDEO, {0, &other}), &other);
    // Counts live and other; the two kept records are skipped.
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_VIDEO), 2);
    EXPECT_EQ(GetObjectTypeByPointer(&keptAuto), -1);
    EXPECT_EQ(GetObjectTypeByPointer(&other), OBJTYPE_VIDEO);

    // Once its holder lets go of it, the record answers as any other.
    keptAuto.kept = false;
    // The test is asked anew at each walk, so clearing the flag takes effect without touching the
    // list. The count rises from 2 to 3 while keptNumbered stays hidden.
    EXPECT_EQ(FindObject(OBJTYPE_VIDEO, {0, &keptAuto}), &keptAuto);
    EXPECT_EQ(GetObjectTypeByPointer(&keptAuto), OBJTYPE_VIDEO);
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_VIDEO), 3);
    ClearObjectList(&list);
}

// The handler is a plain function without a context argument, so it reports what it received
// through these globals.
int seenA, seenCalls;
void* seenB;
int AttributeHandler(vcState*, int a, void* b) {
    seenA = a;
    seenB = b;
    ++seenCalls;
    return 77;
}

TEST_F(ObjectRegistryTest, PluginTypesNumberedFrom61) {
    vcObjectHeader* builtin = nullptr;
    vcObjectHeader* widgets = nullptr;
    vcObjectHeader* gadgets = nullptr;
    int32_t code1 = 0, code2 = 0;
    ASSERT_EQ(RegisterObjectList(&builtin), 0);
    // A list registered without a type takes no plugin number, so the first plugin type still gets
    // 61.
    EXPECT_EQ(GetPluginObjectTypeCount(), 0);
    ASSERT_EQ(RegisterObjectType(&widgets, "Widget", AttributeHandler, &code1, 0), 0);
    ASSERT_EQ(RegisterObjectType(&gadgets, "Gadget", nullptr, &code2, 0), 0);
    EXPECT_EQ(code1, 61);
    EXPECT_EQ(code2, 62);
    EXPECT_EQ(GetPluginObjectTypeCount(), 2);
    EXPECT_STREQ(GetObjectTypeName(61), "Widget");
    EXPECT_STREQ(GetObjectTypeName(62), "Gadget");
    EXPECT_EQ(GetObjectTypeName(OBJTYPE_BRUSH), nullptr);

    TestObject w = Make(61, 1, 0);
    widgets = &w;
    EXPECT_EQ(FindObject(61, {1, nullptr}), &w);

    seenCalls = 0;
    int record = 0;
    EXPECT_EQ(CallObjectTypeHandler(nullptr, 61, 12, &record), 77);
    EXPECT_EQ(seenA, 12);
    EXPECT_EQ(seenB, &record);
    // Gadget was registered with a null handler and brushes are not a plugin type. Both give
    // ERR_WRONGUSAGE, and seenCalls staying at 1 shows that Widget's handler was not called in
    // their place.
    EXPECT_EQ(CallObjectTypeHandler(nullptr, 62, 12, &record), ERR_WRONGUSAGE);
    EXPECT_EQ(CallObjectTypeHandler(nullptr, OBJTYPE_BRUSH, 12, &record), ERR_WRONGUSAGE);
    EXPECT_EQ(seenCalls, 1);

    // Shutdown frees the entries and numbering starts again.
    FreeObjectRegistry();
    // The variable widgets still points to w, so the null result shows that the registry forgot
    // the list, not that the list was emptied.
    EXPECT_EQ(FindObject(61, {1, nullptr}), nullptr);
    EXPECT_EQ(GetPluginObjectTypeCount(), 0);
    // The handler and the variable receiving the new type number may both be null.
    ASSERT_EQ(RegisterObjectType(&widgets, "Widget", nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetPluginObjectTypeCount(), 1);
}

}  // namespace
