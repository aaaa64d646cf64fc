/*
 * Collects lines, cubics, elliptic arcs, boxes and glyphs as subpaths in one builder, then fills,
 * strokes or measures them through FreeType. Points and tags of successive subpaths lie end to end
 * in two shared arrays, and each contour records its slice. BeginOutlineSubPath opens a slice and
 * EndOutlineSubPath gives it its count, which is 0 until then, so the last subpath must be ended
 * before exporting or measuring. A value out of range or a failed allocation while points are
 * added sets failed; it stays set until ResetOutlineBuilder, and the exports and box functions
 * refuse such a builder. The stretch must be set before arcs are added, because it decides how
 * finely they are split.
 */
#include "text/outline_builder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "pixel/kernels/cpu_clones.h"

#include FT_BBOX_H

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kDegrees = 0.017453292519943295;
constexpr double kFixedLimit = 2147483648.0;  // 2^31
// This has to be even: AddArcPiece rounds an odd count up, so 255 becomes 256 and still respects
// the cap.
constexpr int kMaxCubicsPerHalfTurn = 256;
constexpr size_t kMaxOutlineCount = 32767;  // FT_Outline counts are shorts

bool FitsOutline(size_t points, size_t contours) { return points <= kMaxOutlineCount && contours <= kMaxOutlineCount; }

// Sine and cosine that are exact at whole quarter turns, so arcs meet the
// box of their ellipse exactly (cos(pi / 2) is 6e-17 in doubles, which
// truncation towards zero could turn into one 26.6 step).
void SinCos(double angle, double* s, double* c) {
    double quarters = angle / (kPi / 2);
    double nearest = std::nearbyint(quarters);
    // The bound on nearest keeps the cast to long long in range. NaN and infinity fail these
    // comparisons and go on to std::sin and std::cos.
    if (std::fabs(quarters - nearest) < 1e-12 && std::fabs(nearest) < 1e15) {
        static const double kSin[4] = {0, 1, 0, -1};
        static const double kCos[4] = {1, 0, -1, 0};
        auto q = static_cast<long long>(nearest) % 4;
        // The remainder takes the sign of the dividend: an angle of -pi / 2 gives nearest -1 and q
        // -1, which becomes 3, so sine -1 and cosine 0.
        if (q < 0) q += 4;
        *s = kSin[q];
        *c = kCos[q];
        return;
    }
    *s = std::sin(angle);
    *c = std::cos(angle);
}

// Keeps a point even when it equals the one before it. Curves need this: dropping a coincident
// control point would break the groups of two controls and an end that StrokeContours steps
// through.
void AddPoint(vcOutlineBuilder* b, double x, double y, char tag) { AddOutlinePoint(b, x, y, tag, false); }

void EllipsePoint(double cx, double cy, double ra, double rb, double t, double* x, double* y) {
    double s, c;
    SinCos(t, &s, &c);
    *x = cx + ra * c;
    *y = cy + rb * s;
}

// Cubics along one piece of at most half a turn.
void AddArcPiece(vcOutlineBuilder* b, double cx, double cy, double ra, double rb, double start, double sweep) {
    // Scaled by the stretch, so the tolerance holds after the matrix has been applied, not before.
    double radius = std::max(std::fabs(ra), std::fabs(rb)) * b->stretch;
    int n = 1;
    if (radius > 0) {
        double tolerance = 0.1 / radius;
        // Tries counts upwards until the error relative to the radius fits. For a half turn of
        // radius 100 the tolerance is 0.001: one cubic gives 2/27 * 0.125 / 0.5 = 0.0185, two give
        // about 0.00027, so n is 2. At radius 5 the tolerance is 0.02 and one cubic is enough.
        for (; n < kMaxCubicsPerHalfTurn; ++n) {
            double phi = std::fabs(sweep) / (4.0 * n);
            double s = std::sin(phi), c = std::cos(phi);
            if (2.0 / 27.0 * std::pow(s, 6) / (c * c) <= tolerance) break;
        }
        // An even count keeps the quarter points of a half turn on the curve.
        if (n > 1 && (n & 1)) ++n;
    }
    double delta = sweep / n;
    // Length of the control handles along the tangents, as a fraction of the radius: about 0.5523
    // for a quarter turn. It takes the sign of delta, so a falling angle turns the handles round
    // without a separate case.
    double k = 4.0 / 3.0 * std::tan(delta / 4);
    for (int i = 0; i < n; ++i) {
        // Both angles are computed from the start instead of being summed up, so rounding does not
        // build up and each piece begins at the angle where the last one ended.
        double a = start + delta * i, e = start + delta * (i + 1);
        double sa, ca, se, ce;
        SinCos(a, &sa, &ca);
        SinCos(e, &se, &ce);
        OutlineCubicTo(b, cx + ra * (ca - k * sa), cy + rb * (sa + k * ca), cx + ra * (ce + k * se),
                       cy + rb * (se - k * ce), cx + ra * ce, cy + rb * se);
    }
}

