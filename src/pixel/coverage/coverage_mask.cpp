#include "pixel/coverage/coverage_mask.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/runtime/memory.h"
#include "core/runtime/stoppable_rows.h"
#include "pixel/coverage/coverage_module.h"

namespace {

constexpr int64_t kMaxMaskBytes = int64_t(1) << 30;
constexpr int32_t kMaxWidth = 255;
// Recorded when the rasteriser module cannot be loaded (OpenCV's own
// generic error code).
constexpr int32_t kNoRasteriser = -2;

int32_t& LastLibraryError() {
    static int32_t code;
    return code;
}

// Runs one drawing call of the rasteriser on the mask; a failure is
// recorded and dropped.
template <typename Draw>
void WithRaster(vcCoverageMask* mask, Draw draw) {
    if (!mask || !mask->pixels) return;
    const vcCoverageRaster* raster = GetCoverageRaster();
    if (!raster) {
        LastLibraryError() = kNoRasteriser;
        return;
    }
    const vcCoverageTarget target{mask->pixels, mask->width, mask->height, mask->stride};
    if (int32_t code = draw(raster, &target)) LastLibraryError() = code;
}

// The library's work grows with the length of what it is given, clipped or
// not: coordinates near 2^31 take many seconds. Geometry that leaves this
// range is clipped here first to a box that keeps a margin wider than any
// line around the mask, so what shows inside the mask stays the same.
constexpr int64_t kSafeCoordinate = 32767;
constexpr double kMargin = 512;

bool InRange(int64_t v) { return v >= -kSafeCoordinate - 1 && v <= kSafeCoordinate; }

struct vcClipPoint {
    double x, y;
};

struct vcClipBox {
    double lo[2], hi[2];  // x, y
};

vcClipBox ClipBoxOf(const vcCoverageMask* mask) {
    return {{-kMargin, -kMargin}, {mask->width + kMargin, mask->height + kMargin}};
}

double Axis(const vcClipPoint& p, int axis) { return axis ? p.y : p.x; }

// The point where a -> b crosses the line axis = limit.
vcClipPoint Crossing(const vcClipPoint& a, const vcClipPoint& b, int axis, double limit) {
    const double t = (limit - Axis(a, axis)) / (Axis(b, axis) - Axis(a, axis));
    return axis ? vcClipPoint{a.x + (b.x - a.x) * t, limit} : vcClipPoint{limit, a.y + (b.y - a.y) * t};
}

// The segment's part inside the box; false when nothing is.
bool ClipSegment(const vcClipBox& box, vcClipPoint* a, vcClipPoint* b) {
    for (int axis = 0; axis < 2; ++axis) {
        for (const double limit : {box.lo[axis], box.hi[axis]}) {
            const bool lower = limit == box.lo[axis];
            auto inside = [&](const vcClipPoint& p) { return lower ? Axis(p, axis) >= limit : Axis(p, axis) <= limit; };
            const bool ain = inside(*a), bin = inside(*b);
            if (!ain && !bin) return false;
            if (!ain) *a = Crossing(*a, *b, axis, limit);
            if (!bin) *b = Crossing(*a, *b, axis, limit);
        }
    }
    return true;
}

// One side of the box cut off a closed polygon; out holds at most 1.5
// times as many points as in (a point per edge, two where it comes back in).
int64_t ClipPolygonSide(const vcClipPoint* in, int64_t n, vcClipPoint* out, int axis, double limit, bool lower) {
    auto inside = [&](const vcClipPoint& p) { return lower ? Axis(p, axis) >= limit : Axis(p, axis) <= limit; };
    int64_t m = 0;
    for (int64_t i = 0; i < n; ++i) {
        const vcClipPoint& a = in[i == 0 ? n - 1 : i - 1];
        const vcClipPoint& b = in[i];
        if (inside(b)) {
            if (!inside(a)) out[m++] = Crossing(a, b, axis, limit);
            out[m++] = b;
        } else if (inside(a)) {
            out[m++] = Crossing(a, b, axis, limit);
        }
    }
    return m;
}

struct vcPoint {
    int32_t x, y;
};

vcPoint Rounded(const vcClipPoint& p) { return {int32_t(std::lround(p.x)), int32_t(std::lround(p.y))}; }

// The contour for the library in *contour (AllocHostMem; the caller frees),
// clipped when a point is out of range. Its length, 0 when nothing is left
// or memory is short.
int32_t MakeContour(const vcCoverageMask* mask, const int32_t* points, int32_t count, vcPoint** contour) {
    bool inRange = true;
    for (int64_t k = 0; k < 2 * int64_t(count); ++k) inRange = inRange && InRange(points[k]);
    if (inRange) {
        *contour = static_cast<vcPoint*>(AllocHostMem(size_t(count) * sizeof(vcPoint), 0));
        if (!*contour) return 0;
        for (int32_t k = 0; k < count; ++k) (*contour)[k] = {points[2 * k], points[2 * k + 1]};
        return count;
    }
    // Four sides, each at most 1.5 times the points: below 6 times.
    const int64_t capacity = 6 * int64_t(count) + 8;
    auto* work = static_cast<vcClipPoint*>(AllocHostMem(size_t(capacity) * 2 * sizeof(vcClipPoint), 0));
    if (!work) return 0;
    vcClipPoint *from = work, *to = work + capacity;
    for (int32_t k = 0; k < count; ++k) from[k] = {double(points[2 * k]), double(points[2 * k + 1])};
    int64_t n = count;
    const vcClipBox box = ClipBoxOf(mask);
    for (int axis = 0; axis < 2 && n > 0; ++axis)
        for (int side = 0; side < 2 && n > 0; ++side) {
            n = ClipPolygonSide(from, n, to, axis, side ? box.hi[axis] : box.lo[axis], side == 0);
            std::swap(from, to);
        }
    *contour = n > 0 ? static_cast<vcPoint*>(AllocHostMem(size_t(n) * sizeof(vcPoint), 0)) : nullptr;
    if (*contour)
        for (int64_t k = 0; k < n; ++k) (*contour)[k] = Rounded(from[k]);
    FreeHostMem(work);
    return *contour ? int32_t(n) : 0;
}

}  // namespace

