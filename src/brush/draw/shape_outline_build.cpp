/*
 * Turns a shape job into the boxes, offsets and points its renderers need. BuildShapeOutline first
 * copies the style's border and shadow settings into the job, then finds one box for the shape and
 * one for the shape with its border, and finally derives picture sizes and positions from the two.
 * Line-based jobs take the boxes from polygon points, the others from the outline service, reached
 * through MeasureShapeOutline and RequestShapeOutline. The points stay in buffers of the shared
 * draw state, so they must be used before the next build overwrites them and must not be freed.
 */
#include "brush/draw/shape_outline_build.h"

#include <algorithm>
#include <cmath>

#include "brush/draw/shape_geometry.h"
#include "brush/draw/shape_job.h"
#include "core/vm/args.h"
#include "scene/bgpic.h"
#include "surface/bitmap.h"
#include "text/shape_outline.h"

namespace {

constexpr double kIdentity[4] = {1, 0, 0, 1};

// Limits are inclusive pixels: -4 to 15 is 20 wide. Without points the limits stay crossed and the
// width is negative, so an empty list needs a box of its own.
struct Box {
    int32_t x0 = 100000, y0 = 100000, x1 = -100000, y1 = -100000;
    int32_t Width() const { return x1 + 1 - x0; }
    int32_t Height() const { return y1 + 1 - y0; }
};

Box BoxOf(const vcShapeIntPoint* p, int32_t n) {
    Box b;
    for (int32_t i = 0; i < n; ++i) {
        b.x0 = std::min(b.x0, p[i].x), b.y0 = std::min(b.y0, p[i].y);
        b.x1 = std::max(b.x1, p[i].x), b.y1 = std::max(b.y1, p[i].y);
    }
    return b;
}

void Move(vcShapeIntPoint* p, int32_t n, int32_t dx, int32_t dy) {
    for (int32_t i = 0; i < n; ++i) p[i].x += dx, p[i].y += dy;
}

bool IsPlainBox(const vcShapeJob* job) {
    return job->kind == SHAPE_BOX && !job->corners[0] && !job->corners[1] && !job->corners[2] && !job->corners[3];
}

// A job without a transform counts as unturned. The result points into the job's transform, so it
// lives no longer than that does.
const double* MatrixOf(const vcShapeJob* job) { return job->transform ? job->transform->matrix : kIdentity; }

bool IsIdentity(const double* m) { return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1; }

// The cast cuts towards zero: 3.9 becomes 3 and -3.9 becomes -3.
int32_t ToIntPoints(const vcShapeDblPoint* d, int n, vcShapeIntPoint* out) {
    for (int i = 0; i < n; ++i) out[i] = {int32_t(d[i].x), int32_t(d[i].y)};
    return n;
}

// (I - M) A: what turning about the anchor instead of the origin adds.
void OriginToAnchor(const vcShapeJob* job, int32_t* dx, int32_t* dy) {
    // With a 100 x 50 box, anchor 0.5, 0.5 and a matrix that doubles, the anchor point is 50, 25
    // and the result -50, -25: the doubled shape moves back so that its centre stays put.
    const double* m = MatrixOf(job);
    const double ax = job->transform ? job->transform->anchorX : 0, ay = job->transform ? job->transform->anchorY : 0;
    const double px = std::trunc(job->width * ax), py = std::trunc(job->height * ay);
    *dx = int32_t(std::trunc(px - (m[0] * px + m[2] * py)));
    *dy = int32_t(std::trunc(py - (m[1] * px + m[3] * py)));
}

}  // namespace

