/*
 * Checks the measurements of a shape, packs them into a job and passes it to the renderer, after
 * choosing between the line-based renderer and the other one. Lines take their own way: they are
 * turned here and then stored as a layer, drawn straight into the output, or drawn into a
 * temporary picture that is placed like other shapes. The remaining functions read polygon points,
 * corner levels and rotation angles from script arguments, and they have to run before the drawing
 * functions that use their results. Jobs borrow the style, transform, options and vertices from
 * the caller.
 */
#include "brush/draw/shape_cores.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "brush/draw/shape_fill.h"
#include "brush/draw/shape_geometry.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_layers.h"
#include "brush/draw/shape_render.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/system_switches.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "display/display_routing.h"
#include "display/graphics/graphics_library.h"
#include "media/video/video_display.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/double_buffer.h"
#include "scene/output_selection.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// Capacity of the vertex buffer in points, the closing point included. With two doubles for a
// point that makes 16000 bytes.
constexpr int32_t kPolygonBufferPoints = 1000;

// The job starts zeroed and stores the style, transform and options as bare pointers, so they must
// outlive the rendering. The layer and area of the reference are taken over only for an update.
// Start angle 0, end angle 360 and clockwise 1 describe a full turn, so only arcs have to set
// them.
vcShapeJob NewJob(int32_t kind, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y, uint32_t color,
                  vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags) {
    vcShapeJob job{};
    job.kind = kind;
    job.x = x;
    job.y = y;
    job.color = color;
    job.style = style;
    job.transform = transform;
    job.options = options;
    if (flags & SHAPERENDER_UPDATE) {
        job.updateLayer = ref.layer;
        job.updateArea = ref.area;
    }
    job.insertPosition = ref.position;
    job.clockwise = 1;
    job.endAngle = 360;
    return job;
}

// No transform at all counts as the identity.
bool IsIdentity(const vcDisplayTransform* t) { return !t || IsIdentityMatrix(t->matrix); }

// The (2r + 1)-pixel box of an ellipse or arc in the job, worked out in 64
// bits: a radius near the top of the range must not wrap. ERR_BITMAP
// beyond what a picture can hold.
vcErrorCode SetEllipseBox(vcShapeJob* job, int32_t radiusX, int32_t radiusY) {
    const int64_t w = 2 * int64_t(radiusX) + 1, h = 2 * int64_t(radiusY) + 1;
    // The limit is tested before the casts below, so an oversized box is refused while its true
    // size is still known: a radius of 2147483647 gives 4294967295 here.
    if (w > SHAPE_MAX_SIDE || h > SHAPE_MAX_SIDE) return ERR_BITMAP;
    job->width = int32_t(w);
    job->height = int32_t(h);
    job->radiusX = radiusX;
    job->radiusY = radiusY;
    return 0;
}

}  // namespace

// Returns 1 for the line-based renderer and 0 for the other. The corners must already be clamped,
// since a single one above 0 makes the box a rounded one. The transform matters only to boxes with
// square corners.
int UseLineBasedRenderer(int32_t kind, const vcDrawStyle* style, const vcDisplayTransform* transform,
                         const int32_t corners[4]) {
    const bool aa = (style->formStyle & FORMSTYLE_ANTIALIAS) != 0;
    const bool lineBasedOn = GetSystemLibState()->lineBasedShapes != 0;
    switch (kind) {
    case SHAPE_BOX: {
        const bool rounded = corners[0] > 0 || corners[1] > 0 || corners[2] > 0 || corners[3] > 0;
        // The result is 0 only if the line-based switch is off, antialiasing is on and the check
        // for applet version 6.0 succeeds. Circles, ellipses and arcs below follow the same rule,
        // written the other way round.
        if (rounded) return !(!lineBasedOn && aa && CheckAppletVersion(6, 0));
        // A square-cornered box gets 0 only when it is untransformed, not antialiased, and either
        // filled or outlined at most one pixel wide.
        if (!IsIdentity(transform) || (style->fillStyle == int32_t(FILLNONE) && style->lineWidth > 1)) return 1;
        return aa ? 1 : 0;
    }
    case SHAPE_CIRCLE:
    case SHAPE_ELLIPSE:
    case SHAPE_ARC: return lineBasedOn || !aa || !CheckAppletVersion(6, 0);
    default: return 1;
    }
}

