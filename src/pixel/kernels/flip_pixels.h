// Mirrors a buffer in place with its 1-bit mask and 8-bit alpha plane.
#pragma once

#include <cstdint>

struct vcFlipJob {
    void* pixels;  // or null
    int32_t width, height;
    int32_t rowLength;  // pixels
    uint8_t* mask;      // or null
    int32_t maskRowSize;
    uint8_t* alpha;  // or null
    int32_t alphaRowSize;
    int32_t direction;      // 0 upside down (rows top for bottom); else left for right
    int32_t bytesPerPixel;  // 2 or 4; other sizes leave the colour alone
    uint8_t* scratch;       // at least maskRowSize bytes, for a mask mirrored left for right
};

// Upside down: rows y and height - 1 - y exchange their width pixels, their
// whole mask rows (padding bits too) and their width alpha bytes. Left for
// right: pixels and alpha bytes x and width - 1 - x exchange, and mask bit
// x takes bit width - 1 - x (bits beyond the width keep their values).
void FlipPixels(const vcFlipJob* job);
