// Inside the distortion engine: the reverse mapping of the barrel, polar and
// arc methods, from a point d of the distortion space to a source point,
// with the partial derivatives of the source point (du/dx, du/dy, dv/dx,
// dv/dy) that the area filter needs. The perspective method's mapping is a
// row kernel (distort_kernels.inc).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace distort_mapping {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Halves away from zero, kept in doubles (no integer conversion).
inline double RoundHalfAway(double u) { return u >= 0.0 ? std::trunc(u + 0.5) : std::trunc(u - 0.5); }

// What the mappings read besides their coefficients.
struct Context {
    const double* c;
    double sourceWidth;
    double outWidth;
};

struct Result {
    double sx, sy;
    double dux, duy, dvx, dvy;
};

template <bool kDerivatives>
inline void Barrel(const Context& k, double x, double y, Result* out) {
    const double* c = k.c;
    const double dx = x - c[8], dy = y - c[9];
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > 1e-6) {
        const double fx = ((c[0] * r + c[1]) * r + c[2]) * r + c[3];
        const double fy = ((c[4] * r + c[5]) * r + c[6]) * r + c[7];
        out->sx = dx * fx + c[8];
        out->sy = dy * fy + c[9];
        if (kDerivatives) {
            const double gx = ((3 * c[0] * r + 2 * c[1]) * r + c[2]) / r;
            const double gy = ((3 * c[4] * r + 2 * c[5]) * r + c[6]) / r;
            out->dux = dx * gx * dx + fx;
            out->duy = dy * gx * dx;
            out->dvx = dy * gy * dx;
            out->dvy = dy * gy * dy + fy;
        }
    } else {
        out->sx = c[8];
        out->sy = c[9];
        if (kDerivatives) out->dux = c[3], out->duy = 0, out->dvx = 0, out->dvy = c[7];
    }
}

template <bool kDerivatives>
inline void Polar(const Context& k, double x, double y, Result* out) {
    const double* c = k.c;
    const double dx = x - c[2], dy = y - c[3];
    // The angle from the downward direction towards +x.
    double u = (std::atan2(dx, dy) - (c[4] + c[5]) * 0.5) / kTwoPi;
    u = u - RoundHalfAway(u);
    const double r = std::hypot(dx, dy);
    if (kDerivatives) {
        out->dux = r > 1e-6 ? c[6] / (r * kTwoPi) : 2 * k.outWidth;
        out->duy = 0, out->dvx = 0, out->dvy = c[7];
    }
    out->sx = u * kTwoPi * c[6] + k.sourceWidth * 0.5;
    out->sy = (r - c[1]) * c[7];
}

template <bool kDerivatives>
inline void Arc(const Context& k, double x, double y, Result* out) {
    const double* c = k.c;
    double u = (std::atan2(y, x) - c[0]) / kTwoPi;
    u = u - RoundHalfAway(u);
    const double r = std::hypot(x, y);
    if (kDerivatives) {
        out->dux = r > 1e-6 ? c[1] / (r * kTwoPi) : 2 * k.outWidth;
        out->duy = 0, out->dvx = 0, out->dvy = c[3];
    }
    out->sx = u * c[1] + c[4] + 0.5;
    out->sy = (c[2] - r) * c[3];
}

}  // namespace distort_mapping
