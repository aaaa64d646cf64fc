#include "display/present/video_frames.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/memory.h"
#include "display/present/window_output.h"
#include "pixel/kernels/pixel_convert.h"
#include "platform/x11/event_pipe.h"
#include "scene/bgpic.h"
#include "scene/layer_redraw.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "surface/adapter_drawing.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/soft_bitmap.h"

namespace {

// The whole queue, leaving the display's empty.
vcPendingVideoFrame* DetachQueue(vcDisplay* display) {
    if (display->displayLock) LockMutex(display->displayLock);
    vcPendingVideoFrame* queue = display->pendingFrames;
    display->pendingFrames = nullptr;
    if (display->displayLock) UnlockMutex(display->displayLock);
    return queue;
}

int64_t CountQueue(vcDisplay* display) {
    if (display->displayLock) LockMutex(display->displayLock);
    int64_t n = 0;
    for (const vcPendingVideoFrame* f = display->pendingFrames; f; f = f->next) ++n;
    if (display->displayLock) UnlockMutex(display->displayLock);
    return n;
}

// The oldest frame, taken off the queue, with the layer its player shows
// through read while the player surely lives; null when none waits. The
// rest stay queued, so a player closed while this one is presented takes
// its own frames with it.
vcPendingVideoFrame* TakeFirstFrame(vcDisplay* display, vcLayer** layer) {
    if (display->displayLock) LockMutex(display->displayLock);
    vcPendingVideoFrame* frame = display->pendingFrames;
    if (frame) {
        display->pendingFrames = frame->next;
        frame->next = nullptr;
        *layer = frame->layerField ? *frame->layerField : nullptr;
    }
    if (display->displayLock) UnlockMutex(display->displayLock);
    return frame;
}

void FreeFrameBitmap(vcPendingVideoFrame* frame) {
    if (!frame->bitmap) return;
    if (frame->softBitmap)
        FreeSoftColorBitMap(frame->bitmap);
    else
        FreeColorBitMap(frame->bitmap);
    frame->bitmap = nullptr;
}

void FreeFrames(vcPendingVideoFrame* frame) {
    while (frame) {
        vcPendingVideoFrame* next = frame->next;
        FreeFrameBitmap(frame);
        FreeHostMem(frame);
        frame = next;
    }
}

// A frame shown straight on the display is clipped to it as it is now;
// the player thread that made the frame never reads the display. The
// visible part is cut from a software frame (what player threads make);
// a frame of another kind is only drawn clipped. False when nothing of it
// is visible or the part cannot be made (the frame is dropped).
bool ClipFrameToDisplay(const vcDisplay* display, vcPendingVideoFrame* frame) {
    int32_t areaW = 0, areaH = 0;
    GetDisplayVideoArea(display, &areaW, &areaH);
    const vcVideoClip c =
        ClipVideoArea(frame->x, frame->y, uint32_t(frame->width), uint32_t(frame->height), areaW, areaH);
    if (c.width < 1 || c.height < 1 || !frame->bitmap) return false;
    if ((c.width == frame->width && c.height == frame->height) || !frame->softBitmap) return true;
    vcBitMap* part = AllocSoftColorBitMap(c.width, c.height);
    if (!part) return false;
    const auto* from = static_cast<const vcSoftBitMap*>(frame->bitmap->handle);
    const auto* to = static_cast<const vcSoftBitMap*>(part->handle);
    for (int32_t y = 0; y < c.height; ++y)
        std::memcpy(static_cast<uint8_t*>(to->pixels) + int64_t(y) * to->bytesPerRow,
                    static_cast<const uint8_t*>(from->pixels) + int64_t(c.srcY + y) * from->bytesPerRow +
                        int64_t(c.srcX) * from->bytesPerPixel,
                    size_t(c.width) * size_t(from->bytesPerPixel));
    FreeFrameBitmap(frame);
    frame->bitmap = part;
    frame->x = c.dstX;
    frame->y = c.dstY;
    frame->width = c.width;
    frame->height = c.height;
    return true;
}

// A software frame becomes a bitmap of the kind the display code draws:
// with an adapter that owns all bitmaps, one of the adapter's. False when
// that bitmap cannot be made (the frame is dropped).
bool AdoptFrameBitmap(vcPendingVideoFrame* frame) {
    if (!frame->softBitmap || !frame->bitmap) return frame->bitmap != nullptr;
    if (!(DisplayAdapterFlags() & DISPLAYADAPTER_OWNSBITMAPS)) {
        frame->softBitmap = 0;  // a software bitmap is what the display code makes itself
        return true;
    }
    vcBitMap* soft = frame->bitmap;
    vcBitMap* bitmap = AllocColorBitMap(soft->width, soft->height, 0, nullptr);
    const auto* buffer = static_cast<const vcSoftBitMap*>(soft->handle);
    const bool copied = bitmap && WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
        vcPixelCopyJob job{};
        job.srcPixels = static_cast<const uint32_t*>(buffer->pixels);
        job.dstPixels = lock.pixels;
        job.width = soft->width;
        job.height = soft->height;
        job.srcRowLength = buffer->bytesPerRow / 4;
        job.dstRowLength = lock.rowLength;
        job.dstFormat = lock.format;
        if (GetPixelFormatBytes(lock.format) == 2)
            ConvertPixels32To16(&job);
        else
            CopyPixels32(&job);
    });
    FreeFrameBitmap(frame);
    if (!copied) {
        FreeColorBitMap(bitmap);
        return false;
    }
    frame->bitmap = bitmap;
    return true;
}

