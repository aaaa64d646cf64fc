/*
 * Keeps shapes alive as layers: a shape record is stored with the layer, and the picture is made
 * again from that record whenever a new one is wanted. AddShapeLayer builds the record as a deep
 * copy, RenderShapeLayerObject feeds it back to the drawing core of its kind, and
 * FreeShapePlacementData releases the vertices it owns. RenderShapeBorderPicture makes a
 * one-colour silhouette from the same record, through BuildShapeOutline and then one of two
 * renderers. A static initialiser at the end registers the freeing and silhouette functions with
 * the layer engine, which calls them through that table.
 */
#include "brush/draw/shape_layers.h"

#include <cstring>

#include <algorithm>

#include "brush/draw/shape_cores.h"
#include "brush/draw/shape_fill.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_outline_build.h"
#include "brush/draw/shape_render.h"
#include "core/runtime/memory.h"
#include "pixel/coverage/coverage_mask.h"
#include "scene/bgpic.h"
#include "scene/layer_area.h"
#include "scene/layer_list.h"
#include "scene/layer_sources.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/plane_blit.h"
#include "surface/scale_rotate_matrix.h"

// Takes over the three pictures even when it fails, so a caller must not free them after any
// result. The template stays the caller's: its vertices are copied, and the new record never
// points into it.
vcErrorCode AddShapeLayer(vcState* L, int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                          const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* image,
                          vcBitMap* mask, vcBitMap* alpha, const vcShapePlacement* tpl, int32_t insertPosition,
                          uint32_t flags) {
    auto* p = static_cast<vcShapePlacement*>(AllocHostMem(sizeof(vcShapePlacement), 1));
    double* vertices = nullptr;
    // Vertices are x, y pairs, so 3 vertices take 6 doubles. A polygon with a count of 0 allocates
    // nothing and keeps a null pointer, which the check below must not mistake for a failed
    // allocation.
    if (p && kind == SHAPE_POLYGON && tpl->vertexCount > 0) {
        vertices = static_cast<double*>(AllocHostMem(size_t(tpl->vertexCount) * 2 * sizeof(double), 0));
        if (vertices) std::memcpy(vertices, tpl->vertices, size_t(tpl->vertexCount) * 2 * sizeof(double));
    }
    if (!p || (kind == SHAPE_POLYGON && tpl->vertexCount > 0 && !vertices)) {
        FreeHostMem(p);
        if (image) FreeColorBitMap(image);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        return ERR_MEM;
    }
    *p = *tpl;
    // The whole-record copy also brought over the template's layer placement part. It is reset to
    // defaults and only position and size are put back, so nothing else from that part reaches the
    // new layer.
    static_cast<vcLayerPlacement&>(*p) = vcLayerPlacement{};
    p->x = tpl->x;
    p->y = tpl->y;
    p->width = tpl->width;
    p->height = tpl->height;
    // Replaces the template's pointer, which the record does not own. Other kinds get null because
    // FreeShapePlacementData releases vertices for polygons alone.
    p->vertices = kind == SHAPE_POLYGON ? vertices : nullptr;
    return AddLayer(L, kind, nullptr, x, y, width, height, transform, options, image, mask, alpha, p, insertPosition,
                    flags, nullptr);
}

vcErrorCode RenderShapeLayerObject(vcState* L, vcLayer* layer, const vcShapePlacement* p, int32_t* area,
                                   int32_t position, vcDisplayTransform* transform, uint32_t flags) {
    // The cores take a writable style, so they work on a copy and the layer's record stays as it
    // was for the next rendering.
    vcDrawStyle style = p->style;
    // A null update layer tells the core to make a layer instead of redrawing this one in place.
    vcLayer* update = (flags & SHAPERENDER_UPDATE) ? layer : nullptr;
    // The layer word doubles as the insert position of a replacement.
    vcShapeLayerRef ref{update, area, position};
    switch (layer->objectType) {
    case SHAPE_BOX:
        return DrawBoxShape(L, ref, &style, p->x, p->y, p->width, p->height, p->color, p->corners, transform, nullptr,
                            flags);
    case SHAPE_CIRCLE:
    case SHAPE_ELLIPSE:
        return DrawEllipseShape(L, ref, &style, layer->objectType, p->x, p->y, p->radiusX, p->radiusY, p->color,
                                transform, nullptr, flags);
    case SHAPE_ARC:
        return DrawArcShape(L, ref, &style, p->x, p->y, p->radiusX, p->radiusY, p->startAngle, p->endAngle, p->color,
                            p->clockwise, transform, nullptr, flags);
    case SHAPE_POLYGON:
        return DrawPolygonShape(L, ref, &style, p->x, p->y, p->width, p->height, p->vertices, p->vertexCount,
                                p->color, transform, nullptr, flags);
    case SHAPE_LINE:
        return DrawLineShape(L, ref, &style, p->x, p->y, p->x1, p->y1, p->x2, p->y2, p->color, p->thickness,
                             transform, nullptr, flags);
    // A layer of another kind has nothing to redraw here and counts as success.
    default: return 0;
    }
}

