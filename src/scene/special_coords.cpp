/*
 * Turns symbolic coordinates into pixels, and builds and clips polygons. ResolveSpecialX and
 * ResolveSpecialY share Resolve, which has Classify find the symbolic position and then places the
 * object in the given area or the current render target. BuildArcPoints works from cosine and sine
 * tables filled on first use. ClipPolygonToEdge cuts at one edge per call, so clipping to a
 * rectangle takes four calls, each fed with the output of the last.
 */
#include "scene/special_coords.h"

#include <cmath>
#include <cstdlib>

#include "core/vm/args.h"
#include "scene/bgpic.h"
#include "surface/clip_region.h"

namespace {

struct vcTrigTables {
    int32_t cosine[360];
    int32_t sine[360];
};

// The integer part of the exact value: double cos(60 deg) is a hair below
// 0.5, so values within rounding noise of an integer are that integer.
int32_t TruncateExact(double v) {
    const double nearest = std::nearbyint(v);
    if (std::fabs(v - nearest) < 1e-9) return static_cast<int32_t>(nearest);
    return static_cast<int32_t>(v);
}

const vcTrigTables& Tables() {
    static const vcTrigTables tables = [] {
        vcTrigTables t{};
        for (int i = 0; i < 360; ++i) {
            const double radians = i * M_PI / 180.0;
            t.cosine[i] = TruncateExact(1024.0 * std::cos(radians));
            t.sine[i] = TruncateExact(1024.0 * std::sin(radians));
        }
        return t;
    }();
    return tables;
}

// The remainder keeps the sign of degrees, so -90 stays -90 and needs a full turn added to become
// index 270.
int Wrap360(int32_t degrees) {
    int r = degrees % 360;
    return r < 0 ? r + 360 : r;
}

enum Placement { INSIDE_CENTER, INSIDE_START, INSIDE_END, OUTSIDE_START, OUTSIDE_END, ORDINARY };

// A position counts only on its own axis: -90000 is SPECIAL_LEFT for x but an ordinary value for
// y. The bands lie 10000 apart and reach 4999 each way, so they cannot overlap, and -95000,
// between two of them, is ordinary.
Placement Classify(int32_t v, bool horizontal, int32_t* constant) {
    struct Band {
        int32_t value;
        Placement placement;
        bool horizontal, vertical;
    };
    static constexpr Band kBands[] = {
        {SPECIAL_CENTER, INSIDE_CENTER, true, true},  {SPECIAL_LEFT, INSIDE_START, true, false},
        {SPECIAL_RIGHT, INSIDE_END, true, false},     {SPECIAL_TOP, INSIDE_START, false, true},
        {SPECIAL_BOTTOM, INSIDE_END, false, true},    {SPECIAL_LEFTOUT, OUTSIDE_START, true, false},
        {SPECIAL_RIGHTOUT, OUTSIDE_END, true, false}, {SPECIAL_TOPOUT, OUTSIDE_START, false, true},
        {SPECIAL_BOTTOMOUT, OUTSIDE_END, false, true},
    };
    for (const Band& b : kBands) {
        if (!(horizontal ? b.horizontal : b.vertical)) continue;
        if (v >= b.value - 4999 && v <= b.value + 4999) {
            *constant = b.value;
            return b.placement;
        }
    }
    return ORDINARY;
}

// Origin and size of the current render target along one axis.
void TargetArea(bool horizontal, int64_t* origin, int64_t* size) {
    *origin = 0;
    *size = 0;
    const vcBGPic* target = GetBGPicState()->currentTarget;
    if (!target) return;
    if (const vcClipRegion* region = target->clipRegion) {
        *origin = horizontal ? region->x : region->y;
        *size = horizontal ? region->width : region->height;
    } else {
        *size = horizontal ? target->width : target->height;
    }
}

int32_t Saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// With an area of 640 and an object of 100, x = -79990 is SPECIAL_RIGHT plus 10, giving 10 + 640 -
// 100 = 550. An anchor of 0.5 adds 50 more, the place of the object's middle.
int32_t Resolve(int32_t v, int32_t objectSize, int32_t areaSize, double anchor, bool horizontal) {
    int32_t constant = 0;
    const Placement placement = Classify(v, horizontal, &constant);
    if (placement == ORDINARY) return v;
    int64_t origin = 0, area = areaSize;
    if (areaSize == 0) TargetArea(horizontal, &origin, &area);
    const int64_t k = int64_t(v) - constant, s = objectSize;
    const double scaled = double(objectSize) * anchor;
    // Converting NaN or a value outside int64_t to an integer is undefined, so such an anchor adds
    // nothing.
    const int64_t t = std::isfinite(scaled) && std::fabs(scaled) < 9e18 ? static_cast<int64_t>(scaled) : 0;
    int64_t r = origin + k + t;
    switch (placement) {
    case INSIDE_CENTER: r += (area - s) / 2; break;
    case INSIDE_START: break;
    case INSIDE_END: r += area - s; break;
    case OUTSIDE_START: r -= s; break;
    case OUTSIDE_END: r += area; break;
    case ORDINARY: break;
    }
    return Saturate(r);
}

bool Inside(const vcPoint& p, int32_t bound, int edge) {
    switch (edge) {
    case 0: return p.x >= bound;
    case 1: return p.y >= bound;
    case 2: return p.x <= bound;
    case 3: return p.y <= bound;
    default: return false;
    }
}

}  // namespace