// With an alpha channel the service draws into its pixels; with null it only measures. Any of the
// four outputs may be null. A failed lock and a failed rendering both return ERR_DRAWPATH, before
// any output is written.
vcErrorCode RequestShapeOutline(const vcShapeJob* job, vcBitMap* alpha, int32_t growth, int filled,
                                int32_t lineWidth, int32_t* width, int32_t* height, int32_t* minX, int32_t* minY) {
    vcShapeOutlineJob o{};
    o.kind = job->kind;
    o.radiusX = job->radiusX;
    o.radiusY = job->radiusY;
    o.startAngle = job->startAngle;
    o.endAngle = job->endAngle;
    o.boxWidth = job->width;
    o.boxHeight = job->height;
    o.clockwise = job->clockwise;
    o.thickness = growth;
    o.matrix = MatrixOf(job);
    o.corners = job->corners;
    o.filled = filled;
    o.lineWidth = lineWidth;
    if (alpha) {
        vcBitMapLock lock;
        if (!LockBitMapPixels(alpha, 0, &lock)) return ERR_DRAWPATH;
        o.pixels = static_cast<uint8_t*>(lock.pixels);
        o.bytesPerRow = lock.rowLength;
        o.width = alpha->width;
        o.height = alpha->height;
        const int32_t err = RenderShapeOutline(&o);
        // Unlocked before the error is looked at, so a failed rendering does not leave the bitmap
        // locked.
        UnlockBitMapPixels(&lock);
        if (err) return ERR_DRAWPATH;
    } else if (RenderShapeOutline(&o)) {
        return ERR_DRAWPATH;
    }
    if (width) *width = o.width;
    if (height) *height = o.height;
    // The service's frame has the grown shape at its origin and turns it
    // about that origin.
    const double* m = o.matrix;
    int32_t ax, ay;
    OriginToAnchor(job, &ax, &ay);
    // The grown shape starts at -growth, -growth in the shape's own frame, and that corner passes
    // through the matrix too. With growth 4 and a doubling matrix, 8 is taken off before the
    // anchor's part is added.
    if (minX) *minX = o.minX - int32_t(std::trunc((m[0] + m[2]) * growth)) + ax;
    if (minY) *minY = o.minY - int32_t(std::trunc((m[1] + m[3]) * growth)) + ay;
    return 0;
}

// Width and height must not be null here, as they are read back and raised to at least 1 so a
// picture can be allocated; the two minimums may be null.
vcErrorCode MeasureShapeOutline(const vcShapeJob* job, int filled, int32_t growth, int32_t* width, int32_t* height,
                                int32_t* minX, int32_t* minY) {
    const int32_t lineWidth = job->style ? job->style->lineWidth : 1;
    if (vcErrorCode err = RequestShapeOutline(job, nullptr, growth, filled, lineWidth, width, height, minX, minY))
        return err;
    *width = std::max(*width, 1);
    *height = std::max(*height, 1);
    return 0;
}

