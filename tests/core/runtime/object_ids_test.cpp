/*
 * Checks how object ids pass between the VM stack and vcObjectId, and how the ids of one type are
 * gathered from the registered lists. An id is either a number with a null pointer or a pointer
 * with number 0; on the stack these become a number or a light userdata. The registry is reached
 * without a VM state, so the fixture empties it around each case. It also resets the error state
 * first, because one case reads the recorded argument.
 */
#include "core/runtime/object_ids.h"
#include "core/errors/error_state.h"
#include "core/vm/api.h"
#include "core/vm/vm_fixture.h"

namespace {

class ObjectIdsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        FreeObjectRegistry();
        ResetErrorState();
    }
    void TearDown() override {
        FreeObjectRegistry();
        VMTest::TearDown();
    }
};

TEST_F(ObjectIdsTest, CheckObjectIdForms) {
    struct Case {
        const char* what;
        void (*push)(vcState*);
        int32_t number;
    };
    // Numbers lose their fraction towards zero, 3.9 to 3 and -2.5 to -2, and 1e12 is held at
    // INT32_MAX. Nil counts as id 0 and the string "7" as 7.
    const Case cases[] = {
        {"nil", [](vcState* L) { PushNil(L); }, 0},
        {"string", [](vcState* L) { PushString(L, "7"); }, 7},
        {"positive", [](vcState* L) { PushNumber(L, 3.9); }, 3},
        {"negative", [](vcState* L) { PushNumber(L, -2.5); }, -2},
        {"huge", [](vcState* L) { PushNumber(L, 1e12); }, INT32_MAX},
    };
    for (const Case& c : cases) {
        SetStackTop(L, 0);
        c.push(L);
        vcObjectId id = CheckObjectId(L, 1);
        EXPECT_EQ(id.number, c.number) << c.what;
        EXPECT_EQ(id.pointer, nullptr) << c.what;
    }
    int x;
    // The last case's value still fills slot 1, so this one lands at 2 and the boolean below at 3.
    PushLightUserData(L, &x);
    EXPECT_TRUE((CheckObjectId(L, 2) == vcObjectId{0, &x}));
    PushBoolean(L, 1);
    EXPECT_EQ(Protect([&] { CheckObjectId(L, 3); }), ERR_NUMEXPECTED);
    EXPECT_EQ(GetErrorState()->errorArgument, 3);
}

TEST_F(ObjectIdsTest, PushAndRoundTrip) {
    int x;
    EXPECT_EQ(PushObjectId(L, {0, &x}), 1);
    EXPECT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    EXPECT_TRUE((CheckObjectId(L, -1) == vcObjectId{0, &x}));
    PushObjectId(L, {-4, nullptr});
    EXPECT_EQ(GetValueType(L, -1), VMT_NUMBER);
    EXPECT_EQ(GetNumber(L, -1), -4);

    NewTable(L);
    SetTableFieldObjectId(L, "id", {9, nullptr});
    EXPECT_EQ(GetStackTop(L), 3);
    PushString(L, "id");
    GetTable(L, -2);
    EXPECT_EQ(GetNumber(L, -1), 9);
}

TEST_F(ObjectIdsTest, IdsOfAType) {
    struct Rec : vcObjectHeader {};
    vcObjectHeader* listA = nullptr;
    vcObjectHeader* listB = nullptr;
    ASSERT_EQ(RegisterObjectList(&listA), 0);
    ASSERT_EQ(RegisterObjectList(&listB), 0);
    Rec a1{}, a2{}, b1{}, other{};
    SetObjectHeaderId(&a1, OBJTYPE_FILE, 3, 0);
    SetObjectHeaderId(&a2, OBJTYPE_FILE, 0, 1);
    SetObjectHeaderId(&other, OBJTYPE_DIRECTORY, 1, 0);
    SetObjectHeaderId(&b1, OBJTYPE_FILE, 8, 0);
    // The lists were registered by the address of their head pointer while empty, so records
    // linked afterwards are still seen.
    listA = &a1;
    a1.next = &other;
    other.next = &a2;
    listB = &b1;

    NewTable(L);
    EXPECT_EQ(PushObjectIdsOfType(L, OBJTYPE_ANIM), 0);
    PushNil(L);
    EXPECT_EQ(GetNextEntry(L, -2), 0);  // still empty

    EXPECT_EQ(PushObjectIdsOfType(L, OBJTYPE_FILE), 3);
    // Each value read stays on the stack, so the table moves down from -1 to -3. The ids are
    // stored from index 0: a1, a2, then b1 from the second list, with the directory passed over.
    GetTableIndexRaw(L, -1, 0);
    EXPECT_EQ(GetNumber(L, -1), 3);
    GetTableIndexRaw(L, -2, 1);
    EXPECT_EQ(GetUserData(L, -1), &a2);
    GetTableIndexRaw(L, -3, 2);
    EXPECT_EQ(GetNumber(L, -1), 8);
}

}  // namespace