// Halves the sweep until a piece is at most half a turn. AddArcCubics passes at most two turns, so
// the recursion goes two levels deep and gives at most four pieces.
void AddArcPieces(vcOutlineBuilder* b, double cx, double cy, double ra, double rb, double start, double sweep) {
    if (std::fabs(sweep) > kPi) {
        double half = sweep / 2;
        AddArcPieces(b, cx, cy, ra, rb, start, half);
        AddArcPieces(b, cx, cy, ra, rb, start + half, sweep - half);
        return;
    }
    AddArcPiece(b, cx, cy, ra, rb, start, sweep);
}

// State handed through FT_Outline_Decompose to the four callbacks below. X and Y turn 26.6 into
// doubles and flip y. The last position is kept here in doubles because the builder holds only
// truncated points, and a conic needs its start point.
struct GlyphPlacement {
    vcOutlineBuilder* b;
    double x, y;
    double lastX = 0, lastY = 0;  // where the glyph's last segment ended
    double X(const FT_Vector* v) const { return x + v->x / 64.0; }
    double Y(const FT_Vector* v) const { return y - v->y / 64.0; }
};

// FreeType reports no end of a contour, so the next move closes the one before; AddGlyphOutline
// closes the last. The callbacks return 0 even when a point is refused, since that is recorded in
// the builder's failed flag.
int GlyphMoveTo(const FT_Vector* to, void* user) {
    auto* g = static_cast<GlyphPlacement*>(user);
    EndOutlineSubPath(g->b, true);
    g->lastX = g->X(to);
    g->lastY = g->Y(to);
    BeginOutlineSubPath(g->b, g->lastX, g->lastY);
    return 0;
}

int GlyphLineTo(const FT_Vector* to, void* user) {
    auto* g = static_cast<GlyphPlacement*>(user);
    g->lastX = g->X(to);
    g->lastY = g->Y(to);
    OutlineLineTo(g->b, g->lastX, g->lastY);
    return 0;
}

int GlyphConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* g = static_cast<GlyphPlacement*>(user);
    double x0 = g->lastX, y0 = g->lastY;
    double qx = g->X(control), qy = g->Y(control), x3 = g->X(to), y3 = g->Y(to);
    // Raises the quadratic curve to the same curve as a cubic: each control lies two thirds of the
    // way from an end to the quadratic control. From (0, 0) by (3, 6) to (6, 0) the controls are
    // (2, 4) and (4, 4).
    OutlineCubicTo(g->b, x0 + 2.0 / 3.0 * (qx - x0), y0 + 2.0 / 3.0 * (qy - y0), x3 + 2.0 / 3.0 * (qx - x3),
                   y3 + 2.0 / 3.0 * (qy - y3), x3, y3);
    g->lastX = x3;
    g->lastY = y3;
    return 0;
}

int GlyphCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* g = static_cast<GlyphPlacement*>(user);
    g->lastX = g->X(to);
    g->lastY = g->Y(to);
    OutlineCubicTo(g->b, g->X(c1), g->Y(c1), g->X(c2), g->Y(c2), g->lastX, g->lastY);
    return 0;
}

