// Symbolic positions (#CENTER, #LEFT, #RIGHTOUT, ... with an optional
// offset) resolved to pixels, and the fixed-point polygon builders of the
// circular transitions.
#pragma once

#include <cstdint>

// The symbolic positions; each covers its value +- 4999.
enum : int32_t {
    SPECIAL_CENTER = -100000,
    SPECIAL_LEFT = -90000,
    SPECIAL_RIGHT = -80000,
    SPECIAL_TOP = -70000,
    SPECIAL_BOTTOM = -60000,
    SPECIAL_LEFTOUT = -50000,
    SPECIAL_RIGHTOUT = -40000,
    SPECIAL_TOPOUT = -30000,
    SPECIAL_BOTTOMOUT = -20000,
};

// x (y) for an object of the size inside an area of the size; area 0 is the
// current render target (its clip region when it has one). anchor: the
// fraction of the object the given point stands for. Ordinary values come
// back unchanged.
int32_t ResolveSpecialX(int32_t x, int32_t objectWidth, int32_t areaWidth, double anchor);
int32_t ResolveSpecialY(int32_t y, int32_t objectHeight, int32_t areaHeight, double anchor);

struct vcPoint {
    int32_t x, y;
};
// The polygon of the ellipse arc from startAngle to endAngle (whole
// degrees) inside (0, 0) - (2rx, 2ry); arcs other than 0..360 are closed
// as a pie. points needs room for endAngle - startAngle + 3 points. The
// number of points written.
int BuildArcPoints(vcPoint* points, int32_t rx, int32_t ry, int32_t startAngle, int32_t endAngle);
// One Sutherland-Hodgman step: keeps the part of the closed polygon inside
// x >= bound (edge 0), y >= bound (1), x <= bound (2) or y <= bound (3).
// points needs room for n + 1; out for 2n. The number of points written.
int ClipPolygonToEdge(int n, vcPoint* points, vcPoint* out, int32_t bound, int edge);

// 1024 x cos and sin of whole degrees, truncated toward zero from the
// exact values.
int32_t FixedCos(int32_t degrees);
int32_t FixedSin(int32_t degrees);
