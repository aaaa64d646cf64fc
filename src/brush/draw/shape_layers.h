// Shapes kept in layers: the layer made of a shape, and the shape drawn
// again from its placement when the layer engine needs a new picture.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcShapePlacement;
struct vcState;

// A layer of the shape kind with a copy of the template (and of its
// polygon vertices); the pictures may all be null (a turned shape the
// layer engine renders). The pictures belong to the layer on every path.
// 0, ERR_MEM or AddLayer's error.
vcErrorCode AddShapeLayer(vcState* L, int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                          const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* image,
                          vcBitMap* mask, vcBitMap* alpha, const vcShapePlacement* placementTemplate,
                          int32_t insertPosition, uint32_t flags);
// The shape of the layer drawn again with the transform from the shape
// record (placement, position, style): with SHAPERENDER_UPDATE into the
// layer's display placement (area: UpdateLayer's words), with
// LAYERADD_REPLACE as a new layer at position. 0 or the core's error.
vcErrorCode RenderShapeLayerObject(vcState* L, vcLayer* layer, const vcShapePlacement* placement, int32_t* area,
                                   int32_t position, vcDisplayTransform* transform, uint32_t flags);
// The silhouette of a shape layer grown by `size` (for an outline shape a
// ring of twice that width) in `color`, as a new picture with a mask or an
// alpha channel: its size and where the shape lies inside it (x, y). The
// layer's shadow and border are drawn from it. 0, ERR_BITMAP,
// ERR_ALLOCMASK, ERR_ALLOCALPHA or ERR_MEM (nothing is handed out).
vcErrorCode RenderShapeBorderPicture(vcLayer* layer, const vcShapePlacement* placement, uint32_t color, int32_t size,
                                     int32_t* x, int32_t* y, int32_t* width, int32_t* height, vcBitMap** image,
                                     vcBitMap** mask, vcBitMap** alpha);
// Frees what a shape placement owns beside its pictures (the vertices).
void FreeShapePlacementData(int32_t objectType, void* placement);
