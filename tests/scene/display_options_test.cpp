// The display options table: the transform and layer records it fills and
// the values it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "brush/brush_fixture.h"
#include "scene/display_options.h"
#include "surface/scale_rotate_matrix.h"

namespace brushtest {
namespace {

// The native function registered in SetUp captures this fixture, so each Parse writes straight
// into transform and options, and a test reads the outcome there after the call. Both records
// outlive a call; expectations therefore describe the latest Parse only.
class DisplayOptions : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        // parseoptions(table): the records of a 40 x 20 object.
        Kept fn = Native([this](vcState* L1) -> int {
            // The table is the last argument, so the stack top is its index. The parser's error
            // code is returned unchanged, which is how Parse can compare it with an ERR_ value.
            return ParseDisplayOptions(L1, GetStackTop(L1), 40, 20, 40, 20, 1, &transform, &options,
                                       DISPOPT_DEFAULTS | DISPOPT_NEEDTABLE);
        });
        // SetTable takes the key from below the value: the name goes on the stack first, then the
        // function fetched from the registry by its reference.
        PushString(L, "parseoptions");
        GetTableIndexRaw(L, VM_REGISTRYINDEX, fn.ref);
        SetTable(L, VM_GLOBALSINDEX);
    }
    vcErrorCode Parse(const std::vector<std::pair<const char*, Arg>>& fields) {
        return Call("parseoptions", {Fields(fields)});
    }
    vcDisplayTransform transform{};
    vcLayerOptions options{};
};

TEST_F(DisplayOptions, RefusedValues) {
    struct Case {
        std::vector<std::pair<const char*, Arg>> fields;
        vcErrorCode code;
    };
    // One character more than the longest name accepted, which is the 255 checked after the loop.
    const std::string longName(256, 'n');
    // The rows stand just outside what is accepted: anchors beyond 0 to 1, scales of zero, a
    // shadow radius below 1, infinite radius or sigma, an empty border, a negative insert
    // position.
    const Case cases[] = {
        {{{"anchorx", 1.5}}, ERR_WRONGUSAGE},
        {{{"anchory", -0.1}}, ERR_WRONGUSAGE},
        {{{"scalex", 0}}, ERR_WRONGUSAGE},
        {{{"scaley", 0}}, ERR_WRONGUSAGE},
        {{{"name", longName}}, ERR_NAMETOOLONG},
        {{{"shadow", 1}, {"shadowradius", 0.5}}, ERR_WRONGUSAGE},
        {{{"shadow", 1}, {"shadowradius", HUGE_VAL}}, ERR_WRONGUSAGE},
        {{{"shadow", 1}, {"shadowsigma", HUGE_VAL}}, ERR_WRONGUSAGE},
        {{{"border", 1}, {"bordersize", 0}}, ERR_WRONGUSAGE},
        {{{"insertpos", -1}}, ERR_INVINSERT},
    };
    // Only the first key is printed on a mismatch, so a shadow or border row shows up as "shadow"
    // or "border", not under the key that holds the bad value.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.fields), c.code) << c.fields[0].first;
    EXPECT_EQ(Parse({{"name", std::string(255, 'n')}}), 0);
    EXPECT_EQ(std::string(options.name).size(), 255u);
    EXPECT_EQ(Call("parseoptions", {5}), ERR_TABEXPECTED);
}

// An accepted matrix has a nonzero determinant and nonzero diagonal entries. {1, 1, 1, 1} gives 1
// - 1 = 0 and {2, 4, 1, 2} gives 4 - 4 = 0. {0, 1, 1, 1} and {1, 1, 1, 0} give -1 and are refused
// for the zero on the diagonal. {2, 0.5, 0, 3} gives 6 and passes.
TEST_F(DisplayOptions, ExplicitMatricesNeedAnInverse) {
    // Matrices as lists of four numbers from index 0.
    auto matrix = [this](double a, double b, double c, double d) {
        return Table([&] { Index(0, a), Index(1, b), Index(2, c), Index(3, d); });
    };
    struct Case {
        double m[4];
        vcErrorCode code;
    };
    for (const Case& c : {Case{{1, 1, 1, 1}, ERR_WRONGUSAGE}, Case{{0, 1, 1, 1}, ERR_WRONGUSAGE},
                          Case{{1, 1, 1, 0}, ERR_WRONGUSAGE}, Case{{2, 4, 1, 2}, ERR_WRONGUSAGE},
                          Case{{2, 0.5, 0, 3}, 0}})
        EXPECT_EQ(Parse({{"transform", matrix(c.m[0], c.m[1], c.m[2], c.m[3])}}), c.code) << c.m[0] << c.m[1];
    // These two lines read what the last row of the loop left behind, so the accepted matrix has
    // to stay last.
    EXPECT_EQ(transform.isExplicit, 1);
    EXPECT_EQ(transform.matrix[1], 0.5);
    // An explicit matrix ignores scales, sizes and turns, not anchors.
    ASSERT_EQ(Parse({{"transform", matrix(2, 0, 0, 2)}, {"scalex", 5}, {"rotate", 45}, {"anchorx", 0.25}}), 0);
    // Were the scale applied as well, this would be 2 * 5 = 10.
    EXPECT_EQ(transform.matrix[0], 2);
    EXPECT_EQ(transform.rotate, 0);
    EXPECT_EQ(transform.anchorX, 0.25);
}

