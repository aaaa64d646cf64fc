/*
 * Draws one bitmap rectangle to a display and then offers the picture to that display's callbacks.
 * DrawBitMapToWindow first works out who needs a scaled copy, the output, the callbacks or both,
 * and ScaleIntoCache makes it. Next the output runs through OutputToAdapter or the X11 back end,
 * and last PrepareBlock fills one shared block for the callbacks. The scaled copy sits in a single
 * program-wide cache, so its pixels hold only until the next scaled draw.
 */
#include "display/present/window_output.h"

#include "display/display_callbacks.h"
#include "display/x11/x11_drawing.h"
#include "media/video/video_display.h"
#include "surface/adapter_drawing.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// One width and height serve source and destination alike, so a Rect cannot express scaling; the
// scaled size travels beside it.
struct Rect {
    int32_t srcX, srcY, dstX, dstY, width, height;
};

// Walks the callback list under the display list lock and stops at the first hit. Nodes marked
// removed can still be linked, so they are skipped.
bool AnyCallbackWantsScaled(const vcDisplay* display) {
    LockDisplayList();
    bool wanted = false;
    for (const vcDisplayCallback* n = display->callbacks; n && !wanted; n = n->next)
        wanted = !n->removed && !n->wantsUnscaled;
    UnlockDisplayList();
    return wanted;
}

// The whole bitmap scaled into the cache; null when the cache cannot be
// made (it is then left without a size, so the next call makes it again).
vcBitMap* ScaleIntoCache(vcBitMap* bitmap, vcDisplay* display, int32_t width, int32_t height) {
    vcScaleCacheState* cache = GetScaleCacheState();
    // Only the size decides whether the bitmap is reused. FreeScaleCache sets both sizes to 0, and
    // the new ones are stored only after the allocation succeeded.
    if (!cache->bitmap || cache->width != width || cache->height != height) {
        FreeScaleCache();
        cache->bitmap = AllocColorBitMap(width, height, 0, nullptr);
        if (!cache->bitmap) return nullptr;
        cache->width = width;
        cache->height = height;
    }
    // Runs on a cache hit too: the cache saves the allocation, not the scaling, because the source
    // pixels may differ from the last call's.
    ScaleBitMap(bitmap, nullptr, nullptr, 0, 0, cache->bitmap, bitmap->width, bitmap->height, width, height,
                int32_t(display->smoothScale), display, nullptr, nullptr, nullptr);
    return cache->bitmap;
}

void OutputToAdapter(vcBitMap* bitmap, const Rect& r, vcDisplay* display, int32_t scaledWidth, int32_t scaledHeight,
                     uint32_t flags, vcBitMap* mask, vcBitMap* alpha, const vcHardwareBlitInfo* transform) {
    // A display that is not open is drawn only if the adapter declares that it draws closed ones
    // and a window handle exists.
    if (display->state != DISPSTATE_OPEN &&
        !((DisplayAdapterFlags() & DISPLAYADAPTER_DRAWCLOSED) && display->windowHandle))
        return;
    vcAdapterBltRequest request{};
    request.srcX = r.srcX;
    request.srcY = r.srcY;
    request.dstX = r.dstX;
    request.dstY = r.dstY;
    request.width = r.width;
    request.height = r.height;
    request.scaledWidth = scaledWidth;
    request.scaledHeight = scaledHeight;
    request.smooth = display->smoothScale;
    request.maskHandle = mask ? GetBitMapHandle(mask) : nullptr;
    request.alphaHandle = alpha ? GetBitMapHandle(alpha) : nullptr;
    // Without a transform the word stays -1 and the matrix pointer null; with one, the transform's
    // alpha replaces the -1.
    request.transformWord = -1;
    // The adapter gets its own copy of the matrix: the caller's may be a
    // temporary.
    double matrix[4];
    if (transform) {
        if (transform->matrix) {
            for (int i = 0; i < 4; ++i) matrix[i] = transform->matrix[i];
            request.matrix = matrix;
        }
        request.transform[0] = transform->anchorX;
        request.transform[1] = transform->anchorY;
        request.transformWord = transform->alpha;
    }
    uint32_t mode = 0;
    if (flags & WINDOWOUT_SCALEDCOPY) mode |= ADAPTERBLT_SCALEDHERE;
    if (bitmap->video) mode |= ADAPTERBLT_VIDEOSOURCE;
    AdapterBltBitMap(GetBitMapHandle(bitmap), display->windowHandle, &request, mode);
}

// The callbacks' picture: the caller's bitmap and rectangle for those that
// want it unscaled, else the scaled one.
struct CallbackPictures {
    vcBitMap* unscaled;
    Rect unscaledRect;
    vcBitMap* scaled;
    Rect scaledRect;
    vcBitMap* videoMask;
};

// The kind tells a callback how to read pixels. Row length and format are filled only for
// OUTPUTBLOCK_PIXELS and stay 0 for the two handle kinds; the mask fields stay null and 0 without
// a video mask.
void FillBlock(vcDisplayOutputBlock* block, vcBitMap* picture, const Rect& r, vcBitMap* videoMask) {
    *block = {};
    if (DisplayAdapterFlags() & DISPLAYADAPTER_OWNSBITMAPS) {
        block->pixels = GetBitMapHandle(picture);
        block->kind = OUTPUTBLOCK_HANDLE;
    } else if (IsAdapterVideoBitMap(picture)) {
        block->pixels = GetBitMapHandle(picture);
        block->kind = OUTPUTBLOCK_VIDEO;
    } else {
        block->pixels = reinterpret_cast<void*>(QueryBitMapAttr(picture, BITMAPATTR_PIXELS));
        block->kind = OUTPUTBLOCK_PIXELS;
        block->rowLength = int32_t(QueryBitMapAttr(picture, BITMAPATTR_ROWLENGTH));
        block->format = int32_t(QueryBitMapAttr(picture, BITMAPATTR_FORMAT));
    }
    block->pictureWidth = picture->width;
    block->pictureHeight = picture->height;
    if (videoMask) {
        block->maskPixels = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(videoMask, BITMAPATTR_MASKPIXELS));
        block->maskBytesPerRow = int32_t(QueryBitMapAttr(videoMask, BITMAPATTR_MASKROWBYTES));
    }
    block->srcX = r.srcX;
    block->srcY = r.srcY;
    block->dstX = r.dstX;
    block->dstY = r.dstY;
    block->width = r.width;
    block->height = r.height;
}

