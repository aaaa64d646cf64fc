/*
 * Allocates, locks, queries and frees bitmap records, and picks for each operation who holds the
 * pixels. A record has a handle that is a video bitmap of the adapter, an ordinary bitmap of an
 * adapter that owns them all, or a software buffer; the adapter's flags, read anew at each call,
 * together with the record's video word decide which. Allocation, locking and freeing must
 * therefore come to the same answer, so the adapter has to stay the same while a bitmap lives. The
 * last functions tell whether a bitmap is the current display's output and hold the shared output
 * state.
 */
#include "surface/bitmap.h"

#include "core/runtime/memory.h"
#include "core/runtime/stoppable_rows.h"
#include "surface/adapter_bitmap.h"
#include "surface/adapter_drawing.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/soft_bitmap.h"

namespace {

bool AdapterOwnsBitMaps() { return DisplayAdapterFlags() & DISPLAYADAPTER_OWNSBITMAPS; }

// Valid only for a handle known to be a software buffer; QueryBitMapAttr checks that first.
const vcSoftBitMap* Buffer(const vcBitMap* bitmap) { return static_cast<const vcSoftBitMap*>(bitmap->handle); }

// A new record whose handle `make` supplies; null (nothing left) when it
// gives none. The whole allocation counts once for the test switch.
template <typename Make>
vcBitMap* NewBitMap(uint32_t kind, int32_t width, int32_t height, Make make) {
    // The test switch is asked before the guard below, which keeps the record, buffer and pixel
    // allocations inside make from being counted one by one.
    if (TakeAllocationFailure()) return nullptr;
    vcUncountedAllocations uncounted;
    // The record comes zeroed, so video and transparent are 0 unless make sets them.
    auto* bitmap = static_cast<vcBitMap*>(AllocHostMem(sizeof(vcBitMap), 1));
    if (!bitmap) return nullptr;
    bitmap->handle = make(bitmap);
    if (!bitmap->handle) {
        FreeHostMem(bitmap);
        return nullptr;
    }
    // Kind and size are filled in after make, which therefore cannot read them from the record and
    // uses its own captured values.
    bitmap->kind = kind;
    bitmap->width = width;
    bitmap->height = height;
    return bitmap;
}

// Once a termination signal came nothing more is shown, and a picture of
// many megabytes would take long to make (and to free): none is made.
bool RefusedAfterSignal(int64_t units, int64_t unitBytes) {
    // Dividing the limit instead of multiplying the units avoids an overflow. For 4-byte pixels
    // the signal matters from more than a quarter of kStoppableBandBytes pixels on; smaller
    // bitmaps are still made.
    return units > kStoppableBandBytes / unitBytes && TerminationSignal();
}

// A software alpha or mask buffer over the caller's pixels or new ones.
vcSoftBitMap* NewPlaneBuffer(uint32_t kind, int32_t width, int32_t height, int64_t rowBytes, int clear,
                             void* pixels) {
    // Size 0 is the refusal of BitMapBlockSize, but with the caller's pixels it merely means that
    // nothing is to be allocated, so both tests below skip that case.
    const int64_t size = pixels ? 0 : BitMapBlockSize(rowBytes, height);
    if (!pixels && (size == 0 || RefusedAfterSignal(size, 1))) return nullptr;
    auto* buffer = static_cast<vcSoftBitMap*>(AllocHostMem(sizeof(vcSoftBitMap), 1));
    if (!buffer) return nullptr;
    buffer->pixels = pixels ? pixels : AllocHostMem(size_t(size), clear);
    if (!buffer->pixels) {
        FreeHostMem(buffer);
        return nullptr;
    }
    buffer->kind = kind;
    buffer->bytesPerRow = static_cast<int32_t>(rowBytes);
    buffer->bytesPerPixel = 1;
    buffer->format = kind == SOFTBITMAP_ALPHA ? PIXFMT_ALPHA8 : PIXFMT_MASK1;
    // Records that the pixels were handed in and not allocated here.
    buffer->outsidePixels = pixels ? 1 : 0;
    // A wrapping mask keeps width and height 0: the record carries them.
    if (!pixels || kind == SOFTBITMAP_ALPHA) {
        // As a wrapping mask skips this, GetBitMapSize answers 0 for its handle, and a lock by
        // buffer instead of by record reports size 0 as well.
        buffer->width = width;
        buffer->height = height;
    }
    return buffer;
}

// Tags {2: pixels, 3: bytes per row} when pixels are given, after `first`
// tags; ends with 0.
void PixelTags(vcTagItem* tags, int first, void* pixels, int32_t bytesPerRow) {
    // The list needs room for first + 3 tags: two for the pixels and the end. That is why the
    // alpha caller has 3 and the mask caller, with its friend tag, 4.
    int n = first;
    if (pixels) {
        tags[n++] = {ADAPTERBMTAG_PIXELS, reinterpret_cast<uintptr_t>(pixels)};
        tags[n++] = {ADAPTERBMTAG_BYTESPERROW, static_cast<uintptr_t>(static_cast<intptr_t>(bytesPerRow))};
    }
    tags[n] = {0, 0};
}

// Alpha channels and masks are not made as video bitmaps, so ownership alone decides. The handle
// goes before the record that holds it.
void FreePlane(vcBitMap* bitmap) {
    if (!bitmap) return;
    if (AdapterOwnsBitMaps())
        AdapterFreeBitMap(bitmap->handle);
    else
        FreeSoftBitMap(static_cast<vcSoftBitMap*>(bitmap->handle));
    FreeHostMem(bitmap);
}

// The size comes from the caller because a wrapping mask's buffer has none. rowLength is in bytes,
// and bytesPerPixel is 1 even for a mask, which packs eight pixels into a byte. The handle 1 is a
// mere success mark: isMaskOrAlpha tells the unlock that no software lock is held.
void FillPlaneLock(vcBitMapLock* lock, const vcSoftBitMap* buffer, uint32_t kind, int32_t width, int32_t height) {
    lock->pixels = buffer->pixels;
    lock->rowLength = buffer->bytesPerRow;
    lock->width = width;
    lock->height = height;
    lock->bytesPerPixel = 1;
    lock->format = kind == SOFTBITMAP_ALPHA ? PIXFMT_ALPHA8 : PIXFMT_MASK1;
    lock->isMaskOrAlpha = 1;
    lock->handle = 1;
}

intptr_t AdapterPlanePixels(void* handle) {
    intptr_t info[ADAPTERLOCK_WORDS] = {};
    // Not a read-only lock (second argument 0), since callers also fill the plane through this
    // address. A failed lock gives 0.
    const intptr_t lock = AdapterLockBitMap(handle, 0, info);
    if (!lock) return 0;
    AdapterUnLockBitMap(lock);
    return info[ADAPTERLOCK_PIXELS];
}

}  // namespace

