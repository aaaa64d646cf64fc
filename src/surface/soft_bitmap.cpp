/*
 * Makes, describes and frees colour pixel buffers in ordinary memory. A new buffer takes its
 * format from the registered display source, or the native 32-bit layout while there is none, and
 * keeps that format if the source later answers differently. Each buffer is a record pointing at a
 * separate pixel block, and the record's outsidePixels field decides whether freeing it also frees
 * the block.
 */
#include "surface/soft_bitmap.h"

#include "core/runtime/memory.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"

int64_t BitMapBlockSize(int64_t rowBytes, int64_t rows) {
    // Dividing first keeps the product from being formed when it is too large: with 2 rows,
    // anything above 1073741823 bytes per row is refused.
    if (rowBytes <= 0 || rows <= 0 || rowBytes > BITMAP_MAX_BYTES / rows) return 0;
    return rowBytes * rows;
}

// A width of 5 gives 8, and a width of 8 stays 8.
int64_t ColorRowPixels(int64_t width) { return (width + 3) & ~int64_t(3); }

namespace {
int32_t (*displayPixelFormat)();
int32_t DisplayPixelFormat() { return displayPixelFormat ? displayPixelFormat() : -1; }
}  // namespace

void SetDisplayPixelFormatSource(int32_t (*source)()) { displayPixelFormat = source; }

vcPixelFormat GetDefaultPixelFormat() {
    const int32_t format = DisplayPixelFormat();
    return format >= 0 ? static_cast<vcPixelFormat>(format) : PIXFMT_NATIVE32;
}

int32_t GetDisplayDepth() {
    const int32_t format = DisplayPixelFormat();
    return format >= 0 ? GetPixelFormatDepth(static_cast<vcPixelFormat>(format)) : 32;
}

vcSoftBitMap* AllocSoftBitMap(int32_t width, int32_t height, uint32_t flags, uint32_t* transparent,
                              uint32_t* video, const vcVideoBitMapRequest* source) {
    const vcPixelFormat format = GetDefaultPixelFormat();
    const int32_t bytesPerPixel = GetPixelFormatBytes(format);
    const int64_t rowBytes = ColorRowPixels(width) * bytesPerPixel;
    const int64_t size = BitMapBlockSize(rowBytes, height);
    if (size == 0) return nullptr;
    // The record has to arrive zeroed: without flag 8, pixels is tested below before anything has
    // stored to it, and outsidePixels is never set here.
    auto* buffer = static_cast<vcSoftBitMap*>(AllocHostMem(sizeof(vcSoftBitMap), 1));
    if (!buffer) return nullptr;
    if (flags & 8) buffer->pixels = AllocSystemPixels(width, height, flags, source);
    // This also serves as the fallback when flag 8 was given but no system memory came back.
    if (!buffer->pixels) buffer->pixels = AllocHostMem(size_t(size), 0);
    if (!buffer->pixels) {
        FreeHostMem(buffer);
        return nullptr;
    }
    buffer->kind = SOFTBITMAP_COLOR;
    buffer->width = width;
    buffer->height = height;
    buffer->bytesPerRow = static_cast<int32_t>(rowBytes);
    buffer->bytesPerPixel = bytesPerPixel;
    buffer->format = format;
    if (transparent) *transparent = flags & 1;
    if (video) *video = 0;
    return buffer;
}

// The buffer takes over the pixels, and FreeSoftBitMap later hands them to FreeHostMem, so they
// must come from AllocHostMem. On a null return they still belong to the caller. Rows must already
// be padded: width 5 at 4 bytes per pixel means 32 bytes per row.
vcSoftBitMap* WrapSoftBitMapPixels(void* pixels, int32_t width, int32_t height) {
    const vcPixelFormat format = GetDefaultPixelFormat();
    auto* buffer = static_cast<vcSoftBitMap*>(AllocHostMem(sizeof(vcSoftBitMap), 1));
    if (!buffer) return nullptr;
    buffer->kind = SOFTBITMAP_COLOR;
    buffer->width = width;
    buffer->height = height;
    buffer->pixels = pixels;
    buffer->bytesPerPixel = GetPixelFormatBytes(format);
    buffer->bytesPerRow = static_cast<int32_t>(ColorRowPixels(width) * buffer->bytesPerPixel);
    buffer->format = format;
    return buffer;
}

void FreeSoftBitMap(vcSoftBitMap* buffer) {
    if (!buffer) return;
    if (!buffer->outsidePixels) FreeHostMem(buffer->pixels);
    FreeHostMem(buffer);
}

int LockSoftBitMap(vcSoftBitMap* buffer, vcBitMapLock* lock) {
    // Cleared before the checks, so a refused lock reads as handle 0.
    lock->handle = 0;
    if (!buffer || buffer->outsidePixels || buffer->kind != SOFTBITMAP_COLOR || buffer->bytesPerPixel <= 0) return 0;
    lock->pixels = buffer->pixels;
    lock->handle = 1;
    lock->format = buffer->format;
    lock->bytesPerPixel = buffer->bytesPerPixel;
    lock->width = buffer->width;
    lock->height = buffer->height;
    // Counted in pixels, padding included: 32 bytes at 4 per pixel give 8 for a width of 5.
    lock->rowLength = buffer->bytesPerRow / buffer->bytesPerPixel;
    return 1;
}

// Locking only copies the record's values and keeps no count, so there is nothing to undo.
void UnlockSoftBitMap() {}

intptr_t GetSoftBitMapAttr(const vcSoftBitMap* buffer, int32_t code) {
    if (!buffer) return 0;
    switch (code) {
    case 13: return buffer->bytesPerPixel > 0 ? buffer->bytesPerRow / buffer->bytesPerPixel : 0;
    case 21: return buffer->format;
    case 23: return reinterpret_cast<intptr_t>(buffer->pixels);
    default: return 0;
    }
}

void* AllocSystemPixels(int32_t, int32_t, uint32_t, const vcVideoBitMapRequest*) { return nullptr; }