TEST_F(DisplayOptions, ScalesSizesAndTurns) {
    // Whole turns are dropped and the sign is kept: 370 becomes 10, while -30 below stays -30 and
    // does not turn into 330.
    ASSERT_EQ(Parse({{"rotate", 370}}), 0);
    EXPECT_EQ(transform.rotate, 10);
    double m[4];
    // The expected matrix is built from the reduced angle and compared without tolerance, so the
    // parser has to pass 10, not 370, to the same calculation.
    InitScaleRotateMatrix(m, 0, 0, 40, 20, 1, 1, 10);
    EXPECT_EQ(std::vector<double>(transform.matrix, transform.matrix + 4), std::vector<double>(m, m + 4));
    ASSERT_EQ(Parse({{"rotate", -30}}), 0);
    EXPECT_EQ(transform.rotate, -30);
    // A scale key hides the size keys.
    ASSERT_EQ(Parse({{"scalex", 2}, {"width", 80}}), 0);
    // The width of 80 would also give a scale of 80 / 40 = 2, so it is this zero, not the matrix,
    // that shows the size key was passed over.
    EXPECT_EQ(transform.width, 0);
    EXPECT_EQ(transform.matrix[0], 2);
    // Sizes become scales relative to the 40 x 20 object: 80 / 40 = 2 across and 10 / 20 = 0.5
    // down.
    ASSERT_EQ(Parse({{"width", 80}, {"height", 10}}), 0);
    EXPECT_EQ(transform.matrix[0], 2);
    EXPECT_EQ(transform.matrix[3], 0.5);
    // Nothing that changes the matrix: the identity of the template.
    ASSERT_EQ(Parse({{"smoothscale", 1}}), 0);
    EXPECT_TRUE(IsIdentityMatrix(transform.matrix));
    EXPECT_EQ(transform.smoothScale, 1);
}

TEST_F(DisplayOptions, LayerFieldsTransparencyAndTint) {
    struct Case {
        Arg value;
        int32_t expected;
    };
    // Numbers are clamped to 0 to 255, and a percentage is taken of 255 with the fraction cut: 50%
    // is 127.5, stored as 127. Any result but 0 also asks for a full redraw.
    for (const Case& c : {Case{300, 255}, Case{"50%", 127}, Case{-5, 0}, Case{64, 64}}) {
        ASSERT_EQ(Parse({{"transparency", c.value}}), 0);
        EXPECT_EQ(options.transparency, c.expected);
        EXPECT_EQ(options.needsFullRedraw, c.expected != 0);
    }
    // A tint level of 0 leaves the filter off, yet the colour given beside it is still stored.
    ASSERT_EQ(Parse({{"tint", 0}, {"tintcolor", 0xFF}}), 0);
    EXPECT_EQ(options.filters[LAYERFILTER_TINT].enabled, 0);
    EXPECT_EQ(options.filters[LAYERFILTER_TINT].intArgs[0], 0xFF);
    ASSERT_EQ(Parse({{"tint", "100%"}}), 0);
    EXPECT_EQ(options.filters[LAYERFILTER_TINT].enabled, 1);
    EXPECT_EQ(options.filters[LAYERFILTER_TINT].intArgs[1], 255);
    EXPECT_EQ(options.filters[LAYERFILTER_TINT].intArgs[0], 0xFFFFFF);  // the default colour
    ASSERT_EQ(Parse({{"shadow", 1}}), 0);
    EXPECT_EQ(options.shadow.size, 4);
    EXPECT_EQ(options.shadow.color, 0x80000000u);
    // An exact comparison of doubles: a quotient rounded to float on the way would not match.
    EXPECT_EQ(options.shadow.sigma, 5.0 / 3.0);
    EXPECT_EQ(options.needsFullRedraw, 1);
}

TEST_F(DisplayOptions, InsertPositionsAreClamped) {
    // With layers on, the two displaybrush calls below each add a layer, which gives the positions
    // to clamp against.
    display->layersOn = 1;
    Ok("createbrush", {1, 2, 2});
    Ok("displaybrush", {1, 0, 0});
    Ok("displaybrush", {1, 4, 0});
    struct Case {
        int position;
        int32_t stored;
        int32_t fullRedraw;
    };
    // With two layers the frontmost free position is 3, so 9 is stored as 3. Position 1 puts the
    // new layer behind existing ones and needs a full redraw; 3 does not. 0 is stored as it is.
    for (const Case& c : {Case{9, 3, 0}, Case{3, 3, 0}, Case{1, 1, 1}, Case{0, 0, 0}}) {
        ASSERT_EQ(Parse({{"insertpos", c.position}}), 0);
        EXPECT_EQ(options.insertPos, c.stored) << c.position;
        EXPECT_EQ(options.needsFullRedraw, c.fullRedraw) << c.position;
    }
}

}  // namespace
}  // namespace brushtest
