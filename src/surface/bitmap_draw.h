// Drawing into one bitmap: pixels, filled rectangles and lines in colour
// bitmaps (through the display adapter when the bitmap is its video bitmap
// or it announces the capability, else in software through a lock), and
// rectangles, bits and polygons in masks and alpha channels (always in
// software). Pixel writes and reads and colour rectangles stay inside the
// bitmap; the other mask and alpha drawing does not clip: callers pass
// coordinates inside the bitmap.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcBitMap;

// Mask draw modes: how a drawn ("set") shape changes a bit.
enum : int32_t {
    MASKVISIBLE = 0,      // set
    MASKINVISIBLE = 1,    // clear
    MASKVANILLACOPY = 2,  // set
    MASKXOR = 3,          // invert
    MASKAND = 4,          // unchanged
    MASKOR = 5,           // set
};

// isMask: color is a mask draw mode applied to bit (x, y) of the mask;
// else the colour goes into pixel (x, y).
int32_t WritePixelBitMap(vcBitMap* bitmap, int32_t x, int32_t y, uint32_t color, int isMask);
void RectFillBitMap(vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);
void SoftDrawLine(vcBitMap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);

// A one-pixel line into a buffer of `format`, blended by level; both end
// points drawn. Points outside width x height are not touched.
void SoftLinePixels(void* pixels, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t level,
                    vcPixelFormat format, int32_t rowLength, int32_t width, int32_t height);
// Level 255 fills, other levels blend the colour in; 3-byte formats and
// unknown ones get nothing.
void SoftRectFill(void* pixels, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color, int32_t level,
                  int32_t rowLength, vcPixelFormat format);

// A mask draw mode over every bit of the rectangle.
void FillMaskRect(vcBitMap* mask, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode);
// isMask: 1 when the bit is set; else the pixel's colour 0x00RRGGBB (0 when
// the bitmap cannot be locked or the point lies outside it).
uint32_t ReadMaskOrPixel(vcBitMap* bitmap, int32_t x, int32_t y, int isMask);
void FillAlphaRect(vcBitMap* alpha, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);
// Sets the bits of the polygon of `count` {x, y} points; scratch holds
// `count` ints.
void FillMaskPolygon(vcBitMap* mask, const int32_t* points, int32_t count, int32_t* scratch);

// Applies a mask draw mode to bits x .. x + count - 1 of one mask row.
void ApplyMaskMode(uint8_t* row, int64_t x, int64_t count, int32_t mode);
