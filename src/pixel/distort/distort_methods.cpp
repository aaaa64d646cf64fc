// SolveDistortion: the coefficients of each method and the output
// geometry. The reverse mappings that use the coefficients are in
// distort_mapping.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/distort/distort.h"
#include "pixel/distort/distort_mapping.h"
#include "pixel/distort/least_squares.h"

namespace {

using distort_mapping::kTwoPi;
using distort_mapping::RoundHalfAway;

constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = kPi / 180.0;

// Bounding box of the distorted image in the distortion space.
struct Box {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool empty = true;
    bool finite = true;  // min and max would drop a NaN
    void Add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) finite = false;
        if (empty) {
            minX = maxX = x, minY = maxY = y;
            empty = false;
            return;
        }
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
};

// outX = floor(minX - 0.5), outWidth = ceil(maxX - outX + 0.5), the same
// for y. Worked out in doubles: a box that is not finite or that does not
// fit the 32-bit fields cannot be an image (1055).
int32_t SetOutputGeometry(vcDistortJob* job, const Box& box) {
    if (!box.finite) return ERR_WRONGUSAGE;
    const double outX = std::floor(box.minX - 0.5), outY = std::floor(box.minY - 0.5);
    const double width = std::ceil(box.maxX - outX + 0.5), height = std::ceil(box.maxY - outY + 0.5);
    const double values[4] = {outX, outY, width, height};
    for (double v : values)
        if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX) return ERR_WRONGUSAGE;
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    job->outX = static_cast<int32_t>(outX);
    job->outY = static_cast<int32_t>(outY);
    job->outWidth = static_cast<int32_t>(width);
    job->outHeight = static_cast<int32_t>(height);
    return 0;
}

int32_t SolveBarrel(vcDistortJob* job, double* c, double w, double h) {
    const int32_t n = job->argCount;
    if (n != 4 && n != 6 && n != 8 && n != 10) return ERR_WRONGUSAGE;
    const double* a = job->args;
    const double s = 2.0 / std::min(w, h);
    c[0] = a[0] * std::pow(s, 3);
    c[1] = a[1] * s * s;
    c[2] = a[2] * s;
    c[3] = a[3];
    if (n >= 8) {
        c[4] = a[4] * std::pow(s, 3);
        c[5] = a[5] * s * s;
        c[6] = a[6] * s;
        c[7] = a[7];
    } else {
        std::copy(c, c + 4, c + 4);
    }
    // The centre of the middle pixel, unlike the polar method's.
    c[8] = (w - 1) * 0.5;
    c[9] = (h - 1) * 0.5;
    if (n == 6 || n == 10) c[8] = a[n - 2], c[9] = a[n - 1];
    job->outX = job->outY = 0;
    job->outWidth = job->source->width;
    job->outHeight = job->source->height;
    return 0;
}

