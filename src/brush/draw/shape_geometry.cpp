/*
 * Turns shape jobs into point lists and does the arithmetic around them: scaling outlines, growing
 * borders, placing shadows and clipping lines. ShapeToPolygon and ShapeToPolygonCentred share one
 * routine that picks the construction by kind; curves go through PolygoniseRange, which walks sine
 * and cosine tables held in the draw state, so those must be filled first. Points are whole pixels
 * with y pointing down, and the caller supplies output buffers that are large enough.
 * ApplyFormStyleToOptions differs from the rest in that it moves settings from the style and
 * colour into the layer options and changes all three.
 */
#include "brush/draw/shape_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "brush/draw/shape_job.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"

namespace {

// Matrices are stored by column: x' = m[0] * x + m[2] * y and y' = m[1] * x + m[3] * y.
constexpr double kIdentity[4] = {1, 0, 0, 1};

bool IsIdentity(const double m[4]) { return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1; }

const double* JobMatrix(const vcShapeJob* job) { return job->transform ? job->transform->matrix : kIdentity; }

// Whole degrees of a range reduced as the polygoniser wants them: start
// not above end, end in 1..360 unless the range is the full turn.
void NormaliseAngles(int64_t* start, int64_t* end) {
    int64_t s = *start, e = *end;
    if (s > e) std::swap(s, e);
    if (s < 0) {
        const int64_t turns = (-s + 359) / 360;
        s += 360 * turns;
        e += 360 * turns;
    }
    if (e > 360) {
        // The - 1 lets an end of exactly 360 stay. Start may turn negative here: -450 to -90 first
        // becomes 270 to 630, then -90 to 270. It stays above -360 once the check below has
        // replaced ranges over a full turn, so adding 360 once gives a valid table index.
        const int64_t turns = (e - 1) / 360;
        s -= 360 * turns;
        e -= 360 * turns;
    }
    if (e - s > 360) {
        s = 0;
        e = 360;
    }
    *start = s;
    *end = e;
}

int PolygoniseRange(vcShapeDblPoint* out, double cx, double cy, int32_t rx, int32_t ry, int64_t start, int64_t end,
                    const double m[4], int closeToCentre, int withBounds, double fx, double fy) {
    const vcDrawState* d = GetDrawState();
    // The step comes from the larger radius, clamped rather than wrapped to
    // 16 bits: a radius of 40000 must not come out as a diamond.
    const int64_t r = std::min<int64_t>(std::max(rx, ry), 32767);
    // Each step divides 360, so a full turn closes exactly: 4, 12, 20 or 72 segments.
    const int32_t step = r <= 2 ? 90 : r <= 9 ? 30 : r <= 14 ? 18 : 5;
    // Points are rounded to 1/65536 before the floor. Without that, a sum such as 9.99999999 that
    // stands for 10 would drop to pixel 9.
    const double fcx = cx * 65536.0, fcy = cy * 65536.0;
    auto point = [&](int64_t a) {
        // An angle of 360 is looked up as it is, so the tables need 361 entries.
        const int idx = int(a < 0 ? a + 360 : a);
        const double ex = rx * d->shapeCosTable[idx] * 65536.0;
        const double ey = ry * d->shapeSinTable[idx] * 65536.0;  // -ry sin a
        const double px = std::rint(fcx + m[0] * ex + m[2] * ey);
        const double py = std::rint(fcy + m[1] * ex + m[3] * ey);
        return vcShapeDblPoint{std::floor(px / 65536.0), std::floor(py / 65536.0)};
    };
    NormaliseAngles(&start, &end);
    int n = 0;
    if (withBounds) {
        // The corners of the whole ellipse's box go in front of the outline, so the measured size
        // of an arc does not depend on its angles. They are no vertices; closing and duplicate
        // checks start behind them.
        vcShapeDblPoint lo{1e300, 1e300}, hi{-1e300, -1e300};
        for (int a = 0; a <= 360; a += step) {
            const vcShapeDblPoint p = point(a);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        out[n++] = lo;
        out[n++] = hi;
    }
    const int first = n;
    // Running past end and clamping puts the last point exactly on it: 0 to 92 in steps of 5 gives
    // 0, 5 and so on to 90, then 92.
    for (int64_t a = start; a < end + step; a += step) {
        const vcShapeDblPoint p = point(std::min(a, end));
        if (n > first && out[n - 1].x == p.x && out[n - 1].y == p.y) continue;
        out[n++] = p;
    }
    if (closeToCentre && end - start < 360) out[n++] = {cx, cy};
    while (n < 2) {
        out[n] = n ? out[n - 1] : vcShapeDblPoint{cx, cy};
        ++n;
    }
    double sx, sy;
    AnchorShift(int32_t(2 * cx + 1), int32_t(2 * cy + 1), m, fx, fy, &sx, &sy);
    if (sx != 0 || sy != 0)
        for (int i = 0; i < n; ++i) {
            out[i].x += sx;
            out[i].y += sy;
        }
    return n;
}

int CloseWith(vcShapeDblPoint* out, int n, int firstIndex) {
    if (n > firstIndex && (out[n - 1].x != out[firstIndex].x || out[n - 1].y != out[firstIndex].y))
        out[n++] = out[firstIndex];
    return n;
}

int RoundedBoxPolygon(const vcShapeJob* job, int32_t w, int32_t h, const double m[4], vcShapeDblPoint* out) {
    const int32_t half = std::min(w, h) / 2;
    int32_t r[4];
    for (int i = 0; i < 4; ++i) {
        // The percentage applies to half the shorter side: 50 on a 100 x 60 box gives radius 15. A
        // corner of 0 counts as 0.01, which truncates to radius 0 until half reaches 100; at 150
        // it gives 1.
        const int32_t p = std::min(job->corners[i], 100);
        r[i] = int32_t(half * (p <= 0 ? 0.01 : p / 100.0));
    }
    struct Corner {
        double px, py, cx, cy;
        int32_t start, end;
    };
    // The corners run top left, bottom left, bottom right, top right, counter-clockwise on screen.
    // NormaliseAngles swaps 180, 90 and 90, 0 into rising order, so each arc ends on the side
    // where the next begins. Reordering entries would make the outline cross itself.
    const Corner corners[4] = {
        {0, 0, double(r[0]), double(r[0]), 180, 90},
        {0, double(h - 1), double(r[1]), double(h - 1 - r[1]), 180, 270},
        {double(w - 1), double(h - 1), double(w - 1 - r[2]), double(h - 1 - r[2]), 270, 360},
        {double(w - 1), 0, double(w - 1 - r[3]), double(r[3]), 90, 0},
    };
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const Corner& c = corners[i];
        if (r[i] == 0) {
            TransformPointAboutCentre(c.px, c.py, w, h, m, &out[n].x, &out[n].y, 0.5, 0.5);
            ++n;
            continue;
        }
        double cx, cy;
        TransformPointAboutCentre(c.cx, c.cy, w, h, m, &cx, &cy, 0.5, 0.5);
        n += PolygoniseRange(out + n, cx, cy, r[i], r[i], c.start, c.end, m, 0, 0, 0.5, 0.5);
    }
    return CloseWith(out, n, 0);
}

int ShapeToPolygonWith(const vcShapeJob* job, int32_t w, int32_t h, vcShapeDblPoint* out, double fx, double fy) {
    const double* m = JobMatrix(job);
    switch (job->kind) {
    case SHAPE_BOX: {
        // A plain box, like a polygon, comes back without the matrix applied; the rounded box and
        // the curves below are already transformed.
        const bool plain = !job->corners[0] && !job->corners[1] && !job->corners[2] && !job->corners[3];
        if (!plain) {
            int n = RoundedBoxPolygon(job, w, h, m, out);
            double sx, sy;
            AnchorShift(w, h, m, fx, fy, &sx, &sy);
            for (int i = 0; i < n; ++i) {
                out[i].x += sx;
                out[i].y += sy;
            }
            return n;
        }
        const double r = w - 1, b = h - 1;
        out[0] = {0, 0};
        out[1] = {r, 0};
        out[2] = {r, b};
        out[3] = {0, b};
        out[4] = {0, 0};
        return 5;
    }
    case SHAPE_CIRCLE:
    case SHAPE_ELLIPSE: {
        // Centre and radius both use whole division: a width of 21 gives centre 10 and radius 10,
        // so columns 0 to 20.
        const int n = PolygoniseRange(out, w / 2, h / 2, w / 2, h / 2, 0, 360, m, 1, 0, fx, fy);
        return CloseWith(out, n, 0);
    }
    case SHAPE_POLYGON: {
        const int32_t n = std::min(job->vertexCount, SHAPE_BUFFER_POINTS);
        for (int32_t i = 0; i < n; ++i) out[i] = {job->vertices[2 * i], job->vertices[2 * i + 1]};
        return n;
    }
    case SHAPE_ARC: {
        // Script angles run clockwise on screen from east.
        int64_t start = job->startAngle, end = job->endAngle;
        // End is moved by whole turns until it lies in the drawing direction. Clockwise from 270
        // to 90 becomes 270 to 450; negated for the tables, which run counter-clockwise, and
        // normalised, that is -90 to 90, the right half.
        if (job->clockwise) {
            if (end < start) end += 360 * ((start - end + 359) / 360);
        } else if (start < end) {
            start += 360 * ((end - start + 359) / 360);
        }
        const int n = PolygoniseRange(out, w / 2, h / 2, w / 2, h / 2, -start, -end, m, 1, 1, fx, fy);
        return CloseWith(out, n, 2);
    }
    default: return 0;
    }
}

}  // namespace

