// The shape job a shape core fills and the renderer completes.
#pragma once

#include <cstdint>

#include "brush/draw/draw_style.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "scene/shape_placement.h"

struct vcLayer;

// Render flags beside the AddLayer ones (1 hidden, 8 replace).
constexpr uint32_t SHAPERENDER_UPDATE = 16;  // re-render updateLayer in place

struct vcShapeJob {
    int32_t kind;       // SHAPE_BOX, _CIRCLE, _ELLIPSE, _POLYGON, _ARC
    int32_t lineBased;  // 1 line-based renderer, 0 outline renderer
    int32_t x, y;
    int32_t edgeX, edgeY;
    int32_t outX, outY;
    int32_t shapeOffsetX, shapeOffsetY;
    int32_t outlineMinX, outlineMinY;
    int32_t width, height;
    int32_t outlineWidth, outlineHeight;
    int32_t edgeWidth, edgeHeight;
    int32_t outWidth, outHeight;
    int32_t radiusX, radiusY;
    int32_t startAngle, endAngle;
    int32_t corners[4];
    const double* vertices;  // pairs
    int32_t vertexCount;
    int32_t fillStyle;
    int32_t hasBorder, borderAlpha, borderSize;
    int32_t hasShadow, shadowAlpha, shadowSize, shadowDir;
    uint32_t color;
    uint32_t borderColor, shadowColor;
    int32_t antialias;
    int32_t clockwise;
    vcDrawStyle* style;
    vcDisplayTransform* transform;
    vcLayerOptions* options;
    vcLayer* updateLayer;
    int32_t* updateArea;
    int32_t insertPosition;
    // Where the edge (border) picture lies inside the whole picture, and
    // its size; the shadow's and the shape's positions from the shadow.
    int32_t edgeOffsetX, edgeOffsetY;
    int32_t edgePictureWidth, edgePictureHeight;
    int32_t shapeX, shapeY, shadowX, shadowY;
};
