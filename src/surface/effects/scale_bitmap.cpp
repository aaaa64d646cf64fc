#include "surface/effects/scale_bitmap.h"

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/kernels/scale_pixels.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/effect_frame.h"

namespace {

// Byte counts of tables and arrays in 64 bits; beyond this they fail like
// any allocation.
constexpr int64_t kMaxBlockBytes = INT32_MAX;

int64_t* AllocTable(int64_t entries) {
    const int64_t bytes = entries * int64_t(sizeof(int64_t));
    return bytes > kMaxBlockBytes ? nullptr : static_cast<int64_t*>(AllocHostMem(size_t(bytes), 0));
}

int32_t GrowTable(int32_t size, int32_t* capacity, int64_t** table) {
    if (*capacity >= size) return 0;
    FreeHostMem(*table);
    *table = AllocTable(int64_t(size) + 1);
    // A failed table holds nothing: a later, smaller request must not take
    // the old capacity for granted.
    *capacity = *table ? size : 0;
    return *table ? 0 : ERR_MEM;
}

// b covers the area (0, 0) to (right, bottom), or b is absent.
bool Covers(const vcBitMap* b, int64_t right, int64_t bottom) {
    return !b || (b->width >= right && b->height >= bottom);
}
bool LockCovers(const vcBitMapLock& lock, int64_t right, int64_t bottom) {
    return lock.width >= right && lock.height >= bottom;
}

// An adapter that scales its own video bitmaps makes the scaled one. 1 when
// it did, 0 to go on in software, or 1522 when the adapter made none and
// allows no software replacement.
int32_t ScaleInAdapter(const vcBitMap* bitmap, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                       int32_t dstHeight, int32_t smooth, vcDisplay* display, vcBitMap** made) {
    if (!QueryBitMapAttr(bitmap, BITMAPATTR_VIDEO) || !(QueryAdapterCaps(ADAPTERCAP_SCALEDVIDEO) & ADAPTERCAP_SCALEDVIDEO))
        return 0;
    vcVideoBitMapRequest request{};
    request.bitmap = const_cast<vcBitMap*>(bitmap);
    request.width = srcWidth;
    request.height = srcHeight;
    request.smooth = uint32_t(smooth);
    request.scale = 1;
    request.display = display;
    *made = AllocColorBitMap(dstWidth, dstHeight, BITMAPALLOC_VIDEO, &request);
    return *made ? 1 : AdapterRefusal();
}

// A job with the area, both sizes and the smooth flag; the rest zero.
vcScaleJob AreaJob(int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                   int32_t dstHeight, int32_t smooth) {
    vcScaleJob job{};
    job.srcX = srcX;
    job.srcY = srcY;
    job.srcWidth = srcWidth;
    job.srcHeight = srcHeight;
    job.dstWidth = dstWidth;
    job.dstHeight = dstHeight;
    job.smooth = smooth;
    return job;
}

}  // namespace

vcScaleState* GetScaleState() {
    static vcScaleState state;
    return &state;
}

int32_t GrowScaleTables(int32_t width, int32_t height, int32_t* capacityX, int32_t* capacityY, int64_t** tableX,
                        int64_t** tableY) {
    if (const int32_t error = GrowTable(width, capacityX, tableX)) return error;
    return GrowTable(height, capacityY, tableY);
}

void FreeScaleTables() {
    vcScaleState* state = GetScaleState();
    FreeHostMem(state->tableX);
    FreeHostMem(state->tableY);
    *state = {};
}

