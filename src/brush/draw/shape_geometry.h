// Geometry of the draw library's shapes: polygons of ellipses, arcs and
// rounded boxes, point transforms, the border polygon of a polygon, shadow
// directions and the small helpers the vector-path code shares.
#pragma once

#include <cstdint>

#include "brush/draw/draw_style.h"

struct vcLayerOptions;
struct vcShapeJob;

// Offsets of the shape and its shadow inside a picture grown by a shadow
// of `size` in direction dir (0 north, clockwise). Size 0 or a direction
// above 7: all 0. Null outputs are skipped.
void SplitShadowDirection(int32_t size, int32_t dir, int32_t* shapeX, int32_t* shapeY, int32_t* shadowX,
                          int32_t* shadowY);
// Width and height grown by a shadow in that direction.
void GrowByShadowDirection(int32_t dir, int32_t size, int32_t* width, int32_t* height);
// (px, py) turned by the matrix about (trunc(width * fx), trunc(height * fy)).
void TransformPointAboutCentre(double px, double py, int32_t width, int32_t height, const double m[4], double* x,
                               double* y, double fx, double fy);
// The outline of the ellipse (or its arc from start to end, whole degrees
// counter-clockwise from east) about (cx, cy), turned by m, in whole
// pixels; withBounds puts the whole ellipse's box in entries 0 and 1
// first; closeToCentre closes a part as a pie. The anchor (fx, fy) of the
// (2cx + 1) x (2cy + 1) box is the point it turns about. Entries written;
// out holds SHAPE_BUFFER_POINTS.
int PolygoniseEllipse(vcShapeDblPoint* out, double cx, double cy, int32_t rx, int32_t ry, int32_t start,
                      int32_t end, const double m[4], int closeToCentre, int withBounds, double fx, double fy);
// Points turned about the anchor of a width x height box, their box
// (minimum from 100000, maximum from -100000) and, with moveToOrigin,
// moved so the box starts at 0.
void ScaleShapeOutline(const double m[4], int32_t width, int32_t height, vcShapeIntPoint* points, int32_t count,
                       int moveToOrigin, int32_t* minX, int32_t* minY, int32_t* outWidth, int32_t* outHeight,
                       double anchorX, double anchorY);
// Points that stand for whole pixels under a matrix that only scales
// (about the anchor of a width x height box): the pixels they span scale
// edge to edge, so a shape over a whole picture covers the whole scaled
// picture, and the points between keep their place within. False, and
// nothing changed, for a matrix that turns, shears or flattens.
bool ScalePixelOutline(const double m[4], int32_t width, int32_t height, vcShapeIntPoint* points, int32_t count,
                       double anchorX, double anchorY);
// The box of the points, which then move to the origin.
void NormaliseOutline(vcShapeIntPoint* points, int32_t count, int32_t* minX, int32_t* minY, int32_t* width,
                      int32_t* height);
// The outline of the job's shape at width x height (turned by the job's
// matrix for circles, ellipses, arcs and rounded boxes). Entries written.
int ShapeToPolygon(const vcShapeJob* job, int32_t width, int32_t height, vcShapeDblPoint* out);
// The same with the turn about the box centre (no anchor shift).
int ShapeToPolygonCentred(const vcShapeJob* job, int32_t width, int32_t height, vcShapeDblPoint* out);
// What turning about the anchor (fx, fy) instead of the centre adds to
// every point of a width x height shape.
void AnchorShift(int32_t width, int32_t height, const double m[4], double fx, double fy, double* dx, double* dy);
void NormaliseVector(vcShapeDblPoint* v);
// The polygon grown outward by border b, in integer points relative to the
// vertices' origin (not moved). Entries written (0 for fewer than 2
// distinct vertices). out holds n + 1 points.
int BuildBorderPolygon(const double* vertices, int32_t count, int32_t b, vcShapeIntPoint* out);
// With EDGE, SHADOW, a thick FILLNONE outline or a translucent colour,
// the layer options take them over (the style loses them).
void ApplyFormStyleToOptions(vcDrawStyle* style, vcLayerOptions* options, uint32_t* color);
// Each corner percent into 0..100.
void ClampCornerPercents(int32_t corners[4]);
// Cuts the segment to [min, max] on its first axis; 0 when it lies wholly
// outside (points untouched). Callers clip y by passing swapped coordinates.
int ClipLineToRange(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t min, int32_t max);
