// The colour quantiser: true-colour pixels of any pixel format become an
// 8-bit index map and a palette of at most 256 colours. Few enough distinct
// colours are kept exactly, in order of first appearance; otherwise median
// cut on a 32 x 64 x 32 histogram chooses the colours, an inverse colour map
// filled on demand maps the pixels, optionally with Floyd-Steinberg error
// diffusion. A transparent colour stays out of the choice and gets an entry
// of its own. Integer arithmetic throughout.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcQuantizeParams {
    const void* pixels;       // first pixel of the area
    vcPixelFormat format;     // 0 to 13
    int32_t bytesPerPixel;    // 2, 3 or 4 (the format's size)
    int32_t width;
    int32_t height;
    int32_t rowLength;        // pixels from one row to the next
    uint8_t* indexMap;        // out: width x height bytes, rows back to back
    uint32_t* palette;        // out: room for 256 colours 0x00RRGGBB
    int32_t* paletteSize;     // in: colours wanted (1 to 256); out: entries written
    int32_t transparentColor;  // 0xRRGGBB, or -1 for none
    int32_t reserve;          // nonzero: keep one entry free (written black)
    int32_t dither;           // nonzero: Floyd-Steinberg error diffusion
    int32_t done;             // out: 1 on success, 0 when memory ran out
    int32_t transparentIndex;  // out: the transparent colour's entry, or -1
};

// Fills the parameters and runs QuantizeColors: 1 on success, 0 when memory
// ran out (the palette size is then not updated; callers report 1000) or
// the bytes per pixel do not match the format. The transparent index is
// stored when a pointer is given.
int32_t QuantizePixels(const void* pixels, vcPixelFormat format, int32_t bytesPerPixel, int32_t width, int32_t height,
                       int32_t rowLength, uint8_t* indexMap, uint32_t* palette, int32_t* paletteSize,
                       int32_t transparentColor, int32_t reserve, int32_t dither, int32_t* transparentIndex);

// The quantiser itself: sets done, transparentIndex and, on success, the
// index map, palette and palette size.
void QuantizeColors(vcQuantizeParams* params);