// The record comes from new and its arrays from the library, so the result must go to FreeOutline,
// which releases both.
FT_Outline* NewOutline(FT_Library library, size_t points, size_t contours) {
    if (!FitsOutline(points, contours)) return nullptr;
    auto* outline = new (std::nothrow) FT_Outline{};
    if (!outline) return nullptr;
    if (FT_Outline_New(library, static_cast<FT_UInt>(points), static_cast<FT_Int>(contours), outline)) {
        delete outline;
        return nullptr;
    }
    return outline;
}

}  // namespace

void ResetOutlineBuilder(vcOutlineBuilder* b) {
    b->points.clear();
    b->tags.clear();
    b->contours.clear();
    b->subpathOpen = b->failed = false;
    b->startX = b->startY = 0;
    // Back to no scaling: a caller with a matrix sets the stretch again after each reset.
    b->stretch = 1;
}

bool ToFixed16(double value, FT_Fixed* out) {
    double scaled = value * 65536.0;
    // Both bounds are strict, so 32768.0 and -32768.0 are refused, while 1.5 gives 98304.
    if (!(scaled > -kFixedLimit && scaled < kFixedLimit)) return false;  // also NaN
    *out = static_cast<FT_Fixed>(scaled);
    return true;
}

// Clamping comes first, as infinity would fail the conversion. NaN fails the comparison, passes
// through unchanged and is refused by ToFixed16.
bool MiterLimitToFixed16(double limit, FT_Fixed* out) { return ToFixed16(limit >= 32767 ? 32767 : limit, out); }

void BeginOutlineSubPath(vcOutlineBuilder* b, double x, double y) {
    EndOutlineSubPath(b, false);
    try {
        // The contour is recorded before its first point, so first is the index that point will
        // get. Only after this succeeds is subpathOpen set, so EndOutlineSubPath can rely on the
        // last contour being the open one.
        b->contours.push_back({b->points.size(), 0, true});
    } catch (const std::bad_alloc&) {
        b->failed = true;
        return;
    }
    b->subpathOpen = true;
    b->startX = x;
    b->startY = y;
    AddPoint(b, x, y, FT_CURVE_TAG_ON);
}

void OutlineCubicTo(vcOutlineBuilder* b, double x1, double y1, double x2, double y2, double x3, double y3) {
    // With no current point, the first control point serves as the start.
    if (!b->subpathOpen) BeginOutlineSubPath(b, x1, y1);
    AddPoint(b, x1, y1, FT_CURVE_TAG_CUBIC);
    AddPoint(b, x2, y2, FT_CURVE_TAG_CUBIC);
    AddPoint(b, x3, y3, FT_CURVE_TAG_ON);
}

void EndOutlineSubPath(vcOutlineBuilder* b, bool closed) {
    if (!b->subpathOpen) return;
    b->subpathOpen = false;
    // After a failure points, tags and contours may no longer match, so no count is taken from
    // them.
    if (b->failed) return;
    vcOutlineContour& c = b->contours.back();
    c.count = b->points.size() - c.first;
    c.open = !closed;
    // A closed contour returns to its first point by itself.
    if (closed && c.count > 1) {
        const FT_Vector& first = b->points[c.first];
        const FT_Vector& last = b->points.back();
        // A square given as five points with the last equal to the first keeps four. If the
        // dropped point ended a cubic, the contour now ends in two control points, and
        // StrokeContours takes the first point as that curve's end.
        if (b->tags.back() == FT_CURVE_TAG_ON && first.x == last.x && first.y == last.y) {
            b->points.pop_back();
            b->tags.pop_back();
            --c.count;
        }
    }
    // A lone point draws nothing and measures nothing.
    if (c.count < 2) {
        // Removing the point as well keeps the contours adjacent in the arrays, which the contour
        // ends in GetFilledOutlineBox depend on.
        b->points.resize(c.first);
        b->tags.resize(c.first);
        b->contours.pop_back();
    }
}