void CreateCoverageMask(int32_t width, int32_t height, vcCoverageMask** mask, uint8_t** pixels, int32_t* stride) {
    *mask = nullptr;
    if (width < 0 || height < 0) return;
    const int64_t rowBytes = (int64_t(width) + 3) & ~int64_t(3);
    const int64_t size = rowBytes * height;
    if (size > kMaxMaskBytes || (size > kStoppableBandBytes && TerminationSignal())) return;
    auto* made = static_cast<vcCoverageMask*>(AllocHostMem(sizeof(vcCoverageMask), 1));
    if (!made) return;
    if (size > 0) {
        made->pixels = static_cast<uint8_t*>(AllocHostMem(size_t(size), 1));
        // A large mask's pages are touched here, in bands that a termination
        // signal stops: the library then draws at memory speed, in one call
        // that cannot be stopped.
        const bool touched = made->pixels && (size <= kStoppableBandBytes ||
                                              RunRowsStoppably(height, rowBytes, [&](int64_t first, int64_t rows) {
                                                  std::memset(made->pixels + first * rowBytes, 0, size_t(rows * rowBytes));
                                              }));
        if (!touched) {
            FreeHostMem(made->pixels);
            FreeHostMem(made);
            return;
        }
    }
    made->width = width;
    made->height = height;
    made->stride = int32_t(rowBytes);
    *mask = made;
    if (pixels) *pixels = made->pixels;
    if (stride) *stride = made->stride;
}

void DrawCoverageLine(vcCoverageMask* mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t antialias,
                      int32_t width) {
    if (width < 0 || width > kMaxWidth) return;
    // The library refuses a thickness of 0; it means one pixel here.
    const int thickness = width == 0 ? 1 : width;
    if (!mask || !mask->pixels) return;
    vcPoint from{x1, y1}, to{x2, y2};
    if (!InRange(x1) || !InRange(y1) || !InRange(x2) || !InRange(y2)) {
        vcClipPoint a{double(x1), double(y1)}, b{double(x2), double(y2)};
        if (!ClipSegment(ClipBoxOf(mask), &a, &b)) return;
        from = Rounded(a);
        to = Rounded(b);
    }
    WithRaster(mask, [&](const vcCoverageRaster* raster, const vcCoverageTarget* target) {
        return raster->line(target, from.x, from.y, to.x, to.y, thickness, antialias);
    });
}

void FillCoverageShape(vcCoverageMask* mask, const int32_t* points, int32_t count, int32_t antialias,
                       int32_t outline) {
    if (!mask || !mask->pixels || !points || count < 1 || outline < -1 || outline > kMaxWidth) return;
    vcPoint* contour = nullptr;
    const int32_t length = MakeContour(mask, points, count, &contour);
    if (!length) return;
    const int32_t* flat = &contour[0].x;
    WithRaster(mask, [&](const vcCoverageRaster* raster, const vcCoverageTarget* target) {
        if (outline == 0) return raster->fill(target, flat, length, antialias);
        // -1 is one pixel wide, as 1 is; the library refuses it
        return raster->outline(target, flat, length, outline < 1 ? 1 : outline, antialias);
    });
    FreeHostMem(contour);
}

void FreeCoverageMask(vcCoverageMask* mask) {
    if (!mask) return;
    FreeHostMem(mask->pixels);
    FreeHostMem(mask);
}