void SplitShadowDirection(int32_t size, int32_t dir, int32_t* shapeX, int32_t* shapeY, int32_t* shadowX,
                          int32_t* shadowY) {
    // Directions count clockwise from 0, straight up. The shape moves aside when the shadow lies
    // above or to the left, so neither offset pair goes negative for a positive size: direction 7
    // with size 5 puts the shape at 5, 5 and the shadow at 0, 0.
    const bool ok = size != 0 && dir >= 0 && dir <= 7;
    const int32_t sx = ok && (dir == 5 || dir == 6 || dir == 7) ? size : 0;
    const int32_t sy = ok && (dir == 0 || dir == 1 || dir == 7) ? size : 0;
    const int32_t dx = ok && (dir == 1 || dir == 2 || dir == 3) ? size : 0;
    const int32_t dy = ok && (dir == 3 || dir == 4 || dir == 5) ? size : 0;
    if (shapeX) *shapeX = sx;
    if (shapeY) *shapeY = sy;
    if (shadowX) *shadowX = dx;
    if (shadowY) *shadowY = dy;
}

void GrowByShadowDirection(int32_t dir, int32_t size, int32_t* width, int32_t* height) {
    if (dir < 0 || dir > 7) return;
    if (dir != 2 && dir != 6) *height += size;
    if (dir != 0 && dir != 4) *width += size;
}