void AddEllipseArc(vcOutlineBuilder* b, bool pie, bool clockwise, double cx, double cy, double ra, double rb,
                   double startDegrees, double endDegrees, double* endX, double* endY) {
    double start = startDegrees * kDegrees, end = endDegrees * kDegrees;
    // The difference is tested too, because two finite angles can still overflow when subtracted.
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(end - start) || !std::isfinite(cx) ||
        !std::isfinite(cy) || !std::isfinite(ra) || !std::isfinite(rb)) {
        b->failed = true;
        return;
    }
    // Whole turns are removed with fmod: stepping by 2 pi never ends for
    // huge angles.
    if (clockwise && end < start) {
        // From 350 to 10 degrees the difference is -340; one turn more makes it 20, so the arc
        // runs from 350 to 370. An end already above the start is left alone, even when it is more
        // than a turn away.
        double sweep = std::fmod(end - start, kTwoPi);
        if (sweep < 0) sweep += kTwoPi;
        end = start + sweep;
    } else if (!clockwise && end > start) {
        double sweep = std::fmod(end - start, kTwoPi);
        if (sweep > 0) sweep -= kTwoPi;
        end = start + sweep;
    }
    double sx, sy;
    EllipsePoint(cx, cy, ra, rb, start, &sx, &sy);
    // A whole turn is a closed shape of its own, like a box: left open it
    // would fill nothing.
    const double sweepDegrees = endDegrees - startDegrees;
    // Compared in degrees, where one turn is exactly 360, because the converted radians are
    // rounded.
    const bool wholeTurn = !pie && (clockwise ? sweepDegrees == 360 : sweepDegrees == -360);
    if (pie) {
        BeginOutlineSubPath(b, cx, cy);
        OutlineLineTo(b, sx, sy);
    } else if (!b->subpathOpen) {
        BeginOutlineSubPath(b, sx, sy);
    } else {
        OutlineLineTo(b, sx, sy);
        // Beginning here ends the earlier subpath as an open one, after the line that leads it to
        // the arc's start.
        if (wholeTurn) BeginOutlineSubPath(b, sx, sy);
    }
    AddArcCubics(b, cx, cy, ra, rb, start, end);
    // Uses the adjusted end angle, so this is where the last cubic stops. For a pie it is also the
    // end of the arc, not the centre.
    EllipsePoint(cx, cy, ra, rb, end, endX, endY);
    if (wholeTurn) EndOutlineSubPath(b, true);
    bool full = startDegrees == 0 && endDegrees == 360;
    // The pie's subpath stays open here; whoever ends it decides whether it is closed.
    if (pie && !full) OutlineLineTo(b, cx, cy);
}

void AddArcCubics(vcOutlineBuilder* b, double cx, double cy, double ra, double rb, double start, double end) {
    double sweep = end - start;
    if (!std::isfinite(sweep)) {
        b->failed = true;
        return;
    }
    // Beyond two turns only the remainder plus one turn is drawn: five and a half turns become one
    // and a half. The whole ellipse is still covered, the arc ends at the same angle, and the
    // number of cubics stays bounded for huge sweeps.
    if (std::fabs(sweep) > 2 * kTwoPi) {
        double rest = std::fmod(std::fabs(sweep), kTwoPi);
        double magnitude = rest > 0 ? rest + kTwoPi : 2 * kTwoPi;
        sweep = sweep < 0 ? -magnitude : magnitude;
    }
    if (sweep == 0) return;
    AddArcPieces(b, cx, cy, ra, rb, start, sweep);
}

