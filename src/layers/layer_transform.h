// Layer transforms: the matrix of a display transform, its reading as a
// whole-degree turn for text, how far a border reaches under a matrix, and
// rectangles at the display's layer scale.
#pragma once

#include <cstdint>

struct vcDisplayTransform;

// The matrix of a transform for a wanted size (0: the object's): the
// explicit matrix when one was given, else built from the wanted and the
// object's size, the scale factors and the rotation.
void ComputeTransformMatrix(vcDisplayTransform* transform, int32_t width, int32_t height, int32_t objWidth,
                            int32_t objHeight);
// Reads the matrix as a uniform scale times a whole-degree turn where it is
// one: generalMatrix 0 then, 1 otherwise, and rotationScaleX/Y the scale
// factors found. A matrix without turn or shear is left as it is.
void DecomposeTransform(vcDisplayTransform* transform);
// How far a border of `size` pixels reaches beyond a width x height image
// under the matrix (turned about the centre).
int32_t GetShadowExtent(const double matrix[4], int32_t width, int32_t height, int32_t size);
// A rectangle at scale fx, fy with rounded edges, so that neighbouring
// rectangles stay neighbours; any output may be null.
void ScaleRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outX, int32_t* outY, int32_t* outW,
               int32_t* outH, double fx, double fy);