void TransformPointAboutCentre(double px, double py, int32_t width, int32_t height, const double m[4], double* x,
                               double* y, double fx, double fy) {
    if (IsIdentity(m)) {
        *x = px;
        *y = py;
        return;
    }
    // The pivot is a whole pixel and the turned distance is cut towards zero. In an 11 x 11 box a
    // matrix of 0, 1, -1, 0 takes the point 10, 5 about the pivot 5, 5 to 5, 10.
    const double qx = std::trunc(width * fx), qy = std::trunc(height * fy);
    const double dx = px - qx, dy = py - qy;
    *x = qx + std::trunc(m[0] * dx + m[2] * dy);
    *y = qy + std::trunc(m[1] * dx + m[3] * dy);
}

void AnchorShift(int32_t width, int32_t height, const double m[4], double fx, double fy, double* dx, double* dy) {
    *dx = *dy = 0;
    // Transforms with the same matrix about two pivots differ by a constant, apart from
    // truncation, so one shift serves a whole outline.
    if (IsIdentity(m) || (fx == 0.5 && fy == 0.5)) return;
    const double cx = std::trunc(width * 0.5), cy = std::trunc(height * 0.5);
    double ax, ay, bx, by;
    TransformPointAboutCentre(cx, cy, width, height, m, &ax, &ay, 0.5, 0.5);
    TransformPointAboutCentre(cx, cy, width, height, m, &bx, &by, fx, fy);
    *dx = ax - bx;
    *dy = ay - by;
}

