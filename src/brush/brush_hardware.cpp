/*
 * Moves brushes between raw pixels and bitmaps as displays open, close and reopen. A brush loaded
 * early carries a source and a pending rectangle until ConvertHardwareBrushes crops the pixels and
 * builds its bitmaps. When a window is rebuilt, DetachHardwareBrushes reads video bitmaps back
 * into savedPixels and RestoreHardwareBrushes turns those into bitmaps again, so the two calls
 * belong together in that order. All the walks use the global brush list, and a brush that ends up
 * without a video bitmap loses its hardware marks.
 */
#include "brush/brush_hardware.h"

#include <cstring>

#include "brush/brush.h"
#include "core/runtime/memory.h"
#include "media/codecs/image_source.h"
#include "surface/adapter_bitmap.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/copy_bitmap.h"

namespace {

vcBrush* FirstBrush() { return static_cast<vcBrush*>(GetBrushState()->brushList.head); }
vcBrush* NextBrush(vcBrush* b) { return static_cast<vcBrush*>(b->next); }

// Turns a brush into a plain software one. The flags, the wanted display id and the display
// pointer go together, since the other functions here compare the display only for brushes marked
// as hardware.
void ClearHardware(vcBrush* b) {
    b->hardware = b->hardwareExtras = 0;
    b->displayId = {};
    b->display = nullptr;
}

}  // namespace

vcErrorCode CropPixelArray(const uint32_t* pixels, vcBitMap* alpha, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t fullWidth, int32_t fullHeight, uint32_t** outPixels,
                           vcBitMap** outAlpha) {
    *outPixels = const_cast<uint32_t*>(pixels);
    if (outAlpha) *outAlpha = alpha;
    // fullWidth is the row length, not the visible width, so a padded picture is copied even when
    // all of it is wanted: 100 pixels in rows of 104 come out packed at 100. Callers compare the
    // returned pointer with the input to learn whether they own a new block.
    if (x == 0 && y == 0 && width == fullWidth && height == fullHeight) return 0;
    size_t bytes = 0;
    // The area must already lie inside the image, as x and y are not tested here. The byte count
    // is computed with an overflow check, so a huge size gives ERR_MEM and not a short block.
    if (width < 1 || height < 1 || !CheckedMulSize(size_t(width) * size_t(height), 4, &bytes)) return ERR_MEM;
    auto* cut = static_cast<uint32_t*>(AllocHostMem(bytes, 0));
    if (!cut) return ERR_MEM;
    // Rows of the copy are packed. With x 2, y 1 and a row length of 10, the first copied pixel is
    // word 12 of the input and the next row starts at word 22.
    for (int64_t row = 0; row < height; ++row)
        std::memcpy(cut + row * width, pixels + (y + row) * int64_t(fullWidth) + x, size_t(width) * 4);
    vcBitMap* cutAlpha = nullptr;
    if (alpha) {
        if (!(cutAlpha = AllocAlphaChannel(width, height, 0, nullptr, 0))) {
            FreeHostMem(cut);
            return ERR_ALLOCALPHA;
        }
        const auto* src = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
        auto* dst = reinterpret_cast<uint8_t*>(QueryBitMapAttr(cutAlpha, BITMAPATTR_ALPHAPIXELS));
        // Each alpha channel has its own row length in bytes, so source and copy are stepped
        // separately.
        const int64_t srcRow = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
        const int64_t dstRow = QueryBitMapAttr(cutAlpha, BITMAPATTR_ALPHAROWBYTES);
        for (int64_t row = 0; row < height; ++row)
            std::memcpy(dst + row * dstRow, src + (y + row) * srcRow + x, size_t(width));
    }
    *outPixels = cut;
    if (outAlpha) *outAlpha = cutAlpha;
    return 0;
}