int32_t FixedCos(int32_t degrees) { return Tables().cosine[Wrap360(degrees)]; }
int32_t FixedSin(int32_t degrees) { return Tables().sine[Wrap360(degrees)]; }

int32_t ResolveSpecialX(int32_t x, int32_t objectWidth, int32_t areaWidth, double anchor) {
    return Resolve(x, objectWidth, areaWidth, anchor, true);
}

int32_t ResolveSpecialY(int32_t y, int32_t objectHeight, int32_t areaHeight, double anchor) {
    return Resolve(y, objectHeight, areaHeight, anchor, false);
}

int BuildArcPoints(vcPoint* points, int32_t rx, int32_t ry, int32_t startAngle, int32_t endAngle) {
    int n = 0;
    // The tables hold 1024 times the cosine, so dividing by 2048 also halves the diameter. With rx
    // = 10, w is 21: angle 0 gives 10 + 21 * 1024 / 2048 = 20, and angle 180 gives 0.
    const int64_t w = 2 * int64_t(rx) + 1, h = 2 * int64_t(ry) + 1;
    int32_t angle = startAngle;
    do {
        points[n++] = {static_cast<int32_t>(rx + w * FixedCos(angle) / 2048),
                       static_cast<int32_t>(ry + h * FixedSin(angle) / 2048)};
    } while (angle++ < endAngle);
    // A full ellipse already ends on its first point, because 360 wraps to 0.
    if (startAngle == 0 && endAngle == 360) return n;
    points[n++] = {rx, ry};
    points[n] = points[0];
    return n + 1;
}

int ClipPolygonToEdge(int n, vcPoint* points, vcPoint* out, int32_t bound, int edge) {
    if (n <= 0) return 0;
    // Slot n of the caller's array is overwritten so that the closing side is handled like the
    // others.
    points[n] = points[0];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const vcPoint p0 = points[i], p1 = points[i + 1];
        const bool in0 = Inside(p0, bound, edge), in1 = Inside(p1, bound, edge);
        if (in0) out[count++] = p0;
        if (in0 == in1 || edge < 0 || edge > 3) continue;
        // A vertical side makes m infinite, and dividing by it below adds 0, which leaves x at
        // p0.x. Edges 0 and 2 get here only when the x values differ. From (0, 0) to (10, 5) with
        // x bound 4, m is 0.5 and the crossing is (4, 2).
        const double m = (double(p1.y) - p0.y) / (double(p1.x) - p0.x);
        if (edge == 0 || edge == 2)
            out[count++] = {bound, ToInt32Saturated(p0.y + std::trunc(m * (double(bound) - p0.x)))};
        else
            out[count++] = {ToInt32Saturated(p0.x + std::trunc((double(bound) - p0.y) / m)), bound};
    }
    return count;
}
