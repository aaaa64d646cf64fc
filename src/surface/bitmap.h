// Bitmap records: every pixel of the system lives in a colour bitmap, an
// 8-bit alpha channel or a 1-bit mask. The handle is a software buffer
// (vcSoftBitMap), a bitmap of a display adapter that owns all bitmaps
// (flag 0x20), or an adapter video bitmap (flag 0x10, colour only, never
// locked by software). Software code reaches pixels through a lock.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

struct vcDisplay;
struct vcVideoBitMapRequest;

enum : uint32_t { BITMAPKIND_COLOR = 0, BITMAPKIND_ALPHA = 1, BITMAPKIND_MASK = 2 };

struct vcBitMap {
    uint32_t kind;         // BITMAPKIND_*
    void* handle;          // vcSoftBitMap, adapter bitmap or adapter video bitmap
    int32_t width;
    int32_t height;
    // Colour bitmaps: 1 for an adapter video bitmap (else the buffer's
    // system-pixels flag, always 0 here); 0 for alpha channels and masks.
    uint32_t video;
    // Colour bitmaps: a video bitmap made from a source with transparency,
    // or prepared by PrepareVideoBitMap; software ones keep allocation flag
    // bit 0.
    uint32_t transparent;
};

struct vcBitMapLock {
    void* pixels;            // pixel (0, 0)
    intptr_t handle;         // 0: the lock failed; 1 software; else the adapter's lock
    vcPixelFormat format;    // PIXFMT_ALPHA8 / PIXFMT_MASK1 for alpha channels and masks
    int32_t bytesPerPixel;   // 1 for alpha channels and masks
    int32_t rowLength;       // pixels; bytes for alpha channels and masks
    int32_t width, height;
    uint32_t isMaskOrAlpha;
};

// QueryBitMapAttr codes.
enum : int32_t {
    BITMAPATTR_WIDTH = 0,
    BITMAPATTR_ALPHAROWBYTES = 1,
    BITMAPATTR_MASKROWBYTES = 2,
    BITMAPATTR_ALPHAPIXELS = 3,
    BITMAPATTR_MASKPIXELS = 4,
    BITMAPATTR_POINTERIMAGEWIDTH = 11,
    BITMAPATTR_ROWLENGTH = 13,
    BITMAPATTR_HEIGHT = 14,
    BITMAPATTR_VIDEO = 18,
    BITMAPATTR_TRANSPARENT = 19,
    BITMAPATTR_HANDLE = 20,
    BITMAPATTR_FORMAT = 21,
    BITMAPATTR_SOFTVIDEO = 22,  // a video bitmap that lives in software
    BITMAPATTR_PIXELS = 23,
};

// LockBitMapPixels flags.
enum : uint32_t { LOCKBITMAP_READ = 1, LOCKBITMAP_BUFFER = 2 };

// Allocation flags of colour bitmaps.
enum : uint32_t { BITMAPALLOC_TRANSPARENT = 0x1, BITMAPALLOC_VIDEO = 0x8, BITMAPALLOC_SMOOTH = 0x10 };

// Bytes of an alpha-channel row: the width rounded up to 4.
int64_t AlphaRowBytes(int64_t width);
// Bytes of a mask row for r pixels: ((r + 15) >> 3) rounded down to even.
int64_t MaskRowBytes(int64_t width);

// Colour bitmap: video flag with an adapter that has video bitmaps asks
// the adapter (videoSource describes the contents); an adapter that owns
// all bitmaps makes the rest; else a software buffer in the default
// format. Null on failure. Once a termination signal came, the software
// buffers of this and the two below are made only up to a few megabytes.
vcBitMap* AllocColorBitMap(int32_t width, int32_t height, uint32_t flags, const vcVideoBitMapRequest* videoSource);
// True when native 0xAARRGGBB words in rows of rowLength pixels are laid out
// as a new software colour bitmap's own pixels, so that the bitmap can take
// the block instead of a copy.
bool CanTakeColorPixels(int32_t width, int32_t rowLength);
// A colour bitmap that owns `pixels` (from AllocHostMem, laid out as
// CanTakeColorPixels says) from now on; null, the block still the caller's,
// when memory runs out.
vcBitMap* TakeColorPixels(void* pixels, int32_t width, int32_t height);
// With pixels the channel wraps them (rows of bytesPerRow; never freed
// here); else rows of AlphaRowBytes(width), zero-filled with clear.
vcBitMap* AllocAlphaChannel(int32_t width, int32_t height, int clear, void* pixels, int32_t bytesPerRow);
// Rows for the friend's row length when a friend is given, else the width.
vcBitMap* AllocMask(const vcBitMap* friendBitMap, int32_t width, int32_t height, int clear, void* pixels,
                    int32_t bytesPerRow);
void FreeColorBitMap(vcBitMap* bitmap);
void FreeAlphaChannel(vcBitMap* bitmap);
void FreeMask(vcBitMap* bitmap);
// The frames of an anim or sprite: n entries of parallel arrays (an array
// or an entry may be null), freed together with the arrays.
void FreeFrameSet(int32_t n, vcBitMap** bitmaps, vcBitMap** masks, vcBitMap** alphas, uint32_t** pending);

void* GetBitMapHandle(const vcBitMap* bitmap);
// Width (0) or height (1) of a buffer handle; other values 0.
int32_t GetBitMapSize(void* handle, int32_t which);
// One attribute (BITMAPATTR_* and the back end's codes 5-12, 15-17).
intptr_t QueryBitMapAttr(const void* bitmap, int32_t code);
// Where the back end's codes are read (the X11 back end sets it); 0 without.
void SetWindowAttributeReader(intptr_t (*read)(void* record, int32_t code));

// Locks a bitmap record, or with LOCKBITMAP_BUFFER a buffer handle; the
// lock's handle (0 = failure, nothing to unlock).
intptr_t LockBitMapPixels(const void* target, uint32_t flags, vcBitMapLock* lock);
void UnlockBitMapPixels(vcBitMapLock* lock);
// Runs work(lock) between a lock and its unlock; false (nothing run) when
// the lock fails.
template <typename Work>
bool WithBitMapLock(const void* target, uint32_t flags, Work work) {
    vcBitMapLock lock;
    if (!LockBitMapPixels(target, flags, &lock)) return false;
    work(lock);
    UnlockBitMapPixels(&lock);
    return true;
}

// Lets the adapter prepare a video bitmap before its mask or alpha is drawn
// into (once); the adapter's result, the transparent word when it was
// already prepared, 0 for other bitmaps.
int32_t PrepareVideoBitMap(vcBitMap* bitmap);

// 1 for a colour bitmap that lives in the adapter as a video bitmap
// (attribute 18 set and 22 clear).
int IsAdapterVideoBitMap(const vcBitMap* bitmap);

// The current display when `bitmap` is its output colour bitmap, else null;
// the adapter roads mark drawing into a display's output.
vcDisplay* OutputDisplayOf(const vcBitMap* bitmap);
// 1 when `bitmap` is the output of a mask or alpha-channel selection
// (output kind 28 or 30) of the current display, while no double buffer is
// active unless duringDoubleBuffer is set.
int IsOutputPlaneTarget(const vcBitMap* bitmap, int duringDoubleBuffer);

// Program-wide words of the output selection that the blitter reads; the
// brush library's selection commands write them.
struct vcBitMapOutputState {
    uint32_t maskAndAlphaInUse;  // a brush is selected with its mask and alpha channel in use
    uint32_t alphaMode;          // 0 none, 1 blend with the source alpha, 2 alpha over alpha
};
vcBitMapOutputState* GetBitMapOutputState();
