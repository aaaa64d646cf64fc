#include "brush/draw/shape_layers.h"

#include <cstring>

#include "brush/draw/shape_cores.h"
#include "brush/draw/shape_job.h"
#include "display/bitmap/bitmap.h"
#include "layers/layer_list.h"
#include "platform/memory.h"

vcErrorCode AddShapeLayer(vcState* L, int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                          const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* image,
                          vcBitMap* mask, vcBitMap* alpha, const vcShapePlacement* tpl, int32_t insertPosition,
                          uint32_t flags) {
    auto* p = static_cast<vcShapePlacement*>(AllocHostMem(sizeof(vcShapePlacement), 1));
    double* vertices = nullptr;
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
    static_cast<vcLayerPlacement&>(*p) = vcLayerPlacement{};
    p->x = tpl->x;
    p->y = tpl->y;
    p->width = tpl->width;
    p->height = tpl->height;
    p->vertices = kind == SHAPE_POLYGON ? vertices : nullptr;
    return AddLayer(L, kind, nullptr, x, y, width, height, transform, options, image, mask, alpha, p, insertPosition,
                    flags, nullptr);
}

vcErrorCode RenderShapeLayerObject(vcState* L, vcLayer* layer, int32_t* area, int32_t position,
                                   vcDisplayTransform* transform, uint32_t flags) {
    auto* p = static_cast<vcShapePlacement*>(layer->basePlacement);
    vcDrawStyle style = p->style;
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
    default: return 0;
    }
}

vcErrorCode RenderShapeTransform(vcState* L, vcLayer* layer) {
    const vcLayerPlacement* base = layer->basePlacement;
    auto* rendered = static_cast<vcShapePlacement*>(AllocHostMem(sizeof(vcShapePlacement), 1));
    if (!rendered) return ERR_MEM;
    rendered->clipRegion = base->clipRegion;
    rendered->x = base->x;
    rendered->y = base->y;
    rendered->width = base->width;
    rendered->height = base->height;
    layer->renderedPlacement = layer->displayPlacement = rendered;
    vcDisplayTransform transform = layer->transform;
    int32_t area[5] = {0, 0, -1, 0, 1};
    const vcErrorCode err = RenderShapeLayerObject(L, layer, area, 0, &transform, SHAPERENDER_UPDATE);
    if (err) {
        layer->renderedPlacement = layer->displayPlacement = layer->basePlacement;
        FreePlacement(L, layer->objectType, rendered);
    }
    return err;
}

void FreeShapePlacementData(int32_t objectType, void* placement) {
    if (objectType != SHAPE_POLYGON) return;
    auto* p = static_cast<vcShapePlacement*>(placement);
    FreeHostMem(p->vertices);
    p->vertices = nullptr;
}
