// Scanline fill of a polygon into a 1-bit mask (bits are only ever set).
#pragma once

#include <cstdint>

// Sets the bits of the polygon given by `count` {x, y} pairs in `points`.
// Each row's edge crossings x = trunc(q + 0.5 + top.x), q the single-precision
// quotient of the edge's slope, are sorted and filled pairwise, both ends
// included; on the lowest row edges ending there count too. Rows and bits
// outside maskWidth x maskHeight are dropped. `scratch` holds `count` ints.
void FillPolygonScanline(uint8_t* mask, int32_t maskRowSize, int32_t maskWidth, int32_t maskHeight,
                         int32_t* scratch, const int32_t* points, int32_t count);
