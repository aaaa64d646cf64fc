/*
 * Brackets a pixel operation on a bitmap: the colour pixels are reached through a scoped lock,
 * masks and alpha channels through plain pointers, and an undo copy can bring back the area when a
 * run is aborted. Colour bitmap, mask and alpha channel travel as one set that is made, freed or
 * handed over together. The undo object keeps a reference to the lock record, so Finish has to run
 * while that lock is still held.
 */
#include "surface/effects/effect_frame.h"

#include <algorithm>
#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "surface/adapter_bitmap.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

// When locking fails lock_ stays null, so callers must ask Locked() before they use the pixels.
vcEffectLock::vcEffectLock(const vcBitMap* bitmap, uint32_t flags, vcBitMapLock* given) {
    if (given) {
        lock_ = given;
        return;
    }
    if (LockBitMapPixels(bitmap, flags, &own_)) {
        lock_ = &own_;
        owned_ = true;
    }
}

void vcEffectLock::Unlock() {
    // A second call finds owned_ false and unlocks nothing, so the destructor may follow an
    // explicit Unlock.
    if (owned_) UnlockBitMapPixels(&own_);
    owned_ = false;
    lock_ = nullptr;
}

vcEffectPlane MaskPlane(const vcBitMap* mask) {
    if (!mask) return {nullptr, 0};
    return {reinterpret_cast<uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS)),
            static_cast<int32_t>(QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES))};
}

vcEffectPlane AlphaPlane(const vcBitMap* alpha) {
    if (!alpha) return {nullptr, 0};
    return {reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS)),
            static_cast<int32_t>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES))};
}

vcEffectUndo::vcEffectUndo(const vcBitMapLock& lock, vcEffectPlane alpha, int32_t width, int32_t height)
    : lock_(lock), alpha_(alpha), width_(std::max(width, 0)), height_(std::max(height, 0)) {
    // Rows are stored packed, without the bitmap's padding: 10 x 4 pixels of 4 bytes with alpha
    // need 50 bytes a row, 200 in all.
    const int64_t rowBytes = width_ * lock_.bytesPerPixel + (alpha_.pixels ? width_ : 0);
    if (rowBytes * height_ == 0) return;
    copy_ = static_cast<uint8_t*>(AllocHostMem(size_t(rowBytes * height_), 0));
    if (copy_) Copy(false);
}

vcEffectUndo::~vcEffectUndo() { FreeHostMem(copy_); }

int32_t vcEffectUndo::Finish(int32_t error) {
    if (error == ERR_USERABORT && copy_) Copy(true);
    return error;
}

void vcEffectUndo::Copy(bool back) {
    const int64_t colourBytes = width_ * lock_.bytesPerPixel;
    uint8_t* at = copy_;
    // Saving and restoring share one walk, colour rows first and then alpha rows, so each row
    // meets the same offset in the copy both times.
    auto move = [&](uint8_t* row, int64_t bytes) {
        if (back)
            std::memcpy(row, at, size_t(bytes));
        else
            std::memcpy(at, row, size_t(bytes));
        at += bytes;
    };
    auto* pixels = static_cast<uint8_t*>(lock_.pixels);
    // rowLength counts pixels and needs the factor bytesPerPixel; the alpha row size below is
    // already in bytes.
    for (int64_t y = 0; y < height_; ++y) move(pixels + y * lock_.rowLength * lock_.bytesPerPixel, colourBytes);
    if (alpha_.pixels)
        for (int64_t y = 0; y < height_; ++y) move(alpha_.pixels + y * alpha_.rowBytes, width_);
}

int32_t AllocEffectBitMaps(int32_t width, int32_t height, uint32_t colourFlags, bool withMask, bool withAlpha,
                           vcEffectBitMaps* out) {
    *out = {};
    out->bitmap = AllocColorBitMap(width, height, colourFlags, nullptr);
    if (!out->bitmap) return ERR_BITMAP;
    return AllocEffectPlanes(width, height, withMask, withAlpha, out);
}

int32_t AllocEffectPlanes(int32_t width, int32_t height, bool withMask, bool withAlpha, vcEffectBitMaps* out) {
    if (withMask) {
        out->mask = AllocMask(out->bitmap, width, height, 1, nullptr, 0);
        if (!out->mask) {
            // This also frees the colour bitmap that was in the set before the call.
            FreeEffectBitMaps(out);
            return ERR_ALLOCMASK;
        }
    }
    if (withAlpha) {
        out->alpha = AllocAlphaChannel(width, height, 1, nullptr, 0);
        if (!out->alpha) {
            FreeEffectBitMaps(out);
            return ERR_ALLOCALPHA;
        }
    }
    return 0;
}

void FreeEffectBitMaps(vcEffectBitMaps* maps) {
    FreeAlphaChannel(maps->alpha);
    FreeMask(maps->mask);
    FreeColorBitMap(maps->bitmap);
    *maps = {};
}

// Clearing the set at the end keeps a later FreeEffectBitMaps from freeing bitmaps the caller now
// owns.
void HandOverEffectBitMaps(vcEffectBitMaps* maps, vcBitMap** outBitMap, vcBitMap** outMask, vcBitMap** outAlpha) {
    if (outBitMap)
        *outBitMap = maps->bitmap;
    else
        FreeColorBitMap(maps->bitmap);
    if (outMask)
        *outMask = maps->mask;
    else
        FreeMask(maps->mask);
    if (outAlpha)
        *outAlpha = maps->alpha;
    else
        FreeAlphaChannel(maps->alpha);
    *maps = {};
}

int32_t AdapterRefusal() {
    if (HasDisplayAdapter() && !(DisplayAdapterFlags() & DISPLAYADAPTER_SOFTVIDEOFALLBACK)) return ERR_BITMAP;
    return 0;
}

int32_t ReadBackVideoBitMap(const vcBitMap* video, vcEffectBitMaps* temp) {
    *temp = {};
    temp->bitmap = AllocColorBitMap(video->width, video->height, 0, nullptr);
    if (!temp->bitmap) return ERR_BITMAP;
    const int32_t error = AdapterBitMapToAlpha(video, temp->bitmap, video->width, video->height, &temp->alpha);
    // The whole set goes, since the adapter may have stored an alpha channel before it failed.
    if (error) FreeEffectBitMaps(temp);
    return error;
}
