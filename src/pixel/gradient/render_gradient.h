// Linear, radial and conical gradients rendered into a rectangle of a 16-
// or 32-bit pixel buffer: integer 16.16 positions along the gradient axis,
// the geometry worked out in double precision, opaque RGB colours from a
// table of fixed-point stops.
#pragma once

#include <cstdint>

#include "core/applet/gradient.h"
#include "pixel/pixel_format.h"

enum : uint32_t { GRADIENT_LINEAR = 2, GRADIENT_RADIAL = 3, GRADIENT_CONICAL = 4 };
// How positions outside 0..1 are read.
enum : int32_t { GRADIENTSPREAD_PAD = 2, GRADIENTSPREAD_REFLECT = 3 };

struct vcGradientJob {
    void* pixels;         // row 0, column 0 of the buffer
    int32_t bytesPerPixel;  // 2 or 4; anything else writes nothing
    vcPixelFormat format;
    int32_t x, y;         // the rectangle, inside the buffer (not clipped)
    int32_t width, height;
    int32_t rowLength;    // pixels
    const vcGradient* gradient;
};

struct vcFixedColorStop {
    int32_t position;          // 16.16, 65536 = the end of the gradient
    uint16_t red, green, blue;  // v * 257
};

// The stop pair that holds the current position.
struct vcGradientSpan {
    uint32_t leftGreen;     // 8-bit green in bits 0-7
    uint32_t leftRedBlue;   // red in bits 16-23, blue in bits 0-7
    uint32_t rightGreen;
    uint32_t rightRedBlue;
    int32_t leftPos;        // 16.16, inclusive
    int32_t rightPos;       // exclusive
    int32_t stepper;        // 2^24 / (rightPos - leftPos), rounded; 0 for a flat span
    const vcFixedColorStop* stops;
    int32_t stopCount;
    int32_t spread;         // GRADIENTSPREAD_*
    int32_t needReset;      // the next lookup selects a span first
};

// Renders the job's gradient (styles GRADIENT_*; any other draws nothing).
// Allocates nothing.
void RenderGradient(const vcGradientJob* job);
// Chooses the stop pair for position t under the span's spread rule.
void SelectGradientSpan(vcGradientSpan* span, int32_t t);
// The colour at t as 0x00RRGGBB.
uint32_t InterpolateGradient32(vcGradientSpan* span, int32_t t);
// The colour at t as an RGB565 value.
uint32_t InterpolateGradient16(vcGradientSpan* span, int32_t t);
