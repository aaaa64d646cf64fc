// Shapes drawn on a display with layers off, read back from its picture:
// exact pixels for plain boxes, lines and plots; coverage sums and
// symmetry for anti-aliased shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "brush/draw/draw_fixture.h"
#include "brush/draw/shape_cores.h"
#include "brush/draw/shape_fill.h"
#include "core/errors/error_messages.h"
#include "core/runtime/memory.h"

namespace drawtest {
namespace {

using vctest::Arg;
using vctest::Kept;

constexpr double EDGEBLUE = 0x0093DD;  // a double: a script number

class ShapeDraw : public DrawTest {
protected:
    // The pixels of the colour, as a count.
    int Count(double colour) {
        int n = 0;
        for (uint32_t p : PictureRows()) n += p == colour;
        return n;
    }
    bool Blank() { return Count(0) == 64 * 64; }
};

TEST_F(ShapeDraw, AFilledBoxCoversExactlyItsRectangle) {
    Ok("setfillstyle", {FILLCOLOR});
    Ok("box", {10, 10, 20, 10, RED});
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{10, 10, 29, 19}));
    EXPECT_EQ(Count(RED), 200);
}

TEST_F(ShapeDraw, BorderAndShadowGrowThePicture) {
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {SHADOW, GREEN, 4, 3});
    Ok("setformstyle", {EDGE, EDGEBLUE, 2});
    brushtest::presented.clear();
    Ok("box", {10, 10, 20, 10, RED});
    // The picture is 28 x 18 at (8, 8): border from (8, 8), the box inside,
    // the shadow 4 pixels right and down of the border.
    EXPECT_EQ(Box(display->backgroundBuffer, RED), (std::vector<int32_t>{10, 10, 29, 19}));
    EXPECT_EQ(Box(display->backgroundBuffer, EDGEBLUE), (std::vector<int32_t>{8, 8, 31, 21}));
    EXPECT_EQ(Box(display->backgroundBuffer, GREEN), (std::vector<int32_t>{12, 12, 35, 25}));
    EXPECT_EQ(Picture(32, 12), GREEN);
    EXPECT_EQ(Picture(11, 22), 0u);
    EXPECT_EQ(Picture(36, 12), 0u);
    bool whole = false;
    for (const brushtest::Presented& p : brushtest::presented) whole |= p.x == 8 && p.y == 8 && p.width == 28 && p.height == 18;
    EXPECT_TRUE(whole);
}

// Full coverage is opaque: a fill drawn over its own shadow, with and
// without anti-aliasing, keeps its colour to the last bit.
TEST_F(ShapeDraw, AFillOverItsShadowKeepsItsColour) {
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {SHADOW, GREEN, 4, 3});
    for (bool antiAlias : {false, true}) {
        if (antiAlias) Ok("setformstyle", {ANTIALIAS});
        Ok("cls");
        Ok("circle", {12, 12, 10, RED});
        Ok("box", {40, 10, 16, 16, RED});
        // Inside the shapes and over their shadows (south-east by 4).
        const std::pair<int, int> inside[] = {{22, 22}, {26, 26}, {30, 20}, {50, 20}, {54, 24}};
        for (auto [x, y] : inside)
            EXPECT_EQ(Picture(x, y), RED) << x << "," << y << (antiAlias ? " anti-aliased" : "");
    }
}

TEST_F(ShapeDraw, OutlineStylesDrawFramesWithoutShadowOrBorder) {
    Ok("setformstyle", {SHADOW, GREEN, 4, 3});
    Ok("box", {10, 10, 5, 4, RED});  // FILLNONE: a one-pixel frame
    EXPECT_EQ(Count(RED), 2 * 5 + 2 * 2);
    EXPECT_EQ(Count(GREEN), 0);
    EXPECT_EQ(Picture(12, 12), 0u);
}

