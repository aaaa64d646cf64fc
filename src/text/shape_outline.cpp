/*
 * Builds a FreeType outline for one job, measures its box and, when the job has pixels, renders
 * grey coverage into them. RenderShapeOutline sorts out the arc's direction, then ShapeOutline
 * chains building, matrix and stroke into one outline that it hands over on success. A job can run
 * twice: with null pixels to get width and height, then with a buffer of that size. Coordinates
 * inside are 26.6 fixed point, 64 units to a pixel.
 */
#include "text/shape_outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

#include "scene/display_options.h"
#include "text/fonts/truetype_engine.h"
#include "text/fonts/truetype_font.h"
#include "text/outline_builder.h"

namespace {

// Strokes the outline with round caps and joins; the stroked outline
// replaces it.
FT_Error StrokeOutline(FT_Library library, FT_Outline* outline, int32_t lineWidth) {
    FT_Stroker stroker = nullptr;
    FT_Error err = FT_Stroker_New(library, &stroker);
    if (err) return err;
    // FreeType wants the radius, half the width, in 26.6: a lineWidth of 3 gives 96, which is 1.5
    // pixels.
    FT_Stroker_Set(stroker, FT_Fixed(lineWidth) * 32, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    FT_UInt points = 0, contours = 0;
    FT_Outline stroked{};
    if (!(err = FT_Stroker_ParseOutline(stroker, outline, 0)) &&
        !(err = FT_Stroker_GetCounts(stroker, &points, &contours)) &&
        !(err = FT_Outline_New(library, points, FT_Int(contours), &stroked))) {
        // FT_Stroker_Export appends after the points and contours already counted, and
        // FT_Outline_New sets those counts to the full size, so both go back to 0 first.
        stroked.n_points = 0;
        stroked.n_contours = 0;
        FT_Stroker_Export(stroker, &stroked);
        // The old outline goes once the stroked one is complete; on an error the caller still owns
        // the unstroked outline and frees it.
        FT_Outline_Done(library, outline);
        *outline = stroked;
    }
    FT_Stroker_Done(stroker);
    return err;
}

// The shape grown by t: box, ellipse or (pie) arc, as one closed subpath.
void BuildShapePath(vcOutlineBuilder* b, const vcShapeOutlineJob* job, int32_t start, int32_t end, int clockwise,
                    bool full) {
    const double t = job->thickness;
    double x, y;
    if (job->kind == 14) {
        static const int32_t kPlain[4] = {0, 0, 0, 0};
        AddRoundedBox(b, job->corners ? job->corners : kPlain, 0, 0, job->boxWidth + 2 * t, job->boxHeight + 2 * t,
                      &x, &y);
        return;
    }
    const double rx = job->radiusX + t, ry = job->radiusY + t;
    // A whole ellipse has no pie lines.
    if (full) AddEllipseArc(b, false, true, rx, ry, rx, ry, 0, 360, &x, &y);
    else AddEllipseArc(b, true, clockwise, rx, ry, rx, ry, start, end, &x, &y);
    EndOutlineSubPath(b, true);
}

// The finished outline of the shape: transformed, stroked for outlines.
FT_Error ShapeOutline(FT_Library library, const vcShapeOutlineJob* job, int32_t start, int32_t end, int clockwise,
                      bool full, FT_Outline* out) {
    vcOutlineBuilder b;
    b.stretch = MatrixStretch(job->matrix);
    BuildShapePath(&b, job, start, end, clockwise, full);
    if (b.points.empty() || !ExportFilledOutlineTo(&b, library, false, out)) return -1;
    const bool turn = job->matrix && !IsIdentityMatrix(job->matrix);
    // On success the caller owns out; on a failure here or below it is already freed, so callers
    // return without freeing it.
    if (turn && !TransformOutline(out, job->matrix)) {
        FT_Outline_Done(library, out);
        return -1;
    }
    if (!job->filled) {
        if (FT_Error err = StrokeOutline(library, out, job->lineWidth)) {
            FT_Outline_Done(library, out);
            return err;
        }
    }
    return 0;
}

}  // namespace

int32_t RenderShapeOutline(vcShapeOutlineJob* job) {
    if (InitTrueTypeEngine()) return -1;
    FT_Library library = GetFreeTypeLibrary();
    int32_t start = job->startAngle, end = job->endAngle;
    int clockwise = job->clockwise ? 1 : 0;
    // Swapping the ends and flipping the direction describes the same arc from its other end:
    // clockwise 90 to 0 becomes anticlockwise 0 to 90.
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
        // Moves the box's lower left corner to the bitmap's origin; minX and minY keep the whole
        // pixels taken off, rounded down.
        FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
        job->minX = int32_t(box.xMin >> 6);
        job->minY = int32_t(box.yMin >> 6);
        if (job->pixels) {
            FT_Bitmap bitmap{};
            // Clamped because a negative size would turn into a huge unsigned count.
            bitmap.rows = unsigned(std::max(job->height, 0));
            bitmap.width = unsigned(std::max(job->width, 0));
            bitmap.pitch = -job->bytesPerRow;  // row 0 is the top of the shape
            bitmap.buffer = job->pixels;
            bitmap.num_grays = 256;
            bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
            err = FT_Outline_Get_Bitmap(library, &outline, &bitmap);
        } else {
            // Counts the pixel columns touched: with xMin -32 and xMax 96 it is 2 - (-1) = 3.
            job->width = int32_t(((box.xMax + 63) >> 6) - (box.xMin >> 6));
            job->height = int32_t(((box.yMax + 63) >> 6) - (box.yMin >> 6));
        }
    }
    FT_Outline_Done(library, &outline);
    return err;
}
