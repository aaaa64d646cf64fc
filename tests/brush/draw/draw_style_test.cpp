// The drawing style commands: what they store, clamp and report.
#include <gtest/gtest.h>

#include "brush/draw/draw_fixture.h"

namespace drawtest {
namespace {

using vctest::Arg;
using vctest::Kept;
using vctest::Pointer;

// The get commands return a style number at stack position 1 and, where there is more to tell, a
// table at position 2; the two helpers look into that table.
class DrawStyle : public DrawTest {
protected:
    // The table must be given by its absolute position, because pushing the key shifts positions
    // counted from the top. The value is dropped again, so the stack height is the same
    // afterwards.
    double FieldOf(int table, const char* key) {
        PushString(L, key);
        GetTableRaw(L, table);
        const double v = GetNumber(L, -1);
        SetStackTop(L, -2);
        return v;
    }
    // Type 0 is nil, a key that is not there. FieldOf alone could not show that a field was left
    // out.
    bool HasField(int table, const char* key) {
        PushString(L, key);
        GetTableRaw(L, table);
        const bool present = GetValueType(L, -1) != 0;
        SetStackTop(L, -2);
        return present;
    }
};

TEST_F(DrawStyle, TheLibraryOpensWithItsDefaults) {
    const vcDrawStyle* s = GetDrawStyle();
    EXPECT_EQ(s->fillStyle, FILLNONE);
    EXPECT_EQ(s->formStyle, 1u);
    EXPECT_EQ(s->borderSize, 2);
    EXPECT_EQ(s->borderColor, 0x0093DDu);
    EXPECT_EQ(s->shadowSize, 4);
    EXPECT_EQ(s->shadowDir, 3);
    EXPECT_EQ(s->lineWidth, 1);
    EXPECT_EQ(s->gradient.style, 2u);
    EXPECT_EQ(s->gradient.startColor, 0x0000FFu);
    // Entry k of the sine table is -sin(k degrees).
    EXPECT_NEAR(GetDrawState()->shapeSinTable[90], -1.0, 1e-12);
    // Unlike the sine table, this one is not negated: cos(180 degrees) is -1, and a negated entry
    // would be +1.
    EXPECT_NEAR(GetDrawState()->shapeCosTable[180], -1.0, 1e-12);
}

TEST_F(DrawStyle, SetFormStyleReadsClampsAndAccumulates) {
    struct Case {
        std::vector<Arg> args;
        int shadowSize, shadowDir, borderSize;
        uint32_t borderColor, form;
    };
    // The shadow size is held to 1 to 64, so 100 becomes 64 and 0 becomes 1. A direction of 9 is
    // ignored and the default 3 stays, while 6 is taken. A form of 17 resets everything to 1.
    const Case cases[] = {
        {{SHADOW, 0x112233, 100}, 64, 3, 2, 0x0093DD, 1 | SHADOW},
        {{SHADOW, 0x112233, 0}, 1, 3, 2, 0x0093DD, 1 | SHADOW},
        {{SHADOW, 0x112233, 4, 9}, 4, 3, 2, 0x0093DD, 1 | SHADOW},
        {{SHADOW, 0x112233, 5, 6}, 5, 6, 2, 0x0093DD, 1 | SHADOW},
        // Four arguments with EDGE read neither colour nor size.
        {{EDGE, 0xFF0000, 7, 5}, 4, 3, 2, 0x0093DD, 1 | EDGE},
        {{EDGE, 0xFF0000, 7}, 4, 3, 7, 0xFF0000, 1 | EDGE},
        {{17}, 4, 3, 2, 0x0093DD, 1},
    };
    for (const Case& c : cases) {
        // Form bits add up from call to call, so without this reset the SHADOW bit of the first
        // rows would still be set in the EDGE rows.
        InitDrawStyle(GetDrawStyle());
        Ok("setformstyle", c.args);
        const vcDrawStyle* s = GetDrawStyle();
        EXPECT_EQ(s->shadowSize, c.shadowSize);
        EXPECT_EQ(s->shadowDir, c.shadowDir);
        EXPECT_EQ(s->borderSize, c.borderSize);
        EXPECT_EQ(s->borderColor, c.borderColor);
        EXPECT_EQ(s->formStyle, c.form);
    }
    InitDrawStyle(GetDrawStyle());
    Ok("setformstyle", {ANTIALIAS});
    Ok("setformstyle", {SHADOW});
    EXPECT_EQ(GetDrawStyle()->formStyle, uint32_t(1 | ANTIALIAS | SHADOW));
    EXPECT_EQ(Call("setformstyle", {ANTIALIAS, 1}), ERR_TOOMANYARGS);
    // The refused call must leave the earlier bits alone: 1 + 16 + 32 = 49.
    EXPECT_EQ(GetDrawStyle()->formStyle, uint32_t(1 | ANTIALIAS | SHADOW));
    Ok("setformstyle", {17});
    EXPECT_EQ(GetDrawStyle()->formStyle, 1u);
}

TEST_F(DrawStyle, GetFormStyleReportsOnlyTheSetBlocks) {
    Ok("setformstyle", {ANTIALIAS});
    Ok("getformstyle");
    // Antialiasing has no settings of its own, so the number comes back without a table.
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(GetNumber(L, 1), 1 | ANTIALIAS);
    Ok("setformstyle", {EDGE, 0x00FF00, 3});
    Ok("getformstyle");
    ASSERT_EQ(GetStackTop(L), 2);
    EXPECT_EQ(FieldOf(2, "bordersize"), 3);
    EXPECT_EQ(FieldOf(2, "bordercolor"), 0x00FF00);
    EXPECT_FALSE(HasField(2, "shadowsize"));
}

TEST_F(DrawStyle, FillStylesStoreTheirArguments) {
    // The test makes no brush 7; the id is stored and reported without being looked up.
    Ok("setfillstyle", {FILLTEXTURE, 7});
    Ok("getfillstyle");
    ASSERT_EQ(GetStackTop(L), 2);
    EXPECT_EQ(GetNumber(L, 1), FILLTEXTURE);
    EXPECT_EQ(FieldOf(2, "brush"), 7);
    EXPECT_EQ(FieldOf(2, "x"), 0);
    EXPECT_EQ(FieldOf(2, "y"), 0);

    // A width of 5 is set first so that the fall back to 1 can be seen, both with the thickness
    // left out and with 0.
    Ok("setlinewidth", {5});
    Ok("setfillstyle", {FILLNONE});
    EXPECT_EQ(GetDrawStyle()->lineWidth, 1);
    Ok("setfillstyle", {FILLNONE, 0});
    EXPECT_EQ(GetDrawStyle()->lineWidth, 1);
    Ok("setfillstyle", {FILLNONE, 4});
    Ok("getfillstyle");
    EXPECT_EQ(FieldOf(2, "thickness"), 4);

    Ok("setfillstyle", {FILLCOLOR});
    Ok("getfillstyle");
    EXPECT_EQ(GetStackTop(L), 1);

    Ok("setfillstyle", {FILLGRADIENT, 3, 0xFF0000, 0x00FF00});
    Ok("getfillstyle");
    EXPECT_EQ(FieldOf(2, "type"), 3);
    EXPECT_EQ(FieldOf(2, "startcolor"), 0xFF0000);
    EXPECT_EQ(FieldOf(2, "endcolor"), 0x00FF00);
}

TEST_F(DrawStyle, RefusedValuesLeaveTheStyleUsable) {
    // An unknown fill style is refused but stays stored.
    EXPECT_EQ(Call("setfillstyle", {9}), ERR_WRONGUSAGE);
    Ok("getfillstyle");
    EXPECT_EQ(GetNumber(L, 1), 9);

    EXPECT_EQ(Call("setlinewidth", {0}), ERR_WRONGUSAGE);
    EXPECT_EQ(GetDrawStyle()->lineWidth, 1);

    // A failed gradient read changes nothing of the gradient: one colour
    // pair, then a centre above 1.
    Ok("setfillstyle", {FILLGRADIENT, 2, 0x0000FF, 0xFFFFFF, 45});
    // A copy by value, whereas after below refers to the live gradient; two references would
    // compare equal whatever happened.
    const vcGradient before = GetDrawStyle()->gradient;
    Kept onePair = Table([&] { SubTable("colors", [&] { Index(0, 0xFF0000), Index(1, 0.0); }); });
    // Style and colours are valid and differ from the stored ones, so storing them before the
    // table is checked would show up below.
    EXPECT_NE(Call("setfillstyle", {FILLGRADIENT, 3, 0x112233, 0x445566, 0, onePair}), 0);
    Kept farCentre = Table([&] { Field("centerx", 2.0); });
    EXPECT_NE(Call("setfillstyle", {FILLGRADIENT, 3, 0x112233, 0x445566, 0, farCentre}), 0);
    const vcGradient& after = GetDrawStyle()->gradient;
    EXPECT_EQ(after.style, before.style);
    EXPECT_EQ(after.startColor, before.startColor);
    EXPECT_EQ(after.endColor, before.endColor);
    EXPECT_EQ(after.angle, before.angle);
    EXPECT_EQ(after.centerX, before.centerX);
    EXPECT_EQ(after.stopCount, before.stopCount);
}

}  // namespace
}  // namespace drawtest
