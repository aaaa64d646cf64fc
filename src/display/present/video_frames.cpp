#include "display/present/video_frames.h"

#include <algorithm>

#include "brush/bgpic.h"
#include "brush/screen_entry.h"
#include "display/bitmap/bitmap.h"
#include "display/display.h"
#include "display/present/window_output.h"
#include "layers/layer_rebuild.h"
#include "layers/layer_redraw.h"
#include "platform/memory.h"
#include "platform/x11/event_pipe.h"

namespace {

// The whole queue, leaving the display's empty.
vcPendingVideoFrame* DetachQueue(vcDisplay* display) {
    if (display->displayLock) LockMutex(display->displayLock);
    vcPendingVideoFrame* queue = display->pendingFrames;
    display->pendingFrames = nullptr;
    if (display->displayLock) UnlockMutex(display->displayLock);
    return queue;
}

void FreeFrames(vcPendingVideoFrame* frame) {
    while (frame) {
        vcPendingVideoFrame* next = frame->next;
        if (frame->bitmap) FreeColorBitMap(frame->bitmap);
        FreeHostMem(frame);
        frame = next;
    }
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

void AppendPendingVideoFrame(vcDisplay* display, vcPendingVideoFrame* frame) {
    frame->next = nullptr;
    if (display->displayLock) LockMutex(display->displayLock);
    vcPendingVideoFrame** link = &display->pendingFrames;
    while (*link) link = &(*link)->next;
    *link = frame;
    if (display->displayLock) UnlockMutex(display->displayLock);
    WakeMainLoop();
}

vcErrorCode PresentPendingVideoFrames(vcState* L) {
    const bool adapter = HasDisplayAdapter();
    for (vcDisplay* display = FirstDisplay(); display; display = NextDisplay(display)) {
        vcPendingVideoFrame* frame = DetachQueue(display);
        while (frame) {
            vcPendingVideoFrame* next = frame->next;
            bool taken = false;
            if (frame->layerField && *frame->layerField) {
                // The layer takes the bitmap, or frees it when it fails.
                const vcErrorCode err = RebuildLayerInPlace(L, display, frame->layerField, frame->bitmap);
                FreeHostMem(frame);
                if (err) {
                    FreeFrames(next);
                    return err;
                }
                frame = next;
                continue;
            }
            if (adapter) taken = GiveFrameToEntry(frame);
            if (adapter && display->autoScale && display->scaleWidth && display->scaleHeight)
                RedrawScaledFrame(L, display, frame);
            else
                DrawFrame(display, frame);
            if (!taken && frame->bitmap) FreeColorBitMap(frame->bitmap);
            FreeHostMem(frame);
            frame = next;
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