vcErrorCode BuildShapeOutline(vcShapeJob* job, int wantPoints, vcShapeIntPoint** shapePoints, int32_t* shapeCount,
                              vcShapeIntPoint** edgePoints, int32_t* edgeCount) {
    const vcDrawStyle* s = job->style;
    vcDrawState* d = GetDrawState();
    // Border and shadow count only for filled shapes. An outline shape gets size 0 for both,
    // whatever its style flags say.
    const bool filled = s->fillStyle != int32_t(FILLNONE);
    const bool edge = (s->formStyle & FORMSTYLE_EDGE) && filled;
    const bool shadow = (s->formStyle & FORMSTYLE_SHADOW) && filled;
    job->fillStyle = s->fillStyle;
    job->borderSize = edge ? s->borderSize : 0;
    // The top byte of the colour is its alpha: 0x80FF0000 splits into alpha 128 and colour
    // 0xFF0000.
    job->borderAlpha = edge ? int32_t(s->borderColor >> 24) : 0;
    job->borderColor = s->borderColor & 0xFFFFFF;
    job->hasBorder = job->borderSize > 0;
    job->shadowSize = shadow ? s->shadowSize : 0;
    job->shadowAlpha = shadow ? int32_t(s->shadowColor >> 24) : 0;
    job->shadowColor = s->shadowColor & 0xFFFFFF;
    job->hasShadow = job->shadowSize > 0;
    job->shadowDir = s->shadowDir;
    job->antialias = (s->formStyle & FORMSTYLE_ANTIALIAS) ? 1 : 0;

    const int32_t b = job->borderSize, w = job->width, h = job->height;
    const double* m = MatrixOf(job);
    const bool identity = IsIdentity(m);
    const double ax = job->transform ? job->transform->anchorX : 0, ay = job->transform ? job->transform->anchorY : 0;
    vcShapeIntPoint* S = d->shapeIntBuffers[0];
    vcShapeIntPoint* E = d->shapeIntBuffers[1];
    vcShapeDblPoint* work = d->shapeDblBuffers[0];
    int32_t nS = 0, nE = 0;
    Box sBox, eBox;

    if (job->lineBased || wantPoints) {
        // Everything in the frame of the unturned box, turned about its anchor.
        const bool plain = IsPlainBox(job) || job->kind == SHAPE_POLYGON;
        nS = ToIntPoints(work, ShapeToPolygon(job, w, h, work), S);
        // A matrix that only scales is handled by pixel edges. ScalePixelOutline refuses other
        // matrices without touching the points, and they then go through the general turn, which
        // leaves them unmoved because the boxes are still needed.
        if (plain && !identity && !ScalePixelOutline(m, w, h, S, nS, ax, ay))
            ScaleShapeOutline(m, w, h, S, nS, 0, nullptr, nullptr, nullptr, nullptr, ax, ay);
        if (b > 0) {
            if (job->kind == SHAPE_POLYGON) {
                // Grown from the untouched vertices, as S has already been turned and cut to whole
                // pixels.
                nE = BuildBorderPolygon(job->vertices, job->vertexCount, b, E);
            } else if (plain) {
                // Growing by b adds 2b to each side and moves the start back by b: a 20 x 10 box
                // with border 3 becomes 26 x 16 at -3, -3.
                nE = ToIntPoints(work, ShapeToPolygon(job, w + 2 * b, h + 2 * b, work), E);
                Move(E, nE, -b, -b);
            } else {
                nE = ToIntPoints(work, ShapeToPolygonCentred(job, w + 2 * b, h + 2 * b, work), E);
                double sx, sy;
                // The shift is taken from the ungrown size. The grown shape has a different anchor
                // point, and turning about that would pull the border away from the shape.
                AnchorShift(w, h, m, ax, ay, &sx, &sy);
                Move(E, nE, int32_t(sx) - b, int32_t(sy) - b);
            }
            if (plain && !identity && !ScalePixelOutline(m, w, h, E, nE, ax, ay))
                ScaleShapeOutline(m, w, h, E, nE, 0, nullptr, nullptr, nullptr, nullptr, ax, ay);
        }
        sBox = BoxOf(S, nS);
        // Without a border the edge box is the shape's box.
        eBox = nE ? BoxOf(E, nE) : sBox;
        if (nS == 0) sBox = eBox = Box{0, 0, w - 1, h - 1};
        // Each list moves to its own origin, so from here only the two boxes know how shape and
        // border lie to each other.
        Move(S, nS, -sBox.x0, -sBox.y0);
        Move(E, nE, -eBox.x0, -eBox.y0);
    }
    if (!job->lineBased) {
        int32_t ow, oh, ox, oy;
        // The service's boxes replace any box made from points, so sizes match what it will draw.
        // A start of -4 and a width of 28 give the limits -4 and 23.
        if (vcErrorCode err = MeasureShapeOutline(job, filled, 0, &ow, &oh, &ox, &oy)) return err;
        sBox = Box{ox, oy, ox + ow - 1, oy + oh - 1};
        eBox = sBox;
        if (b > 0) {
            if (vcErrorCode err = MeasureShapeOutline(job, 1, b, &ow, &oh, &ox, &oy)) return err;
            eBox = Box{ox, oy, ox + ow - 1, oy + oh - 1};
        }
    }

    int32_t shapeX = 0, shapeY = 0, shadowX = 0, shadowY = 0;
    if (job->hasShadow) SplitShadowDirection(job->shadowSize, job->shadowDir, &shapeX, &shapeY, &shadowX, &shadowY);
    job->shapeX = shapeX;
    job->shapeY = shapeY;
    job->shadowX = shadowX;
    job->shadowY = shadowY;
    job->outlineMinX = sBox.x0;
    job->outlineMinY = sBox.y0;
    job->outlineWidth = sBox.Width();
    job->outlineHeight = sBox.Height();
    // The border picture's size is kept apart from the edge size, which below also grows by the
    // shadow.
    job->edgePictureWidth = eBox.Width();
    job->edgePictureHeight = eBox.Height();
    job->edgeWidth = eBox.Width();
    job->edgeHeight = eBox.Height();
    if (job->hasShadow) GrowByShadowDirection(job->shadowDir, job->shadowSize, &job->edgeWidth, &job->edgeHeight);
    // A shape far off every bitmap (x near INT32_MAX) stays there.
    job->edgeX = ToInt32Saturated(double(job->x) + eBox.x0 - shapeX);
    job->edgeY = ToInt32Saturated(double(job->y) + eBox.y0 - shapeY);
    job->edgeOffsetX = shapeX;
    job->edgeOffsetY = shapeY;
    // Where the shape lies inside the whole picture. With a shape box at 0, a border box at -3 and
    // a shadow that pushes the shape by 5, the offset is 8 and edgeX is x - 8, so the two add up
    // to the shape's true place.
    job->shapeOffsetX = sBox.x0 - eBox.x0 + shapeX;
    job->shapeOffsetY = sBox.y0 - eBox.y0 + shapeY;
    job->outX = job->edgeX;
    job->outY = job->edgeY;
    job->outWidth = job->edgeWidth;
    job->outHeight = job->edgeHeight;
    // When no points were built the counts are 0 and the buffers hold nothing of this shape, so
    // callers must go by the counts.
    if (shapePoints) *shapePoints = S;
    if (shapeCount) *shapeCount = nS;
    if (edgePoints) *edgePoints = E;
    if (edgeCount) *edgeCount = nE;
    return 0;
}