void* ScalePixelArray(const void* source, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                      void* destination, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                      int32_t srcRowLength, int32_t dstRowLength, vcPixelFormat format, int32_t smooth) {
    const int64_t bpp = GetPixelFormatBytes(format);
    if (!source || !bpp || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return nullptr;
    if (srcX < 0 || srcY < 0 || srcRowLength < int64_t(srcX) + srcWidth) return nullptr;
    void* made = nullptr;
    if (!destination) {
        // The scaler writes no 3-byte pixels: a new array would hand out
        // memory nobody wrote.
        if (bpp == 3) return nullptr;
        const int64_t bytes = int64_t(dstWidth) * 4 * dstHeight;
        if (bytes > kMaxBlockBytes || !(made = AllocHostMem(size_t(bytes), 0))) return nullptr;
        // A new array is exactly the scaled picture.
        destination = made;
        dstX = dstY = 0;
        dstRowLength = dstWidth;
    } else if (dstX < 0 || dstY < 0 || dstRowLength < int64_t(dstX) + dstWidth) {
        return nullptr;
    }
    vcScaleJob job = AreaJob(srcX, srcY, srcWidth, srcHeight, dstWidth, dstHeight, smooth);
    // The source area starts at (srcX, srcY), as in ScaleBitMap.
    job.srcPixels = static_cast<const uint8_t*>(source) + (int64_t(srcY) * srcRowLength + srcX) * bpp;
    job.dstPixels = static_cast<uint8_t*>(destination) + (int64_t(dstY) * dstRowLength + dstX) * bpp;
    job.srcRowLength = srcRowLength;
    job.dstRowLength = dstRowLength;
    job.format = format;
    job.bytesPerPixel = int32_t(bpp);
    job.tableX = AllocTable(int64_t(dstWidth) + 1);
    job.tableY = job.tableX ? AllocTable(int64_t(dstHeight) + 1) : nullptr;
    if (job.tableY) ScalePixels(&job);
    const bool scaled = job.tableY != nullptr;
    FreeHostMem(job.tableX);
    FreeHostMem(job.tableY);
    if (scaled) return destination;
    FreeHostMem(made);
    return nullptr;
}

int32_t ScaleBitMap(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t srcX, int32_t srcY,
                    vcBitMap* destination, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                    int32_t smooth, vcDisplay* display, vcBitMap** outBitMap, vcBitMap** outMask,
                    vcBitMap** outAlpha) {
    if (dstWidth < 1 || dstHeight < 1) return 0;
    // A given destination takes the colour alone; otherwise only what an
    // output receives is made.
    if (destination) {
        mask = alpha = nullptr;
    } else {
        if (!outBitMap) bitmap = nullptr;
        if (!outMask) mask = nullptr;
        if (!outAlpha) alpha = nullptr;
    }
    // An area outside a source or a destination too small: nothing is drawn.
    const int64_t right = int64_t(srcX) + srcWidth, bottom = int64_t(srcY) + srcHeight;
    if (srcX < 0 || srcY < 0 || srcWidth < 1 || srcHeight < 1) return 0;
    if (!Covers(bitmap, right, bottom) || !Covers(mask, right, bottom) || !Covers(alpha, right, bottom) ||
        !Covers(destination, dstWidth, dstHeight))
        return 0;

    // The adapter's scaled video bitmap cannot be drawn into a given
    // destination: that road is for new bitmaps only.
    if (bitmap && !destination) {
        vcBitMap* scaled = nullptr;
        const int32_t result =
            ScaleInAdapter(bitmap, srcWidth, srcHeight, dstWidth, dstHeight, smooth, display, &scaled);
        if (result == 1) {
            vcEffectBitMaps made{scaled, nullptr, nullptr};
            HandOverEffectBitMaps(&made, outBitMap, outMask, outAlpha);
            return 0;
        }
        if (result) return result;
    }

    vcScaleState* state = GetScaleState();
    if (const int32_t error =
            GrowScaleTables(dstWidth, dstHeight, &state->capacityX, &state->capacityY, &state->tableX, &state->tableY))
        return error;

    vcEffectBitMaps temp{}, made{};
    auto fail = [&](int32_t error) {
        FreeEffectBitMaps(&temp);
        FreeEffectBitMaps(&made);
        return error;
    };
    const vcBitMap* source = bitmap;
    vcBitMap* target = destination;
    if (bitmap && !destination) {
        // A video bitmap software cannot read is read back first; its alpha
        // replaces the given one for this call.
        if (IsAdapterVideoBitMap(bitmap)) {
            if (const int32_t error = ReadBackVideoBitMap(bitmap, &temp)) return fail(error);
            source = temp.bitmap;
            if (temp.alpha && outAlpha) alpha = temp.alpha;
        }
        made.bitmap = AllocColorBitMap(dstWidth, dstHeight, 0, nullptr);
        if (!made.bitmap) return fail(ERR_BITMAP);
        target = made.bitmap;
    }
    if (!destination)
        if (const int32_t error = AllocEffectPlanes(dstWidth, dstHeight, mask != nullptr, alpha != nullptr, &made))
            return fail(error);

    vcScaleJob job = AreaJob(srcX, srcY, srcWidth, srcHeight, dstWidth, dstHeight, smooth);
    job.tableX = state->tableX;
    job.tableY = state->tableY;
    const vcEffectPlane srcMask = MaskPlane(mask), dstMask = MaskPlane(made.mask);
    if (srcMask.pixels && dstMask.pixels) {
        job.srcMaskRow = srcMask.pixels + int64_t(srcMask.rowBytes) * srcY;
        job.srcMaskRowBytes = srcMask.rowBytes;
        job.dstMask = dstMask.pixels;
        job.dstMaskRowBytes = dstMask.rowBytes;
    }
    const vcEffectPlane srcAlpha = AlphaPlane(alpha), dstAlpha = AlphaPlane(made.alpha);
    if (srcAlpha.pixels && dstAlpha.pixels) {
        job.srcAlpha = srcAlpha.pixels + int64_t(srcAlpha.rowBytes) * srcY + srcX;
        job.srcAlphaRowBytes = srcAlpha.rowBytes;
        job.dstAlpha = dstAlpha.pixels;
        job.dstAlphaRowBytes = dstAlpha.rowBytes;
    }
    if (!source) {
        ScalePixels(&job);
    } else {
        vcEffectLock src(source, LOCKBITMAP_READ), dst(target, 0);
        // Pixels of one size on both sides, inside both locks: anything else
        // would read or write beyond a row.
        if (!src.Locked() || !dst.Locked() || src->bytesPerPixel != dst->bytesPerPixel ||
            !LockCovers(*src.Get(), right, bottom) || !LockCovers(*dst.Get(), dstWidth, dstHeight)) {
            src.Unlock();
            dst.Unlock();
            return fail(ERR_LOCKBMAP);
        }
        job.srcPixels =
            static_cast<const uint8_t*>(src->pixels) + (int64_t(srcY) * src->rowLength + srcX) * src->bytesPerPixel;
        job.dstPixels = dst->pixels;
        job.srcRowLength = src->rowLength;
        job.dstRowLength = dst->rowLength;
        job.format = src->format;
        job.bytesPerPixel = src->bytesPerPixel;
        ScalePixels(&job);
    }
    FreeEffectBitMaps(&temp);
    if (destination) return 0;
    HandOverEffectBitMaps(&made, outBitMap, outMask, outAlpha);
    return 0;
}
