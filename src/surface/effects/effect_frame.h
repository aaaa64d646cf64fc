// The frame every image-effect driver follows between the bitmap core and
// the stateless pixel kernels: clamp the numbers, allocate work tables
// (1000), lock the bitmap that changes (1152), run the kernel member for the
// lock's bytes per pixel (24-bit pixels pass unchanged with result 0),
// unlock, free. Drivers that make new bitmaps report 1522, 1565 and 1564 and
// leave nothing allocated behind.
#pragma once

#include <cstdint>

#include "surface/bitmap.h"

// The bitmap a driver works on, locked for the driver's run. A lock the
// caller hands in is used unchanged and never unlocked; otherwise the bitmap
// is locked here (flags 0 to write, LOCKBITMAP_READ for a source) and
// unlocked by Unlock or at the end of the scope.
class vcEffectLock {
public:
    vcEffectLock(const vcBitMap* bitmap, uint32_t flags, vcBitMapLock* given = nullptr);
    ~vcEffectLock() { Unlock(); }
    vcEffectLock(const vcEffectLock&) = delete;
    vcEffectLock& operator=(const vcEffectLock&) = delete;

    bool Locked() const { return lock_ != nullptr; }
    vcBitMapLock* Get() const { return lock_; }
    vcBitMapLock* operator->() const { return lock_; }
    void Unlock();

private:
    vcBitMapLock own_{};
    vcBitMapLock* lock_ = nullptr;
    bool owned_ = false;
};

// A driver's number clamped: below 0 (or no number) becomes 0.
inline double NonNegative(double v) { return v > 0 ? v : 0.0; }

// The kernel member for the lock's bytes per pixel: run16() for 2, run32()
// for 4; other sizes run nothing.
template <typename Run16, typename Run32>
void RunKernelForPixelSize(const vcBitMapLock& lock, Run16&& run16, Run32&& run32) {
    if (lock.bytesPerPixel == 2)
        run16();
    else if (lock.bytesPerPixel == 4)
        run32();
}

// Masks and alpha channels are not locked: their bytes and row sizes come
// from QueryBitMapAttr. A null bitmap gives {null, 0}.
struct vcEffectPlane {
    uint8_t* pixels;
    int32_t rowBytes;
};
vcEffectPlane MaskPlane(const vcBitMap* mask);
vcEffectPlane AlphaPlane(const vcBitMap* alpha);

// The area (width x height from the top-left corner) of a locked bitmap
// and of an alpha channel as it was before a filter that a termination
// signal may cut short (ERR_USERABORT): Finish puts it back then, so no
// half-filtered picture is left. Without memory for the copy the filter
// runs all the same, since the player is ending and will not draw it again.
class vcEffectUndo {
public:
    vcEffectUndo(const vcBitMapLock& lock, vcEffectPlane alpha, int32_t width, int32_t height);
    ~vcEffectUndo();
    vcEffectUndo(const vcEffectUndo&) = delete;
    vcEffectUndo& operator=(const vcEffectUndo&) = delete;

    // The filter's result, after putting the area back for ERR_USERABORT.
    int32_t Finish(int32_t error);

private:
    // Copies every row between the picture and the copy.
    void Copy(bool back);

    const vcBitMapLock& lock_;
    vcEffectPlane alpha_;
    int64_t width_, height_;
    uint8_t* copy_ = nullptr;
};

// New bitmaps of a driver: a colour bitmap (AllocColorBitMap flags) and, as
// asked, a cleared mask and a cleared alpha channel of the same size.
struct vcEffectBitMaps {
    vcBitMap* bitmap;
    vcBitMap* mask;
    vcBitMap* alpha;
};
// 0, or 1522 / 1565 / 1564 with everything made so far freed and *out null.
int32_t AllocEffectBitMaps(int32_t width, int32_t height, uint32_t colourFlags, bool withMask, bool withAlpha,
                           vcEffectBitMaps* out);
// The planes alone: a cleared mask (rows for out->bitmap when there is one)
// and a cleared alpha channel as asked, into out's empty fields. 0, or 1565
// / 1564 with everything in *out freed and nulled.
int32_t AllocEffectPlanes(int32_t width, int32_t height, bool withMask, bool withAlpha, vcEffectBitMaps* out);
// Frees what is there and nulls the fields.
void FreeEffectBitMaps(vcEffectBitMaps* maps);
// Stores each bitmap in its output; one without an output is freed.
void HandOverEffectBitMaps(vcEffectBitMaps* maps, vcBitMap** outBitMap, vcBitMap** outMask, vcBitMap** outAlpha);

// After the display adapter refused a video bitmap: 1522 when an installed
// adapter allows no software replacement (flag 0x4), else 0 (the driver
// goes on in software).
int32_t AdapterRefusal();
// A video bitmap software cannot read, read back whole into temp->bitmap
// (and temp->alpha when the adapter reports alpha). 0, 1522 or the read's
// error, with temp freed.
int32_t ReadBackVideoBitMap(const vcBitMap* video, vcEffectBitMaps* temp);
