/*
 * Builds 2x2 matrices that scale and then rotate, and measures the upright box that a rectangle
 * fills under one. InitScaleRotateMatrix writes a matrix, which the bounds code then only reads.
 * GetShadowExtent runs the bounds code twice, for a bare image and a bordered one, and compares
 * the left edges. There is no shared state, so the calls depend on their arguments alone.
 */
#include "surface/scale_rotate_matrix.h"

#include <algorithm>
#include <cmath>

#include "core/vm/args.h"

void InitIdentityMatrix(double m[4]) {
    m[0] = 1.0;
    m[1] = 0.0;
    m[2] = 0.0;
    m[3] = 1.0;
}

void InitScaleRotateMatrix(double m[4], int32_t targetWidth, int32_t targetHeight, int32_t srcWidth,
                           int32_t srcHeight, double scaleX, double scaleY, double angle) {
    if (targetWidth == 0) targetWidth = srcWidth;
    if (targetHeight == 0) targetHeight = srcHeight;
    double xx = scaleX, yy = scaleY;
    // One differing side is enough for both factors to come from the sizes: 100x50 to 200x50 gives
    // xx = 2 and yy = 1, whatever scaleX and scaleY say.
    if (targetWidth != srcWidth || targetHeight != srcHeight) {
        xx = double(targetWidth) / double(srcWidth);
        yy = double(targetHeight) / double(srcHeight);
    }
    double yx = 0.0, xy = 0.0;
    if (angle != 0.0) {
        // An angle of 90 becomes 270 degrees, so s = -1 and k is about 0, and an unscaled matrix
        // ends near {0, -1, 1, 0}.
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

void GetTransformedBounds(int32_t x, int32_t y, int32_t w, int32_t h, const double m[4], int32_t* outX,
                          int32_t* outY, int32_t* outW, int32_t* outH, double anchorX, double anchorY) {
    const double ax = anchorX * w, ay = anchorY * h;
    // The far corner is the last pixel, w - 1, which is why the size adds 1 again: under the
    // identity a width of 100 spans 0 to 99 and comes out as 100.
    const double cornersX[4] = {0.0, double(w) - 1, double(w) - 1, 0.0};
    const double cornersY[4] = {0.0, 0.0, double(h) - 1, double(h) - 1};
    double minX = 100000.0, minY = 100000.0, maxX = -100000.0, maxY = -100000.0;
    for (int i = 0; i < 4; ++i) {
        const double px = cornersX[i] - ax, py = cornersY[i] - ay;
        const double tx = m[0] * px + m[2] * py + ax;
        const double ty = m[1] * px + m[3] * py + ay;
        // Written as comparisons so that a NaN leaves the bounds alone.
        if (tx < minX) minX = tx;
        if (tx > maxX) maxX = tx;
        if (ty < minY) minY = ty;
        if (ty > maxY) maxY = ty;
    }
    if (outX) *outX = ToInt32Saturated(x + minX);
    if (outY) *outY = ToInt32Saturated(y + minY);
    if (outW) *outW = ToInt32Saturated(maxX - minX + 1);
    if (outH) *outH = ToInt32Saturated(maxY - minY + 1);
}

namespace {
int32_t SaturateWide(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

int32_t GetShadowExtent(const double m[4], int32_t width, int32_t height, int32_t size) {
    int32_t inner = 0, outer = 0;
    // Placing the image at (size, size) gives both boxes the same centre. At scale 2 with width
    // 100 and size 10, inner is -40 and outer is -60, so the border reaches 20 pixels.
    GetTransformedBounds(size, size, width, height, m, &inner, nullptr, nullptr, nullptr, 0.5, 0.5);
    GetTransformedBounds(0, 0, SaturateWide(int64_t(width) + 2 * int64_t(size)),
                         SaturateWide(int64_t(height) + 2 * int64_t(size)), m, &outer, nullptr, nullptr, nullptr, 0.5,
                         0.5);
    return SaturateWide(int64_t(inner) - outer);
}
