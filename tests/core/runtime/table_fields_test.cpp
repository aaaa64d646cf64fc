/*
 * Checks the helpers that read typed fields from a script's options table and write fields into a
 * result table. A reader returns 1 and fills its output when the field is present, returns 0 and
 * leaves the output alone when it is missing, and raises a script error on a wrong type, which the
 * tests catch with Protect. The failing field's name is kept in the error state for the message.
 * The fixture keeps the options table at stack index 1, and many tests check that the stack height
 * is unchanged afterwards.
 */
#include <cstring>
#include <string>

#include "core/errors/error_messages.h"
#include "core/errors/error_state.h"
#include "core/runtime/table_fields.h"
#include "core/vm/buffer.h"
#include "core/vm/vm_fixture.h"

namespace {

class TableFieldsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ResetErrorState();
        // The table field state holds the layer lookup function that a test may install, so it is
        // reset before and after each test.
        ResetTableFieldState();
        NewTable(L);  // argument 1: the options table
    }
    void TearDown() override {
        ResetTableFieldState();
        VMTest::TearDown();
    }
    // Index 1 counts from the bottom of the stack, so it still names the options table after the
    // key and value are pushed.
    void SetNumber(const char* field, double v) {
        PushString(L, field);
        PushNumber(L, v);
        SetTable(L, 1);
    }
    void SetText(const char* field, const char* v) {
        PushString(L, field);
        PushString(L, v);
        SetTable(L, 1);
    }
    // Only the code is passed in; the field name in the text comes from the error state, so call
    // this before another failure replaces it.
    std::string Message(vcErrorCode code) {
        char text[256];
        FormatErrorMessage(code, text, sizeof text);
        return text;
    }
};

TEST_F(TableFieldsTest, MissingFieldsLeaveDefaults) {
    double d = 1.5;
    int32_t i = -7;
    uint32_t u = 9;
    char buffer[8] = "keep";
    vcObjectId id = {3, nullptr};
    // A missing field does not even set present to 0, so callers must initialise it themselves.
    int present = 5;
    EXPECT_EQ(GetTableFieldNumber(L, 1, "x", &d, &present), 0);
    EXPECT_EQ(GetTableFieldInt(L, 1, "x", &i, &present), 0);
    EXPECT_EQ(GetTableFieldUInt(L, 1, "x", &u, &present), 0);
    EXPECT_EQ(GetTableFieldString(L, 1, "x", buffer, sizeof buffer, &present), 0);
    EXPECT_EQ(GetTableFieldObjectId(L, 1, "x", &id, &present), 0);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 9u);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(id.number, 3);
    EXPECT_EQ(present, 5);
    EXPECT_EQ(GetStackTop(L), 1);
}

TEST_F(TableFieldsTest, EachFieldType) {
    int x;
    SetNumber("X", 12.75);
    SetNumber("Neg", -3.9);
    SetNumber("Color", 4294967295.0);
    SetText("Title", "abcdef");
    SetText("Y", "40");
    PushString(L, "Id");
    PushLightUserData(L, &x);
    SetTable(L, 1);
    SetNumber("Num", 6);

    int present = 0;
    double d = 0;
    EXPECT_EQ(GetTableFieldNumber(L, 1, "X", &d, &present), 1);
    EXPECT_EQ(d, 12.75);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(GetTableFieldNumber(L, 1, "Y", &d, nullptr), 1);  // a numeric string
    EXPECT_EQ(d, 40);
    int32_t i = 0;
    EXPECT_EQ(GetTableFieldInt(L, 1, "Neg", &i, nullptr), 1);
    // Fractions are cut toward zero, so -3.9 becomes -3 and not -4.
    EXPECT_EQ(i, -3);
    uint32_t u = 0;
    EXPECT_EQ(GetTableFieldUInt(L, 1, "Color", &u, nullptr), 1);
    // The value lies above the signed 32-bit range and must not be clamped or turned negative.
    EXPECT_EQ(u, 0xFFFFFFFFu);

    char small[4] = "zzz";
    // Text that does not fit is cut without an error: a size of 4 leaves room for three characters
    // and the terminator.
    EXPECT_EQ(GetTableFieldString(L, 1, "Title", small, sizeof small, nullptr), 1);
    EXPECT_STREQ(small, "abc");
    char none[1] = {'q'};
    // With size 0 not even a terminator is written, yet the field still counts as present.
    EXPECT_EQ(GetTableFieldString(L, 1, "Title", none, 0, nullptr), 1);
    EXPECT_EQ(none[0], 'q');
    char text[8];
    EXPECT_EQ(GetTableFieldString(L, 1, "X", text, sizeof text, nullptr), 1);
    EXPECT_STREQ(text, "12.75");

    vcObjectId id{};
    EXPECT_EQ(GetTableFieldObjectId(L, 1, "Id", &id, nullptr), 1);
    EXPECT_TRUE((id == vcObjectId{0, &x}));
    // The same id variable is reused, so the read must also clear the pointer left by the one
    // before.
    EXPECT_EQ(GetTableFieldObjectId(L, 1, "Num", &id, nullptr), 1);
    EXPECT_TRUE((id == vcObjectId{6, nullptr}));

    // The reader stores the value in the registry and hands back a reference. The caller owns that
    // reference and has to release it with ReleaseRef.
    int ref = VM_NOREF;
    EXPECT_EQ(GetTableFieldRef(L, 1, "Title", &ref, nullptr), 1);
    EXPECT_NE(ref, VM_NOREF);
    GetTableIndexRaw(L, VM_REGISTRYINDEX, ref);
    EXPECT_STREQ(GetString(L, -1), "abcdef");
    // Drops the value that GetTableIndexRaw pushed, so the final check measures the reader alone.
    SetStackTop(L, 1);
    ReleaseRef(L, VM_REGISTRYINDEX, ref);
    EXPECT_EQ(GetStackTop(L), 1);
}

