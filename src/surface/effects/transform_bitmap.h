// Images through 2x2 matrices {a, b, c, d} ((x, y) -> (a x + c y, b x + d y),
// as InitScaleRotateMatrix builds them): exact copies, half and quarter
// turns recognised by comparing with reference matrices, every other
// matrix through the interpolating kernel; and mirroring in place.
// Plain mirrors ({-1, 0, 0, 1} and {1, 0, 0, -1}) are exact flipped copies.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcDisplay;

// The matrices of the turns by 90, 180, 270, 360, -90, -180 and -270
// degrees, made once at start-up by the same routine and arithmetic as
// the callers' matrices, so that a caller's turn equals one bit for bit.
struct vcRotationMatrices {
    double turns[7][4];
    bool ready;
};
vcRotationMatrices* GetRotationMatrices();
void InitRotationMatrices();

// Size of the transformed width x height box: ceil(extent - 0.5) on each
// axis (the 0.5 absorbs the rounding of turned corners, so a quarter turn
// of 40 x 30 is 30 x 40), and its least mapped x and y when asked. A size
// that is not a finite number in range saturates (NaN gives 0).
void GetTransformedExtent(const double matrix[4], int32_t width, int32_t height, int32_t* outWidth,
                          int32_t* outHeight, double* minX, double* minY);

// Mirrors the top-left width x height of the bitmap, mask and alpha
// channel (each may be null) in place: direction 0 upside down, any other
// left for right. 0, 1055 (area larger than a bitmap), 1000 (scratch row
// of a mirrored mask), 1152.
int32_t FlipBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                   int32_t direction);

// Turns the area (srcX, srcY, width, height) of the bitmap, mask and alpha
// channel (each may be null) through the matrix into new bitmaps of the
// transformed box (at least 1 x 1). The identity and half turns copy, the
// quarter turns copy turned; other matrices interpolate (smooth: bilinear)
// and always yield a mask, or an alpha channel for a source with one, that
// hides the box outside the image. A video source may be transformed by an
// adapter that offers it (for targetDisplay); it then comes without mask
// or alpha. Outputs may be null. Errors: 1055 (area not inside a source),
// 1522, 1565, 1564, 1152, 1000 and those of reading a video bitmap back;
// nothing made survives them and the source never changes.
int32_t TransformBitMap(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t srcX,
                        int32_t srcY, int32_t width, int32_t height, const double matrix[4], int32_t smooth,
                        vcDisplay* targetDisplay, vcBitMap** outBitMap, vcBitMap** outMask, vcBitMap** outAlpha,
                        int32_t* outWidth, int32_t* outHeight);