// Writes at most 76 points: 73 on the curve, two for the bounds and the centre.
int PolygoniseEllipse(vcShapeDblPoint* out, double cx, double cy, int32_t rx, int32_t ry, int32_t start,
                      int32_t end, const double m[4], int closeToCentre, int withBounds, double fx, double fy) {
    return PolygoniseRange(out, cx, cy, rx, ry, start, end, m, closeToCentre, withBounds, fx, fy);
}

void ScaleShapeOutline(const double m[4], int32_t width, int32_t height, vcShapeIntPoint* p, int32_t count,
                       int moveToOrigin, int32_t* minX, int32_t* minY, int32_t* outWidth, int32_t* outHeight,
                       double anchorX, double anchorY) {
    const int32_t ox = int32_t(width * anchorX), oy = int32_t(height * anchorY);
    for (int32_t i = 0; i < count; ++i) {
        const double dx = double(p[i].x) - ox, dy = double(p[i].y) - oy;
        p[i].x = ox + int32_t(m[0] * dx + m[2] * dy);
        p[i].y = oy + int32_t(m[1] * dx + m[3] * dy);
    }
    int32_t x0, y0, w, h;
    // A count of 0 leaves the points where they are; the box is then measured separately.
    NormaliseOutline(p, moveToOrigin ? count : 0, &x0, &y0, &w, &h);
    if (!moveToOrigin) {
        // The box only.
        x0 = 100000, y0 = 100000;
        int32_t x1 = -100000, y1 = -100000;
        for (int32_t i = 0; i < count; ++i) {
            x0 = std::min(x0, p[i].x), y0 = std::min(y0, p[i].y);
            x1 = std::max(x1, p[i].x), y1 = std::max(y1, p[i].y);
        }
        w = x1 + 1 - x0;
        h = y1 + 1 - y0;
    }
    if (minX) *minX = x0;
    if (minY) *minY = y0;
    if (outWidth) *outWidth = w;
    if (outHeight) *outHeight = h;
}

bool ScalePixelOutline(const double m[4], int32_t width, int32_t height, vcShapeIntPoint* p, int32_t count,
                       double anchorX, double anchorY) {
    if (m[1] != 0 || m[2] != 0 || !(m[0] != 0) || !(m[3] != 0) || !std::isfinite(m[0]) || !std::isfinite(m[3]) ||
        count < 1)
        return false;
    // A product a rounding error past a whole number still ends there.
    constexpr double kSlack = 1e-7;
    auto axis = [&](int32_t vcShapeIntPoint::*coord, double scale, int32_t origin) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int32_t i = 0; i < count; ++i) {
            lo = std::min<int64_t>(lo, p[i].*coord);
            hi = std::max<int64_t>(hi, p[i].*coord);
        }
        // The pixels lo..hi cover [lo, hi + 1), scaled about the anchor.
        const double a = origin + (double(lo) - origin) * scale, b = origin + (double(hi) + 1 - origin) * scale;
        // Scaling pixel areas and not coordinates keeps the full size: pixels 0 to 9 at scale 2
        // cover 0 to 20 and end at 19, where doubling the coordinate gives 18. The max below keeps
        // at least one pixel when shrinking.
        const double first = std::floor(std::min(a, b) + kSlack);
        const double last = std::max(first, std::ceil(std::max(a, b) - kSlack) - 1);
        const double span = hi > lo ? double(hi - lo) : 1;
        for (int32_t i = 0; i < count; ++i) {
            const double t = double(p[i].*coord - lo) / span;
            // A negative scale mirrors, so the lowest coordinate goes to the far end.
            const double v = std::rint(scale > 0 ? first + t * (last - first) : last - t * (last - first));
            p[i].*coord = int32_t(std::clamp<double>(v, INT32_MIN, INT32_MAX));
        }
    };
    axis(&vcShapeIntPoint::x, m[0], int32_t(width * anchorX));
    axis(&vcShapeIntPoint::y, m[3], int32_t(height * anchorY));
    return true;
}

