// The outline builder: where a shape, its border and its shadow lie inside
// the picture that holds all three, and their outlines as integer points.
#pragma once

#include <cstdint>

#include "brush/draw/draw_style.h"

struct vcBitMap;
struct vcShapeJob;

// Fills the job's pass parameters (from its style), positions and sizes.
// The shape outline (and with a border the edge outline) come back as
// points relative to their own box, in the library's scratch buffers; for
// arcs the first two entries are the whole ellipse's box. Without
// wantPoints and with the outline renderer no points are made. 0 or
// ERR_DRAWPATH (a size the outline service cannot take).
vcErrorCode BuildShapeOutline(vcShapeJob* job, int wantPoints, vcShapeIntPoint** shapePoints, int32_t* shapeCount,
                              vcShapeIntPoint** edgePoints, int32_t* edgeCount);
// Coverage of the job's shape (grown by growth) from the outline service
// into alpha (null: measure only). Width and height and where the
// coverage's origin lies in the shape's frame (its anchor turn included)
// come back. 0 or ERR_DRAWPATH.
vcErrorCode RequestShapeOutline(const vcShapeJob* job, vcBitMap* alpha, int32_t growth, int filled,
                                int32_t lineWidth, int32_t* width, int32_t* height, int32_t* minX, int32_t* minY);
// RequestShapeOutline without a channel; sizes below 1 become 1.
vcErrorCode MeasureShapeOutline(const vcShapeJob* job, int filled, int32_t growth, int32_t* width, int32_t* height,
                                int32_t* minX, int32_t* minY);
