/*
 * Builds a temporary path from a shape's parameters, closes it, hands it to DrawPathAt and deletes
 * it. AddShapeItems turns the kind and sizes into items through AddPathItem, while DrawShapeAsPath
 * owns the path from start to deletion. The first error skips the remaining steps except the
 * deletion and becomes the result.
 */
#include "text/vector/path_shapes.h"

#include "brush/draw/draw_style.h"
#include "text/vector/path_items.h"
#include "text/vector/path_render.h"
#include "text/vector/vector_paths.h"

namespace {

vcErrorCode AddShapeItems(vcObjectId id, int32_t kind, int32_t size1, int32_t size2, int32_t start, int32_t end,
                          int32_t clockwise, const void* extra) {
    const double a = size1, b = size2;
    // The radii double as the centre, so that the full shape's box starts at (0, 0): radius 50
    // gives the centre (50, 50) and a box from 0 to 100.
    auto arc = [&](double ra, double rb, double from, double to, uint32_t cw) {
        const vcPathValue v[] = {PathF64(ra), PathF64(rb), PathF64(ra),  PathF64(rb),
                                 PathF64(from), PathF64(to), PathU32(cw)};
        return AddPathItem(id, PATHITEM_ARC, v, 7);
    };
    auto point = [&](uint32_t type, double x, double y) {
        const vcPathValue v[] = {PathU32(0), PathF64(x), PathF64(y)};
        return AddPathItem(id, type, v, 3);
    };
    switch (kind) {
    case SHAPE_BOX: {
        const auto* corners = static_cast<const int32_t*>(extra);
        vcPathValue v[8] = {PathF64(0), PathF64(0), PathF64(a), PathF64(b)};
        for (int i = 0; i < 4; ++i) v[4 + i] = PathU32(corners ? uint32_t(corners[i]) : 0);
        return AddPathItem(id, PATHITEM_BOX, v, 8);
    }
    case SHAPE_CIRCLE: return arc(a, a, 0, 360, 1);
    case SHAPE_ELLIPSE: return arc(a, b, 0, 360, 1);
    case SHAPE_POLYGON: {
        const auto* points = static_cast<const double*>(extra);
        // A null list or a size1 of 0 or less adds no items. The first point moves, the later ones
        // draw lines.
        for (int32_t i = 0; points && i < size1; ++i)
            if (vcErrorCode err = point(i ? PATHITEM_LINETO : PATHITEM_MOVETO, points[2 * i], points[2 * i + 1]))
                return err;
        return 0;
    }
    case SHAPE_ARC:
        // Starting at the centre (a, b) makes a pie slice: the closing line runs from the arc's
        // end back to the centre.
        if (vcErrorCode err = point(PATHITEM_MOVETO, a, b)) return err;
        return arc(a, b, start, end, clockwise ? 1 : 0);
    default: return 0;
    }
}

}  // namespace

vcErrorCode DrawShapeAsPath(vcState* L, int32_t kind, int32_t x, int32_t y, uint32_t colour, int optionsIndex,
                            int32_t size1, int32_t size2, int32_t start, int32_t end, int32_t clockwise,
                            const void* extra) {
    vcVectorPath* path = nullptr;
    if (StartVectorPath(L, 0, 1, &path)) return ERR_MEM;
    const vcObjectId id{0, path};
    vcErrorCode err = AddShapeItems(id, kind, size1, size2, start, end, clockwise, extra);
    if (!err) err = AddPathItem(id, PATHITEM_CLOSEPATH, nullptr, 0);
    if (!err) err = DrawPathAt(L, id, x, y, colour, optionsIndex, true);
    // Runs after a failure too. Its own result is dropped so that err keeps the earlier one.
    DeleteVectorPath(L, id);
    return err;
}