void NormaliseOutline(vcShapeIntPoint* p, int32_t count, int32_t* minX, int32_t* minY, int32_t* width,
                      int32_t* height) {
    // These start values expect coordinates within 100000 of zero. Without points the size comes
    // out as -199999, so it means something only for a count of at least 1.
    int32_t x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
    for (int32_t i = 0; i < count; ++i) {
        x0 = std::min(x0, p[i].x), y0 = std::min(y0, p[i].y);
        x1 = std::max(x1, p[i].x), y1 = std::max(y1, p[i].y);
    }
    for (int32_t i = 0; i < count; ++i) {
        p[i].x -= x0;
        p[i].y -= y0;
    }
    *minX = x0;
    *minY = y0;
    *width = x1 + 1 - x0;
    *height = y1 + 1 - y0;
}

int ShapeToPolygon(const vcShapeJob* job, int32_t width, int32_t height, vcShapeDblPoint* out) {
    const double ax = job->transform ? job->transform->anchorX : 0, ay = job->transform ? job->transform->anchorY : 0;
    return ShapeToPolygonWith(job, width, height, out, ax, ay);
}

int ShapeToPolygonCentred(const vcShapeJob* job, int32_t width, int32_t height, vcShapeDblPoint* out) {
    return ShapeToPolygonWith(job, width, height, out, 0.5, 0.5);
}

void NormaliseVector(vcShapeDblPoint* v) {
    const double length = std::sqrt(v->x * v->x + v->y * v->y);
    if (length > 0) {
        v->x /= length;
        v->y /= length;
    }
}

int BuildBorderPolygon(const double* vertices, int32_t count, int32_t b, vcShapeIntPoint* out) {
    // Distinct vertices without the closing ones.
    std::vector<vcShapeDblPoint> v;
    v.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        const vcShapeDblPoint p{vertices[2 * i], vertices[2 * i + 1]};
        if (!v.empty() && v.back().x == p.x && v.back().y == p.y) continue;
        v.push_back(p);
    }
    while (v.size() > 1 && v.back().x == v.front().x && v.back().y == v.front().y) v.pop_back();
    // Runs along one horizontal or vertical line keep their two ends.
    std::vector<vcShapeDblPoint> r;
    // The first and last vertices are kept untested. If one of them lies inside a straight side,
    // the corner test below finds it collinear and the result is the grown box.
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0 && i + 1 < v.size()) {
            const vcShapeDblPoint &a = v[i - 1], &c = v[i], &d = v[i + 1];
            if ((a.x == c.x && c.x == d.x) || (a.y == c.y && c.y == d.y)) continue;
        }
        r.push_back(v[i]);
    }
    const size_t n = r.size();
    if (n < 2) return 0;
    // Twice the signed area; only its sign is used, positive for a clockwise polygon on screen.
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const vcShapeDblPoint &p = r[i], &q = r[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
    }
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const vcShapeDblPoint& p : r) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    std::vector<vcShapeDblPoint> grown(n);
    bool collinear = false;
    for (size_t i = 0; i < n && !collinear; ++i) {
        const vcShapeDblPoint &prev = r[(i + n - 1) % n], &cur = r[i], &next = r[(i + 1) % n];
        // Both vectors point towards the corner. For the square 0, 0 to 10, 10 at corner 10, 0
        // they are (1, 0) and (0, -1): cross is -1 and the area positive, so the corner is convex.
        // With b = 2, k is 2 / 0.7071 = 2.83 along the diagonal, giving 12, -2.
        vcShapeDblPoint u{cur.x - prev.x, cur.y - prev.y}, w{cur.x - next.x, cur.y - next.y};
        NormaliseVector(&u);
        NormaliseVector(&w);
        const double cross = u.x * w.y - u.y * w.x;
        // One nearly straight corner is enough to give up on all of them, since the division below
        // would grow without limit for a folded edge. Two vertices always end here.
        if (std::fabs(cross) < 0.001) {
            collinear = true;
            break;
        }
        // u + w points away from the corner's inside; a convex corner of
        // the polygon turns the way its orientation says.
        vcShapeDblPoint dir{u.x + w.x, u.y + w.y};
        NormaliseVector(&dir);
        const bool convex = (cross < 0) == (area > 0);
        const double cosTheta = u.x * w.x + u.y * w.y;
        // The sine of half the angle between the edges; moving the corner by b over this shifts
        // both edges by b.
        double half = std::sqrt(std::max(0.0, (1 - cosTheta) / 2));
        if (half == 0) half = 0.0001;
        const double k = (convex ? 1 : -1) * b / half;
        grown[i] = {cur.x + dir.x * k, cur.y + dir.y * k};
    }
    if (collinear) {
        out[0] = {int32_t(x0 - b), int32_t(y0 - b)};
        out[1] = {int32_t(x1 + b), int32_t(y0 - b)};
        out[2] = {int32_t(x1 + b), int32_t(y1 + b)};
        out[3] = {int32_t(x0 - b), int32_t(y1 + b)};
        out[4] = out[0];
        return 5;
    }
    for (size_t i = 0; i < n; ++i) out[i] = {int32_t(grown[i].x), int32_t(grown[i].y)};
    out[n] = out[0];
    return int(n + 1);
}

