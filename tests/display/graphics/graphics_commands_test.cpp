// The graphics library's colour and small commands as scripts call them,
// its runtime-attribute tags and its constants.
#include <gtest/gtest.h>

#include "core/runtime/constants.h"
#include "display/graphics/color_commands.h"
#include "display/graphics/graphics_fixture.h"
#include "display/graphics/image_save.h"
#include "display/present/present.h"

namespace graphicstest {
namespace {

using GraphicsCommands = GraphicsTest;

// Calls the small graphics commands by name with script-style arguments and reads their results
// from the VM stack, the first at index 1. Where a command changes library state, such as the
// frame limit or the draw tag defaults, the tests also read that state directly to see what was
// stored. Results are compared as doubles, so colours with the top bit set have to come back as
// large positive numbers. State that points at a test's local records, or that would colour later
// objects, is put back at the end of the test.
TEST_F(GraphicsCommands, ColourResults) {
    struct Case {
        const char* command;
        std::vector<Arg> args;
        double result;
    };
    // Unmasked parts spill into the next one: a green of 256 is 256 * 256 = 65536, plus blue 1
    // gives 65537. The mixes never reach the full second colour: at ratio 255 a part is 255 * 255
    // / 256, truncated to 254 or 0xFE, and 50% fits a ratio of 127, giving 126 or 0x7E.
    const Case cases[] = {
        {"rgb", {255, 255, 255}, 16777215},
        {"rgb", {256, 0, 0}, 16777216},  // parts are not masked
        {"rgb", {0, 256, 1}, 65537},
        {"argb", {255, 0}, 4278190080.0},  // unsigned
        {"argb", {128, 0x123456}, 2148676694.0},
        {"red", {double(0xFF123456)}, 0x12},
        {"green", {double(0xFF123456)}, 0x34},
        {"blue", {double(0xFF123456)}, 0x56},
        {"mixrgb", {0x000000, 0xFFFFFF, "50%"}, 0x7E7E7E},
        {"mixrgb", {0x000000, 0xFFFFFF, 0}, 0x000000},
        {"mixrgb", {0x000000, 0xFFFFFF, 255}, 0xFEFEFE},
        {"getrealcolor", {0xFFFFFF}, 0xFFFFFF},  // 32-bit default format
        {"getpen", {3}, 4294967295.0},           // no palette picture
        {"getfpslimit", {}, 60},
        {"dumpvideotime", {}, -1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Call(c.command, c.args), 0) << c.command;
        EXPECT_EQ(Num(1), c.result) << c.command;
    }
}

TEST_F(GraphicsCommands, MixRatioOutsideTheRangeIsWrongUsage) {
    // 255 is the largest accepted ratio, so 256 is the first value past the range; percentages
    // have their own limit of 100.
    for (double ratio : {256.0, -1.0, 1000.0}) EXPECT_EQ(Call("mixrgb", {0, 0xFFFFFF, ratio}), ERR_WRONGUSAGE) << ratio;
    EXPECT_EQ(Call("mixrgb", {0, 0xFFFFFF, "101%"}), ERR_WRONGUSAGE);
}

TEST_F(GraphicsCommands, IntersectionOfRectangles) {
    struct Case {
        std::vector<Arg> args;
        double x, y, w, h;
    };
    // An empty overlap gives four zeros, not the point where the edges meet. In the fourth row the
    // first rectangle ends at -5 + 10 = 5, so the common part is 3 wide and 5 high.
    const Case cases[] = {
        {{0, 0, 10, 10, 5, 5, 10, 10}, 5, 5, 5, 5},
        {{0, 0, 10, 10, 10, 0, 10, 10}, 0, 0, 0, 0},  // touching edges
        {{0, 0, 10, 10, 2, 3, 4, 5}, 2, 3, 4, 5},     // one inside the other
        {{-5, -5, 10, 10, 0, 0, 3, 30}, 0, 0, 3, 5},
        {{0, 0, 10, 10, 20, 20, 5, 5}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Call("intersection", c.args), 0);
        EXPECT_EQ(std::vector<double>({Num(1), Num(2), Num(3), Num(4)}), std::vector<double>({c.x, c.y, c.w, c.h}));
    }
}

TEST_F(GraphicsCommands, FpsLimitFallsBackToSixty) {
    // Zero and negative limits are stored as 60, so reading the limit back does not return what
    // was given. 1 is the smallest value that is kept.
    for (auto [given, kept] : {std::pair{25, 25}, {0, 60}, {-5, 60}, {1, 1}}) {
        Ok("setfpslimit", {given});
        EXPECT_EQ(GetPresentState()->fpsLimit, kept) << given;
        Ok("getfpslimit");
        EXPECT_EQ(Num(1), kept);
    }
}

TEST_F(GraphicsCommands, RandomColoursComeFromTheTable) {
    EXPECT_EQ(GetRandomColorEntry(0), 0xCCCCCCu);
    EXPECT_EQ(GetRandomColorEntry(4), 0xAA2200u);
    EXPECT_EQ(GetRandomColorEntry(RANDOM_COLOR_COUNT - 1), 0xCC00FFu);
    // The draw cannot be predicted, so each result is only checked for being somewhere in the
    // table.
    for (int i = 0; i < 50; ++i) {
        Ok("getrandomcolor");
        const uint32_t c = uint32_t(Num(1));
        bool found = false;
        for (int k = 0; k < RANDOM_COLOR_COUNT && !found; ++k) found = GetRandomColorEntry(k) == c;
        EXPECT_TRUE(found) << std::hex << c;
    }
}

TEST_F(GraphicsCommands, PenOfAPalettePicture) {
    uint32_t palette[256];
    // Each entry repeats its own index in all three colour parts, so a wrong lookup shows at once:
    // entry 7 is 0x070707.
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) * 0x010101;
    vcBGPic target{};
    target.palette = palette;
    GetBGPicState()->currentTarget = &target;
    // Indexes outside the palette are clamped to its ends: 300 reads entry 255 and -4 reads entry
    // 0.
    for (auto [index, colour] : {std::pair{7.0, 0x070707u}, {300.0, 0xFFFFFFu}, {-4.0, 0u}}) {
        Ok("getpen", {index});
        EXPECT_EQ(uint32_t(Num(1)), colour) << index;
    }
    // Both the target and its palette are locals, so the global pointer must not outlive them.
    GetBGPicState()->currentTarget = nullptr;
}

TEST_F(GraphicsCommands, MaskModeAndAlphaIntensityTags) {
    // 99 is neither default, so the checks below also prove that both values were written.
    uint32_t mode = 99, intensity = 99;
    // The arguments are pairs of a tag and a pointer, closed by a zero tag. Without that zero the
    // variadic call would read past its arguments.
    GetRuntimeAttrs(nullptr, GRAPHICSTAG_MASKMODE, &mode, GRAPHICSTAG_ALPHAINTENSITY, &intensity, 0u);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(intensity, 128u);
    // When setting, the value itself follows each tag. An intensity of -1, passed as unsigned, is
    // stored as the special plain copy value instead of a level.
    SetRuntimeAttrs(nullptr, GRAPHICSTAG_MASKMODE, 3u, GRAPHICSTAG_ALPHAINTENSITY, uint32_t(-1), 0u);
    EXPECT_EQ(GetGraphicsLibState()->maskMode, 3);
    EXPECT_EQ(GetGraphicsLibState()->alphaIntensity, ALPHAINTENSITY_VANILLACOPY);
    uint32_t other = 0;
    EXPECT_EQ(GetGraphicsTag(nullptr, 5, &other), 0);
}

TEST_F(GraphicsCommands, ConstantsScriptsUse) {
    struct Case {
        const char* name;
        double value;
    };
    // Scripts see these as plain numbers, so changing one would break scripts that use the literal
    // value. NOTRANSPARENCY is 0xFFFFFFFF read as unsigned, not -1.
    const Case cases[] = {
        {"CLIPREGION", 35},       {"SHAPE", 28},         {"CENTER", -100000},   {"NOTRANSPARENCY", 4294967295.0},
        {"SNAPDESKTOP", 2},       {"STDPTR_BUSY", 1},    {"IMGFMT_JPEG", 2},    {"IMGFMT_UNKNOWN", 8},
        {"ATTRWIDTH", 0},         {"ATTRHOSTSCALE", 100}, {"ATTRCLIPREGION", 39}, {"VIDDRV_VELLACORT", 1},
        {"JUSTIFIED", -110001},   {"ADF_ANIM", 2},
    };
    for (const Case& c : cases) {
        const char* text = nullptr;
        double value = 0;
        ASSERT_TRUE(LookupConstant(L, c.name, &text, &value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(GraphicsCommands, IsPictureProbesAFile) {
    const uint32_t argb[6] = {0xFF112233, 0x80445566, 0x00778899, 0x01AABBCC, 0xFEDDEEFF, 0x7F000000};
    ASSERT_EQ(SavePNGFromARGB(Path("p.png").c_str(), argb, 3, 2, 1), 0);
    WriteFileBytes(Path("t.txt"), "no picture");
    Ok("ispicture", {Path("p.png")});
    EXPECT_EQ(Num(1), 1);
    for (auto [key, value] : {std::pair{"format", 1}, {"width", 3}, {"height", 2}, {"alpha", 1}, {"vector", 0}}) {
        // The details are in a table, the second result. GetTable swaps the pushed key for its
        // value, and the value is popped after the check so that the stack does not grow with each
        // key.
        PushString(L, key);
        GetTable(L, 2);
        EXPECT_EQ(GetNumber(L, -1), value) << key;
        SetStackTop(L, -2);
    }
    // A file that is no picture is not an error: the command succeeds, returns 0, and still gives
    // a table, whose format is 8, the value of IMGFMT_UNKNOWN.
    Ok("ispicture", {Path("t.txt")});
    EXPECT_EQ(Num(1), 0);
    PushString(L, "format");
    GetTable(L, 2);
    EXPECT_EQ(GetNumber(L, -1), 8);
}

}  // namespace
}  // namespace graphicstest

namespace graphicstest {
namespace {

TEST_F(GraphicsTest, SetDrawTagsDefaultChangesTheDefaultsOnlyOnSuccess) {
    vcDisplayOptionsState* s = GetDisplayOptionsState();
    Kept good = Table([&] { Field("anchorx", 0.5), Field("hidden", 1), Field("name", "kept"), Field("rotate", 30); });
    Ok("setdrawtagsdefault", {good});
    EXPECT_EQ(s->transform.anchorX, 0.5);
    EXPECT_EQ(s->transform.rotate, 30);
    EXPECT_EQ(s->options.hidden, 1);
    EXPECT_EQ(s->options.name[0], 0);  // never a default name
    // The first field is valid and differs from the stored 0.5, while the second is out of range.
    // That 0.5 survives shows that a failed call keeps none of its fields, not even the good ones.
    Kept bad = Table([&] { Field("anchorx", 0.25), Field("anchory", 1.5); });
    EXPECT_EQ(Call("setdrawtagsdefault", {bad}), ERR_WRONGUSAGE);
    EXPECT_EQ(s->transform.anchorX, 0.5);
    EXPECT_EQ(Call("setdrawtagsdefault", {5}), ERR_TABEXPECTED);
    // A new object's options start from them.
    vcDisplayTransform t;
    vcLayerOptions o;
    // The zeros passed here do not override the defaults: the anchor still comes out as 0.5 and
    // the hidden flag as 1.
    InitDisplayOptions(&t, &o, 0, 0, 0, 0);
    EXPECT_EQ(t.anchorX, 0.5);
    EXPECT_EQ(o.hidden, 1);
    // Without this, objects made later would start out hidden, turned by 30 and with a shifted
    // anchor.
    ResetDisplayOptionTemplates();
}

}  // namespace
}  // namespace graphicstest