// Refills the block for the given node, since callbacks on one display may differ in wantsUnscaled
// and so need another bitmap and rectangle.
void PrepareBlock(const vcDisplayCallback* node, void* data, void* context) {
    const auto* p = static_cast<const CallbackPictures*>(context);
    if (node->wantsUnscaled) FillBlock(static_cast<vcDisplayOutputBlock*>(data), p->unscaled, p->unscaledRect,
                                       p->videoMask);
    else FillBlock(static_cast<vcDisplayOutputBlock*>(data), p->scaled, p->scaledRect, p->videoMask);
}

}  // namespace

vcScaleCacheState* GetScaleCacheState() {
    static vcScaleCacheState state;
    return &state;
}

// Resets the whole state after freeing, so a second call finds no bitmap, and the next scaled draw
// allocates again.
void FreeScaleCache() {
    vcScaleCacheState* cache = GetScaleCacheState();
    if (cache->bitmap) FreeColorBitMap(cache->bitmap);
    *cache = vcScaleCacheState{};
}

void DrawBitMapToWindow(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX,
                        int32_t dstY, int32_t width, int32_t height, int32_t scaledWidth, int32_t scaledHeight,
                        uint32_t flags, vcBitMap* mask, vcBitMap* alpha, const vcHardwareBlitInfo* transform) {
    if (!bitmap || !display) return;
    // This path ends before any scaling: the scaled size, mask, alpha and transform are ignored
    // here.
    if (flags & WINDOWOUT_BACKENDONLY) {
        X11PutBitMap(bitmap, srcX, srcY, display, dstX, dstY, width, height, flags);
        return;
    }
    const bool adapter = HasDisplayAdapter();
    const bool adapterScales = adapter && (DisplayAdapterFlags() & DISPLAYADAPTER_SCALES);
    const bool callbacks = !(flags & WINDOWOUT_NOCALLBACKS) && display->callbacks;
    const bool callbacksWantScaled = callbacks && AnyCallbackWantsScaled(display);

    vcBitMap* output = bitmap;
    Rect rect = {srcX, srcY, dstX, dstY, width, height};
    int32_t outScaledWidth = scaledWidth, outScaledHeight = scaledHeight;
    // Both pictures start as the caller's own, so callbacks that want the scaled one still get a
    // valid picture when no scaling is asked for.
    CallbackPictures pictures = {bitmap, rect, bitmap, rect, nullptr};
    if (scaledWidth && scaledHeight) {
        // The output takes the copy when an adapter cannot scale, or when there is no adapter and
        // the display is open or a callback wants the scaled picture. An adapter that scales keeps
        // the original bitmap and gets the scaled size instead, even if a callback makes the copy
        // necessary.
        const bool outputUsesCopy = (adapter && !adapterScales) || (callbacksWantScaled && !adapterScales) ||
                                    (!adapter && display->state == DISPSTATE_OPEN);
        if (outputUsesCopy || callbacksWantScaled) {
            vcBitMap* copy = ScaleIntoCache(bitmap, display, scaledWidth, scaledHeight);
            if (!copy) return;
            // The copy holds the entire scaled bitmap, so the caller's rectangle gives way to all
            // of it: a 50x50 part drawn with a scaled size of 640x480 becomes {0, 0, 0, 0, 640,
            // 480}.
            const Rect whole = {0, 0, 0, 0, scaledWidth, scaledHeight};
            pictures.scaled = copy;
            pictures.scaledRect = whole;
            if (outputUsesCopy) {
                output = copy;
                rect = whole;
                // The copy already has its final size; leaving the scaled size set would ask the
                // adapter to scale it again.
                outScaledWidth = outScaledHeight = 0;
                flags |= WINDOWOUT_SCALEDCOPY;
            }
        }
    }

    // With no adapter, a hardware double-buffered display gets no output here, yet its callbacks
    // below still run.
    if (adapter) {
        OutputToAdapter(output, rect, display, outScaledWidth, outScaledHeight, flags, mask, alpha, transform);
    } else if (!display->hardwareDoubleBuffer) {
        // The back end never scales: what needs scaling was scaled above.
        X11PutBitMap(output, rect.srcX, rect.srcY, display, rect.dstX, rect.dstY, rect.width, rect.height, flags);
    }

    if (!callbacks) return;
    // The mask is made from the scaled picture, which is the caller's bitmap if nothing was
    // scaled, and the same mask goes to both sorts of callback.
    if (!adapter && !(flags & WINDOWOUT_NOVIDEOMASK)) pictures.videoMask = GetVideoAreaMask(pictures.scaled, display);
    vcDisplayOutputBlock block;
    CallDisplayCallbacksPrepared(display, DISPLAYCB_BITMAP, &block, PrepareBlock, &pictures);
    // The block points into the mask's pixels, so the mask may go only after the callbacks have
    // run.
    if (pictures.videoMask) FreeMask(pictures.videoMask);
}
