/*
 * Applies a 2 x 2 matrix around an anchor to the corners of a picture or to a list of points and
 * measures the box of the results. Both public functions push their points through Apply and
 * collect them in a Bounds, then write the outputs through Store. No state is kept between calls.
 */
#include "text/vector/transform_points.h"

#include <algorithm>

#include "core/vm/args.h"

namespace {

// With no point added the minimum stays 100000 and the maximum -100000, so a caller that passes no
// points gets a span + 1 of -199999.
struct Bounds {
    // The starting values bound what a picture side can reach.
    double minX = 100000, minY = 100000, maxX = -100000, maxY = -100000;
    void Add(double x, double y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// Both inputs are read into px and py first because x and y are overwritten in place. The anchor
// is subtracted and added back, so it maps to itself. With {0, 1, -1, 0} and anchor (0, 0), the
// point (9, 0) becomes (0, 9).
void Apply(const double* m, double ax, double ay, double* x, double* y) {
    double px = *x - ax, py = *y - ay;
    *x = m[0] * px + m[2] * py + ax;
    *y = m[1] * px + m[3] * py + ay;
}

template <typename T>
void Store(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

void GetTransformedRectBounds(const double* matrix, int32_t* outX, int32_t* outY, int32_t* outWidth,
                              int32_t* outHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                              double anchorX, double anchorY) {
    // The anchor is a fraction of the full size, but the corners are pixel positions: at width 10,
    // anchorX 0.5 gives 5, while the right corner is 9.
    double ax = width * anchorX, ay = height * anchorY;
    double corners[4][2] = {{0, 0}, {width - 1.0, 0}, {width - 1.0, height - 1.0}, {0, height - 1.0}};
    Bounds b;
    for (auto& c : corners) {
        Apply(matrix, ax, ay, &c[0], &c[1]);
        b.Add(c[0], c[1]);
    }
    Store(outX, ToInt32Saturated(x + b.minX));
    Store(outY, ToInt32Saturated(y + b.minY));
    // The + 1 turns a distance between pixels into a count: an identity matrix at width 10 gives 9
    // - 0 + 1 = 10.
    Store(outWidth, ToInt32Saturated(b.maxX - b.minX + 1));
    Store(outHeight, ToInt32Saturated(b.maxY - b.minY + 1));
}

void TransformPoints(const double* matrix, double* points, int32_t count, int shift, double* outMinX,
                     double* outMinY, double* outWidth, double* outHeight, double anchorX, double anchorY,
                     double width, double height) {
    double ax = width * anchorX, ay = height * anchorY;
    Bounds b;
    for (int32_t i = 0; i < count; ++i) {
        Apply(matrix, ax, ay, &points[2 * i], &points[2 * i + 1]);
        b.Add(points[2 * i], points[2 * i + 1]);
    }
    // This needs a second pass, as the minimum is known only after the last point. The outputs
    // still report the minimum from before the shift.
    if (shift && count > 0) {
        for (int32_t i = 0; i < count; ++i) {
            points[2 * i] -= b.minX;
            points[2 * i + 1] -= b.minY;
        }
    }
    Store(outMinX, b.minX);
    Store(outMinY, b.minY);
    Store(outWidth, b.maxX - b.minX + 1);
    Store(outHeight, b.maxY - b.minY + 1);
}