int32_t SolvePolar(vcDistortJob* job, double* c, double w, double h) {
    const int32_t n = job->argCount;
    if (n == 3 || n > 6) return ERR_WRONGUSAGE;
    const double* a = job->args;
    c[0] = n >= 1 ? a[0] : 0.0;
    c[1] = n >= 2 ? a[1] : 0.0;
    c[2] = n >= 4 ? a[2] : w * 0.5;
    c[3] = n >= 4 ? a[3] : h * 0.5;
    c[4] = n >= 5 ? a[4] * kDegrees : -kPi;
    c[5] = n >= 6 ? a[5] * kDegrees : c[4];
    if (std::fabs(c[4] - c[5]) < 1e-6) c[5] += kTwoPi;  // a full turn
    if (c[0] < 1e-6) {
        if (std::fabs(c[0]) < 1e-6)
            c[0] = std::min({std::fabs(c[2]), std::fabs(c[3]), std::fabs(c[2] - w), std::fabs(c[3] - h)});
        if (std::fabs(-1 - c[0]) < 1e-6) {
            double far = 0;
            const double corners[4][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
            for (const auto& p : corners) {
                const double dx = c[2] - p[0], dy = c[3] - p[1];
                far = std::max(far, dx * dx + dy * dy);
            }
            c[0] = std::sqrt(far);
        }
    }
    if (c[0] < 1e-6 || c[1] < -1e-6 || c[0] - c[1] < 1e-6) return ERR_WRONGUSAGE;
    c[6] = w / (c[5] - c[4]);
    c[7] = h / (c[0] - c[1]);
    if (n < 2) c[2] = c[3] = 0.0;
    Box box;
    box.Add(c[2] - c[0], c[3] - c[0]);
    box.Add(c[2] + c[0], c[3] + c[0]);
    return SetOutputGeometry(job, box);
}

int32_t SolveArc(vcDistortJob* job, double* c, double w, double h) {
    const int32_t n = job->argCount;
    if (n < 1 || n > 4) return ERR_WRONGUSAGE;
    const double* a = job->args;
    if (a[0] < 1e-6 || (n >= 3 && a[2] < 1e-6)) return ERR_WRONGUSAGE;
    c[0] = -kPi / 2;
    if (n >= 2) c[0] += a[1] * kDegrees;
    c[1] = a[0] * kDegrees;
    const double u = c[0] / kTwoPi;
    c[0] = (u - RoundHalfAway(u)) * kTwoPi;
    c[3] = h - 1;
    c[2] = w / c[1] + c[3] * 0.5;
    if (n >= 3) {
        const double radius = a[2];
        if (n == 3)
            c[3] = c[3] * radius / c[2];
        else
            c[3] = radius - a[3];
        c[2] = radius;
    }
    c[4] = (w - 1) * 0.5;
    Box box;
    const double ends[2] = {c[0] - c[1] * 0.5, c[0] + c[1] * 0.5};
    for (double angle : ends) {
        box.Add(c[2] * std::cos(angle), c[2] * std::sin(angle));
        box.Add((c[2] - c[3]) * std::cos(angle), (c[2] - c[3]) * std::sin(angle));
    }
    // The quarter-turn points inside the arc. They repeat after a full
    // turn, so a huge angle stops early (also where a + pi/2 == a).
    const double quarter = kPi / 2;
    double angle = std::ceil(ends[0] / quarter) * quarter;
    for (int steps = 0; angle < ends[1] && steps < 1024; ++steps, angle += quarter)
        box.Add(c[2] * std::cos(angle), c[2] * std::sin(angle));
    c[1] = w * kTwoPi / c[1];
    c[3] = h / c[3];
    return SetOutputGeometry(job, box);
}

// The normal equations square the system's condition, so an exact map comes
// back with noise in the last bits (1 + 2e-15, 4e-16 for 0); truncating to
// the nearest pixel then moves whole rows of an identity map by one. A
// coefficient within 1e-12 (relative) of a multiple of 1/1024 is taken as
// that multiple; a fitted coefficient lands there by chance with a
// probability of about 2e-9.
double SnapFitNoise(double c) {
    const double snapped = std::round(c * 1024) / 1024;
    return std::fabs(c - snapped) <= 1e-12 * std::max(1.0, std::fabs(c)) ? snapped : c;
}

int32_t SolvePerspective(vcDistortJob* job, double* c, double w, double h) {
    const int32_t n = job->argCount;
    if (n < 4 || n % 4 != 0) return ERR_WRONGUSAGE;
    const double* a = job->args;
    double** matrix = AllocMatrix(8, 8);
    if (!matrix) return ERR_MEM;
    double* vectors[1] = {c};
    for (int32_t g = 0; g < n; g += 4) {
        const double u = a[g], v = a[g + 1], x = a[g + 2], y = a[g + 3];
        const double rowU[8] = {x, y, 1, 0, 0, 0, -x * u, -y * u};
        const double rowV[8] = {0, 0, 0, x, y, 1, -x * v, -y * v};
        AccumulateNormalEquations(matrix, vectors, rowU, &u, 8, 1);
        AccumulateNormalEquations(matrix, vectors, rowV, &v, 8, 1);
    }
    const int32_t solved = SolveLinearSystem(matrix, vectors, 8, 1);
    FreeMatrix(matrix, 8);
    if (!solved) return ERR_WRONGUSAGE;
    for (int i = 0; i < 8; ++i) c[i] = SnapFitNoise(c[i]);
    c[8] = c[6] * a[2] + c[7] * a[3] + 1 < 0 ? -1.0 : 1.0;
    double inverse[8];
    InvertPerspectiveMap(c, inverse);
    Box box;
    const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (const auto& p : corners) {
        const double t = inverse[6] * p[0] + inverse[7] * p[1] + 1;
        const double k = std::fabs(t) > 1e-6 ? 1 / t : 1;
        box.Add(k * (inverse[0] * p[0] + inverse[1] * p[1] + inverse[2]),
                k * (inverse[3] * p[0] + inverse[4] * p[1] + inverse[5]));
    }
    return SetOutputGeometry(job, box);
}

int32_t CoefficientCount(int32_t method) {
    switch (method) {
    case DISTORT_PERSPECTIVE: return 9;
    case DISTORT_ARC: return 5;
    case DISTORT_POLAR: return 8;
    case DISTORT_BARREL: return 10;
    default: return 0;
    }
}

}  // namespace

void SolveDistortion(vcDistortJob* job) {
    job->error = 0;
    const int32_t count = CoefficientCount(job->method);
    if (count == 0 || job->argCount < 0 || (job->argCount > 0 && !job->args) || !job->source) {
        job->error = ERR_WRONGUSAGE;
        return;
    }
    auto* c = static_cast<double*>(AllocHostMem(sizeof(double) * size_t(count), 1));
    if (!c) {
        job->error = ERR_MEM;
        return;
    }
    const double w = job->source->width, h = job->source->height;
    int32_t error = 0;
    switch (job->method) {
    case DISTORT_PERSPECTIVE: error = SolvePerspective(job, c, w, h); break;
    case DISTORT_ARC: error = SolveArc(job, c, w, h); break;
    case DISTORT_POLAR: error = SolvePolar(job, c, w, h); break;
    default: error = SolveBarrel(job, c, w, h); break;
    }
    if (error) {
        FreeHostMem(c);
        job->error = error;
        return;
    }
    job->coefficients = c;
}