void AddRoundedBox(vcOutlineBuilder* b, const int32_t corners[4], double x1, double y1, double x2, double y2,
                   double* startX, double* startY) {
    double width = std::trunc(x2 - x1), height = std::trunc(y2 - y1);
    // The sides are cut to whole numbers first: 10.7 by 7.9 counts as 10 by 7 and gives 3.5. A box
    // with reversed corners gets 0, hence plain corners.
    double half = std::max(0.0, std::min(width, height) / 2);
    // Returns without writing the start point. Bad coordinates that pass this test still fail the
    // builder when their points are converted.
    if (!std::isfinite(half)) {
        b->failed = true;
        return;
    }
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = corners[i] <= 0 ? 0 : std::min(corners[i], 100) / 100.0 * half;
    constexpr double q = kPi / 2;
    *startX = x1 + r[0];
    *startY = y1;
    BeginOutlineSubPath(b, x1 + r[0], y1);
    // The angles fall from 3 q (the y1 side) to 2 q (the x1 side), and the later corners go on the
    // same way, so the path runs down the x1 side first. With all corners at 100 on a 10 by 10 box
    // the radii are 5, the lines between the arcs have no length and are left out, and four arcs
    // remain.
    if (r[0] > 0) AddArcCubics(b, x1 + r[0], y1 + r[0], r[0], r[0], 3 * q, 2 * q);
    OutlineLineTo(b, x1, y2 - r[1]);
    if (r[1] > 0) AddArcCubics(b, x1 + r[1], y2 - r[1], r[1], r[1], 2 * q, q);
    OutlineLineTo(b, x2 - r[2], y2);
    if (r[2] > 0) AddArcCubics(b, x2 - r[2], y2 - r[2], r[2], r[2], q, 0);
    OutlineLineTo(b, x2, y1 + r[3]);
    if (r[3] > 0) AddArcCubics(b, x2 - r[3], y1 + r[3], r[3], r[3], 4 * q, 3 * q);
    // Returns to the start; EndOutlineSubPath then drops the repeated point.
    OutlineLineTo(b, x1 + r[0], y1);
    EndOutlineSubPath(b, true);
}

void AddGlyphOutline(vcOutlineBuilder* b, const FT_Outline* glyph, double x, double y) {
    static const FT_Outline_Funcs kFuncs = {GlyphMoveTo, GlyphLineTo, GlyphConicTo, GlyphCubicTo, 0, 0};
    // Ends the caller's subpath as open; otherwise the first GlyphMoveTo would close it.
    EndOutlineSubPath(b, false);
    GlyphPlacement placement{b, x, y};
    if (FT_Outline_Decompose(const_cast<FT_Outline*>(glyph), &kFuncs, &placement)) b->failed = true;
    EndOutlineSubPath(b, true);
}

double MatrixStretch(const double* m) {
    if (!m) return 1;
    // The squared lengths of the two rows and their dot product; the result is the root of the
    // larger eigenvalue of the matrix times its transpose. For {3, 0, 0, 2} that is sqrt(6.5 +
    // 2.5) = 3.
    double i = m[0] * m[0] + m[1] * m[1], j = m[2] * m[2] + m[3] * m[3], h = m[0] * m[2] + m[1] * m[3];
    double half = (i - j) / 2;
    return std::sqrt((i + j) / 2 + std::sqrt(half * half + h * h));
}

bool TransformOutline(FT_Outline* outline, const double* m) {
    FT_Matrix matrix;
    // All four entries are converted before the outline is touched, so a refusal leaves its points
    // as they were.
    if (!ToFixed16(m[0], &matrix.xx) || !ToFixed16(m[2], &matrix.xy) || !ToFixed16(m[1], &matrix.yx) ||
        !ToFixed16(m[3], &matrix.yy))
        return false;
    FT_Outline_Transform(outline, &matrix);
    return true;
}

