// Area resampling of the distortion engine: an elliptical weighted average
// whose ellipse follows the local stretching of the mapping (its partial
// derivatives), with bilinear interpolation where the ellipse is too small,
// too large or too sparsely filled.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcDistortImage;

constexpr int32_t RESAMPLE_WEIGHTS = 1024;

struct vcResampleFilter {
    const vcDistortImage* source;
    int64_t imageArea;       // source width x source height
    int32_t limitReached;    // 1: the ellipse is too large; sample bilinearly
    int32_t interpolate;     // 1: the mapping does not shrink here (F <= 4); sample bilinearly
    double fa, fb, fc;       // the ellipse's quadratic form, boundary at 1024
    double vLimit;           // half height of the ellipse's bounding box, plus 1
    double uLimit;           // half width of the bounding box, plus 1
    double uWidth;           // half width of the fitted parallelogram, plus 1
    double slope;            // horizontal shift of the parallelogram per row
    double weights[RESAMPLE_WEIGHTS];  // 2^(-k/256): 1.0 at the centre
};

// What the samplers read of the source besides its image.
struct vcResampleSource {
    const uint8_t* srcAlpha;
    const uint8_t* srcMask;
    int32_t srcAlphaRowBytes;
    int32_t srcMaskRowBytes;
    int32_t bytesPerPixel;
    vcPixelFormat format;
};

// Sets source and imageArea and fills the weight table.
void InitResampleFilter(vcResampleFilter* filter, const vcDistortImage* source);
// Sets interpolate, limitReached or the ellipse from du/dx, du/dy, dv/dx,
// dv/dy (u, v: source x and y; x, y: along the output row and column).
void SetFilterEllipse(vcResampleFilter* filter, double dux, double duy, double dvx, double dvy);
// Red, green, blue and alpha at (x, y) in pixel-index coordinates (pixel
// i's centre at i). Pixels outside the source, or masked out (a mask and no
// alpha channel), count as 0, 0, 0, 0; alpha is the alpha byte or 255.
void SampleBilinear(double x, double y, const vcResampleSource* extras, const vcResampleFilter* filter,
                    double out[4]);
// The weighted average about (sx, sy) over the filter's ellipse, or the
// bilinear sample where fewer than 4 weights hit or they sum below 1.0.
// Channels come out rounded and clamped to 0..255.
void SampleEllipse(double sx, double sy, const vcResampleSource* extras, const vcResampleFilter* filter,
                   double out[4]);
