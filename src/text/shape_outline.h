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
