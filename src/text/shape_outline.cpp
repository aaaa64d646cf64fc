#include "text/shape_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "text/fonts/truetype_engine.h"
#include "text/fonts/truetype_font.h"

struct vcOutlinePath {
    std::vector<double> x, y;
    std::vector<char> tags;
    std::vector<int> contourEnds;
    bool open = false;
    double startX = 0, startY = 0, curX = 0, curY = 0;
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 26.6 value, false when it is not finite or does not fit.
bool To26Dot6(double v, FT_Pos* out) {
    const double f = v * 64.0;
    if (!std::isfinite(f) || f >= 2147483647.0 || f <= -2147483648.0) return false;
    *out = FT_Pos(std::trunc(f));
    return true;
}

void Push(vcOutlinePath* p, double x, double y, char tag) {
    p->x.push_back(x);
    p->y.push_back(y);
    p->tags.push_back(tag);
}

void EndContour(vcOutlinePath* p) {
    if (!p->open) return;
    p->contourEnds.push_back(int(p->x.size()) - 1);
    p->open = false;
}

// The outline of the path (nullptr: a value out of range or no memory).
FT_Outline* MakeOutline(FT_Library library, vcOutlinePath* p, FT_Outline* out) {
    EndContour(p);
    const size_t n = p->x.size();
    if (n == 0 || n > 32767 || p->contourEnds.size() > 32767) return nullptr;
    if (FT_Outline_New(library, FT_UInt(n), FT_Int(p->contourEnds.size()), out)) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (!To26Dot6(p->x[i], &out->points[i].x) || !To26Dot6(p->y[i], &out->points[i].y)) {
            FT_Outline_Done(library, out);
            return nullptr;
        }
        out->tags[i] = p->tags[i];
    }
    for (size_t i = 0; i < p->contourEnds.size(); ++i) out->contours[i] = FT_Short(p->contourEnds[i]);
    return out;
}

bool IsIdentity(const double* m) { return !m || (m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1); }

// 16.16 matrix; false when an entry does not fit.
bool ToMatrix(const double* m, FT_Matrix* out) {
    const double v[4] = {m[0], m[2], m[1], m[3]};  // xx, xy, yx, yy
    FT_Fixed f[4];
    for (int i = 0; i < 4; ++i) {
        const double s = v[i] * 65536.0;
        if (!std::isfinite(s) || std::fabs(s) >= 2147483647.0) return false;
        f[i] = FT_Fixed(std::trunc(s));
    }
    *out = {f[0], f[1], f[2], f[3]};
    return true;
}

// Strokes the outline with round caps and joins; the stroked outline
// replaces it.
FT_Error StrokeOutline(FT_Library library, FT_Outline* outline, int32_t lineWidth) {
    FT_Stroker stroker = nullptr;
    FT_Error err = FT_Stroker_New(library, &stroker);
    if (err) return err;
    FT_Stroker_Set(stroker, FT_Fixed(lineWidth) * 32, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    FT_UInt points = 0, contours = 0;
    FT_Outline stroked{};
    if (!(err = FT_Stroker_ParseOutline(stroker, outline, 0)) &&
        !(err = FT_Stroker_GetCounts(stroker, &points, &contours)) &&
        !(err = FT_Outline_New(library, points, FT_Int(contours), &stroked))) {
        stroked.n_points = 0;
        stroked.n_contours = 0;
        FT_Stroker_Export(stroker, &stroked);
        FT_Outline_Done(library, outline);
        *outline = stroked;
    }
    FT_Stroker_Done(stroker);
    return err;
}

// The shape grown by t as a path: box, ellipse or (pie) arc.
void BuildShapePath(vcOutlinePath* p, const vcShapeOutlineJob* job, int32_t start, int32_t end, int clockwise,
                    bool full) {
    const double t = job->thickness;
    if (job->kind == 14) {
        AddRoundedBox(p, job->corners, 0, 0, job->boxWidth + 2 * t, job->boxHeight + 2 * t);
        return;
    }
    const double rx = job->radiusX + t, ry = job->radiusY + t;
    double a = start * kPi / 180.0, b = end * kPi / 180.0;
    if (full) {
        AddArcCubics(p, rx, ry, rx, ry, 0, 2 * kPi);
    } else {
        // Reduced with fmod, never by stepping whole turns.
        a = std::fmod(a, 2 * kPi);
        b = std::fmod(b, 2 * kPi);
        if (clockwise) {
            if (b < a) b += 2 * kPi;
        } else if (b > a) {
            b -= 2 * kPi;
        }
        OutlineMoveTo(p, rx, ry);
        AddArcCubics(p, rx, ry, rx, ry, a, b);
        OutlineLineTo(p, rx, ry);
    }
    OutlineClose(p);
}

// The finished outline of the shape: transformed, stroked for outlines.
FT_Error ShapeOutline(FT_Library library, const vcShapeOutlineJob* job, int32_t start, int32_t end, int clockwise,
                      bool full, FT_Outline* out) {
    vcOutlinePath path;
    BuildShapePath(&path, job, start, end, clockwise, full);
    if (!MakeOutline(library, &path, out)) return -1;
    FT_Matrix matrix;
    const bool turn = !IsIdentity(job->matrix);
    if (turn && !ToMatrix(job->matrix, &matrix)) {
        FT_Outline_Done(library, out);
        return -1;
    }
    if (!job->filled) {
        if (turn) FT_Outline_Transform(out, &matrix);
        if (FT_Error err = StrokeOutline(library, out, job->lineWidth)) {
            FT_Outline_Done(library, out);
            return err;
        }
    } else if (turn) {
        FT_Outline_Transform(out, &matrix);
    }
    return 0;
}

}  // namespace

