// What a shape layer shows: the drawing style a shape is drawn with and
// the placement record a shape layer keeps to draw its shape again.
#pragma once

#include <cstdint>

#include "core/applet/gradient.h"
#include "core/runtime/object_registry.h"
#include "scene/layer_list.h"

// Form-style flags (the text library's values).
enum : uint32_t { FORMSTYLE_NORMAL = 1, FORMSTYLE_ANTIALIAS = 16, FORMSTYLE_SHADOW = 32, FORMSTYLE_EDGE = 64 };

// Shape kinds: draw constants, kinds of shape jobs and object types of
// shape layers.
enum : int32_t {
    SHAPE_BOX = 14,
    SHAPE_CIRCLE = 15,
    SHAPE_ELLIPSE = 16,
    SHAPE_LINE = 17,
    SHAPE_PLOT = 18,
    SHAPE_POLYGON = 27,
    SHAPE_ARC = 31,
};

struct vcDrawStyle {
    int32_t fillStyle;   // FILLNONE .. FILLTEXTURE
    uint32_t formStyle;  // FORMSTYLE_*
    vcGradient gradient;
    vcObjectId textureBrush;
    int32_t borderSize;  // 1..64
    uint32_t borderColor;
    int32_t shadowSize;  // 1..64
    int32_t shadowDir;   // 0 north .. 7 north-west, clockwise
    uint32_t shadowColor;
    int32_t lineWidth;   // at least 1
    int32_t textureX, textureY;
    // textureBrush is the automatic id of a freed brush kept for this
    // holder: it is found although deferred.
    uint32_t textureKept;
};

struct vcShapePlacement : vcLayerPlacement {
    vcDrawStyle style;
    int32_t x1, y1, x2, y2;
    int32_t thickness;
    uint32_t color;
    int32_t corners[4];
    int32_t radiusX, radiusY;
    int32_t startAngle, endAngle;
    int32_t clockwise;
    double* vertices;  // own copy, POLYGON only
    int32_t vertexCount;
};

// 1 for the object types of shape layers.
inline bool IsShapeKind(int32_t type) {
    return type == SHAPE_BOX || type == SHAPE_CIRCLE || type == SHAPE_ELLIPSE || type == SHAPE_LINE ||
           type == SHAPE_POLYGON || type == SHAPE_ARC;
}
