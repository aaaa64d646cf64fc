// Video bitmaps of a display adapter (flag 0x10): made from a description
// of their first contents, which the adapter receives as tags, and read
// back. The capability queries tell the bitmap core what the adapter does
// itself.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplay;

// What a new video bitmap shows at first; zero-filled, then filled.
struct vcVideoBitMapRequest {
    vcBitMap* bitmap;        // source colour bitmap, with its mask or alpha channel
    vcBitMap* mask;
    vcBitMap* alpha;
    const uint32_t* argb;    // or ARGB pixels (width x height) instead of the bitmaps
    int32_t width, height;   // of the source; 0: the new bitmap's size
    uint32_t smooth;
    uint32_t scale;          // 1: the source is scaled to the new size
    uint32_t transform;      // 1: the source is transformed by the matrix
    double matrix[4];
    vcDisplay* display;      // the display the bitmap is for, or null
};

// The adapter's AllocVideoBitMap with tags built from the request: the
// display's window handle, the source (a video bitmap's handle, with flag
// 0x2, or ARGB pixels with the mask or alpha folded in, flag 0x1 when they
// were), and the scaling or transform. *transparent := 1 when flag 0x1 was
// set and a bitmap was made. The handle, or null.
void* AllocAdapterBitMap(int32_t width, int32_t height, uint32_t flags, uint32_t* transparent,
                         const vcVideoBitMapRequest* request);

// A video bitmap from ARGB pixels (rowLength in pixels). Without any of
// the flag bits 0x7 the pixels are copied first and get their alpha from
// *alpha (consumed on success: freed, set to null), else from the key
// colour (-1: all opaque; else pixels whose RGB equal it transparent);
// with one of them the pixels are used as they are. Flag 0x10 (smooth) is
// passed on. 0 with the bitmap stored and *fallback 0; 0 with *fallback 1
// when the caller is to build a software bitmap (no adapter with video
// bitmaps, or one that allows the replacement, flag 0x4); ERR_MEM;
// ERR_BITMAP when the adapter made none.
vcErrorCode ArgbToBitMap(const uint32_t* argb, uint32_t keyColor, int32_t width, int32_t height, int32_t rowLength,
                         uint32_t flags, vcDisplay* display, vcBitMap** bitmap, vcBitMap** alpha, int* fallback);

// What the bitmap, brush, layer and double-buffer code may ask of the
// adapter's bitmaps (QueryAdapterCaps bits).
enum : uint32_t {
    ADAPTERCAP_SCALEDVIDEO = 0x4,        // scaled video bitmaps
    ADAPTERCAP_VIDEOBITMAPS = 0x8,
    ADAPTERCAP_TRANSFORMEDVIDEO = 0x10,  // transformed video bitmaps
    ADAPTERCAP_PERDISPLAY = 0x20,        // bitmaps kept per display
    ADAPTERCAP_DRAWVIDEOCOLOR = 0x40,    // drawing into a video colour bitmap
    ADAPTERCAP_DRAWVIDEOPLANES = 0x80,   // drawing into video masks and alpha channels
    ADAPTERCAP_TRANSFORMDRAW = 0x200,    // drawing video bitmaps transformed
    ADAPTERCAP_GLOBALALPHA = 0x400,      // drawing video bitmaps with a global alpha
};

// The wanted bits the installed adapter grants: 0 without an adapter that
// handles video bitmaps (flag 0x10), else MapAdapterCaps.
uint32_t QueryAdapterCaps(uint32_t wanted);
// The wanted bits granted by the adapter's flag word and bitmap capability
// word; other bits are never granted.
uint32_t MapAdapterCaps(uint32_t wanted);

// Reads a video bitmap into a software colour bitmap (the top-left width x
// height pixels, converted to its format) and, when the adapter reports
// alpha, into a new alpha channel (*alpha; null without). 0,
// ERR_LOCKBMAP, ERR_READVIDEOPIXELS, ERR_WRONGUSAGE (alpha in a format
// without an alpha byte, after the colours were copied) or ERR_ALLOCALPHA.
// The read pixels always go back to the adapter.
vcErrorCode AdapterBitMapToAlpha(const vcBitMap* video, vcBitMap* destination, int32_t width, int32_t height,
                                 vcBitMap** alpha);
// Gives pixels of ReadVideoPixels back to the adapter.
void FreeAdapterPixels(void* pixels);

// There is no native double buffering without a display adapter: 0.
vcErrorCode BeginNativeDoubleBuffer(vcDisplay* display);
vcErrorCode EndNativeDoubleBuffer(vcDisplay* display);
vcErrorCode FlipNativeBuffer(vcDisplay* display);
