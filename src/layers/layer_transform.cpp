#include "layers/layer_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/display_options.h"
#include "brush/draw/draw_style.h"
#include "display/graphics/scale_rotate_matrix.h"

namespace {

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A double as an integer: NaN gives 0, the rest saturates.
int32_t ToInt(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Entry k of the draw library's turn tables holds the angle 360 - k; the
// same values when the library has not made them.
void TableAngle(int k, double* s, double* c) {
    const vcDrawState* d = GetDrawState();
    if (d && d->shapeSinTable && d->shapeCosTable) {
        *s = d->shapeSinTable[k];
        *c = d->shapeCosTable[k];
        return;
    }
    const double r = (360 - k) * M_PI / 180.0;
    *s = std::sin(r);
    *c = std::cos(r);
}

bool SameSign(double a, double b) { return (a < 0) == (b < 0); }

}  // namespace

void ComputeTransformMatrix(vcDisplayTransform* t, int32_t width, int32_t height, int32_t objWidth,
                            int32_t objHeight) {
    if (t->isExplicit) {
        std::memcpy(t->matrix, t->explicitMatrix, sizeof t->matrix);
        return;
    }
    InitScaleRotateMatrix(t->matrix, width, height, objWidth, objHeight, t->scaleX, t->scaleY, t->rotate);
}

void DecomposeTransform(vcDisplayTransform* t) {
    const double* m = t->matrix;
    if (m[1] == 0 && m[2] == 0) return;
    t->generalMatrix = 1;
    // The matrix is {s cos a, s sin a, -s sin a, s cos a} for a turn by a.
    bool found = false;
    for (int k = 0; k <= 360 && !found; ++k) {
        double s, c;
        TableAngle(k, &s, &c);
        if (!SameSign(c, m[0]) || !(std::fabs(m[0] / c - m[1] / s) <= 0.0001)) continue;
        t->rotationScaleX = m[0] / c;
        found = true;
    }
    if (!found) return;
    found = false;
    for (int k = 0; k <= 360 && !found; ++k) {
        double s, c;
        TableAngle(k, &s, &c);
        if (!SameSign(c, m[3]) || !(std::fabs(m[2] / -s - m[3] / c) <= 0.0001)) continue;
        t->rotationScaleY = m[3] / c;
        found = true;
    }
    if (found && std::fabs(t->rotationScaleX - t->rotationScaleY) <= 0.01) t->generalMatrix = 0;
}

int32_t GetShadowExtent(const double m[4], int32_t width, int32_t height, int32_t size) {
    int32_t inner = 0, outer = 0;
    GetTransformedBounds(size, size, width, height, m, &inner, nullptr, nullptr, nullptr, 0.5, 0.5);
    GetTransformedBounds(0, 0, Saturate(int64_t(width) + 2 * int64_t(size)),
                         Saturate(int64_t(height) + 2 * int64_t(size)), m, &outer, nullptr, nullptr, nullptr, 0.5,
                         0.5);
    return Saturate(int64_t(inner) - outer);
}

void ScaleRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outX, int32_t* outY, int32_t* outW,
               int32_t* outH, double fx, double fy) {
    const int32_t sx = ToInt(std::rint(x * fx)), sy = ToInt(std::rint(y * fy));
    if (outX) *outX = sx;
    if (outY) *outY = sy;
    if (outW) *outW = Saturate(int64_t(ToInt(std::rint((double(x) + w - 1) * fx))) + 1 - sx);
    if (outH) *outH = Saturate(int64_t(ToInt(std::rint((double(y) + h - 1) * fy))) + 1 - sy);
}
