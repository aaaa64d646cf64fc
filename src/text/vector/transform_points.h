// Placing transformed pictures and point lists: the 2 x 2 matrix {a, b, c,
// d} (x' = a x + c y, y' = b x + d y) applied around an anchor point that
// lies at given fractions of a width and height.
#pragma once

#include <cstdint>

// The box of the picture's corner pixels (0, 0) .. (width - 1, height - 1)
// transformed around (width * anchorX, height * anchorY): its left and top
// plus (x, y), and its spans + 1. Any output may be null.
void GetTransformedRectBounds(const double* matrix, int32_t* outX, int32_t* outY, int32_t* outWidth,
                              int32_t* outHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                              double anchorX, double anchorY);
// Transforms count (x, y) pairs in place the same way and reports the
// smallest x and y and the spans + 1; with shift the smallest x and y are
// then subtracted from every point. Any output may be null.
void TransformPoints(const double* matrix, double* points, int32_t count, int shift, double* outMinX,
                     double* outMinY, double* outWidth, double* outHeight, double anchorX, double anchorY,
                     double width, double height);
