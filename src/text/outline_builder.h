// Outlines for FreeType built from lines, cubic curves, elliptic arcs,
// rounded boxes and glyph outlines: the shared base of the vector engine
// and the shape outlines. Subpaths are collected whole, because whether a
// subpath is open (capped) or closed (joined) is known only at its end,
// while FreeType's stroker wants it at the start. Coordinates are doubles
// until they are handed to FreeType in 26.6; a NaN, an infinity or a value
// outside 26.6 marks the builder failed, so nothing bad reaches FreeType.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

struct vcOutlineContour {
    size_t first;  // index of its first point
    size_t count;
    bool open;
};

struct vcOutlineBuilder {
    std::vector<FT_Vector> points;
    std::vector<char> tags;  // FT_CURVE_TAG_ON or FT_CURVE_TAG_CUBIC
    std::vector<vcOutlineContour> contours;
    std::vector<short> ends;  // scratch of GetFilledOutlineBox
    bool subpathOpen = false;
    bool failed = false;
    double startX = 0, startY = 0;  // where the last subpath began
    double stretch = 1;           // largest stretch of the matrix the outline will get
};

// Empties the builder for the next outline; its buffers keep their room.
void ResetOutlineBuilder(vcOutlineBuilder* b);

// A double in 26.6, truncated towards zero; false for NaN, infinities and
// values whose 26.6 form leaves +-2^31.
inline bool ToFixed26(double value, FT_Pos* out) {
    double scaled = value * 64.0;
    if (!(scaled > -2147483648.0 && scaled < 2147483648.0)) return false;  // also NaN
    *out = static_cast<FT_Pos>(scaled);
    return true;
}
// A double in 16.16 with the same checks.
bool ToFixed16(double value, FT_Fixed* out);
// The miter limit in 16.16: 32767 and above (infinity too) count as 32767,
// which already never bevels; false for NaN and for values far below.
bool MiterLimitToFixed16(double limit, FT_Fixed* out);

// Ends an open subpath (open) and begins one at (x, y).
void BeginOutlineSubPath(vcOutlineBuilder* b, double x, double y);
// Adds a point (a line's end with lineTo: one equal to the last point,
// a zero-length line, is left out).
inline void AddOutlinePoint(vcOutlineBuilder* b, double x, double y, char tag, bool lineTo) {
    FT_Vector v;
    if (!ToFixed26(x, &v.x) || !ToFixed26(y, &v.y)) {
        b->failed = true;
        return;
    }
    if (lineTo && !b->points.empty() && b->points.back().x == v.x && b->points.back().y == v.y) return;
    try {
        b->points.push_back(v);
        b->tags.push_back(tag);
    } catch (const std::bad_alloc&) {
        b->failed = true;
    }
}
// Inline: paths are mostly lines.
inline void OutlineLineTo(vcOutlineBuilder* b, double x, double y) {
    if (!b->subpathOpen) {
        BeginOutlineSubPath(b, x, y);
        return;
    }
    AddOutlinePoint(b, x, y, FT_CURVE_TAG_ON, true);
}
void OutlineCubicTo(vcOutlineBuilder* b, double x1, double y1, double x2, double y2, double x3, double y3);
// Ends the open subpath: closed joins it back to its start. Nothing when
// none is open.
void EndOutlineSubPath(vcOutlineBuilder* b, bool closed);

// An elliptic arc from start to end degrees (points (cx + ra cos t,
// cy + rb sin t)); clockwise raises the end above the start, else lowers it
// below, by whole turns. With pie a subpath begins at the centre with a line
// to the start point, and a partial arc returns to the centre; without, a
// subpath begins at the start point unless one is open, which gets a line
// to it (none when the points coincide). Without pie, an arc of exactly one
// turn (360 degrees in its direction) is a closed subpath of its own, which
// ends the open one. The end point goes to *endX, *endY. Angles are reduced
// with fmod.
void AddEllipseArc(vcOutlineBuilder* b, bool pie, bool clockwise, double cx, double cy, double ra, double rb,
                   double startDegrees, double endDegrees, double* endX, double* endY);
// Cubic curves along the arc from start to end radians (the current point
// is the start point), as many per half turn as the builder's stretch asks
// for a tolerance of 0.1 pixels.
void AddArcCubics(vcOutlineBuilder* b, double cx, double cy, double ra, double rb, double start,
                  double end);
// A closed subpath around the box (x1, y1)-(x2, y2) with rounded corners
// a top left, b bottom left, c bottom right, d top right: percentages
// (0 plain, above 100 as 100) of half the shorter integer side. The start
// point (x1 + radius a, y1) goes to *startX, *startY.
void AddRoundedBox(vcOutlineBuilder* b, const int32_t corners[4], double x1, double y1, double x2, double y2,
                   double* startX, double* startY);
// The contours of a glyph outline (26.6, y up) as closed subpaths, flipped
// vertically and placed with their origin at (x, y).
void AddGlyphOutline(vcOutlineBuilder* b, const FT_Outline* glyph, double x, double y);

// The largest stretch of a 2 x 2 matrix {a, b, c, d}; 1 for null.
double MatrixStretch(const double* matrix);
// FT_Outline_Transform with the matrix {a, b, c, d} as {xx a, xy c, yx b,
// yy d}; false when an entry does not fit 16.16.
bool TransformOutline(FT_Outline* outline, const double* matrix);

// The filled outline: closed subpaths as they are, open ones run there and
// back (they fill nothing but keep their extent). Even-odd sets FreeType's
// even-odd flag. Null when the builder failed or memory is short; free it
// with FreeOutline.
FT_Outline* ExportFilledOutline(const vcOutlineBuilder* b, FT_Library library, bool evenOdd);
// The same into the caller's record (FT_Outline_Done frees it); false when
// it cannot be made.
bool ExportFilledOutlineTo(const vcOutlineBuilder* b, FT_Library library, bool evenOdd, FT_Outline* outline);
// The subpaths stroked with radius (26.6, half the line width), each with
// caps when open and joins when closed. cap and join are FreeType's.
FT_Outline* ExportStrokedOutline(const vcOutlineBuilder* b, FT_Library library, FT_Fixed radius,
                                 FT_Stroker_LineCap cap, FT_Stroker_LineJoin join, FT_Fixed miterLimit);
void FreeOutline(FT_Library library, FT_Outline* outline);
// The exact box (26.6) of the stroked outline through the matrix (null for
// none), also of one too large for a single FreeType outline. False when
// the builder failed, a subpath's stroke alone is too large or memory is
// short.
bool GetStrokedOutlineBox(const vcOutlineBuilder* b, FT_Library library, FT_Fixed radius, FT_Stroker_LineCap cap,
                          FT_Stroker_LineJoin join, FT_Fixed miterLimit, const double* matrix, FT_BBox* box);
// The exact box (26.6) of the filled outline without making it: open
// subpaths count with their points, as their there-and-back contour does.
// A matrix (null for none) transforms the builder's points in place first
// (a copy of them when there are more than one FreeType outline holds).
// False when the builder failed, a matrix entry does not fit 16.16 or
// memory is short.
bool GetFilledOutlineBox(vcOutlineBuilder* b, const double* matrix, FT_BBox* box);