void ApplyFormStyleToOptions(vcDrawStyle* style, vcLayerOptions* options, uint32_t* color) {
    // Each flag is cleared once its effect is in the options, so it is not applied a second time.
    // The change stays in the caller's style.
    if (style->formStyle & FORMSTYLE_EDGE) {
        options->border.enabled = 1;
        options->border.color = style->borderColor;
        options->border.size = style->borderSize;
        options->needsFullRedraw = 1;
        style->formStyle &= ~uint32_t(FORMSTYLE_EDGE);
    }
    if (style->formStyle & FORMSTYLE_SHADOW) {
        options->shadow.enabled = 1;
        options->shadow.color = style->shadowColor;
        options->shadow.size = style->shadowSize;
        options->shadow.direction = style->shadowDir;
        options->needsFullRedraw = 1;
        style->formStyle &= ~uint32_t(FORMSTYLE_SHADOW);
    }
    // This comes after the edge style and replaces its border: an unfilled outline 5 wide becomes
    // a border of size 2 around a one-pixel line.
    if (style->fillStyle == int32_t(FILLNONE) && style->lineWidth > 1) {
        options->border.enabled = 1;
        options->border.color = *color & 0xFFFFFF;
        options->border.size = std::max(style->lineWidth / 2, 1);
        style->lineWidth = 1;
        options->needsFullRedraw = 1;
    }
    // The top byte is transparency: 0x80FF0000 leaves 0xFF0000 and a transparency of 128. A zero
    // byte keeps the value already in the options.
    if (*color >> 24) {
        options->transparency = int32_t(*color >> 24);
        options->needsFullRedraw = 1;
        *color &= 0xFFFFFF;
    }
}

void ClampCornerPercents(int32_t corners[4]) {
    for (int i = 0; i < 4; ++i) corners[i] = std::clamp(corners[i], 0, 100);
}

int ClipLineToRange(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t min, int32_t max) {
    if ((*x1 < min && *x2 < min) || (*x1 > max && *x2 > max)) return 0;
    const double ax = *x1, ay = *y1, bx = *x2, by = *y2;
    // It works on the saved end points, so moving one end does not bend the line for the other.
    // The division is sound because it runs only when one end is past a bound the other is not, so
    // ax and bx differ. From -10, 0 to 10, 20 in the range 0 to 5 the ends become 0, 10 and 5, 15.
    auto at = [&](int32_t bound) { return int32_t(ay + (by - ay) / (bx - ax) * (bound - ax)); };
    if (*x1 < min) *y1 = at(min), *x1 = min;
    else if (*x1 > max) *y1 = at(max), *x1 = max;
    if (*x2 < min) *y2 = at(min), *x2 = min;
    else if (*x2 > max) *y2 = at(max), *x2 = max;
    return 1;
}