TEST_F(TableFieldsTest, WrongTypesNameTheField) {
    PushString(L, "Visible");
    PushBoolean(L, 0);  // false is present
    SetTable(L, 1);
    PushString(L, "Text");
    NewTable(L);
    SetTable(L, 1);
    struct Case {
        const char* what;
        int (*read)(vcState*);
        vcErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {"number", [](vcState* L) { double d; return GetTableFieldNumber(L, 1, "Visible", &d, nullptr); },
         ERR_NUMTABLEARG, "Number expected in table argument \"Visible\"!"},
        {"int", [](vcState* L) { int32_t v; return GetTableFieldInt(L, 1, "Visible", &v, nullptr); },
         ERR_NUMTABLEARG, "Number expected in table argument \"Visible\"!"},
        {"uint", [](vcState* L) { uint32_t v; return GetTableFieldUInt(L, 1, "Text", &v, nullptr); },
         ERR_NUMTABLEARG, "Number expected in table argument \"Text\"!"},
        {"string", [](vcState* L) { char b[4]; return GetTableFieldString(L, 1, "Text", b, 4, nullptr); },
         ERR_STRTABLEARG, "String expected in table argument \"Text\"!"},
        {"id", [](vcState* L) { vcObjectId v; return GetTableFieldObjectId(L, 1, "Visible", &v, nullptr); },
         ERR_NUMTABLEARG, "Number expected in table argument \"Visible\"!"},
        {"layer", [](vcState* L) { uint32_t v; return GetTableFieldLayer(L, 1, "Visible", &v, nullptr); },
         ERR_WRONGUSAGE, nullptr},
    };
    for (const Case& c : cases) {
        // Clears the previous case's error, so the message checked below can only come from this
        // one.
        ResetErrorState();
        // The readers do not return on a wrong type; Protect catches the raised error, returns its
        // code and leaves the stack at its old height.
        EXPECT_EQ(Protect([&] { c.read(L); }), c.code) << c.what;
        if (c.message) {
            EXPECT_EQ(Message(c.code), c.message) << c.what;
        }
        EXPECT_EQ(GetStackTop(L), 1);
    }
}

