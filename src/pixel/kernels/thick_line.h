// Straight lines of a given width: Bresenham steps along the major axis and,
// at every step, a run of pixels across it, long enough that the band is
// about the context's line width thick measured square to the line. Every
// pixel goes through PlotPixel, which clips.
#pragma once

#include <cstdint>

#include "pixel/kernels/plot.h"

// Width 1 (and 0) gives the plain Bresenham line; both end points are drawn
// and swapping them draws the same pixels.
void DrawThickLine(vcPlotContext* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
