// Rectangles filled with repeated copies of a picture or with a gradient.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcGradient;

// Fills (x, y, w, h) of dst with copies of src (srcW x srcH), the first copy
// starting at source position (phaseX, phaseY); phases are taken modulo
// the size (negative ones from the other end). argbMode 0: dst and src are
// colour bitmaps (vcBitMap) and each piece is a blit. Else both are native
// 0xAARRGGBB arrays: dst of row length w, indexed with the absolute x and
// y (callers pass 0, 0), src of row length srcRowLength. A negative w or h,
// or an empty source, draws nothing.
void TileBitMap(void* dst, int32_t x, int32_t y, int32_t w, int32_t h, const void* src, int32_t phaseX,
                int32_t phaseY, int32_t srcW, int32_t srcH, int argbMode, int32_t srcRowLength);
// Renders the gradient into (x, y, w, h) of dst (inside the bitmap). A null
// dst is reported on the console; a failed lock draws nothing.
void DrawGradient(vcBitMap* dst, int32_t x, int32_t y, int32_t w, int32_t h, const vcGradient* gradient);
