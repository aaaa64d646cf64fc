/*
 * Builds a 2 x 2 matrix that scales first and then rotates, stored by columns: m[0], m[1] is where
 * the x axis goes.
 */
#include "display/graphics/scale_rotate_matrix.h"

#include <cmath>

void InitScaleRotateMatrix(double m[4], int32_t targetWidth, int32_t targetHeight, int32_t srcWidth,
                           int32_t srcHeight, double scaleX, double scaleY, double angle) {
    if (targetWidth == 0) targetWidth = srcWidth;
    if (targetHeight == 0) targetHeight = srcHeight;
    double xx = scaleX, yy = scaleY;
    // A differing target size overrides both factors: 200 from 100 gives 2.0.
    if (targetWidth != srcWidth || targetHeight != srcHeight) {
        xx = double(targetWidth) / double(srcWidth);
        yy = double(targetHeight) / double(srcHeight);
    }
    double yx = 0.0, xy = 0.0;
    if (angle != 0.0) {
        // The angle is turned round: 90 becomes 270 degrees, giving 0, -1, 1, 0 at scale 1.
        const double theta = (360.0 - std::fmod(angle, 360.0)) * M_PI / 180.0;
        const double s = std::sin(theta), k = std::cos(theta);
        const double nxx = k * xx - s * yx, nyx = s * xx + k * yx;
        const double nxy = k * xy - s * yy, nyy = s * xy + k * yy;
        xx = nxx;
        yx = nyx;
        xy = nxy;
        yy = nyy;
    }
    m[0] = xx;
    m[1] = yx;
    m[2] = xy;
    m[3] = yy;
}