bool ExportFilledOutlineTo(const vcOutlineBuilder* b, FT_Library library, bool evenOdd, FT_Outline* outline) {
    if (b->failed) return false;
    size_t total = 0;
    // An open contour is walked back without repeating its two ends: A B C becomes A B C B, 2 * 3
    // - 2 = 4 points. EndOutlineSubPath keeps no contour below two points, so this cannot wrap
    // below zero.
    for (const vcOutlineContour& c : b->contours) total += c.open ? 2 * c.count - 2 : c.count;
    if (!FitsOutline(total, b->contours.size())) return false;
    if (FT_Outline_New(library, static_cast<FT_UInt>(total), static_cast<FT_Int>(b->contours.size()), outline))
        return false;
    size_t at = 0, index = 0;
    for (const vcOutlineContour& c : b->contours) {
        for (size_t i = 0; i < c.count; ++i, ++at) {
            outline->points[at] = b->points[c.first + i];
            outline->tags[at] = b->tags[c.first + i];
        }
        // An open subpath runs back to its start: no area, the same extent.
        if (c.open) {
            // Running backwards keeps the tags valid, since a cubic reads on, control, control, on
            // from either side.
            for (size_t i = c.count - 2; i >= 1; --i, ++at) {
                outline->points[at] = b->points[c.first + i];
                outline->tags[at] = b->tags[c.first + i];
            }
        }
        outline->contours[index++] = static_cast<short>(at - 1);
    }
    if (evenOdd) outline->flags |= FT_OUTLINE_EVEN_ODD_FILL;
    return true;
}

FT_Outline* ExportFilledOutline(const vcOutlineBuilder* b, FT_Library library, bool evenOdd) {
    auto* outline = new (std::nothrow) FT_Outline{};
    if (outline && !ExportFilledOutlineTo(b, library, evenOdd, outline)) {
        delete outline;
        return nullptr;
    }
    return outline;
}

