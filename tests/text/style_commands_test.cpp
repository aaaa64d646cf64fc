// The text style commands: flags that add up, clamped sizes, the colour
// word and what GetFontStyle reports.
#include <gtest/gtest.h>

#include "text/text_style.h"
#include "text_fixture.h"

namespace texttest {
namespace {

// Drives the style commands as a script would and compares the shared text style with what the
// getters return. Styles accumulate over calls within a test, so each case here first goes back to
// NORMAL. A call that includes NORMAL drops the other flags, even those passed with it.
TEST_F(TextTest, StyleFlagsAddUpUntilNormal) {
    struct Case {
        std::vector<int> styles;
        uint32_t flags;
    };
    const Case cases[] = {
        {{BOLD, ITALIC}, NORMAL | BOLD | ITALIC},
        {{BOLD, BOLD}, NORMAL | BOLD},
        {{BOLD, NORMAL | BOLD}, NORMAL},
        {{SHADOW, UNDERLINED}, NORMAL | SHADOW | UNDERLINED},
    };
    for (const Case& c : cases) {
        Ok("setfontstyle", {NORMAL});
        for (int s : c.styles) Ok("setfontstyle", {s});
        EXPECT_EQ(GetTextStyle()->flags, c.flags);
        Ok("getfontstyle");
        EXPECT_EQ(Num(1), c.flags);
    }
}

TEST_F(TextTest, ShadowAndBorderArguments) {
    // Size 100 is cut to 64, and direction 9 gives 3, the value of SHDWSOUTHEAST.
    Ok("setfontstyle", {SHADOW, 0x123456, 100, 9});
    EXPECT_EQ(GetTextStyle()->shadowColour, 0x123456u);
    EXPECT_EQ(GetTextStyle()->shadowSize, 64);
    EXPECT_EQ(GetTextStyle()->shadowDirection, 3u);
    Ok("setfontstyle", {SHADOW, 0, -5, 5});
    EXPECT_EQ(GetTextStyle()->shadowSize, 1);
    EXPECT_EQ(GetTextStyle()->shadowDirection, 5u);
    Ok("setfontstyle", {EDGE, 0xFF0000, 0, 77});
    EXPECT_EQ(GetTextStyle()->borderSize, 1);
    EXPECT_EQ(GetTextStyle()->borderColour, 0xFF0000u);
    // Colour arguments go with a lone SHADOW or EDGE; a combination or another style refuses them.
    EXPECT_EQ(Call("setfontstyle", {BOLD | SHADOW, 0}), ERR_TOOMANYARGS);
    EXPECT_EQ(Call("setfontstyle", {BOLD, 0}), ERR_TOOMANYARGS);

    Ok("getfontstyle");
    ASSERT_EQ(GetStackTop(L), 2);
    // BOLD is absent, so the two refused calls above left the flags unchanged.
    EXPECT_EQ(Num(1), NORMAL | SHADOW | EDGE);
    EXPECT_EQ(Field(2, "shadowsize"), 1);
    EXPECT_EQ(Field(2, "shadowdir"), 5);
    EXPECT_EQ(Field(2, "bordersize"), 1);
    EXPECT_EQ(Field(2, "bordercolor"), 0xFF0000);
    Ok("setfontstyle", {NORMAL});
    // Without shadow or edge no table follows the flags, leaving one result.
    Ok("getfontstyle");
    EXPECT_EQ(GetStackTop(L), 1);
}

TEST_F(TextTest, FontColourKeepsAll32Bits) {
    Ok("getfontcolor");
    EXPECT_EQ(Num(1), 0xFFFFFF);
    // 0x80FFFFFF is 2164260863, so the font colour comes back unsigned even with its top bit set.
    Ok("setfontcolor", {double(0x80FFFFFFu)});
    Ok("getfontcolor");
    EXPECT_EQ(Num(1), 2164260863.0);
    // Unlike the font colour, this reads back as 4278190080 - 4294967296 = -16777216.
    Ok("setfontstyle", {SHADOW, double(0xFF000000u)});
    Ok("getfontstyle");
    // Stored words read back signed.
    EXPECT_EQ(Field(2, "shadowcolor"), -16777216.0);
}

TEST_F(TextTest, SetFontResetsTheFlags) {
    Ok("setfontstyle", {BOLD});
    Ok("setfontstyle", {ITALIC});
    Ok("setfont", {":::default_bitmap", 8});
    // The value 1 is NORMAL alone: both earlier styles are gone.
    EXPECT_EQ(GetTextStyle()->flags, 1u);
}

}  // namespace
}  // namespace texttest
