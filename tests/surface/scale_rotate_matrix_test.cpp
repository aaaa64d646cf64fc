// Scale and rotation matrices: the scale from sizes or factors, the turn
// multiplied in from the left, and the same bits for the same turn.
#include "surface/scale_rotate_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(ScaleRotateMatrix, ScaleFromSizesOrFactors) {
    struct Case {
        int32_t tw, th, sw, sh;
        double scaleX, scaleY;
        double xx, yy;
    };
    const Case cases[] = {
        {0, 0, 10, 20, 2.0, 3.0, 2.0, 3.0},    // no target size: the factors
        {10, 20, 10, 20, 0.5, 4.0, 0.5, 4.0},  // target equal to the source: the factors
        {30, 10, 10, 20, 9.0, 9.0, 3.0, 0.5},  // another size: the factors are ignored
        {0, 40, 10, 20, 9.0, 9.0, 1.0, 2.0},   // one side given
    };
    for (const Case& c : cases) {
        double m[4];
        InitScaleRotateMatrix(m, c.tw, c.th, c.sw, c.sh, c.scaleX, c.scaleY, 0);
        EXPECT_EQ(m[0], c.xx) << c.tw << "x" << c.th;
        EXPECT_EQ(m[1], 0.0);
        EXPECT_EQ(m[2], 0.0);
        EXPECT_EQ(m[3], c.yy) << c.tw << "x" << c.th;
    }
}

TEST(ScaleRotateMatrix, TurnsMultiplyInFromTheLeft) {
    double m[4];
    InitScaleRotateMatrix(m, 0, 0, 8, 8, 1.0, 1.0, 90);
    EXPECT_NEAR(m[0], 0.0, 1e-15);
    EXPECT_EQ(m[1], -1.0);
    EXPECT_EQ(m[2], 1.0);
    EXPECT_NEAR(m[3], 0.0, 1e-15);
    // Scaled by 2 x 3, then turned by 30 degrees (the rotation by 330).
    InitScaleRotateMatrix(m, 0, 0, 8, 8, 2.0, 3.0, 30);
    const double s = std::sin(330 * M_PI / 180), k = std::cos(330 * M_PI / 180);
    EXPECT_DOUBLE_EQ(m[0], 2 * k);
    EXPECT_DOUBLE_EQ(m[1], 2 * s);
    EXPECT_DOUBLE_EQ(m[2], -3 * s);
    EXPECT_DOUBLE_EQ(m[3], 3 * k);
    // Turns beyond a whole one are reduced first: 450 is 90.
    double n[4];
    InitScaleRotateMatrix(m, 0, 0, 8, 8, 1.0, 1.0, 450);
    InitScaleRotateMatrix(n, 0, 0, 5, 7, 1.0, 1.0, 90);
    EXPECT_EQ(std::memcmp(m, n, sizeof m), 0);
}