TEST_F(ShapeDraw, BadArgumentsGiveTheirCodes) {
    Kept four = Table([&] { Index(0, 1.0), Index(1, 2.0), Index(2, 3.0), Index(3, 4.0); });
    Kept many = Table([&] {
        for (int i = 0; i < 2000; ++i) Index(i, double(i % 7));
    });
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"box", {0, 0, 0, 10}, ERR_WRONGUSAGE},
        {"box", {0, 0, 10, -1}, ERR_WRONGUSAGE},
        {"circle", {10, 10, 0}, ERR_WRONGUSAGE},
        {"arc", {10, 10, 5, 5, -10, 90}, ERR_WRONGUSAGE},
        {"arc", {10, 10, 5, 5, 10, -90}, ERR_WRONGUSAGE},
        {"polygon", {0, 0, many, 1000}, ERR_WRONGUSAGE},
        {"polygon", {0, 0, many, 1}, ERR_WRONGUSAGE},
        {"polygon", {0, 0, four, 3}, ERR_NUMTABLEARG},
        {"readpixel", {70, 5}, ERR_PIXELRANGE},
        {"readpixel", {5, -1}, ERR_PIXELRANGE},
        {"setlinewidth", {0}, ERR_WRONGUSAGE},
        {"box", {1, 2, 3}, ERR_MISSINGPARAMTR},
        {"cls", {1, 2}, ERR_TOOMANYARGS},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    // The polygon's message names the table.
    EXPECT_EQ(Call("polygon", {0, 0, four, 3}), ERR_NUMTABLEARG);
    EXPECT_NE(Message(ERR_NUMTABLEARG).find("polygon"), std::string::npos);
    EXPECT_TRUE(Blank());
}

TEST_F(ShapeDraw, AnArcOfNoAngleDrawsNothing) {
    Ok("setfillstyle", {FILLCOLOR});
    Ok("arc", {10, 10, 8, 8, 45, 45, RED});
    EXPECT_TRUE(Blank());
    Ok("arc", {10, 10, 8, 8, 0, 90, RED});
    // The quarter from east to south: below and right of the centre.
    EXPECT_EQ(Picture(22, 22), RED);
    EXPECT_EQ(Picture(14, 14), 0u);
    EXPECT_EQ(Picture(22, 14), 0u);
}

TEST_F(ShapeDraw, LinesAndPlotsArePixelExact) {
    Ok("line", {2, 3, 12, 3, WHITE});
    for (int x = 2; x <= 12; ++x) EXPECT_EQ(Picture(x, 3), WHITE) << x;
    EXPECT_EQ(Count(WHITE), 11);
    Ok("line", {20, 20, 25, 25, GREEN});
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(Picture(20 + i, 20 + i), GREEN) << i;
    Ok("plot", {40, 41, RED});
    EXPECT_EQ(Picture(40, 41), RED);
    Ok("readpixel", {40, 41});
    EXPECT_EQ(GetNumber(L, 1), RED);
    // A half-transparent plot mixes with what is there.
    Ok("plot", {40, 41, double(0x800000FF)});
    Ok("readpixel", {40, 41});
    const uint32_t mixed = uint32_t(GetNumber(L, 1));
    EXPECT_NEAR(int((mixed >> 16) & 0xFF), 0x7F, 2);
    EXPECT_NEAR(int(mixed & 0xFF), 0x7F, 2);
    // Outside the picture plots nothing and fails nothing.
    Ok("plot", {-3, 70, RED});
    // Thick lines are clamped to 64 and drawn through a picture.
    Ok("line", {0, 60, 63, 60, WHITE, 100});
    EXPECT_EQ(Picture(30, 63), WHITE);
    EXPECT_EQ(Picture(30, 40), WHITE);
}

TEST_F(ShapeDraw, ClsShowsThePictureAgain) {
    Ok("setfillstyle", {FILLCOLOR});
    Ok("box", {0, 0, 30, 30, GREEN});
    Ok("cls", {RED});
    EXPECT_TRUE(Blank());
}

TEST_F(ShapeDraw, LayersRefusePlots) {
    display->layersOn = 1;
    EXPECT_EQ(Call("plot", {1, 1, RED}), ERR_LAYERSUPPORT2);
    display->layersOn = 0;
}