namespace {

// Feeds contours [first, last) of the builder into the stroker.
FT_Error StrokeContours(FT_Stroker stroker, const vcOutlineBuilder* b, size_t first, size_t last) {
    FT_Error error = 0;
    for (size_t i = first; i < last; ++i) {
        const vcOutlineContour& c = b->contours[i];
        const FT_Vector* p = &b->points[c.first];
        const char* tags = &b->tags[c.first];
        FT_Vector start = p[0];
        error = FT_Stroker_BeginSubPath(stroker, &start, c.open);
        for (size_t j = 1; !error && j < c.count;) {
            FT_Vector to = p[j];
            // An on-curve point met here is a line's end. A cubic is recognised by its first
            // control and consumed whole, so its end point is not taken for a line.
            if (tags[j] == FT_CURVE_TAG_ON) {
                error = FT_Stroker_LineTo(stroker, &to);
                ++j;
            } else {
                // The last curve of a closed contour ends at its first point.
                FT_Vector c1 = p[j], c2 = p[j + 1], end = j + 2 < c.count ? p[j + 2] : p[0];
                error = FT_Stroker_CubicTo(stroker, &c1, &c2, &end);
                j += 3;
            }
        }
        if (!error) error = FT_Stroker_EndSubPath(stroker);
        if (error) break;
    }
    return error;
}

// What the stroker holds, with the counts it gave, as a new outline; null
// when it is too large for FreeType's counts or memory is short.
FT_Outline* ExportStroker(FT_Stroker stroker, FT_Library library, FT_UInt points, FT_UInt contours) {
    FT_Outline* outline = NewOutline(library, points, contours);
    if (outline) {
        // FT_Stroker_Export appends after the counts already in the outline, and FT_Outline_New
        // sets these to the full size. Without the reset it would write past the arrays.
        outline->n_points = 0;
        outline->n_contours = 0;
        FT_Stroker_Export(stroker, outline);
    }
    return outline;
}

FT_Outline* ExportStroker(FT_Stroker stroker, FT_Library library) {
    FT_UInt points = 0, contours = 0;
    if (FT_Stroker_GetCounts(stroker, &points, &contours)) return nullptr;
    return ExportStroker(stroker, library, points, contours);
}

struct StrokerDone {
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
using StrokerHolder = std::unique_ptr<FT_StrokerRec_, StrokerDone>;

// A stroker set to the radius, cap, join and miter limit; null when the
// builder failed, the radius is negative or FreeType has no memory.
StrokerHolder NewStroker(const vcOutlineBuilder* b, FT_Library library, FT_Fixed radius, FT_Stroker_LineCap cap,
                         FT_Stroker_LineJoin join, FT_Fixed miterLimit) {
    FT_Stroker stroker;
    // Creating the stroker comes last, so an earlier refusal leaves nothing to release.
    if (b->failed || radius < 0 || FT_Stroker_New(library, &stroker)) return nullptr;
    FT_Stroker_Set(stroker, radius, cap, join, miterLimit);
    return StrokerHolder(stroker);
}

// The first part replaces the box, because uniting with an empty box at the origin would pull (0,
// 0) into the result.
void UniteBox(FT_BBox* box, const FT_BBox& part, bool first) {
    if (first) {
        *box = part;
        return;
    }
    box->xMin = std::min(box->xMin, part.xMin), box->yMin = std::min(box->yMin, part.yMin);
    box->xMax = std::max(box->xMax, part.xMax), box->yMax = std::max(box->yMax, part.yMax);
}

// The box FreeType gives an outline whose points all lie on it (lines
// only): the extremes of its points, here in one tight pass. False, with
// nothing found, when a point is a curve's control point or the outline
// is empty; FreeType then follows the curves itself.
VC_AVX2_CLONES bool LineOutlineBox(const FT_Outline& outline, FT_BBox* box) {
    const size_t n = size_t(outline.n_points);
    if (!n || outline.n_contours <= 0) return false;
    int off = 0;
    // The low two bits hold the point type, so the term is 0 only for a point on the curve; a
    // cubic control gives 2 ^ 1 = 3.
    for (size_t i = 0; i < n; ++i) off |= (outline.tags[i] & 3) ^ FT_CURVE_TAG_ON;
    if (off) return false;
    const FT_Vector* p = outline.points;
    FT_Pos x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
    }
    *box = {x0, y0, x1, y1};
    return true;
}

// The box of an outline through the matrix (null for none).
bool OutlineBox(FT_Outline* outline, const double* matrix, FT_BBox* box) {
    // The matrix changes the outline's own points, so the same outline must not pass through here
    // twice with it.
    return (!matrix || TransformOutline(outline, matrix)) &&
           (LineOutlineBox(*outline, box) || !FT_Outline_Get_BBox(outline, box));
}

// An outline over the caller's arrays, whose counts fit FitsOutline.
FT_Outline BorrowedOutline(FT_Vector* points, char* tags, size_t pointCount, short* ends, size_t contourCount) {
    // The flags stay 0, so FreeType does not own the arrays: the view needs no FT_Outline_Done,
    // but must not outlive them.
    FT_Outline view{};
    view.n_points = static_cast<short>(pointCount);
    view.n_contours = static_cast<short>(contourCount);
    view.points = points;
    view.tags = tags;
    view.contours = ends;
    return view;
}

}  // namespace

FT_Outline* ExportStrokedOutline(const vcOutlineBuilder* b, FT_Library library, FT_Fixed radius,
                                 FT_Stroker_LineCap cap, FT_Stroker_LineJoin join, FT_Fixed miterLimit) {
    StrokerHolder stroker = NewStroker(b, library, radius, cap, join, miterLimit);
    if (!stroker || StrokeContours(stroker.get(), b, 0, b->contours.size())) return nullptr;
    return ExportStroker(stroker.get(), library);
}

