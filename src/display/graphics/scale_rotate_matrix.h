// 2x2 transform matrices of doubles stored {xx, yx, xy, yy}: a point (x, y)
// maps to (xx * x + xy * y, yx * x + yy * y).
#pragma once

#include <cstdint>

// Scale to the target size (0: the source size; equal sizes take the scale
// factors instead), then, for a nonzero angle, the rotation by
// 360 - fmod(angle, 360) degrees multiplied in from the left. Callers that
// build the same turn get the same bits: transforms recognise exact turns
// by comparing matrices byte for byte.
void InitScaleRotateMatrix(double m[4], int32_t targetWidth, int32_t targetHeight, int32_t srcWidth,
                           int32_t srcHeight, double scaleX, double scaleY, double angle);
