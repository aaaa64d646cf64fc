// The matrix arithmetic of layer transforms: a matrix read as a whole-degree
// turn, how far a border reaches under a matrix, and rectangles at the
// display's layer scale.
#include "layers/layer_transform.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/display_options.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// Checks the layer matrix functions on plain structs, with no display or script state. One helper
// builds a transform from angle and scale for a 40 x 20 source, and the tests hand its matrix on
// to the decomposition and border functions. Rectangle scaling is tested by itself. Fields are
// often preset to odd values, to tell a written result from an untouched one.
vcDisplayTransform Turned(double angle, double sx, double sy) {
    vcDisplayTransform t;
    InitDisplayTransform(&t);
    t.scaleX = sx;
    t.scaleY = sy;
    t.rotate = angle;
    ComputeTransformMatrix(&t, 0, 0, 40, 20);
    return t;
}

TEST(DecomposeTransform, ATurnWithEqualScaleIsNotGeneral) {
    struct Case {
        double angle, sx, sy;
        int32_t general;
        double scaleX, scaleY;
    };
    // Unequal scales under a turn make a matrix general, yet the scales are still reported: 1 and
    // 2 for the fifth case. A difference of 0.005 is tolerated.
    const std::vector<Case> cases = {
        {30, 1, 1, 0, 1, 1},      {30, 2, 2, 0, 2, 2},     {90, 1, 1, 0, 1, 1},
        {200, 1.5, 1.5, 0, 1.5, 1.5}, {30, 1, 2, 1, 1, 2}, {30, 1, 1.005, 0, 1, 1.005},
    };
    for (const Case& c : cases) {
        vcDisplayTransform t = Turned(c.angle, c.sx, c.sy);
        t.generalMatrix = 7;
        DecomposeTransform(&t);
        EXPECT_EQ(t.generalMatrix, c.general) << c.angle << " " << c.sx << " " << c.sy;
        EXPECT_NEAR(t.rotationScaleX, c.scaleX, 1e-9) << c.angle;
        EXPECT_NEAR(t.rotationScaleY, c.scaleY, 1e-9) << c.angle;
    }
}

TEST(DecomposeTransform, ShearIsGeneralAndPlainScaleIsLeftAlone) {
    vcDisplayTransform shear;
    InitDisplayTransform(&shear);
    const double m[4] = {1, 0, 0.5, 1};
    std::copy(m, m + 4, shear.matrix);
    DecomposeTransform(&shear);
    EXPECT_EQ(shear.generalMatrix, 1);

    vcDisplayTransform scale = Turned(0, 1, 3);
    scale.generalMatrix = 0;
    // With no turn the function must not write the scales, so the 5s survive although the real
    // scales are 1 and 3.
    scale.rotationScaleX = scale.rotationScaleY = 5;
    DecomposeTransform(&scale);
    EXPECT_EQ(scale.generalMatrix, 0);
    EXPECT_EQ(scale.rotationScaleX, 5);
    EXPECT_EQ(scale.rotationScaleY, 5);
}

TEST(ComputeTransformMatrix, ExplicitMatrixWinsOverSizeAndTurn) {
    vcDisplayTransform t = Turned(45, 1, 1);
    const double m[4] = {2, 0, 0, 3};
    std::copy(m, m + 4, t.explicitMatrix);
    t.isExplicit = 1;
    ComputeTransformMatrix(&t, 80, 80, 40, 20);
    EXPECT_EQ(std::vector<double>(t.matrix, t.matrix + 4), std::vector<double>(m, m + 4));
    t.isExplicit = 0;
    // The turn has to go too, or it would mix into the result. What remains is size over source,
    // 80 / 40 = 2 and 80 / 20 = 4, which also beats the scale of 1.
    t.rotate = 0;
    ComputeTransformMatrix(&t, 80, 80, 40, 20);
    EXPECT_EQ(std::vector<double>(t.matrix, t.matrix + 4), (std::vector<double>{2, 0, 0, 4}));
}

TEST(GetShadowExtent, ABorderReachesFurtherUnderATurn) {
    double identity[4];
    InitIdentityMatrix(identity);
    EXPECT_EQ(GetShadowExtent(identity, 40, 20, 3), 3);
    EXPECT_EQ(GetShadowExtent(identity, 40, 20, 0), 0);
    const vcDisplayTransform turned = Turned(45, 1, 1);
    // The corner of the grown box reaches out along the diagonal.
    EXPECT_EQ(GetShadowExtent(turned.matrix, 40, 20, 10), 13);
    const vcDisplayTransform doubled = Turned(0, 2, 2);
    EXPECT_EQ(GetShadowExtent(doubled.matrix, 40, 20, 3), 6);
}

TEST(ScaleRect, EdgesAreRoundedSoNeighboursStayNeighbours) {
    struct Case {
        int32_t x, y, w, h;
        double fx, fy;
        std::vector<int32_t> out;
    };
    // First and last pixel are scaled and rounded, halves to even, and the size is last - first +
    // 1. In the third case x runs 3 to 5, giving 4.5 -> 4 and 7.5 -> 8, so width 5. The fourth
    // starts at 6 -> 9, right after that 8.
    const std::vector<Case> cases = {
        {10, 20, 30, 40, 2, 2, {20, 40, 59, 79}},
        {10, 20, 30, 40, 1, 1, {10, 20, 30, 40}},
        {3, 3, 3, 3, 1.5, 0.5, {4, 2, 5, 1}},
        {6, 0, 3, 1, 1.5, 0.5, {9, 0, 4, 1}},
    };
    for (const Case& c : cases) {
        int32_t x, y, w, h;
        ScaleRect(c.x, c.y, c.w, c.h, &x, &y, &w, &h, c.fx, c.fy);
        EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), c.out) << c.x << "," << c.y;
    }
    // Outputs are optional.
    int32_t w = 0;
    ScaleRect(1, 1, 10, 10, nullptr, nullptr, &w, nullptr, 3, 3);
    EXPECT_EQ(w, 28);
}

}  // namespace