// Rounds up to a multiple of 4: width 5 gives 8.
int64_t AlphaRowBytes(int64_t width) { return (width + 3) & ~int64_t(3); }

// Rounds up to whole 16-bit units: width 16 gives 31 >> 3 = 3, cut to 2; width 17 gives 4. Icon
// masks pad to 4 bytes, so rows of the two kinds are not interchangeable.
int64_t MaskRowBytes(int64_t width) { return ((width + 15) >> 3) & ~int64_t(1); }

vcBitMap* AllocColorBitMap(int32_t width, int32_t height, uint32_t flags, const vcVideoBitMapRequest* videoSource) {
    // The product is formed in 64 bits; two int32 sizes could overflow otherwise.
    if (RefusedAfterSignal(int64_t(width) * height, 4)) return nullptr;
    return NewBitMap(BITMAPKIND_COLOR, width, height, [&](vcBitMap* b) -> void* {
        const uint32_t adapterFlags = DisplayAdapterFlags();
        // Video is tested before ownership, and FreeColorBitMap uses the same order; swapping one
        // of them would send a video handle to the wrong entry. When the adapter makes no video
        // bitmap the whole allocation fails, without a try in software.
        if ((flags & BITMAPALLOC_VIDEO) && (adapterFlags & DISPLAYADAPTER_VIDEOBITMAPS)) {
            b->video = 1;
            return AllocAdapterBitMap(width, height, flags, &b->transparent, videoSource);
        }
        // Also for a video request the adapter cannot serve: with an adapter
        // that owns all bitmaps a software buffer would reach its locks.
        if (adapterFlags & DISPLAYADAPTER_OWNSBITMAPS)
            return AdapterAllocBitMap(ADAPTERBITMAP_COLOR, width, height, 0, nullptr);
        // The software allocator may set video itself; BITMAPATTR_SOFTVIDEO later reports such a
        // bitmap.
        return AllocSoftBitMap(width, height, flags, &b->transparent, &b->video, videoSource);
    });
}