vcErrorCode DrawBoxShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t color, const int32_t corners[4], vcDisplayTransform* transform,
                         vcLayerOptions* options, uint32_t flags) {
    // A side below 1 is a usage error, while one that is too large for a picture is reported as a
    // bitmap error.
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    if (width > SHAPE_MAX_SIDE || height > SHAPE_MAX_SIDE) return ERR_BITMAP;
    vcShapeJob job = NewJob(SHAPE_BOX, ref, style, x, y, color, transform, options, flags);
    job.width = width;
    job.height = height;
    // The corners are clamped in the job's own copy, as the caller's array is const. This must
    // come before the renderer is chosen, which looks at the clamped values.
    std::memcpy(job.corners, corners, sizeof job.corners);
    ClampCornerPercents(job.corners);
    job.lineBased = UseLineBasedRenderer(SHAPE_BOX, style, transform, job.corners);
    return RenderShape(L, &job, flags);
}

vcErrorCode DrawEllipseShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t kind, int32_t x, int32_t y,
                             int32_t radiusX, int32_t radiusY, uint32_t color, vcDisplayTransform* transform,
                             vcLayerOptions* options, uint32_t flags) {
    if (radiusX < 1 || radiusY < 1) return ERR_WRONGUSAGE;
    vcShapeJob job = NewJob(kind, ref, style, x, y, color, transform, options, flags);
    if (vcErrorCode err = SetEllipseBox(&job, radiusX, radiusY)) return err;
    // The corners passed here are still the zeros from NewJob; the choice for this kind does not
    // look at them.
    job.lineBased = UseLineBasedRenderer(kind, style, transform, job.corners);
    return RenderShape(L, &job, flags);
}

vcErrorCode DrawArcShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y, int32_t radiusX,
                         int32_t radiusY, int32_t start, int32_t end, uint32_t color, int32_t clockwise,
                         vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags) {
    if (radiusX < 1 || radiusY < 1 || start < 0 || end < 0) return ERR_WRONGUSAGE;
    // Equal angles mean an empty arc, not a full circle. A full turn needs different values such
    // as 0 and 360.
    if (start == end) return 0;
    vcShapeJob job = NewJob(SHAPE_ARC, ref, style, x, y, color, transform, options, flags);
    if (vcErrorCode err = SetEllipseBox(&job, radiusX, radiusY)) return err;
    job.startAngle = start;
    job.endAngle = end;
    job.clockwise = clockwise;
    job.lineBased = UseLineBasedRenderer(SHAPE_ARC, style, transform, job.corners);
    return RenderShape(L, &job, flags);
}

vcErrorCode DrawPolygonShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y,
                             int32_t width, int32_t height, const double* vertices, int32_t count, uint32_t color,
                             vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags) {
    if (width > SHAPE_MAX_SIDE || height > SHAPE_MAX_SIDE) return ERR_BITMAP;
    vcShapeJob job = NewJob(SHAPE_POLYGON, ref, style, x, y, color, transform, options, flags);
    job.lineBased = 1;
    // The vertices are not copied, so the caller must keep the buffer until RenderShape has
    // returned. They are expected relative to the position, as ReadPolygonVertices delivers them.
    job.vertices = vertices;
    job.vertexCount = std::min(count, kPolygonBufferPoints);
    job.width = width;
    job.height = height;
    return RenderShape(L, &job, flags);
}