bool GetStrokedOutlineBox(const vcOutlineBuilder* b, FT_Library library, FT_Fixed radius, FT_Stroker_LineCap cap,
                          FT_Stroker_LineJoin join, FT_Fixed miterLimit, const double* matrix, FT_BBox* box) {
    StrokerHolder holder = NewStroker(b, library, radius, cap, join, miterLimit);
    if (!holder) return false;
    FT_Stroker stroker = holder.get();
    const size_t count = b->contours.size();
    FT_UInt points = 0, contours = 0;
    bool ok = !StrokeContours(stroker, b, 0, count) && !FT_Stroker_GetCounts(stroker, &points, &contours);
    if (ok && FitsOutline(points, contours)) {
        FT_Outline* outline = ExportStroker(stroker, library, points, contours);
        ok = outline && OutlineBox(outline, matrix, box);
        FreeOutline(library, outline);
    } else if (ok) {
        // More than one FreeType outline holds: each subpath's stroke is
        // its own, so the box is the union of theirs.
        *box = {};
        bool first = true;
        for (size_t i = 0; ok && i < count; ++i) {
            // Clears the previous subpath's stroke but keeps the radius, caps and joins.
            FT_Stroker_Rewind(stroker);
            FT_Outline* outline = StrokeContours(stroker, b, i, i + 1) ? nullptr : ExportStroker(stroker, library);
            FT_BBox part;
            ok = outline && OutlineBox(outline, matrix, &part);
            // An outline without points measures as a zero box, which must not enter the union.
            if (ok && outline->n_points) UniteBox(box, part, first), first = false;
            FreeOutline(library, outline);
        }
    }
    return ok;
}

void FreeOutline(FT_Library library, FT_Outline* outline) {
    if (!outline) return;
    FT_Outline_Done(library, outline);
    delete outline;
}

namespace {

// The box of an outline too large for FreeType's counts: each contour in
// pieces of up to kMaxOutlineCount points, cut at points on the curve, the
// last piece closed with the contour's first point. A segment's box does
// not depend on the rest of its contour, so the union is the whole box.
bool LargeFilledOutlineBox(const vcOutlineBuilder* b, const double* matrix, FT_BBox* box) {
    constexpr size_t kPiece = kMaxOutlineCount;
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    try {
        // Room for a full piece is taken once, so the copies below never need to grow.
        points.reserve(kPiece);
        tags.reserve(kPiece);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool first = true;
    *box = {};
    for (const vcOutlineContour& c : b->contours) {
        for (size_t at = 0; at < c.count;) {
            // One place is left for the closing point. A contour of 70000 line points is cut into
            // 0 to 32765, 32765 to 65530 and 65530 to 69999, the last with the first point added.
            size_t end = std::min(c.count, at + kPiece - 1);
            // A piece that stops inside the contour ends on the curve.
            while (end < c.count && end > at + 1 && b->tags[c.first + end - 1] != FT_CURVE_TAG_ON) --end;
            // Each piece is a fresh copy, because the matrix works in place and neighbouring
            // pieces share a point that would otherwise be transformed twice.
            points.assign(b->points.begin() + ptrdiff_t(c.first + at), b->points.begin() + ptrdiff_t(c.first + end));
            tags.assign(b->tags.begin() + ptrdiff_t(c.first + at), b->tags.begin() + ptrdiff_t(c.first + end));
            if (end == c.count) points.push_back(b->points[c.first]), tags.push_back(FT_CURVE_TAG_ON);
            short last = short(points.size() - 1);
            FT_Outline view = BorrowedOutline(points.data(), tags.data(), points.size(), &last, 1);
            FT_BBox part;
            if (!OutlineBox(&view, matrix, &part)) return false;
            UniteBox(box, part, first);
            first = false;
            // The next piece begins where this one ended.
            at = end == c.count ? end : end - 1;
        }
    }
    return true;
}

}  // namespace

bool GetFilledOutlineBox(vcOutlineBuilder* b, const double* matrix, FT_BBox* box) {
    if (b->failed) return false;
    if (!FitsOutline(b->points.size(), b->contours.size())) return LargeFilledOutlineBox(b, matrix, box);
    try {
        b->ends.resize(b->contours.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < b->contours.size(); ++i)
        b->ends[i] = static_cast<short>(b->contours[i].first + b->contours[i].count - 1);
    // An open contour needs no way back here: FreeType closes it with a straight line between two
    // of its own points, which cannot widen the box.
    FT_Outline view =
        BorrowedOutline(b->points.data(), b->tags.data(), b->points.size(), b->ends.data(), b->contours.size());
    return OutlineBox(&view, matrix, box);
}