TEST_F(ShapeDraw, TextureAndGradientFills) {
    Ok("createbrush", {5, 4, 4, GREEN});
    Ok("setfillstyle", {FILLTEXTURE, 5});
    Ok("box", {0, 0, 8, 8, RED});
    EXPECT_EQ(Count(GREEN), 64);
    EXPECT_EQ(Count(RED), 0);
    // A rounded box takes the line-based passes with the texture.
    Kept round = Table([&] { Field("roundlevel", 50); });
    Ok("box", {20, 0, 20, 20, RED, round});
    EXPECT_EQ(Picture(30, 10), GREEN);
    EXPECT_EQ(Picture(20, 0), 0u);
    Ok("setfillstyle", {FILLTEXTURE, 6});
    EXPECT_EQ(Call("box", {0, 40, 8, 8}), ERR_FINDBRUSH);

    Ok("setfillstyle", {FILLGRADIENT, 2, RED, 0x0000FF});
    Ok("box", {0, 50, 64, 14, WHITE});
    EXPECT_NE(Picture(0, 50), Picture(63, 63));
    EXPECT_NE(Picture(30, 56), WHITE);
}

// The coverage of a circle of radius r: its summed brightness is its area
// within 2 %, and it mirrors about its centre column.
struct CoverageCase {
    const char* name;
    int appletMajor;
    int lineBased;  // LegacyControl
    int expectLineBased;
    // The line-based polygon covers the (2r + 1)-pixel box and rounds its
    // points down, which leaves up to half a pixel of its edge uneven.
    double radius;
    double asymmetry;  // part of the area
};

class CircleCoverage : public ShapeDraw, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(CircleCoverage, AreaAndSymmetry) {
    const CoverageCase& c = GetParam();
    SetAppletVersion(c.appletMajor, 0);
    if (c.lineBased) Ok("legacycontrol", {"linebasedshapes", 1});
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {ANTIALIAS});
    EXPECT_EQ(UseLineBasedRenderer(15, GetDrawStyle(), nullptr, nullptr), c.expectLineBased);
    const int r = 20;
    Ok("circle", {10, 10, r, WHITE});
    const double area = ChannelSum(16), trueArea = M_PI * c.radius * c.radius;
    EXPECT_NEAR(area, trueArea, 0.02 * trueArea) << c.name;
    // Mirror about the centre column: find the ink's column range first.
    int x0 = 64, x1 = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (Picture(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x);
    ASSERT_LT(x0, x1);
    double asym = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = x0; x <= x1; ++x)
            asym += std::abs(int(Picture(x, y) >> 16) - int(Picture(x1 - (x - x0), y) >> 16)) / 255.0;
    EXPECT_LT(asym, c.asymmetry * trueArea) << c.name;
    EXPECT_EQ(Picture(30, 30), WHITE);
}

INSTANTIATE_TEST_SUITE_P(Renderers, CircleCoverage,
                         ::testing::Values(CoverageCase{"outline", 6, 0, 0, 20, 0.02},
                                           CoverageCase{"legacy", 6, 1, 1, 20.5, 0.08},
                                           CoverageCase{"old applet", 5, 0, 1, 20.5, 0.08}),
                         [](const auto& info) { return std::string(info.param.name[0] == 'o' && info.param.name[1] == 'u' ? "Outline" : info.param.name[0] == 'l' ? "LineBasedSwitch" : "OldApplet"); });

}  // namespace

