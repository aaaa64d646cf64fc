// Neighbourhood filters over a locked colour buffer (16 or 32 bits per
// pixel) and an optional 8-bit alpha plane, in place: a separable Gaussian
// blur, sharpen, edge and emboss; the oil-paint filter; the two rules that
// turn a radius and a sigma into a kernel width and the edge-replicating
// padded copies they share.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcConvolveJob {
    void* pixels;
    int32_t width;
    int32_t height;
    int32_t rowLength;      // pixels
    vcPixelFormat format;
    int32_t bytesPerPixel;  // 2 or 4; anything else skips the colour buffer
    uint8_t* alphaPixels;   // or null
    int32_t alphaRowSize;   // bytes
    double radius;
    double sigma;
    int32_t mode;           // 'b' blur, 's' sharpen, 'g' edge, 'e' emboss
};

// Odd kernel widths: 2 * ceil(radius) + 1 for a radius above 0, else the
// narrowest Gaussian whose edge weight falls below one level. Widths beyond
// the int32 range become its largest odd value (which no allocation meets).
int32_t GetKernelWidth1D(double radius, double sigma);
int32_t GetKernelWidth2D(double radius, double sigma);

// The blur's k taps (three samples a third of a pixel apart per tap,
// normalised) and the k x k kernel of mode 's', 'g' or 'e' (row by row,
// normalised unless it sums to 0).
void BuildBlurTaps(double sigma, int32_t k, double* taps);
void BuildSquareKernel(int32_t mode, double sigma, int32_t k, double* kernel);

// Edge-replicating copy for a kernel width k: (width + k) x (height + k),
// h = k / 2 columns and rows replicated on the left and top, h + 1 on the
// right and bottom. Row length ((width + k) / 4) * 4 + 4 pixels, stored
// through outRowLength. A null
// buffer allocates the block (AllocHostMem); returns the block, or null
// when the allocation fails.
void* PadPixels32(const void* source, int32_t width, int32_t height, int32_t rowLength, int32_t k, void* buffer,
                  int32_t* outRowLength);
void* PadPixels16(const void* source, int32_t width, int32_t height, int32_t rowLength, int32_t k, void* buffer,
                  int32_t* outRowLength);

// 0, or ERR_MEM with both buffers unchanged when work memory runs out, or
// ERR_USERABORT when a termination signal cut the work short (the buffers
// partly filtered: the caller puts them back). Results are quantised per channel (truncated, clamped to 0..255); 32-bit
// pixels written have alpha byte 0.
int32_t ConvolvePixels(const vcConvolveJob* job);

struct vcOilPaintJob {
    void* pixels;
    int32_t width;
    int32_t height;
    int32_t rowLength;
    vcPixelFormat format;
    double radius;
};
// Every pixel becomes the pixel of its k x k window (k from the 2D rule
// with sigma 0.5) at which the window's most frequent intensity first
// reached its final count. 0, ERR_MEM (unchanged) or ERR_USERABORT (cut
// short by a termination signal, partly filtered).
int32_t OilPaintPixels16(const vcOilPaintJob* job);
int32_t OilPaintPixels32(const vcOilPaintJob* job);