// Pixels can be taken over only if a bitmap allocated here would have the same layout: a software
// buffer, the native 32-bit format and equally padded rows. TakeColorPixels does not repeat the
// test, so ask this first.
bool CanTakeColorPixels(int32_t width, int32_t rowLength) {
    return width > 0 && !AdapterOwnsBitMaps() && GetDefaultPixelFormat() == PIXFMT_NATIVE32 &&
           rowLength == ColorRowPixels(width);
}

vcBitMap* TakeColorPixels(void* pixels, int32_t width, int32_t height) {
    return NewBitMap(BITMAPKIND_COLOR, width, height,
                     [&](vcBitMap*) -> void* { return WrapSoftBitMapPixels(pixels, width, height); });
}

vcBitMap* AllocAlphaChannel(int32_t width, int32_t height, int clear, void* pixels, int32_t bytesPerRow) {
    return NewBitMap(BITMAPKIND_ALPHA, width, height, [&](vcBitMap*) -> void* {
        if (AdapterOwnsBitMaps()) {
            vcTagItem tags[3];
            PixelTags(tags, 0, pixels, bytesPerRow);
            return AdapterAllocBitMap(ADAPTERBITMAP_ALPHA, width, height, clear != 0, tags);
        }
        // bytesPerRow counts only together with pixels; new planes get their own padding.
        const int64_t rowBytes = pixels ? bytesPerRow : AlphaRowBytes(width);
        return NewPlaneBuffer(SOFTBITMAP_ALPHA, width, height, rowBytes, clear, pixels);
    });
}

vcBitMap* AllocMask(const vcBitMap* friendBitMap, int32_t width, int32_t height, int clear, void* pixels,
                    int32_t bytesPerRow) {
    return NewBitMap(BITMAPKIND_MASK, width, height, [&](vcBitMap*) -> void* {
        if (AdapterOwnsBitMaps()) {
            vcTagItem tags[4];
            int n = 0;
            if (friendBitMap) tags[n++] = {ADAPTERBMTAG_FRIEND, reinterpret_cast<uintptr_t>(friendBitMap->handle)};
            PixelTags(tags, n, pixels, bytesPerRow);
            return AdapterAllocBitMap(ADAPTERBITMAP_MASK, width, height, clear != 0, tags);
        }
        // Rows follow the friend's padded row; a friend without a software
        // row (a video bitmap) still gets rows that hold the width.
        int64_t r = width;
        // With width 30 and a friend row of 48 pixels the mask row is 63 >> 3 = 7, cut to 6 bytes,
        // where the width alone would give 4. A video friend answers 0, so the width stands.
        if (friendBitMap && QueryBitMapAttr(friendBitMap, BITMAPATTR_ROWLENGTH) > r)
            r = QueryBitMapAttr(friendBitMap, BITMAPATTR_ROWLENGTH);
        const int64_t rowBytes = pixels ? bytesPerRow : MaskRowBytes(r);
        return NewPlaneBuffer(SOFTBITMAP_MASK, width, height, rowBytes, clear, pixels);
    });
}