// With an adapter the frame becomes the entry's picture. True when the
// entry took the bitmap.
bool GiveFrameToEntry(vcPendingVideoFrame* frame) {
    vcScreenEntry* entry = frame->screenEntry;
    if (!entry) return false;
    if (entry->frameBitmap) FreeColorBitMap(entry->frameBitmap);
    entry->frameBitmap = frame->bitmap;
    entry->x = frame->x;
    entry->y = frame->y;
    entry->width = frame->width;
    entry->height = frame->height;
    entry->tag = 0;
    return true;
}

// The scaled window shows the frame through a redraw of its rectangle
// with the entry tagged, on the display as the current output.
void RedrawScaledFrame(vcState* L, vcDisplay* display, vcPendingVideoFrame* frame) {
    vcDisplayListState* displays = GetDisplayListState();
    vcBGPicState* bgpics = GetBGPicState();
    vcDisplay* previousDisplay = displays->currentDisplay;
    vcBGPic* previousTarget = bgpics->currentTarget;
    const uint32_t previousKind = display->outputKind;
    displays->currentDisplay = display;
    bgpics->currentTarget = display->bgpic;
    display->outputKind = OUTPUTKIND_DISPLAY;
    if (frame->screenEntry) frame->screenEntry->tag = 1;
    RedrawDisplayRect(L, frame->x, frame->y, frame->width, frame->height, REDRAW_TAGGEDSPRITES);
    if (frame->screenEntry) frame->screenEntry->tag = 0;
    display->outputKind = previousKind;
    displays->currentDisplay = previousDisplay;
    bgpics->currentTarget = previousTarget;
}

// Clipped to the picture area: the window less the bands on both sides.
void DrawFrame(vcDisplay* display, const vcPendingVideoFrame* frame) {
    const int64_t areaW = int64_t(display->width) - display->borderLeft - display->borderRight;
    const int64_t areaH = int64_t(display->height) - display->borderTop - display->borderBottom;
    const int64_t left = std::max<int64_t>(frame->x, 0), top = std::max<int64_t>(frame->y, 0);
    const int64_t right = std::min<int64_t>(int64_t(frame->x) + frame->width, areaW);
    const int64_t bottom = std::min<int64_t>(int64_t(frame->y) + frame->height, areaH);
    if (left >= right || top >= bottom) return;
    DrawBitMapToWindow(frame->bitmap, int32_t(left - frame->x), int32_t(top - frame->y), display, int32_t(left),
                       int32_t(top), int32_t(right - left), int32_t(bottom - top), 0, 0,
                       WINDOWOUT_PRESENT | WINDOWOUT_NOVIDEOMASK, nullptr, nullptr, nullptr);
}

}  // namespace