vcErrorCode DrawLineShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y, int32_t x1,
                          int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t thickness,
                          vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display || !target) return 0;
    if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;
    // Stands in for a missing transform, so that the anchor and the matrix can be read below
    // without further null checks.
    vcDisplayTransform identity;
    InitDisplayTransform(&identity);
    if (!transform) transform = &identity;
    const double ax = transform->anchorX, ay = transform->anchorY;
    x1 = ResolveSpecialX(x1, 1, 0, ax);
    x2 = ResolveSpecialX(x2, 1, 0, ax);
    y1 = ResolveSpecialY(y1, 1, 0, ay);
    y2 = ResolveSpecialY(y2, 1, 0, ay);

    vcShapePlacement placement{};
    // The placement gets its own copy of the style and the resolved end points before any turning,
    // so it describes the line as it was asked for. The job further down points to this copy.
    placement.style = *style;
    placement.x = x;
    placement.y = y;
    placement.x1 = x1, placement.y1 = y1, placement.x2 = x2, placement.y2 = y2;
    placement.thickness = thickness;
    placement.color = color;
    const bool layers = display->layersOn != 0;
    const bool update = (flags & SHAPERENDER_UPDATE) != 0;
    const double* m = transform->matrix;
    // Size of the unturned box with both ends counted: 10 to 4 gives 7. The difference is taken in
    // 64 bits because two 32-bit ends can lie further apart than 32 bits can hold.
    const int64_t bw = std::llabs(int64_t(x2) - x1) + 1, bh = std::llabs(int64_t(y2) - y1) + 1;
    if (!IsIdentityMatrix(m)) {
        // A new layer is handed the unturned line together with its transform, instead of having
        // the turn worked into its end points. Updates go on and are drawn below.
        if (layers && !update) {
            placement.width = int32_t(std::min<int64_t>(bw, INT32_MAX));
            placement.height = int32_t(std::min<int64_t>(bh, INT32_MAX));
            return AddShapeLayer(L, SHAPE_LINE, x, y, placement.width, placement.height, transform, options, nullptr,
                                 nullptr, nullptr, &placement, (flags & LAYERADD_REPLACE) ? ref.position : -1,
                                 flags | LAYERADD_SCALECOPY);
        }
        // Turned about the anchor point of the line's box.
        const double px = std::min(x1, x2) + std::trunc(double(bw) * ax);
        const double py = std::min(y1, y2) + std::trunc(double(bh) * ay);
        auto turn = [&](int32_t* qx, int32_t* qy) {
            // Both distances are taken before either coordinate is written, because the new y also
            // depends on the old x.
            const double dx = *qx - px, dy = *qy - py;
            *qx = ToInt32Saturated(px + m[0] * dx + m[2] * dy);
            *qy = ToInt32Saturated(py + m[1] * dx + m[3] * dy);
        };
        turn(&x1, &y1);
        turn(&x2, &y2);
        thickness = ToInt32Saturated(thickness * std::fabs(m[0]));
    }
    // Comes after the scaling above, so that a small factor cannot leave a thickness of 0.
    thickness = std::clamp(thickness, 1, 64);
    const int32_t colorAlpha = int32_t(color >> 24);
    const uint32_t rgb = color & 0xFFFFFF;
    const int antialias = (style->formStyle & FORMSTYLE_ANTIALIAS) ? 1 : 0;
    const vcClipRegion* clip = target->clipRegion;
    const bool maskClip = clip && clip->shape;

    // The quickest route draws directly on the screen and in the background buffer. It is only for
    // an opaque, one-pixel line without antialiasing, and only when no layer, sprite, video,
    // shaped region, scaling or display adapter is involved, as a plain overwrite would ignore
    // them.
    if (!layers && !update && !maskClip && thickness == 1 && !antialias && colorAlpha == 0 &&
        display->outputKind == OUTPUTKIND_DISPLAY && !HasDisplayAdapter() && display->backgroundBuffer &&
        !target->screenEntries && !(display->autoScale && display->scaleWidth && display->scaleHeight) &&
        !IsVideoPlayingOnDisplay(display, 1, 0)) {
        int32_t cx = 0, cy = 0, cw = target->width, ch = target->height;
        if (clip) cx = clip->x, cy = clip->y, cw = clip->width, ch = clip->height;
        // The first call clips along x, the second along y with the roles of the coordinates
        // swapped. The limits are inclusive, hence the minus 1: a width of 640 allows 0 to 639. A
        // line entirely outside is a success with nothing drawn.
        if (!ClipLineToRange(&x1, &y1, &x2, &y2, cx, cx + cw - 1) ||
            !ClipLineToRange(&y1, &x1, &y2, &x2, cy, cy + ch - 1))
            return 0;
        // The screen is skipped while a refresh is running, but the background buffer is drawn in
        // either case.
        if (!display->refreshInProgress) DrawDisplayLine(display, x1, y1, x2, y2, rgb);
        SoftDrawLine(display->backgroundBuffer, x1, y1, x2, y2, rgb);
        return 0;
    }
    const uint32_t kind = display->outputKind;
    // One-pixel lines for a brush, mask or alpha output are drawn into the selected planes at
    // their final position, without a temporary picture. Brushes holding video are left to the
    // route below.
    if (!layers && !update && thickness == 1 &&
        (kind == OUTPUTKIND_BRUSH || kind == OUTPUTKIND_MASK || kind == OUTPUTKIND_ALPHA) &&
        !(display->outputBitMap && display->outputBitMap->video)) {
        vcBitMap* bitmap = display->outputBitMap;
        uint32_t mode = 0, intensity = 0;
        GetGraphicsTag(nullptr, GRAPHICSTAG_MASKMODE, &mode);
        GetGraphicsTag(nullptr, GRAPHICSTAG_ALPHAINTENSITY, &intensity);
        int32_t level = 255 - colorAlpha;
        // Without a picture the alpha intensity setting decides the level, with 255 for vanilla
        // copy.
        if (!bitmap) level = int32_t(intensity) == ALPHAINTENSITY_VANILLACOPY ? 255 : int32_t(intensity);
        vcClipRegion whole{};
        whole.width = target->width;
        whole.height = target->height;
        vcShapeTarget out{bitmap, display->outputMask, display->outputAlpha, nullptr, clip ? clip : &whole,
                          bitmap ? MASKVANILLACOPY : int32_t(mode)};
        const int32_t line[4] = {x1, y1, x2, y2};
        AddDoubleBufferRect(display, std::min(x1, x2), std::min(y1, y2), int32_t(std::min<int64_t>(bw, INT32_MAX)),
                            int32_t(std::min<int64_t>(bh, INT32_MAX)));
        // The level is turned back into a transparency here: a top byte of 64 gives level 191 and
        // then 64 again.
        return FillShapeMask(0, 0, 0, 0, &out, nullptr, 0, rgb, 255 - level, 0, line, 1, antialias, 1);
    }

    // Through a picture of the line's box.
    const int64_t minX = std::min(x1, x2), minY = std::min(y1, y2);
    // Measured again from the current end points, since turning may have changed the box. The
    // earlier size stays in use for the placement and the anchor.
    int64_t w = std::llabs(int64_t(x2) - x1) + 1, h = std::llabs(int64_t(y2) - y1) + 1;
    int64_t px = minX, py = minY, shift = 0;
    // Makes room for the width of the stroke. For x from 10 to 20 and thickness 5, the width grows
    // from 11 to 16, the left edge moves to 8 and the shift is 2. Antialiasing makes that 21, 6
    // and 4, so the line starts at 4 inside the picture, which is 10 again on the target.
    if (thickness > 1) {
        w += thickness, h += thickness;
        px -= thickness / 2, py -= thickness / 2;
        shift = thickness / 2;
        if (antialias) w += 5, h += 5, px -= 2, py -= 2, shift += 2;
    }
    // Tested after the margin is added and before the sizes are narrowed to 32 bits for the
    // allocation.
    if (w > SHAPE_MAX_SIDE || h > SHAPE_MAX_SIDE) return ERR_BITMAP;
    vcShapePictures pics;
    if (vcErrorCode err = AllocShapePictures(int32_t(w), int32_t(h), colorAlpha || antialias, &pics)) return err;
    const int32_t line[4] = {int32_t(x1 - minX + shift), int32_t(y1 - minY + shift), int32_t(x2 - minX + shift),
                             int32_t(y2 - minY + shift)};
    // No clip region is given, because the line is drawn in the coordinates of the temporary
    // picture and not in those of the target.
    vcShapeTarget out{pics.bitmap, pics.mask, pics.alpha, nullptr, nullptr, MASKVANILLACOPY};
    if (vcErrorCode err = FillShapeMask(0, 0, int32_t(w), int32_t(h), &out, nullptr, 0, rgb, colorAlpha, 0, line,
                                        thickness, antialias, 1))
        return err;
    vcShapeJob job = NewJob(SHAPE_LINE, ref, &placement.style, x, y, color, transform, options, flags);
    // The job carries two sizes: this one is the unturned box the anchor refers to, while the out
    // sizes are those of the picture actually drawn, margin included.
    job.width = int32_t(bw > INT32_MAX ? INT32_MAX : bw);
    job.height = int32_t(bh > INT32_MAX ? INT32_MAX : bh);
    job.outWidth = int32_t(w);
    job.outHeight = int32_t(h);
    // The end points are absolute: the anchor share that FinishShapePicture
    // takes off goes back on.
    job.outX = int32_t(px) + int32_t(job.width * ax);
    job.outY = int32_t(py) + int32_t(job.height * ay);
    placement.width = job.width;
    placement.height = job.height;
    return FinishShapePicture(L, &job, &placement, &pics, flags);
}

