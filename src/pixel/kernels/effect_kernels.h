// In-place kernels of the image effects that touch each pixel on its own:
// invert, grey or black and white, colour replacement through a list of
// pairs, and the palette expander with the two hold-and-modify modes.
// Buffers are addressed by their first pixel and a row length in pixels;
// pixels are pixel words (pixel/pixel_format.h).
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// Every pixel becomes its complement (all 32 or 16 bits, alpha included).
void InvertPixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength);
void InvertPixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength);

// Grey = trunc(0.299 R + 0.587 G + 0.114 B) in doubles (green term first,
// red and blue added by fused multiply-adds). With blackAndWhite the pixel
// is black below 129 and white from 129 up. 32-bit results have alpha 0.
void GrayPixels32(void* pixels, int32_t width, int32_t height, vcPixelFormat format, int32_t rowLength,
                  int32_t blackAndWhite);
void GrayPixels16(void* pixels, int32_t width, int32_t height, vcPixelFormat format, int32_t rowLength,
                  int32_t blackAndWhite);

// pairs: from1, to1, from2, to2, ... ending with a from value of
// 0xFFFFFFFF. Each pixel walks the whole list; where its current value
// (32-bit: ANDed with channelMask; 16-bit: whole, against the from value's
// low 16 bits) equals a from value it becomes that to value and the walk
// goes on with it, so (A, B), (B, C) turns A into C.
void ReplaceColors32(int32_t width, int32_t height, const uint32_t* pairs, void* pixels, int32_t rowLength,
                     uint32_t channelMask);
void ReplaceColors16(int32_t width, int32_t height, const uint32_t* pairs, void* pixels, int32_t rowLength);

// 8-bit indices through a palette of colours into ARGB words (destination
// rows width words long). Depth 6 and 8 are hold-and-modify data: each row
// starts from palette entry 0; the top two bits (5-4 or 7-6) pick a palette
// load (16 or 64 entries) or a new blue, red or green channel (4 bits into
// both nibbles; 6 bits into the top bits).
void ExpandIndexedPixels(const uint8_t* source, uint32_t* destination, const uint32_t* palette, int32_t width,
                         int32_t height, int32_t sourceRowSize, int32_t depth);