vcVideoClip ClipVideoArea(int32_t x0, int32_t y0, uint32_t width, uint32_t height, int32_t areaWidth,
                          int32_t areaHeight) {
    int64_t srcX = 0, srcY = 0, x = x0, y = y0, w = width, h = height;
    if (x < 0) {
        srcX = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        srcY = -y;
        h += y;
        y = 0;
    }
    w = std::min<int64_t>(w, int64_t(areaWidth) - x);
    h = std::min<int64_t>(h, int64_t(areaHeight) - y);
    if (w < 1 || h < 1) return {0, 0, 0, 0, 0, 0};
    return {int32_t(srcX), int32_t(srcY), int32_t(x), int32_t(y), int32_t(w), int32_t(h)};
}

void GetDisplayVideoArea(const vcDisplay* display, int32_t* width, int32_t* height) {
    *width = display->width;
    *height = display->height;
    if (display->scaleWidth > 0 && display->scaleHeight > 0 && display->bgpic &&
        (HasDisplayAdapter() || display->autoScale)) {
        *width = display->bgpic->width;
        *height = display->bgpic->height;
    }
}

void AppendPendingVideoFrame(vcDisplay* display, vcPendingVideoFrame* frame) {
    frame->next = nullptr;
    if (display->displayLock) LockMutex(display->displayLock);
    vcPendingVideoFrame** link = &display->pendingFrames;
    while (*link) link = &(*link)->next;
    *link = frame;
    if (display->displayLock) UnlockMutex(display->displayLock);
    // Player threads append too: they never call a display adapter.
    WakeMainLoopFromWorker();
}

vcErrorCode PresentPendingVideoFrames(vcState* L) {
    const bool adapter = HasDisplayAdapter();
    for (vcDisplay* display = FirstDisplay(); display; display = NextDisplay(display)) {
        // Frames that players add meanwhile wait for the next call.
        for (int64_t left = CountQueue(display); left > 0; --left) {
            vcLayer* layer = nullptr;
            vcPendingVideoFrame* frame = TakeFirstFrame(display, &layer);
            if (!frame) break;
            const bool inLayer = layer != nullptr;
            if ((!inLayer && !ClipFrameToDisplay(display, frame)) || !AdoptFrameBitmap(frame)) {
                FreeFrameBitmap(frame);
                FreeHostMem(frame);
                continue;
            }
            if (inLayer) {
                // The layer takes the bitmap, or frees it when it fails;
                // the player's own layer word is set by the layer code.
                const vcErrorCode err = RebuildSceneLayerInPlace(L, display, &layer, frame->bitmap);
                FreeHostMem(frame);
                if (err) {
                    FreeFrames(DetachQueue(display));
                    return err;
                }
                continue;
            }
            // A frame with an entry becomes the entry's picture, whatever
            // made the video an entry.
            const bool taken = GiveFrameToEntry(frame);
            if (adapter && display->autoScale && display->scaleWidth && display->scaleHeight)
                RedrawScaledFrame(L, display, frame);
            else
                DrawFrame(display, frame);
            if (!taken) FreeFrameBitmap(frame);
            FreeHostMem(frame);
        }
    }
    return 0;
}

void FreePendingVideoFrames(vcDisplay* display) {
    if (display->displayLock) LockMutex(display->displayLock);
    vcPendingVideoFrame* queue = display->pendingFrames;
    display->pendingFrames = nullptr;
    FreeFrames(queue);
    if (display->displayLock) UnlockMutex(display->displayLock);
}
