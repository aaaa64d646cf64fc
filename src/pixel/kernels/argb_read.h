// Row loops between pixel buffers and 32-bit ARGB exchange words
// (native 0xAARRGGBB).
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// Copies the rectangle rect = {x, y, width, height} of a buffer in the native
// 16-bit layout or one of the four 32-bit layouts into `out`, row after row
// without gaps. 16-bit channels keep their low bits 0; the native 32-bit
// layout and ARGB32 keep alpha, RGBA32 and ABGR32 give alpha 0. Rows of
// another format write nothing and do not advance `out`.
void ReadPixelsARGB(const void* pixels, uint32_t* out, const int32_t rect[4], int32_t rowLength,
                    int32_t bytesPerPixel, vcPixelFormat format);

// Plane byte = alpha byte of each ARGB word of the rectangle; `pixels` is the
// rectangle's first word, `rowLength` in words.
void ExtractAlphaPlane(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength, uint8_t* plane,
                       int32_t planeRowSize);
