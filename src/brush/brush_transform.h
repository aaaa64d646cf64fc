// Images through 2x2 matrices for brushes and the display routine: new
// bitmaps (or only their size) of a part of an image under a matrix, and
// the size of a rectangle under a matrix.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcDisplay;
struct vcImageSource;
struct vcState;

// Modes of ApplyMatrixToBitMaps.
enum : int32_t { APPLYMATRIX_RESAMPLE = 0, APPLYMATRIX_RERENDER = 1, APPLYMATRIX_SIZEONLY = 2 };

// The part (srcX, srcY, width, height) of the image placed at (x, y) under
// the matrix, turned about its anchor point (anchors x size): *outX, *outY
// the top-left of the bounding box, *outWidth x *outHeight its size (each
// at least 1), and the new bitmaps. RESAMPLE works on the bitmaps (a
// plain copy for the identity, a scale for other diagonal matrices with
// non-negative entries, else a full transform); RERENDER draws the vector
// image `source` anew; SIZEONLY makes nothing. Outputs may be null. 0 or
// the error of the operation.
vcErrorCode ApplyMatrixToBitMaps(vcState* L, int32_t mode, vcImageSource* source, vcBitMap* bitmap,
                                 vcBitMap* mask, vcBitMap* alpha, int32_t srcX, int32_t srcY, int32_t x, int32_t y,
                                 int32_t width, int32_t height, const double anchors[2], const double matrix[4],
                                 int32_t smooth, vcDisplay* display, vcBitMap** outBitMap, vcBitMap** outMask,
                                 vcBitMap** outAlpha, int32_t* outX, int32_t* outY, int32_t* outWidth,
                                 int32_t* outHeight);
// The size of a width x height rectangle under the matrix: a diagonal
// matrix with non-negative entries scales each side (truncated, at least
// 1; the display's scaled size exactly for an autoscaled layer display's
// own factors); any other matrix gives the bounding box, rounded up.
void GetTransformedSize(const double matrix[4], int32_t width, int32_t height, int32_t* newWidth,
                        int32_t* newHeight);

struct vcBrush;

// The brush's picture scaled to width x height (sides already resolved, at
// least 1): a vector brush is drawn anew from its image source, a bitmap
// brush resampled. Its own size changes nothing; a picture of more than
// 2^31 - 1 bytes is ERR_BITMAP. On any error the brush keeps its picture.
vcErrorCode ScaleBrushImage(vcState* L, vcBrush* brush, int32_t width, int32_t height, int32_t smooth);
// The brush of the id (looked up for modification, hardware brushes too)
// replaced by its picture through the matrix. 0 or an error; the brush
// keeps its picture on error.
vcErrorCode TransformBrushCore(vcState* L, vcObjectId id, const double matrix[4], int32_t smooth);