vcOutlinePath* NewOutlinePath() { return new (std::nothrow) vcOutlinePath; }
void FreeOutlinePath(vcOutlinePath* path) { delete path; }

void OutlineMoveTo(vcOutlinePath* p, double x, double y) {
    EndContour(p);
    Push(p, x, y, FT_CURVE_TAG_ON);
    p->open = true;
    p->startX = p->curX = x;
    p->startY = p->curY = y;
}

void OutlineLineTo(vcOutlinePath* p, double x, double y) {
    if (!p->open) return OutlineMoveTo(p, x, y);
    if (x == p->curX && y == p->curY) return;
    Push(p, x, y, FT_CURVE_TAG_ON);
    p->curX = x;
    p->curY = y;
}

void OutlineCubicTo(vcOutlinePath* p, double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (!p->open) OutlineMoveTo(p, c1x, c1y);
    Push(p, c1x, c1y, FT_CURVE_TAG_CUBIC);
    Push(p, c2x, c2y, FT_CURVE_TAG_CUBIC);
    Push(p, x, y, FT_CURVE_TAG_ON);
    p->curX = x;
    p->curY = y;
}

void OutlineClose(vcOutlinePath* p) {
    if (!p->open) return;
    // A contour closes by itself; a last point on the start is dropped.
    if (p->x.size() > 1 && p->curX == p->startX && p->curY == p->startY && p->tags.back() == FT_CURVE_TAG_ON) {
        p->x.pop_back();
        p->y.pop_back();
        p->tags.pop_back();
    }
    EndContour(p);
}

void AddArcCubics(vcOutlinePath* p, double cx, double cy, double ra, double rb, double start, double end) {
    const double sweep = end - start;
    const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const double d = sweep / pieces;
    const double k = 4.0 / 3.0 * std::tan(d / 4);
    OutlineLineTo(p, cx + ra * std::cos(start), cy + rb * std::sin(start));
    for (int i = 0; i < pieces; ++i) {
        const double a = start + d * i, b = a + d;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        OutlineCubicTo(p, cx + ra * (ca - k * sa), cy + rb * (sa + k * ca), cx + ra * (cb + k * sb),
                       cy + rb * (sb - k * cb), cx + ra * cb, cy + rb * sb);
    }
}

void AddRoundedBox(vcOutlinePath* p, const int32_t corners[4], double x1, double y1, double x2, double y2) {
    const double h = std::min(std::trunc(x2 - x1), std::trunc(y2 - y1)) / 2;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        const int32_t c = corners ? std::min(corners[i], 100) : 0;
        r[i] = c >= 1 ? c / 100.0 * h : 0;
    }
    const double deg = kPi / 180;
    OutlineMoveTo(p, x1 + r[0], y1);
    if (r[0] > 0) AddArcCubics(p, x1 + r[0], y1 + r[0], r[0], r[0], 270 * deg, 180 * deg);
    OutlineLineTo(p, x1, y2 - r[1]);
    if (r[1] > 0) AddArcCubics(p, x1 + r[1], y2 - r[1], r[1], r[1], 180 * deg, 90 * deg);
    OutlineLineTo(p, x2 - r[2], y2);
    if (r[2] > 0) AddArcCubics(p, x2 - r[2], y2 - r[2], r[2], r[2], 90 * deg, 0);
    OutlineLineTo(p, x2, y1 + r[3]);
    if (r[3] > 0) AddArcCubics(p, x2 - r[3], y1 + r[3], r[3], r[3], 360 * deg, 270 * deg);
    OutlineLineTo(p, x1 + r[0], y1);
    OutlineClose(p);
}

int32_t RenderShapeOutline(vcShapeOutlineJob* job) {
    if (InitTrueTypeEngine()) return -1;
    FT_Library library = GetFreeTypeLibrary();
    int32_t start = job->startAngle, end = job->endAngle;
    int clockwise = job->clockwise ? 1 : 0;
    if (job->kind == 31 && ((clockwise && end < start) || (!clockwise && start < end))) {
        std::swap(start, end);
        clockwise ^= 1;
    }
    const bool full = job->kind != 31 || (start == 0 && end == 360) || (start == 360 && end == 0);
    FT_Outline outline{};
    if (FT_Error err = ShapeOutline(library, job, start, end, clockwise, full, &outline)) return err;
    FT_BBox box;
    FT_Error err = 0;
    if (job->kind == 31 && !full) {
        // The arc keeps its place inside the whole ellipse's box.
        FT_Outline whole{};
        if ((err = ShapeOutline(library, job, 0, 360, 1, true, &whole))) {
            FT_Outline_Done(library, &outline);
            return err;
        }
        err = FT_Outline_Get_BBox(&whole, &box);
        FT_Outline_Done(library, &whole);
    } else {
        err = FT_Outline_Get_BBox(&outline, &box);
    }
    if (!err) {
        FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
        job->minX = int32_t(box.xMin >> 6);
        job->minY = int32_t(box.yMin >> 6);
        if (job->pixels) {
            FT_Bitmap bitmap{};
            bitmap.rows = unsigned(std::max(job->height, 0));
            bitmap.width = unsigned(std::max(job->width, 0));
            bitmap.pitch = -job->bytesPerRow;  // row 0 is the top of the shape
            bitmap.buffer = job->pixels;
            bitmap.num_grays = 256;
            bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
            err = FT_Outline_Get_Bitmap(library, &outline, &bitmap);
        } else {
            job->width = int32_t(((box.xMax + 63) >> 6) - (box.xMin >> 6));
            job->height = int32_t(((box.yMax + 63) >> 6) - (box.yMin >> 6));
        }
    }
    FT_Outline_Done(library, &outline);
    return err;
}