// Reads x and y alternately from table index 0 on: count points, or up to the first nil if count
// is 0. On success the caller owns the buffer and must release it with FreeHostMem; on failure it
// is already freed. A nonzero count is not checked against the buffer here, so the caller has to
// limit it.
vcErrorCode ReadPolygonVertices(vcState* L, int index, int32_t count, int32_t* vertexCount, double** buffer,
                                int32_t* width, int32_t* height, int32_t* minX, int32_t* minY) {
    auto* v = static_cast<double*>(AllocHostMem(kPolygonBufferPoints * 2 * sizeof(double), 0));
    if (!v) return ERR_MEM;
    int32_t n = 0;
    auto slot = [&](int i, double* out) {
        // The value is popped again after the test, so the stack keeps its height however many
        // points are read. On failure the output is left unset, which is why the caller stops at
        // once.
        GetTableIndexRaw(L, index, i);
        const bool ok = GetValueType(L, -1) != VMT_NIL && IsNumber(L, -1);
        if (ok) *out = GetNumber(L, -1);
        SetStackTop(L, -2);
        return ok;
    };
    for (int32_t i = 0; count == 0 || i < count; ++i) {
        double px = 0, py = 0;  // set by slot() before use; some builds cannot tell
        if (count == 0) {
            GetTableIndexRaw(L, index, 2 * i);
            // Only a missing x ends the list. An x without its y falls through to the number check
            // and is an error.
            const bool end = GetValueType(L, -1) == VMT_NIL;
            SetStackTop(L, -2);
            if (end) break;
            // Open-ended lists stop at 999 points, which keeps the last slot free for the closing
            // point.
            if (i >= kPolygonBufferPoints - 1) {
                FreeHostMem(v);
                return ERR_INTERNAL;
            }
        }
        if (!slot(2 * i, &px) || !slot(2 * i + 1, &py)) {
            FreeHostMem(v);
            SetErrorString("polygon");
            return ERR_NUMTABLEARG;
        }
        v[2 * n] = px;
        v[2 * n + 1] = py;
        ++n;
    }
    // Closes the outline by repeating the first point unless the last one already equals it
    // exactly. A triangle given by three points becomes four, while a single point equals itself
    // and stays alone.
    if (n > 0 && (v[2 * n - 2] != v[0] || v[2 * n - 1] != v[1]) && n < kPolygonBufferPoints) {
        v[2 * n] = v[0];
        v[2 * n + 1] = v[1];
        ++n;
    }
    // Two sets of bounds are kept: the exact minimum, which moves the vertices to 0, and rounded
    // limits for the pixel box. For x from 1.4 to 5.6 the vertices run from 0 to 4.2, while the
    // box starts at 1 and is 6 wide.
    double loX = 0, loY = 0, rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = v[2 * i], y = v[2 * i + 1], rx = std::rint(x), ry = std::rint(y);
        if (i == 0 || x < loX) loX = x;
        if (i == 0 || y < loY) loY = y;
        if (i == 0 || rx < rx0) rx0 = rx;
        if (i == 0 || ry < ry0) ry0 = ry;
        if (i == 0 || rx > rx1) rx1 = rx;
        if (i == 0 || ry > ry1) ry1 = ry;
    }
    for (int32_t i = 0; i < n; ++i) {
        v[2 * i] -= loX;
        v[2 * i + 1] -= loY;
    }
    *vertexCount = n;
    *buffer = v;
    *width = ToInt32Saturated(rx1 + 1 - rx0);
    *height = ToInt32Saturated(ry1 + 1 - ry0);
    *minX = ToInt32Saturated(rx0);
    *minY = ToInt32Saturated(ry0);
    // An empty table read with count 0 also gets here, with no vertices and a box of 1 by 1. The
    // buffer exists even then and has to be freed.
    return 0;
}

