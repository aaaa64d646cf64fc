// 2x2 transform matrices of doubles stored {xx, yx, xy, yy}: a point (x, y)
// maps to (xx * x + xy * y, yx * x + yy * y), and the bounds of a
// rectangle under one.
#pragma once

#include <cstdint>

// {1, 0, 0, 1}.
void InitIdentityMatrix(double m[4]);
// Scale to the target size (0: the source size; equal sizes take the scale
// factors instead), then, for a nonzero angle, the rotation by
// 360 - fmod(angle, 360) degrees multiplied in from the left. Callers that
// build the same turn get the same bits: transforms recognise exact turns
// by comparing matrices byte for byte.
void InitScaleRotateMatrix(double m[4], int32_t targetWidth, int32_t targetHeight, int32_t srcWidth,
                           int32_t srcHeight, double scaleX, double scaleY, double angle);
// The box around the pixel corners (0, 0) .. (w - 1, h - 1) of a w x h
// rectangle at (x, y) turned by m about (anchorX * w, anchorY * h): its
// position and size, each truncated (NaN gives INT32_MIN, beyond the range
// saturates). Any output may be null.
void GetTransformedBounds(int32_t x, int32_t y, int32_t w, int32_t h, const double m[4], int32_t* outX,
                          int32_t* outY, int32_t* outW, int32_t* outH, double anchorX, double anchorY);
// How far a border of `size` pixels reaches beyond a width x height image
// under the matrix (turned about the centre).
int32_t GetShadowExtent(const double matrix[4], int32_t width, int32_t height, int32_t size);
