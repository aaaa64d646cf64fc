// The two scaling drivers: ScaleBitMap for images held in bitmap records (a
// colour bitmap with its optional mask and alpha channel, or the planes
// alone), ScalePixelArray for raw pixel arrays of plugins and loaders. Both
// fill a vcScaleJob for ScalePixels; a display adapter that scales its own
// video bitmaps may do the work instead.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcBitMap;
struct vcDisplay;

// The index tables of ScaleBitMap, shared by the process and used on the
// main thread only; capacities count entries without the extra one.
struct vcScaleState {
    int64_t* tableX;
    int64_t* tableY;
    int32_t capacityX;
    int32_t capacityY;
};
vcScaleState* GetScaleState();

// Makes the tables hold at least width + 1 and height + 1 entries: a table
// too small is freed and made anew (contents not kept). 0, or 1000 with the
// failing table null and its capacity 0; the other table stays as it was.
// Tables are never shrunk. The video player keeps its own pair.
int32_t GrowScaleTables(int32_t width, int32_t height, int32_t* capacityX, int32_t* capacityY, int64_t** tableX,
                        int64_t** tableY);
// Frees the shared tables (shutdown).
void FreeScaleTables();

// Scales the source area at (srcX, srcY) of an array of `format` into
// `destination` at (dstX, dstY), or into a new array of dstWidth x
// dstHeight pixels (4 bytes a pixel whatever the format, rows of dstWidth;
// dstX, dstY and dstRowLength then unused). Row lengths in pixels. The
// destination, or null on any failure (bad sizes, a format the scaler does
// not write into a new array, no memory).
void* ScalePixelArray(const void* source, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                      void* destination, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                      int32_t srcRowLength, int32_t dstRowLength, vcPixelFormat format, int32_t smooth);

// Scales the srcWidth x srcHeight area at (srcX, srcY) of the bitmap, mask
// and alpha channel (each may be null) to dstWidth x dstHeight: into the
// given destination bitmap (colour only; the outputs are not written), or
// into new bitmaps stored in the outputs (each output may be null; what it
// would receive is then not made). display: the display an adapter makes a
// scaled video bitmap for. A destination side below 1, or an area outside
// a source or destination, makes nothing and returns 0 with the outputs
// untouched. Errors: 1000, 1522, 1565, 1564, 1152 and the read-back errors
// of a video source; nothing the call made survives them.
int32_t ScaleBitMap(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t srcX, int32_t srcY,
                    vcBitMap* destination, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                    int32_t smooth, vcDisplay* display, vcBitMap** outBitMap, vcBitMap** outMask,
                    vcBitMap** outAlpha);