// Bypasses the adapter even if it owns all bitmaps. The record does not show this, so it must go
// to FreeSoftColorBitMap: FreeColorBitMap would hand the buffer to such an adapter.
vcBitMap* AllocSoftColorBitMap(int32_t width, int32_t height) {
    return NewBitMap(BITMAPKIND_COLOR, width, height, [&](vcBitMap* b) -> void* {
        return AllocSoftBitMap(width, height, 0, &b->transparent, &b->video, nullptr);
    });
}

void FreeSoftColorBitMap(vcBitMap* bitmap) {
    if (!bitmap) return;
    FreeSoftBitMap(static_cast<vcSoftBitMap*>(bitmap->handle));
    FreeHostMem(bitmap);
}

void FreeColorBitMap(vcBitMap* bitmap) {
    if (!bitmap) return;
    const uint32_t adapterFlags = DisplayAdapterFlags();
    // The video word alone is not enough: a software bitmap may carry it too, and without the
    // adapter flag it has to be freed as a buffer.
    if (bitmap->video && (adapterFlags & DISPLAYADAPTER_VIDEOBITMAPS))
        AdapterFreeVideoBitMap(bitmap->handle);
    else if (adapterFlags & DISPLAYADAPTER_OWNSBITMAPS)
        AdapterFreeBitMap(bitmap->handle);
    else
        FreeSoftBitMap(static_cast<vcSoftBitMap*>(bitmap->handle));
    FreeHostMem(bitmap);
}

void FreeAlphaChannel(vcBitMap* bitmap) { FreePlane(bitmap); }

void FreeMask(vcBitMap* bitmap) { FreePlane(bitmap); }

// Null arrays and null entries are skipped, so a set that was only partly loaded can be freed with
// its full count n. The arrays themselves go too. An object must not stand in two slots, or it
// would be freed twice.
void FreeFrameSet(int32_t n, vcBitMap** bitmaps, vcBitMap** masks, vcBitMap** alphas, uint32_t** pending) {
    for (int32_t i = 0; i < n; ++i) {
        if (bitmaps && bitmaps[i]) FreeColorBitMap(bitmaps[i]);
        if (masks && masks[i]) FreeMask(masks[i]);
        if (alphas && alphas[i]) FreeAlphaChannel(alphas[i]);
        if (pending && pending[i]) FreeHostMem(pending[i]);
    }
    FreeHostMem(bitmaps);
    FreeHostMem(masks);
    FreeHostMem(alphas);
    FreeHostMem(pending);
}

void* GetBitMapHandle(const vcBitMap* bitmap) { return bitmap->handle; }

// Takes a bare handle, not a record. which goes to the adapter unchanged, which works because 0
// and 1 are its width and height attributes.
int32_t GetBitMapSize(void* handle, int32_t which) {
    if (AdapterOwnsBitMaps()) return static_cast<int32_t>(AdapterGetBitMapAttr(handle, which));
    const auto* buffer = static_cast<const vcSoftBitMap*>(handle);
    if (!buffer) return 0;
    return which == 0 ? buffer->width : which == 1 ? buffer->height : 0;
}

int IsAdapterVideoBitMap(const vcBitMap* bitmap) {
    return bitmap && bitmap->kind == BITMAPKIND_COLOR && bitmap->video &&
           (DisplayAdapterFlags() & DISPLAYADAPTER_VIDEOBITMAPS);
}

namespace {
// Null until a reader is registered; window attributes then read as 0.
intptr_t (*readWindowAttribute)(void* record, int32_t code);
}  // namespace

void SetWindowAttributeReader(intptr_t (*read)(void* record, int32_t code)) { readWindowAttribute = read; }

