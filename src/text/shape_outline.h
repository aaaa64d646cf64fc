// Shapes of the draw library (boxes with rounded corners, ellipses, arcs
// and pies, grown by a thickness, filled or stroked) turned into FreeType
// outlines and rasterised as 8-bit coverage. The vector engine builds on
// the same outline helpers.
#pragma once

#include <cstdint>

struct vcShapeOutlineJob {
    uint8_t* pixels;      // coverage rows to fill, or null to measure
    int32_t bytesPerRow;
    int32_t kind;         // 14 box, 31 arc, anything else an ellipse
    int32_t radiusX, radiusY;
    int32_t startAngle, endAngle;  // degrees, clockwise on screen from east
    int32_t boxWidth, boxHeight;
    int32_t clockwise;
    int32_t width, height;  // the coverage size; measured when pixels is null
    int32_t thickness;      // growth: radii by it, box sides by twice it
    const double* matrix;   // 2 x 2 {xx, yx, xy, yy}
    const int32_t* corners; // four percentages (box)
    int32_t filled;         // 0: an outline of lineWidth
    int32_t lineWidth;
    // Out: where the coverage's (0, 0) lies, in whole pixels, in the frame
    // of the unturned shape grown by thickness.
    int32_t minX, minY;
};

// 0, or -1 when a value cannot reach FreeType (not finite, beyond 26.6),
// or FreeType's error.
int32_t RenderShapeOutline(vcShapeOutlineJob* job);

// A path of lines and cubic curves in pixels (y down) collected as one
// FreeType outline.
struct vcOutlinePath;
vcOutlinePath* NewOutlinePath();
void FreeOutlinePath(vcOutlinePath* path);
void OutlineMoveTo(vcOutlinePath* path, double x, double y);
void OutlineLineTo(vcOutlinePath* path, double x, double y);
void OutlineCubicTo(vcOutlinePath* path, double c1x, double c1y, double c2x, double c2y, double x, double y);
void OutlineClose(vcOutlinePath* path);
// The ellipse arc about (cx, cy) from start to end (radians; y down, so
// positive sweeps turn clockwise on screen) as cubic curves, beginning
// with a line (or a move when nothing is open) to its first point.
void AddArcCubics(vcOutlinePath* path, double cx, double cy, double ra, double rb, double start, double end);
// The rounded box (x1, y1) .. (x2, y2) with four corner percentages, closed.
void AddRoundedBox(vcOutlinePath* path, const int32_t corners[4], double x1, double y1, double x2, double y2);