vcErrorCode ConvertHardwareBrushes(int forceSoftware, int keepPerDisplay) {
    for (vcBrush* b = FirstBrush(); b; b = NextBrush(b)) {
        // A brush with a bitmap is finished, and one without a source has nothing to build from.
        // This makes a repeated call harmless for brushes converted earlier.
        if (b->bitmap || !b->source) continue;
        if (b->hardware) {
            if (!QueryAdapterCaps(ADAPTERCAP_VIDEOBITMAPS) || forceSoftware) ClearHardware(b);
            else if (keepPerDisplay && QueryAdapterCaps(ADAPTERCAP_PERDISPLAY)) continue;
        }
        const uint32_t* pixels = GetImageSourcePixels(b->source);
        if (b->hardware) {
            // Recorded now because RestoreHardwareBrushes picks its creation flags from these bits
            // after the window was rebuilt.
            if (b->keyColor != NOTRANSPARENCY) b->hardwareExtras |= BRUSHHW_MASK;
            if (b->alpha) b->hardwareExtras |= BRUSHHW_ALPHA;
            if (vcErrorCode err = GetDisplayForBitMaps(b->displayId, &b->display)) return err;
        }
        int32_t sourceWidth = 0, sourceHeight = 0;
        GetImageSourceSize(b->source, &sourceWidth, &sourceHeight);
        const int32_t* r = b->pendingRect;
        // The kept pixels are the loaded picture: sourceModulo a row, as
        // many rows as the brush was loaded with.
        uint32_t* cut = nullptr;
        vcBitMap* cutAlpha = nullptr;
        // b->height must still be the height of the loaded picture here; it takes the cropped
        // height only further down.
        if (vcErrorCode err = CropPixelArray(pixels, b->alpha, r[0], r[1], r[2], r[3], b->sourceModulo,
                                             b->height, &cut, &cutAlpha))
            return err;
        const bool wasCut = cut != pixels;
        if (wasCut) {
            if (cutAlpha != b->alpha && b->alpha) FreeAlphaChannel(b->alpha);
            b->alpha = cutAlpha;
            b->sourceModulo = r[2];
        }
        b->width = r[2];
        b->height = r[3];
        vcBitMap *bitmap = nullptr, *mask = nullptr;
        vcBitMap* alpha = b->alpha;
        // The address of the alpha pointer is passed for hardware brushes only, so a software
        // brush keeps its channel unchanged.
        const vcErrorCode err = CreateBitMapsFromARGB(cut, b->keyColor, b->width, b->height, b->sourceModulo,
                                                      int(b->hardware), b->smoothScale ? 16u : 0u, b->display,
                                                      &bitmap, &mask, b->hardware ? &alpha : nullptr);
        if (wasCut) {
            // The cut pixels are what the brush keeps from now on.
            ReleaseImageSource(b->source);
            b->source = nullptr;
            if (err) {
                // After a failure the old source is gone, so the cropped pixels go into a new one.
                // With the rectangle's origin back at 0, 0 and its size unchanged, a later call
                // sees a whole picture and does not crop again.
                b->source = CreatePixelImageSource(b->width, b->height);
                if (b->source) std::memcpy(GetImageSourcePixels(b->source), cut, size_t(b->width) * b->height * 4);
                b->pendingRect[0] = b->pendingRect[1] = 0;
            }
            FreeHostMem(cut);
        }
        if (err) return err;
        b->bitmap = bitmap;
        b->mask = mask;
        // A video bitmap took the alpha channel into itself.
        if (b->hardware) b->alpha = alpha;
        if (b->hardware && !IsAdapterVideoBitMap(bitmap)) ClearHardware(b);
        // A software vector brush keeps its source beside the bitmap. One that went to video
        // memory becomes an ordinary bitmap brush and gives the source up like the rest.
        if (b->kind == BRUSHKIND_VECTOR && !b->hardware) continue;
        if (b->kind == BRUSHKIND_VECTOR) b->kind = BRUSHKIND_BITMAP;
        if (b->source) ReleaseImageSource(b->source);
        b->source = nullptr;
    }
    return 0;
}

vcErrorCode DetachHardwareBrushes(vcDisplay* display) {
    for (vcBrush* b = FirstBrush(); b; b = NextBrush(b)) {
        if (!b->hardware || b->display != display || !b->bitmap) continue;
        uint32_t* pixels = nullptr;
        // The pixels are read back before the bitmap is freed. An error stops the walk with this
        // brush untouched, while those before it are already detached.
        if (int32_t err = CopyBitMapToARGB(b->bitmap, 0, 0, b->width, b->height, nullptr, &pixels)) return err;
        FreeColorBitMap(b->bitmap);
        b->savedPixels = pixels;
        b->bitmap = nullptr;
        b->display = nullptr;
    }
    return 0;
}

vcErrorCode RestoreHardwareBrushes(vcDisplay* display) {
    for (vcBrush* b = FirstBrush(); b; b = NextBrush(b)) {
        if (!b->savedPixels) continue;
        const uint32_t flags = (b->hardwareExtras & BRUSHHW_MASK)    ? 4u
                               : (b->hardwareExtras & BRUSHHW_ALPHA) ? 2u
                                                                      : 1u;
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
        // Saved pixels are packed, so the width serves as row length too. On an error they stay
        // with the brush, which still counts as detached.
        if (vcErrorCode err = CreateBitMapsFromARGB(b->savedPixels, b->keyColor, b->width, b->height, b->width,
                                                    int(b->hardware), flags, display, &bitmap, &mask, &alpha))
            return err;
        b->bitmap = bitmap;
        if (!IsAdapterVideoBitMap(bitmap)) {
            // Software now: it keeps its transparency in planes of its own.
            b->mask = mask;
            b->alpha = alpha;
            ClearHardware(b);
        } else {
            if (mask) FreeMask(mask);
            if (alpha) FreeAlphaChannel(alpha);
            b->display = display;
        }
        FreeHostMem(b->savedPixels);
        b->savedPixels = nullptr;
    }
    return 0;
}

void FreeDisplayBrushes(vcState* L, vcDisplay* display) {
    // Freeing a brush frees no other: one pass does.
    for (vcBrush* b = FirstBrush(); b;) {
        // Fetched first, because RemoveBrush may free the brush that holds the link.
        vcBrush* next = NextBrush(b);
        if (b->hardware && b->display == display) RemoveBrush(L, GetObjectHeaderId(b));
        b = next;
    }
}

void* GetBrushHardwareHandle(vcObjectId* id, void* handle) {
    if (!handle) {
        vcBrush* b = nullptr;
        // A hardware brush whose bitmap is still pending or detached has no handle to give, so the
        // answer is null.
        if (FindBrushById(nullptr, *id, &b, FIND_HARDWARE) || !b->hardware || !b->bitmap) return nullptr;
        return IsAdapterVideoBitMap(b->bitmap) ? b->bitmap->handle : nullptr;
    }
    for (vcBrush* b = FirstBrush(); b; b = NextBrush(b))
        if (b->hardware && b->bitmap && b->bitmap->handle == handle) {
            *id = GetObjectHeaderId(b);
            return handle;
        }
    return nullptr;
}