intptr_t QueryBitMapAttr(const void* target, int32_t code) {
    // These codes belong to window records, so target is passed on before it is treated as a
    // bitmap, null included.
    if ((code >= 5 && code <= 12) || (code >= 15 && code <= 17))
        return readWindowAttribute ? readWindowAttribute(const_cast<void*>(target), code) : 0;
    const auto* bitmap = static_cast<const vcBitMap*>(target);
    if (!bitmap) return 0;
    const bool owned = AdapterOwnsBitMaps();
    // A video bitmap's handle belongs to the adapter: never read as a buffer.
    const bool software = !owned && !IsAdapterVideoBitMap(bitmap) && bitmap->handle;
    switch (code) {
    case BITMAPATTR_WIDTH: return bitmap->width;
    case BITMAPATTR_HEIGHT: return bitmap->height;
    case BITMAPATTR_VIDEO: return bitmap->video;
    case BITMAPATTR_TRANSPARENT: return bitmap->transparent;
    case BITMAPATTR_HANDLE: return reinterpret_cast<intptr_t>(bitmap->handle);
    case BITMAPATTR_SOFTVIDEO: return bitmap->video && !(DisplayAdapterFlags() & DISPLAYADAPTER_VIDEOBITMAPS);
    case BITMAPATTR_ALPHAROWBYTES:
    case BITMAPATTR_MASKROWBYTES:
        // The adapter gives its own row size; a video bitmap, or a record without a handle,
        // answers 0.
        if (owned) return AdapterGetBitMapAttr(bitmap->handle, ADAPTERBMATTR_BYTESPERROW);
        return software ? Buffer(bitmap)->bytesPerRow : 0;
    case BITMAPATTR_ALPHAPIXELS:
    case BITMAPATTR_MASKPIXELS:
        if (owned) return AdapterPlanePixels(bitmap->handle);
        return software ? reinterpret_cast<intptr_t>(Buffer(bitmap)->pixels) : 0;
    case BITMAPATTR_ROWLENGTH:
        if (owned) {
            // An adapter format without a pixel size has no row length.
            const int32_t bytes = GetPixelFormatBytes(DisplayAdapterPixelFormat());
            // Turns bytes into pixels: 2560 bytes in a 4-byte format are 640.
            return bytes ? AdapterGetBitMapAttr(bitmap->handle, ADAPTERBMATTR_BYTESPERROW) / bytes : 0;
        }
        return software ? GetSoftBitMapAttr(Buffer(bitmap), code) : 0;
    case BITMAPATTR_FORMAT:
        // Without a readable software buffer the format is the adapter's display format, for masks
        // and alpha channels of an owning adapter too.
        if (!software) return DisplayAdapterPixelFormat();
        return Buffer(bitmap)->format;
    // Adapter bitmaps give no address here; their pixels are reached through LockBitMapPixels.
    case BITMAPATTR_PIXELS: return software ? GetSoftBitMapAttr(Buffer(bitmap), code) : 0;
    default: return 0;
    }
}