// The sign of the result carries the unit: "50%" is stored as -50 and a plain 50 as 50. Zero
// percent and plain zero therefore both read as 0.
TEST_F(TableFieldsTest, Percentages) {
    struct Case {
        const char* text;  // null: the number 50.7
        int allow;
        vcErrorCode code;
        int32_t out;
    };
    // Fractions are cut here as well, so 50.7 gives 50 and "99.9%" gives -99. The allow flag lifts
    // only the upper limit: "101%" passes with it, while "-5%" fails all the same. A lone "%" has
    // no number and is refused.
    const Case cases[] = {
        {"50%", 0, 0, -50},   {"50", 0, 0, 50},      {nullptr, 0, 0, 50},
        {"0%", 0, 0, 0},      {"101%", 0, ERR_PERCENTFORMATSTR, 0},
        {"101%", 1, 0, -101}, {"-5%", 1, ERR_PERCENTFORMATSTR, 0},
        {"%", 0, ERR_PERCENTFORMATSTR, 0}, {"99.9%", 0, 0, -99},
    };
    for (const Case& c : cases) {
        if (c.text) {
            SetText("Transparency", c.text);
        } else {
            SetNumber("Transparency", 50.7);
        }
        // An unlikely start value, so a successful call that wrote nothing would be noticed.
        int32_t out = 12345;
        vcErrorCode code =
            Protect([&] { GetTableFieldPercent(L, 1, "Transparency", c.allow, &out, nullptr); });
        EXPECT_EQ(code, c.code) << (c.text ? c.text : "number");
        if (code == 0) {
            EXPECT_EQ(out, c.out) << (c.text ? c.text : "number");
        }
    }
    // The last failure was the lone "%"; the successful read after it has not disturbed the stored
    // field name.
    EXPECT_EQ(Message(ERR_PERCENTFORMATSTR), "Invalid percent format in table argument \"Transparency\"!");
}

TEST_F(TableFieldsTest, PercentNumbers) {
    SetText("Width", "50%");
    SetText("Bad", "150%");
    double out = 0;
    int fraction = -1;
    // With a base of 640, "50%" resolves at once to 320 and fraction is 0. With a base of 0 there
    // is nothing to scale, so the result is 0.5 and fraction is 1, telling the caller to apply it
    // later.
    EXPECT_EQ(GetTableFieldPercentNum(L, 1, "Width", 640, 0, &out, &fraction, nullptr), 1);
    EXPECT_EQ(out, 320);
    EXPECT_EQ(fraction, 0);
    EXPECT_EQ(GetTableFieldPercentNum(L, 1, "Width", 0, 0, &out, &fraction, nullptr), 1);
    EXPECT_EQ(out, 0.5);
    EXPECT_EQ(fraction, 1);
    EXPECT_EQ(Protect([&] { GetTableFieldPercentNum(L, 1, "Bad", 640, 0, &out, nullptr, nullptr); }),
              ERR_PERCENTFORMAT);
    EXPECT_EQ(GetErrorState()->errorArgument, -1);
}

TEST_F(TableFieldsTest, TransformMatrix) {
    // Replaces the field with a table holding 1, 2, 3 and so on at consecutive integer keys from
    // first. The new table is at -2 during each store because the number lies above it.
    auto setMatrix = [&](int first, int count) {
        PushString(L, "transform");
        NewTable(L);
        for (int k = 0; k < count; k++) {
            PushNumber(L, k + 1);
            SetTableIndexRaw(L, -2, first + k);
        }
        SetTable(L, 1);
    };
    double m[4] = {0, 0, 0, 0};
    setMatrix(0, 4);
    EXPECT_EQ(GetTableFieldMatrix(L, 1, "transform", m, nullptr), 1);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[3], 4);
    EXPECT_EQ(GetStackTop(L), 1);
    // Keys 0 to 2 are filled, so key 3 is missing.
    setMatrix(0, 3);
    EXPECT_EQ(Protect([&] { GetTableFieldMatrix(L, 1, "transform", m, nullptr); }), ERR_MISSINGPARAMTR);
    // Four entries are not enough by themselves: they must sit at keys 0 to 3, and a table counted
    // from 1 lacks key 0.
    setMatrix(1, 4);
    EXPECT_EQ(Protect([&] { GetTableFieldMatrix(L, 1, "transform", m, nullptr); }), ERR_MISSINGPARAMTR);
    SetText("transform", "no");
    EXPECT_EQ(Protect([&] { GetTableFieldMatrix(L, 1, "transform", m, nullptr); }), ERR_TABEXPECTED);
    EXPECT_EQ(GetErrorState()->errorArgument, -1);
    // A non-number entry names the field.
    PushString(L, "transform");
    NewTable(L);
    for (int k = 0; k < 4; k++) {
        PushBoolean(L, 1);
        SetTableIndexRaw(L, -2, k);
    }
    SetTable(L, 1);
    // An entry of the wrong type gives a different error from an absent one, and the message names
    // the matrix field, not the entry's key.
    EXPECT_EQ(Protect([&] { GetTableFieldMatrix(L, 1, "transform", m, nullptr); }), ERR_NUMTABLEARG);
    EXPECT_EQ(Message(ERR_NUMTABLEARG), "Number expected in table argument \"transform\"!");
}