namespace {

TEST_F(ShapeDraw, SidesBeyondAnyPictureGive1522) {
    // 2r + 1 and the growth by border, shadow and line width are worked
    // out in 64 bits: a radius near the top of the range does not wrap.
    Ok("setfillstyle", {FILLCOLOR});
    struct Case {
        const char* command;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {"circle", {0, 0, 2147483647.0}},
        {"ellipse", {0, 0, 5, 1500000000.0}},
        {"arc", {0, 0, 1500000000.0, 5, 0, 90}},
        {"box", {0, 0, 2147483647.0, 10, RED, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), ERR_BITMAP) << c.command;
    Ok("setfillstyle", {FILLNONE, 2147483647.0});
    EXPECT_EQ(Call("circle", {0, 0, 5}), ERR_BITMAP);
    // Through the outline renderer a radius whose 26.6 form leaves 32 bits
    // cannot be drawn.
    SetAppletVersion(6, 0);
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {ANTIALIAS});
    EXPECT_EQ(Call("circle", {0, 0, 40000000}), ERR_DRAWPATH);
    EXPECT_TRUE(Blank());
}

TEST_F(ShapeDraw, PositionsAtTheEndsOfTheRangeDrawNothing) {
    // Where the picture of the shape goes is worked out without wrapping
    // from INT32_MAX to the other end of the range.
    Ok("setfillstyle", {FILLCOLOR});
    const double far = 2147483647.0, near = -2147483648.0;
    struct Case {
        const char* command;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {"box", {far, 10, 164, 100, RED, 128, 359}},
        {"box", {near, near, 20, 20, RED}},
        {"circle", {far, far, 10, RED}},
        {"ellipse", {near, 0, 10, 20, RED}},
        {"arc", {far, 0, 10, 20, 0, 90, RED}},
    };
    for (const Case& c : cases) Ok(c.command, c.args);
    // A turned line between the ends of the range: its size too.
    Ok("line", {far, 0, near, 20, RED, 1, 45});
    // Thick and smoothed outlines grow the picture about its place.
    Ok("setfillstyle", {FILLNONE});
    Ok("setlinewidth", {16});
    Ok("circle", {200, near, 320, RED});
    Ok("box", {near, far, 20, 20, RED});
    SetAppletVersion(6, 0);
    Ok("setformstyle", {ANTIALIAS});
    Ok("ellipse", {far, near, 10, 5, RED});
    EXPECT_TRUE(Blank());
}

TEST_F(ShapeDraw, AnAngleOrScaleThatIsNoNumberIsWrongUsage) {
    Ok("setfillstyle", {FILLCOLOR});
    const double nan = std::nan(""), inf = HUGE_VAL;
    Kept rotateNan = Options({{"rotate", nan}});
    Kept rotateInf = Options({{"rotate", -inf}});
    Kept scaleNan = Options({{"scalex", nan}});
    struct Case {
        const char* command;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {"box", {10, 10, 20, 20, RED, 0, nan}},
        {"box", {10, 10, 20, 20, RED, 0, inf}},
        {"arc", {10, 10, 8, 8, 0, 90, RED, 1, nan}},
        {"line", {0, 0, 20, 20, RED, 1, nan}},
        {"box", {10, 10, 20, 20, RED, rotateNan}},
        {"ellipse", {10, 10, 8, 4, RED, rotateInf}},
        {"circle", {10, 10, 8, RED, scaleNan}},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), ERR_WRONGUSAGE) << c.command;
    EXPECT_TRUE(Blank());
}

TEST_F(ShapeDraw, ACoverageMaskThatCannotBeMadeIsOutOfMemory) {
    vcBitMap* bitmap = AllocColorBitMap(16, 16, 0, nullptr);
    vcBitMap* mask = AllocMask(bitmap, 16, 16, 1, nullptr, 0);
    const int32_t square[] = {0, 0, 9, 0, 9, 9, 0, 9};
    vcShapeTarget target{bitmap, mask, nullptr, nullptr, nullptr, MASKVANILLACOPY};
    FailHostAllocationAt(1);
    EXPECT_EQ(FillShapeMask(0, 0, 16, 16, &target, square, 4, 0xFF0000, 0, 1, nullptr, 0, 0, 1), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(ReadMaskOrPixel(mask, 4, 4, 1), 0u);
    EXPECT_EQ(FillShapeMask(0, 0, 16, 16, &target, square, 4, 0xFF0000, 0, 1, nullptr, 0, 0, 1), 0);
    EXPECT_EQ(ReadMaskOrPixel(mask, 4, 4, 1), 1u);
    FreeMask(mask);
    FreeColorBitMap(bitmap);
}

TEST_F(ShapeDraw, FailedAllocationsGiveCodesAndDrawNothing) {
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {ANTIALIAS});
    Ok("setformstyle", {EDGE, GREEN, 2});
    Ok("setformstyle", {SHADOW, WHITE, 2, 3});
    for (int n = 1; n <= 12; ++n) {
        FailHostAllocationAt(n);
        const vcErrorCode err = Call("ellipse", {10, 10, 12, 8, RED});
        FailHostAllocationAt(0);
        EXPECT_TRUE(err == 0 || err == ERR_MEM || err == ERR_BITMAP || err == ERR_ALLOCALPHA ||
                    err == ERR_ALLOCMASK)
            << n << ": " << err;
        if (err) {
            EXPECT_TRUE(Blank()) << n;
        }
        Ok("cls");
    }
}

}  // namespace
}  // namespace drawtest
