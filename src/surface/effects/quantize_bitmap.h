// Colour reduction of a bitmap in place (QuantizeBrush and the layer filter).
#pragma once

#include <cstdint>

struct vcBitMap;

// Reduces the width x height area to at most `colours` colours (1 to 256,
// checked by the callers), with Floyd-Steinberg dithering when `dither` is
// set. 0; 1000 when memory runs out (pixels unchanged); 1152 when the
// bitmap cannot be locked.
int32_t QuantizeBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t colours, int32_t dither);
