// The shape cores: a box, ellipse, arc or polygon becomes a shape job for
// the renderer, a line is drawn here. The commands call them with the
// global style; the layer engine calls them again for a shape layer.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplayTransform;
struct vcDrawStyle;
struct vcLayer;
struct vcLayerOptions;
struct vcState;

// A layer re-render: with SHAPERENDER_UPDATE the layer and UpdateLayer's
// area words, with LAYERADD_REPLACE the position to insert at. Commands
// pass {}.
struct vcShapeLayerRef {
    vcLayer* layer;
    int32_t* area;
    int32_t position;
};

// Sides of a shape above this give ERR_BITMAP: no picture can hold them.
constexpr int64_t SHAPE_MAX_SIDE = int64_t(1) << 30;

// 1 when the shape takes the line-based renderer.
int UseLineBasedRenderer(int32_t kind, const vcDrawStyle* style, const vcDisplayTransform* transform,
                         const int32_t corners[4]);

// ERR_WRONGUSAGE for a side below 1; corners clamped to 0..100.
vcErrorCode DrawBoxShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t color, const int32_t corners[4], vcDisplayTransform* transform,
                         vcLayerOptions* options, uint32_t flags);
// ERR_WRONGUSAGE for a radius below 1.
vcErrorCode DrawEllipseShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t kind, int32_t x, int32_t y,
                             int32_t radiusX, int32_t radiusY, uint32_t color, vcDisplayTransform* transform,
                             vcLayerOptions* options, uint32_t flags);
// ERR_WRONGUSAGE for a radius below 1 or a negative angle; equal angles
// draw nothing.
vcErrorCode DrawArcShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y, int32_t radiusX,
                         int32_t radiusY, int32_t start, int32_t end, uint32_t color, int32_t clockwise,
                         vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags);
// vertices: count pairs starting at the origin, inside width x height.
vcErrorCode DrawPolygonShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y,
                             int32_t width, int32_t height, const double* vertices, int32_t count, uint32_t color,
                             vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags);
// (x, y): the top left of the line's box; the end points carry the line.
vcErrorCode DrawLineShape(vcState* L, vcShapeLayerRef ref, vcDrawStyle* style, int32_t x, int32_t y, int32_t x1,
                          int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t thickness,
                          vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags);

// The vertices of the table at index: count pairs (0: until a nil slot),
// closed, moved to the origin, in a new buffer the caller frees with
// FreeHostMem. Size and the rounded minimum come back. 0, ERR_MEM,
// ERR_INTERNAL (a 1000th vertex) or ERR_NUMTABLEARG naming "polygon".
vcErrorCode ReadPolygonVertices(vcState* L, int index, int32_t count, int32_t* vertexCount, double** buffer,
                                int32_t* width, int32_t* height, int32_t* minX, int32_t* minY);
// The display options at index (from the defaults, with the shape's size)
// and, unless noLegacyAngle, a plain number there as a rotation angle.
vcErrorCode ParseShapeOptions(vcState* L, int index, int32_t width, int32_t height, vcDisplayTransform* transform,
                              vcLayerOptions* options, int noLegacyAngle, uint32_t flags);
// The rounded corners of a box from the options table at index: "roundlevel"
// for all four, then "cornera" to "cornerd" one by one; others stay.
void ReadCornerOptions(vcState* L, int index, int32_t corners[4]);
// A number (not a table) as the last argument at index turns the shape by
// that many degrees; ERR_WRONGUSAGE for an angle that is no finite number.
vcErrorCode LegacyRotation(vcState* L, int index, int32_t width, int32_t height, vcDisplayTransform* transform);