// Returns 0 for an unknown name, which the reader turns into ERR_FINDLAYER, so 0 cannot serve as a
// layer number here.
int FindTestLayer(const char* name) {
    return std::strcmp(name, "Background") == 0 ? 3 : 0;
}

TEST_F(TableFieldsTest, Layers) {
    SetNumber("Layer", 2.7);
    SetText("Named", "Background");
    SetText("Unknown", "Sky");
    uint32_t out = 0;
    EXPECT_EQ(GetTableFieldLayer(L, 1, "Layer", &out, nullptr), 1);
    // A numeric layer is cut to a whole number, 2.7 to 2, and needs no lookup function.
    EXPECT_EQ(out, 2u);
    // Without a layer engine no name is found.
    EXPECT_EQ(Protect([&] { GetTableFieldLayer(L, 1, "Named", &out, nullptr); }), ERR_FINDLAYER);
    GetTableFieldState()->findLayerByName = FindTestLayer;
    EXPECT_EQ(GetTableFieldLayer(L, 1, "Named", &out, nullptr), 1);
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(Protect([&] { GetTableFieldLayer(L, 1, "Unknown", &out, nullptr); }), ERR_FINDLAYER);
    // Unlike the type errors, this message shows the field's value, "Sky", and not its key,
    // "Unknown".
    EXPECT_EQ(Message(ERR_FINDLAYER), "Cannot find layer \"Sky\" in current BGPic!");
}

TEST_F(TableFieldsTest, RelativeTableIndex) {
    SetNumber("X", 5);
    PushNumber(L, 0);
    PushValue(L, 1);  // the table at -1
    double d = 0;
    // A reader that pushes the key before the lookup has to allow for the shift, because -1 would
    // then mean the key and no longer the table.
    EXPECT_EQ(GetTableFieldNumber(L, -1, "X", &d, nullptr), 1);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(GetStackTop(L), 3);
}

TEST_F(TableFieldsTest, MetamethodsApply) {
    // A metatable whose __index table supplies the field.
    NewTable(L);
    PushString(L, "__index");
    NewTable(L);
    PushString(L, "X");
    PushNumber(L, 8);
    // The first call stores X in the inner table and pops the pair. That leaves the inner table on
    // top as the value for "__index", which the second call stores in the metatable.
    SetTable(L, -3);
    SetTable(L, -3);
    SetValueMetaTable(L, 1);
    double d = 0;
    // The options table itself has no X, so this passes only if the reader's lookup honours
    // __index and is not a raw one.
    EXPECT_EQ(GetTableFieldNumber(L, 1, "X", &d, nullptr), 1);
    EXPECT_EQ(d, 8);
}

TEST_F(TableFieldsTest, Writers) {
    // The writers take no index: they fill the table on top of the stack, which is at index 2
    // here.
    NewTable(L);
    SetTableFieldString(L, "name", "abc");
    // A null string writes no field at all, so the read further down reports it as missing.
    SetTableFieldString(L, "nothing", nullptr);
    SetTableFieldNumber(L, "half", 0.5);
    SetTableFieldInt(L, "neg", -3);
    SetTableFieldUInt(L, "color", 0xFFFFFFFFu);
    SetTableFieldObjectId(L, "id", {4, nullptr});
    EXPECT_EQ(GetStackTop(L), 2);
    char text[8];
    double d = 0;
    int32_t i = 0;
    uint32_t u = 0;
    vcObjectId id{};
    EXPECT_EQ(GetTableFieldString(L, 2, "name", text, sizeof text, nullptr), 1);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(GetTableFieldNumber(L, 2, "nothing", &d, nullptr), 0);
    EXPECT_EQ(GetTableFieldNumber(L, 2, "half", &d, nullptr), 1);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(GetTableFieldInt(L, 2, "neg", &i, nullptr), 1);
    EXPECT_EQ(i, -3);
    // Read as a plain number to show that the unsigned value was stored as 4294967295 and not as
    // -1.
    EXPECT_EQ(GetTableFieldNumber(L, 2, "color", &d, nullptr), 1);
    EXPECT_EQ(d, 4294967295.0);
    EXPECT_EQ(GetTableFieldUInt(L, 2, "color", &u, nullptr), 1);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(GetTableFieldObjectId(L, 2, "id", &id, nullptr), 1);
    EXPECT_EQ(id.number, 4);
}

}  // namespace
