// Software pixel buffers: what a vcBitMap's handle points at when no
// display adapter owns the bitmap. Colour buffers are made here; the bitmap
// core makes alpha-channel and mask buffers in the same record.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcBitMap;
struct vcBitMapLock;
struct vcVideoBitMapRequest;

enum : uint32_t { SOFTBITMAP_COLOR = 0, SOFTBITMAP_ALPHA = 1, SOFTBITMAP_MASK = 2 };

struct vcSoftBitMap {
    uint32_t kind;           // SOFTBITMAP_*
    int32_t width;           // as asked for; 0 in a mask that wraps outside pixels
    int32_t height;
    void* pixels;
    int32_t bytesPerRow;
    int32_t bytesPerPixel;   // colour buffers; 1 for alpha channels and masks
    vcPixelFormat format;    // colour buffers; PIXFMT_ALPHA8 or PIXFMT_MASK1 else
    // The pixels are not owned here (the caller's, or system memory): never
    // freed, and a colour buffer with them cannot be locked.
    uint32_t outsidePixels;
};

// Largest pixel block of a bitmap, mask or alpha channel: byte counts are
// worked out in 64 bits and a larger request fails like any allocation.
constexpr int64_t BITMAP_MAX_BYTES = INT32_MAX;
// rowBytes x rows when both are positive and the product stays within
// BITMAP_MAX_BYTES, else 0.
int64_t BitMapBlockSize(int64_t rowBytes, int64_t rows);

// Pixels of a colour row: the width rounded up to a multiple of 4.
int64_t ColorRowPixels(int64_t width);

// The format of new software bitmaps: the program-wide display pixel format
// once a back end or adapter set it, else the native 32-bit layout.
vcPixelFormat GetDefaultPixelFormat();
// Where the display pixel format is read (the X11 back end sets it): a
// format number, or -1 while none is set.
void SetDisplayPixelFormatSource(int32_t (*source)());
// Depth of the display pixel format; 32 while none is set.
int32_t GetDisplayDepth();

// A colour buffer in the default format, pixels not cleared. Flag 0x8 asks
// for system pixel memory first (there is none here). *transparent := flag
// bit 0, *video := the system-pixels flag (0); either may be null. Null when
// the size is not positive, too large or memory runs out.
vcSoftBitMap* AllocSoftBitMap(int32_t width, int32_t height, uint32_t flags, uint32_t* transparent,
                              uint32_t* video, const vcVideoBitMapRequest* source);
// A colour buffer in the default format that owns `pixels`, rows of
// ColorRowPixels(width) words; null when memory runs out.
vcSoftBitMap* WrapSoftBitMapPixels(void* pixels, int32_t width, int32_t height);
// Frees the buffer and, unless they are outside pixels, its pixels.
void FreeSoftBitMap(vcSoftBitMap* buffer);
// Fills the lock of a colour buffer: 1, or 0 with handle 0 for null, a
// buffer with outside pixels, or one that is not a colour buffer.
int LockSoftBitMap(vcSoftBitMap* buffer, vcBitMapLock* lock);
void UnlockSoftBitMap();
// 21 the format, 23 the pixels, 13 the row length in pixels; else 0 (also
// for null).
intptr_t GetSoftBitMapAttr(const vcSoftBitMap* buffer, int32_t code);

// System pixel memory does not exist on this platform.
void* AllocSystemPixels(int32_t width, int32_t height, uint32_t flags, const vcVideoBitMapRequest* source);

// A colour bitmap in a software buffer of the default format whatever
// adapter is installed: safe on any thread (video frames for the main
// thread). Its pixels are reached through the buffer, never a lock, and it
// is freed with FreeSoftColorBitMap.
vcBitMap* AllocSoftColorBitMap(int32_t width, int32_t height);
void FreeSoftColorBitMap(vcBitMap* bitmap);