void FreeShapePlacementData(int32_t objectType, void* placement) {
    if (objectType != SHAPE_POLYGON) return;
    auto* p = static_cast<vcShapePlacement*>(placement);
    FreeHostMem(p->vertices);
    p->vertices = nullptr;
}

// Uses the silhouette's own style and job, so the layer is not changed. The outputs are written
// only at the end, after every step has succeeded; on an error the caller's variables keep their
// old values.
vcErrorCode RenderShapeBorderPicture(vcLayer* layer, const vcShapePlacement* p, uint32_t color, int32_t size,
                                     int32_t* outX, int32_t* outY, int32_t* outW, int32_t* outH, vcBitMap** image,
                                     vcBitMap** mask, vcBitMap** alpha) {
    vcDisplayTransform transform = layer->transform;
    // The anchor is taken from the layer, not from its transform, and later decides the point the
    // outline turns about.
    transform.anchorX = layer->anchorX;
    transform.anchorY = layer->anchorY;
    const vcDisplay* display = GetDisplayListState()->currentDisplay;
    // Display scaling applies only when it is switched on and both target sizes are non-zero;
    // otherwise the layer's own matrix is used alone.
    if (display && display->layerScale && display->scaleWidth && display->scaleHeight) {
        transform.matrix[0] *= display->scaleRatioX;
        transform.matrix[1] *= display->scaleRatioX;
        transform.matrix[2] *= display->scaleRatioY;
        transform.matrix[3] *= display->scaleRatioY;
    }
    vcDrawStyle style{};
    const bool outline = p->style.fillStyle == int32_t(FILLNONE);
    const vcLayerPlacement* base = layer->basePlacement;
    if (outline) {
        // A ring as wide as the border reaches out and in, under the transform.
        style.fillStyle = FILLNONE;
        // Doubled in 64 bits and capped, because a size near the 32-bit limit would overflow: size
        // 3 asks for 6, a size of 2000000000 for INT32_MAX. The width is then adapted to the
        // matrix and kept at 2 or more.
        const int32_t twice = int32_t(std::min<int64_t>(2 * int64_t(size), INT32_MAX));
        style.lineWidth = std::max(2, GetShadowExtent(transform.matrix, base->width, base->height, twice));
    } else {
        style.fillStyle = FILLCOLOR;
        // The edge flag with this border size makes BuildShapeOutline produce the grown polygon,
        // which is the silhouette itself.
        style.formStyle = FORMSTYLE_EDGE;
        style.borderSize = size;
        style.borderColor = color;
    }
    // Only antialiasing is carried over from the layer's style. A shadow flag would enlarge the
    // picture and shift the shape's offset inside it.
    style.formStyle |= p->style.formStyle & FORMSTYLE_ANTIALIAS;
    vcShapeJob job{};
    job.kind = layer->objectType;
    job.width = base->width;
    job.height = base->height;
    std::copy(p->corners, p->corners + 4, job.corners);
    job.radiusX = p->radiusX;
    job.radiusY = p->radiusY;
    job.startAngle = p->startAngle;
    job.endAngle = p->endAngle;
    job.clockwise = p->clockwise;
    job.vertices = p->vertices;
    job.vertexCount = p->vertexCount;
    job.transform = &transform;
    job.style = &style;
    const int32_t corners[4] = {job.corners[0], job.corners[1], job.corners[2], job.corners[3]};
    job.lineBased = job.kind == SHAPE_POLYGON || job.kind == SHAPE_LINE ? 1
                                                                        : UseLineBasedRenderer(job.kind, &style, &transform, corners);
    // A box without rounded corners is drawn from its points whatever UseLineBasedRenderer
    // answered.
    if (job.kind == SHAPE_BOX && !corners[0] && !corners[1] && !corners[2] && !corners[3]) job.lineBased = 1;
    vcShapeIntPoint *S = nullptr, *E = nullptr;
    int32_t nS = 0, nE = 0;
    if (vcErrorCode err = BuildShapeOutline(&job, job.lineBased, &S, &nS, &E, &nE)) return err;
    const int aa = job.antialias;
    vcShapePictures pics;
    int32_t w, h, offX, offY;
    if (job.lineBased) {
        // An arc's point list starts with two corners of the whole ellipse's box. They count when
        // the box is measured but are not part of the outline, so drawing skips them.
        const int skip = job.kind == SHAPE_ARC ? 2 : 0;
        const int32_t lw = style.lineWidth;
        vcShapeIntPoint* pts = outline ? S : E;
        int32_t n = outline ? nS : nE;
        if (outline) {
            // Sizes a script's border size can push beyond any bitmap.
            if (int64_t(job.outlineWidth) + lw + 5 > INT32_MAX || int64_t(job.outlineHeight) + lw + 5 > INT32_MAX)
                return ERR_BITMAP;
            // Half the line lies outside the outline's box, so the picture grows by one line width
            // and the points move in by half of it. A 20 x 10 outline with a 6 pixel line gives 26
            // x 16 with the shape at 3, 3.
            w = job.outlineWidth + lw, h = job.outlineHeight + lw;
            offX = offY = lw / 2;
            for (int32_t i = 0; i < n; ++i) pts[i].x += lw / 2, pts[i].y += lw / 2;
        } else {
            w = job.edgePictureWidth, h = job.edgePictureHeight;
            offX = job.shapeOffsetX, offY = job.shapeOffsetY;
        }
        // Room for soft edges: 2 pixels before and 3 after. The 26 x 16 picture above becomes 31 x
        // 21 with the shape at 5, 5; points and offset must move together.
        if (aa) {
            w += 5, h += 5, offX += 2, offY += 2;
            for (int32_t i = 0; i < n; ++i) pts[i].x += 2, pts[i].y += 2;
        }
        const int32_t* flat = reinterpret_cast<const int32_t*>(pts + skip);
        n = std::max(n - skip, 0);
        if (vcErrorCode err = AllocShapePictures(w, h, aa, &pics)) return err;
        // A smooth filled silhouette is one flat colour in the bitmap, and its form lives in the
        // alpha channel alone.
        if (aa && !outline) {
            if (vcErrorCode err = RequireCoverageRaster()) return err;
            RectFillBitMap(pics.bitmap, 0, 0, w, h, color & 0xFFFFFF);
            vcCoverageMask* cover = nullptr;
            uint8_t* pixels = nullptr;
            int32_t stride = 0;
            CreateCoverageMask(w, h, &cover, &pixels, &stride);
            // This alpha channel is laid over the coverage mask's pixels so that the clipped blit
            // can read them. It is therefore freed before the mask.
            vcBitMap* wrapped = cover && pixels ? AllocAlphaChannel(w, h, 0, pixels, stride) : nullptr;
            if (!wrapped) {
                FreeCoverageMask(cover);
                return ERR_MEM;
            }
            FillCoverageShape(cover, flat, n, 1, 0);
            BltAlphaChannelClipped(wrapped, 0, 0, pics.alpha, 0, 0, w, h, w, h, w, h, 0, 0);
            FreeAlphaChannel(wrapped);
            FreeCoverageMask(cover);
        } else {
            vcShapeTarget target{pics.bitmap, pics.mask, pics.alpha, nullptr, nullptr, MASKVANILLACOPY};
            if (vcErrorCode err = FillShapeMask(0, 0, w, h, &target, flat, n, color & 0xFFFFFF, 0, !outline, nullptr,
                                                0, aa, lw))
                return err;
        }
    } else {
        // For a ring the thickness comes from the line width, so the outline itself does not grow.
        // Measuring and drawing must use the same growth and fill setting, or the shape would not
        // fit the picture allocated between them.
        const int32_t growth = outline ? 0 : size;
        int32_t mx, my;
        if (vcErrorCode err = MeasureShapeOutline(&job, !outline, growth, &w, &h, &mx, &my)) return err;
        if (vcErrorCode err = AllocShapePictures(w, h, 1, &pics)) return err;
        RectFillBitMap(pics.bitmap, 0, 0, w, h, color & 0xFFFFFF);
        if (vcErrorCode err = RequestShapeOutline(&job, pics.alpha, growth, !outline, style.lineWidth, nullptr,
                                                  nullptr, nullptr, nullptr))
            return err;
        // For a filled shape this is how far the growth reaches before it: a shape starting at 0
        // whose grown form starts at -4 lies at 4.
        offX = job.outlineMinX - mx;
        offY = job.outlineMinY - my;
    }
    *outX = offX;
    *outY = offY;
    *outW = w;
    *outH = h;
    *image = pics.bitmap;
    *mask = pics.mask;
    *alpha = pics.alpha;
    // The caller owns the pictures from here, so the holder gives them up.
    pics.Release();
    return 0;
}

namespace {
// Shape layers are freed and outlined through this from start-up on.
[[maybe_unused]] const bool kShapeSource =
    (*GetShapeLayerSource() = {FreeShapePlacementData, RenderShapeBorderPicture}, true);
}  // namespace
