/*
 * Builds the copy of a clip region that a scaled, turned or display-scaled layer draws through. A
 * plain rectangle under pure scaling stays a rectangle; under a turn its corners are filled into a
 * new mask, and a region that has a mask gets it resampled. All paths then share the same end: an
 * optional new position, a crop to non-negative coordinates, and the mask's row size. A static
 * initializer also hands FreeClipRegionRecord to the scene services, so that layers can free their
 * copies.
 */
#include "display/graphics/clip_transform.h"

#include <cmath>
#include <limits>

#include "brush/brush_transform.h"
#include "brush/draw/shape_geometry.h"
#include "core/runtime/memory.h"
#include "display/graphics/clip_regions.h"
#include "scene/scene_services.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// Scales a coordinate and cuts towards zero, so -7 at 0.5 gives -3, not -4. NaN becomes 0 and
// values beyond int32 stick at its limits, because casting either of them to an integer is
// undefined.
int32_t TruncateScaled(int32_t v, double f) {
    const double r = std::trunc(double(v) * f);
    if (!(r == r)) return 0;
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// The rectangle's four corner pixels turned into a filled mask.
bool TurnRectangle(vcClipRegion* out, const vcClipRegion* region, const double shape[4],
                   const double bounds[4], double anchorX, double anchorY) {
    // The position comes from the bounds matrix, while the outline below uses the shape matrix;
    // the two may differ.
    GetTransformedBounds(region->x, region->y, region->width, region->height, bounds, &out->x, &out->y, nullptr,
                         nullptr, anchorX, anchorY);
    const int32_t w = region->width, h = region->height;
    // Corners are pixels, not edges: a 10 by 4 rectangle ends at (9, 3).
    vcShapeIntPoint corners[4] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    int32_t minX = 0, minY = 0, newW = 0, newH = 0;
    ScaleShapeOutline(shape, w, h, corners, 4, 1, &minX, &minY, &newW, &newH, anchorX, anchorY);
    // A rectangle squeezed to nothing still gets one pixel, so the mask never has a zero size.
    out->width = std::max(newW, 1);
    out->height = std::max(newH, 1);
    out->shape = AllocMask(nullptr, out->width, out->height, 1, nullptr, 0);
    if (!out->shape) return false;
    int32_t points[8], scratch[4];
    for (int i = 0; i < 4; ++i) {
        points[2 * i] = corners[i].x;
        points[2 * i + 1] = corners[i].y;
    }
    // The polygon filler takes the points flat, as x, y pairs, hence the copy out of corners.
    FillMaskPolygon(out->shape, points, 4, scratch);
    return true;
}

}  // namespace

void FreeClipRegionRecord(vcClipRegion* region) {
    if (!region) return;
    if (region->shape) FreeMask(region->shape);
    FreeHostMem(region);
}

vcClipRegion* TransformClipRegion(const vcClipRegion* region, const double shapeMatrix[4],
                                  const double boundsMatrix[4], int scalePosition, int useDisplayScale,
                                  double anchorX, double anchorY, const vcDisplay* display) {
    auto* out = static_cast<vcClipRegion*>(AllocHostMem(sizeof(vcClipRegion), 1));
    if (!out) return nullptr;
    out->transformed = 1;
    // Without a display the ratios are 1, which leaves sizes and positions as they are.
    const double ratioX = display ? display->scaleRatioX : 1.0, ratioY = display ? display->scaleRatioY : 1.0;
    const double displayScale[4] = {ratioX, 0, 0, ratioY};
    const double* shape = useDisplayScale ? displayScale : shapeMatrix;
    const double* bounds = useDisplayScale ? displayScale : boundsMatrix;
    bool ok = true;
    if (!region->shape) {
        // With both off-diagonal terms 0 nothing turns, so the result is still a rectangle and
        // needs no mask.
        if (shape[1] == 0 && shape[2] == 0) {
            out->x = TruncateScaled(region->x, shape[0]);
            out->y = TruncateScaled(region->y, shape[3]);
            out->width = TruncateScaled(region->width, shape[0]);
            out->height = TruncateScaled(region->height, shape[3]);
        } else {
            ok = TurnRectangle(out, region, shape, bounds, anchorX, anchorY);
        }
    } else {
        const double anchors[2] = {anchorX, anchorY};
        ok = ApplyMatrixToBitMaps(nullptr, APPLYMATRIX_RESAMPLE, nullptr, nullptr, region->shape, nullptr, 0, 0,
                                  region->x, region->y, region->width, region->height, anchors, shape, 0, nullptr,
                                  nullptr, &out->shape, nullptr, &out->x, &out->y, &out->width,
                                  &out->height) == 0 &&
             out->shape;
        // At display scale the position scales with the picture, as it
        // does for a plain rectangle.
        if (ok && useDisplayScale) {
            out->x = TruncateScaled(region->x, ratioX);
            out->y = TruncateScaled(region->y, ratioY);
        }
    }
    // Replaces the position set by either branch above. It is skipped at display scale, where the
    // ratios are already applied and would count twice.
    if (ok && scalePosition && !useDisplayScale) {
        GetTransformedBounds(region->x, region->y, region->width, region->height, bounds, &out->x, &out->y,
                             nullptr, nullptr, anchorX, anchorY);
        out->x = TruncateScaled(out->x, ratioX);
        out->y = TruncateScaled(out->y, ratioY);
    }
    // For example, x = -5 with width 20 becomes x = 0 with width 15. The uncropped mask is freed
    // here, so the copy owns just one mask.
    if (ok) ok = CropMaskToOrigin(&out->x, &out->y, &out->width, &out->height, &out->shape, 0, 1) == 0;
    if (!ok) {
        FreeClipRegionRecord(out);
        return nullptr;
    }
    // Read only after the crop, which may have swapped in a mask with shorter rows.
    out->shapeRowBytes = out->shape ? int32_t(QueryBitMapAttr(out->shape, BITMAPATTR_MASKROWBYTES)) : 0;
    return out;
}

namespace {
// Layers free their transformed copies of clip regions.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->freeClipRegionRecord = FreeClipRegionRecord, true);
}  // namespace