intptr_t LockBitMapPixels(const void* target, uint32_t flags, vcBitMapLock* lock) {
    // Cleared before the first return, so that UnlockBitMapPixels does nothing after a failed
    // lock.
    lock->handle = 0;
    lock->isMaskOrAlpha = 0;
    if (!target) return 0;
    // With LOCKBITMAP_BUFFER the target is the handle itself; there is then no record to give kind
    // or size.
    const vcBitMap* record = (flags & LOCKBITMAP_BUFFER) ? nullptr : static_cast<const vcBitMap*>(target);
    void* buffer = record ? record->handle : const_cast<void*>(target);
    if (AdapterOwnsBitMaps()) {
        intptr_t info[ADAPTERLOCK_WORDS] = {};
        const intptr_t handle = AdapterLockBitMap(buffer, flags & LOCKBITMAP_READ, info);
        if (!handle) return 0;
        lock->pixels = reinterpret_cast<void*>(info[ADAPTERLOCK_PIXELS]);
        lock->rowLength = static_cast<int32_t>(info[ADAPTERLOCK_ROWLENGTH]);
        lock->width = static_cast<int32_t>(info[ADAPTERLOCK_WIDTH]);
        lock->height = static_cast<int32_t>(info[ADAPTERLOCK_HEIGHT]);
        lock->format = DisplayAdapterPixelFormat();
        lock->bytesPerPixel = GetPixelFormatBytes(lock->format);
        // The adapter's answer has no kind, so the display format set above is wrong for planes
        // and is replaced. Without a record this cannot be done, and the lock describes a colour
        // bitmap.
        if (record && record->kind != BITMAPKIND_COLOR) {
            lock->format = record->kind == BITMAPKIND_ALPHA ? PIXFMT_ALPHA8 : PIXFMT_MASK1;
            lock->bytesPerPixel = 1;
            lock->isMaskOrAlpha = 1;
        }
        lock->handle = handle;
        return handle;
    }
    // A video bitmap's handle is not a vcSoftBitMap; reading it as one below would take foreign
    // memory for pixels.
    if (record && IsAdapterVideoBitMap(record)) return 0;
    auto* soft = static_cast<vcSoftBitMap*>(buffer);
    if (!soft) return 0;
    // The buffer's kind is compared with the record constant too, so both numberings must agree on
    // colour.
    const uint32_t kind = record ? record->kind : soft->kind;
    if (kind == BITMAPKIND_COLOR) {
        LockSoftBitMap(soft, lock);
        return lock->handle;
    }
    // A record that claims to be a plane over a colour buffer is refused, as its pixels would be
    // read with the wrong size.
    if (soft->kind == SOFTBITMAP_COLOR) return 0;
    FillPlaneLock(lock, soft, soft->kind, record ? record->width : soft->width, record ? record->height : soft->height);
    return lock->handle;
}

void UnlockBitMapPixels(vcBitMapLock* lock) {
    // The handle is zeroed at the end, so a second unlock of the same block has no effect.
    // Software plane locks took nothing and release nothing; colour locks must be paired with
    // UnlockSoftBitMap.
    if (!lock->handle) return;
    if (AdapterOwnsBitMaps())
        AdapterUnLockBitMap(lock->handle);
    else if (!lock->isMaskOrAlpha)
        UnlockSoftBitMap();
    lock->handle = 0;
}

int32_t PrepareVideoBitMap(vcBitMap* bitmap) {
    if (!bitmap || !bitmap->video || !(DisplayAdapterFlags() & DISPLAYADAPTER_VIDEOBITMAPS)) return 0;
    // The adapter is called once per bitmap at most: transparent is set to 1 afterwards whatever
    // the result, and later calls return that word instead of the adapter's answer.
    if (bitmap->transparent) return static_cast<int32_t>(bitmap->transparent);
    const int32_t result = AdapterDoVideoBitMapMethod(bitmap->handle, 1, 1);
    bitmap->transparent = 1;
    return result;
}

// Only the current display is looked at; a bitmap that is the output of another display gives
// null.
vcDisplay* OutputDisplayOf(const vcBitMap* bitmap) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    return display && bitmap && display->outputBitMap == bitmap ? display : nullptr;
}

int IsOutputPlaneTarget(const vcBitMap* bitmap, int duringDoubleBuffer) {
    const vcDisplay* display = OutputDisplayOf(bitmap);
    // While a double buffer is active the answer is 0 unless the caller asks for that case with
    // duringDoubleBuffer.
    if (!display || (display->doubleBufferActive && !duringDoubleBuffer)) return 0;
    return display->outputKind == OUTPUTKIND_MASK || display->outputKind == OUTPUTKIND_ALPHA;
}

vcBitMapOutputState* GetBitMapOutputState() {
    // One state for the whole program; callers get its address and so share their changes.
    static vcBitMapOutputState state;
    return &state;
}
