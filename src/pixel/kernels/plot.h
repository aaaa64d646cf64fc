// Plotting through a drawing context, the anti-aliased thin line and the
// compositing of 8-bit coverage masks: where software-drawn shapes end.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// The drawing context, owned and filled by the shape code.
struct vcPlotContext {
    void* pixels;               // target colour buffer
    int32_t rowLength;          // pixels
    int32_t bytesPerPixel;      // 2 or 4; other values write no colour
    const void* texture;        // drawn instead of the colour, or null
    int32_t textureRowLength;   // pixels
    uint8_t* mask;              // target mask kept up to date, or null
    int32_t maskRowSize;        // bytes
    uint8_t* alpha;             // target alpha plane kept up to date, or null
    int32_t alphaRowSize;       // bytes
    int32_t lineWidth;          // read by DrawThickLine only
    vcPixelFormat format;       // of the target and the texture
    uint32_t color;             // pixel word (16-bit targets: low 16 bits)
    int32_t level;              // of the pixel being plotted, 0..255
    int32_t globalLevel;        // of the whole shape, 255 = opaque
    int32_t red, green, blue;   // the colour's working channels; a blended texture pixel replaces them
    int32_t clipOn;             // nonzero: clip to the rectangle below
    int32_t clipX, clipY, clipWidth, clipHeight;
    const uint8_t* clipMask;    // over the clip rectangle, or null
    int32_t clipMaskRowSize;    // bytes
    int32_t maskMode;           // 0, 2, 5 set the bit; 1 clears; 3 toggles; 4 and above leave it
    // Size of the target and its planes: points outside are never touched,
    // whatever the clip says (a line's second pixel row can lie one row past
    // its end point).
    int32_t width, height;
};

// Draws one pixel: the colour (or texture pixel) unchanged when the level is
// 255 or the target has an alpha plane, else blended in by the level; then
// the mask bit by the mask mode and the alpha byte = level. A level of 0 is
// plotted like any other.
void PlotPixel(vcPlotContext* context, int32_t x, int32_t y);

// An anti-aliased line one pixel wide, both end points drawn: per step along
// the major axis two pixels with complementary levels (scaled by the global
// level), 16.16 positions.
void DrawThinLine(vcPlotContext* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Plots coverage byte (i, j) at (x + i, y + j) for every nonzero byte: with
// `solid` at the context's level, else at the byte scaled by the global level.
void CompositeCoverageMask(const uint8_t* coverage, int32_t x, int32_t y, vcPlotContext* context, int32_t width,
                           int32_t height, int32_t coverageRowSize, int32_t solid);

namespace plot_detail {
// PlotPixel on 64-bit coordinates, for the line kernels.
void Plot(vcPlotContext* context, int64_t x, int64_t y);
}  // namespace plot_detail