vcErrorCode ParseShapeOptions(vcState* L, int index, int32_t width, int32_t height, vcDisplayTransform* transform,
                              vcLayerOptions* options, int noLegacyAngle, uint32_t flags) {
    if (vcErrorCode err = ParseDisplayOptions(L, index, width, height, 0, 0, 0, transform, options,
                                              flags | DISPOPT_DEFAULTS))
        return err;
    // A set noLegacyAngle is for callers whose plain number at this index means something else;
    // they call LegacyRotation themselves with the next index.
    if (!noLegacyAngle) return LegacyRotation(L, index, width, height, transform);
    return 0;
}

vcErrorCode LegacyRotation(vcState* L, int index, int32_t width, int32_t height, vcDisplayTransform* transform) {
    // Acts only if the argument is the last one passed and no table. A missing argument therefore
    // leaves the transform as the option parser set it.
    if (GetStackTop(L) != index || GetValueType(L, index) == VMT_TABLE) return 0;
    // Whole turns are removed and the sign is kept: 450 becomes 90 and -450 becomes -90. An
    // infinite angle gives NaN here, which the next line refuses.
    const double angle = std::fmod(CheckNumber(L, index), 360.0);
    if (!std::isfinite(angle)) return ERR_WRONGUSAGE;
    transform->rotate = angle;
    // The matrix is rebuilt with equal source and target sizes and scale factors of 1, so it holds
    // the rotation alone.
    InitScaleRotateMatrix(transform->matrix, width, height, width, height, 1.0, 1.0, angle);
    return 0;
}

// The caller must fill the array beforehand, as corners that are not named in the table are meant
// to keep their value.
void ReadCornerOptions(vcState* L, int index, int32_t corners[4]) {
    static const char* const kCorners[] = {"cornera", "cornerb", "cornerc", "cornerd"};
    int32_t level = 0;
    // The common level has to be set before the single corners, so that these can override it:
    // "roundlevel" 50 with "cornerb" 0 gives 50, 0, 50, 50.
    if (GetTableFieldInt(L, index, "roundlevel", &level, nullptr)) std::fill(corners, corners + 4, level);
    for (int i = 0; i < 4; ++i) GetTableFieldInt(L, index, kCorners[i], &corners[i], nullptr);
}
