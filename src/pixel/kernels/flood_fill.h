// Border flood fill: fills the 4-connected region around a point, bounded by
// pixels of the border value and by the area rectangle. The fill spreads
// horizontally through every pixel that is not the border value and
// vertically only into pixels that hold neither the border nor the fill value.
#pragma once

#include <cstdint>

struct vcFloodFillJob {
    void* pixels;
    int32_t width, height;  // of the area the fill may spread in
    int32_t rowLength;      // pixels
    uint32_t border;        // pixel words; 16-bit member: low 16 bits
    uint32_t fill;
    int32_t left, top;      // of the area
};

// The 32-bit member compares pixels, border and fill value after AND with
// channelMask, so a fill value with bits outside the mask still recognises
// the pixels it filled. The pending runs live on a heap stack (any region
// size, no recursion); returns 0, or ERR_MEM when that stack cannot grow
// (the pixels filled so far stay). A start point outside the area fills
// nothing.
int FloodFill32(const vcFloodFillJob* job, int32_t x, int32_t y, uint32_t channelMask);
int FloodFill16(const vcFloodFillJob* job, int32_t x, int32_t y);
