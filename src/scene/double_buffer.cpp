/*
 * Runs double buffering for a display: drawing is redirected to a hidden back buffer, and a flip
 * makes the result visible. BeginDoubleBuffer installs a brush record around that buffer as the
 * drawing target, and AddDoubleBufferRect collects what changed. FlipDoubleBuffer brings the
 * changes into the present bitmap, and PresentBackBuffer sends them to the window.
 * StopDoubleBuffering writes the last drawing back and restores the display as target. When the
 * adapter does the buffering itself, no bitmaps exist here and begin, flip and end are just
 * forwarded to it.
 */
#include "scene/double_buffer.h"

#include <algorithm>

#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/output_selection.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/scale_bitmap.h"

namespace {

using AdapterDoubleBufferFn = int32_t (*)(void* window, void* reserved);
using AdapterFlipFn = int32_t (*)(void* window, const int32_t* record);

// A display whose scaled size is not yet known counts as unscaled, which keeps zero sizes away
// from allocation and scaling.
bool AutoScaled(const vcDisplay* d) { return d->autoScale && d->scaleWidth > 0 && d->scaleHeight > 0; }

bool HasSprites(const vcBGPic* b) {
    for (const vcScreenEntry* e = b ? b->screenEntries : nullptr; e; e = e->next)
        if (e->sprite) return true;
    return false;
}

// Having no adapter counts as success, so callers need no check of their own.
vcErrorCode CallAdapterDoubleBuffer(vcDisplay* d, int entry) {
    if (!HasDisplayAdapter()) return 0;
    return CallDisplayAdapter<AdapterDoubleBufferFn>(entry, d->windowHandle, static_cast<void*>(nullptr));
}

void FreeBuffers(vcDisplay* d) {
    if (d->presentBitMap) FreeColorBitMap(d->presentBitMap);
    if (d->backBuffer) FreeColorBitMap(d->backBuffer);
    d->presentBitMap = d->backBuffer = nullptr;
}

vcBitMap* AllocBlack(int32_t width, int32_t height) {
    vcBitMap* b = AllocColorBitMap(width, height, 0, nullptr);
    if (b) RectFillBitMap(b, 0, 0, width, height, 0);
    return b;
}

bool SizeIs(const vcBitMap* b, int32_t width, int32_t height) { return b->width == width && b->height == height; }

// A buffer of the new size showing `under` (the display's new picture),
// with what fits of `old` kept at the top left; null when it cannot be made.
vcBitMap* ResizedKeeping(vcBitMap* old, int32_t width, int32_t height, vcBitMap* under) {
    vcBitMap* b = AllocBlack(width, height);
    if (!b) return nullptr;
    // The order matters: the new picture goes down first, then the old contents cover it, so the
    // picture remains visible only where the old buffer did not reach.
    if (under) BltColorBitMap(under, 0, 0, b, 0, 0, width, height);
    BltColorBitMap(old, 0, 0, b, 0, 0, std::min(old->width, width), std::min(old->height, height));
    return b;
}

// 1 when two live entries of the list overlap or touch (a merge would
// change something): entries sorted by left edge, each compared only with
// those starting no later than one past its right edge.
bool AnyRectsTouch(const vcRectList* list) {
    int32_t order[1024];
    int32_t n = 0;
    // Only 1024 entries fit in the array. CopyChangedRects merges longer lists without asking, so
    // none of their entries are missed.
    for (int32_t i = 0; i < list->count && n < 1024; ++i)
        if (list->rects[i][0] != RECT_DEAD) order[n++] = i;
    std::sort(order, order + n, [&](int32_t a, int32_t b) { return list->rects[a][0] < list->rects[b][0]; });
    for (int32_t i = 0; i < n; ++i) {
        const int32_t* a = list->rects[order[i]];
        for (int32_t j = i + 1; j < n; ++j) {
            const int32_t* b = list->rects[order[j]];
            // Later entries start even further right, so the search can stop. For a right edge of
            // 9, a left edge of 10 still touches and 11 ends the loop. The 64-bit sums cannot
            // overflow at the largest coordinate.
            if (int64_t(b[0]) > int64_t(a[2]) + 1) break;
            if (int64_t(b[1]) <= int64_t(a[3]) + 1 && int64_t(a[1]) <= int64_t(b[3]) + 1) return true;
        }
    }
    return false;
}

// The changed rectangles of the back buffer copied into the work bitmap;
// each live entry becomes {x, y, width, height} clipped to the buffer.
void CopyChangedRects(vcDisplay* d) {
    vcRectList* list = d->pendingRects;
    const int32_t bw = d->backBuffer->width, bh = d->backBuffer->height;
    // Merging is skipped when the rectangles are all apart, since it would change nothing.
    if (list->count > 1 && (list->count > 1024 || AnyRectsTouch(list))) MergeDirtyRects(list);
    for (int32_t i = 0; i < list->count; ++i) {
        int32_t* r = list->rects[i];
        if (r[0] == RECT_DEAD) continue;
        // Edges are inclusive on input. In a buffer 100 wide, left -5 and right 9 become x 0 and
        // width 10, while a rectangle wholly outside gets a width or height of 0 and is skipped
        // later. From here on the list holds sizes instead of right and bottom edges, the form
        // PresentBackBuffer reads, so this conversion must run once per list.
        const int64_t x1 = std::max<int64_t>(r[0], 0), y1 = std::max<int64_t>(r[1], 0);
        const int64_t x2 = std::min<int64_t>(r[2], bw - 1), y2 = std::min<int64_t>(r[3], bh - 1);
        r[0] = int32_t(x1);
        r[1] = int32_t(y1);
        r[2] = int32_t(std::max<int64_t>(x2 + 1 - x1, 0));
        r[3] = int32_t(std::max<int64_t>(y2 + 1 - y1, 0));
    }
    // Both buffers are locked once for all the rectangles.
    bool copied = false;
    WithBitMapLock(d->backBuffer, LOCKBITMAP_READ, [&](const vcBitMapLock& from) {
        copied = WithBitMapLock(d->presentBitMap, 0, [&](const vcBitMapLock& to) {
            for (int32_t i = 0; i < list->count; ++i) {
                const int32_t* r = list->rects[i];
                if (r[0] == RECT_DEAD || r[2] <= 0 || r[3] <= 0) continue;
                SoftBltBitMap(from.pixels, r[0], r[1], to.pixels, r[0], r[1], r[2], r[3], from.rowLength,
                              to.rowLength, from.bytesPerPixel);
            }
        });
    });
    // The flag stays false if the back buffer's lock never ran its callback; the rectangles are
    // then copied one at a time.
    if (copied) return;
    for (int32_t i = 0; i < list->count; ++i) {
        const int32_t* r = list->rects[i];
        if (r[0] != RECT_DEAD && r[2] > 0 && r[3] > 0)
            BltColorBitMap(d->backBuffer, r[0], r[1], d->presentBitMap, r[0], r[1], r[2], r[3]);
    }
}

}  // namespace

vcErrorCode BeginAdapterDoubleBuffer(vcDisplay* d) { return CallAdapterDoubleBuffer(d, DISPLAYENTRY_BEGINDOUBLEBUFFER); }

vcErrorCode EndAdapterDoubleBuffer(vcDisplay* d) { return CallAdapterDoubleBuffer(d, DISPLAYENTRY_ENDDOUBLEBUFFER); }

// The refusals come before any change to the display, so an early error leaves its buffers and
// drawing target as they were. Only after them is the adapter started or memory allocated.
vcErrorCode BeginDoubleBuffer(vcState*, vcDisplay* d, int32_t hardware) {
    vcBGPic* shown = d->bgpic;
    if (!shown) return ERR_WRONGUSAGE;
    const int32_t w = shown->width, h = shown->height;
    const vcSceneServices* services = GetSceneServices();
    if (services->checkOutputSelection)
        if (vcErrorCode err = services->checkOutputSelection(d, 1)) return err;
    if (d->doubleBufferActive) return ERR_ENDDOUBLEBUFFER;
    if (d->layersOn || shown->layers.head) return ERR_LAYERSOFF;
    if (d->refreshInProgress) return ERR_BEGINREFRESH;
    if (HasSprites(shown)) return ERR_NOSPRITES;
    if (shown->mask || shown->alpha) return ERR_DBTRANSWIN;
    if (services->isVideoPlayingOnDisplay && services->isVideoPlayingOnDisplay(d, 1, 0)) return ERR_VIDATTACHED;

    const bool adapterRoute = hardware && (DisplayAdapterFlags() & DISPLAYADAPTER_DOUBLEBUFFER);
    if (adapterRoute) {
        // The adapter works on a real window, so this route needs an open display with a window
        // handle and no callbacks.
        if (d->callbacks) return ERR_SATELLITE;
        if (d->state != DISPSTATE_OPEN || !d->windowHandle) return ERR_CLOSEDDISPLAY;
        if (vcErrorCode err = BeginAdapterDoubleBuffer(d)) return err;
    }
    // From here a failure also ends the adapter's double buffer.
    auto fail = [&](vcErrorCode err) {
        // Undoes both halves: the bitmaps made so far are freed, and the adapter is told to stop
        // if it had been started.
        FreeBuffers(d);
        if (adapterRoute) EndAdapterDoubleBuffer(d);
        return err;
    };
    FreeBuffers(d);
    uint32_t hardwareFlag = adapterRoute ? 1 : 0;
    if (!adapterRoute) {
        // Without an adapter the scaling happens in FlipDoubleBuffer, so the present bitmap gets
        // the scaled size. The back buffer keeps the picture's size, and drawing coordinates do
        // not change.
        const bool scaledWork = AutoScaled(d) && !HasDisplayAdapter();
        d->presentBitMap = scaledWork ? AllocBlack(d->scaleWidth, d->scaleHeight) : AllocBlack(w, h);
        d->backBuffer = AllocBlack(w, h);
        if (!d->presentBitMap || !d->backBuffer) return fail(ERR_BITMAP);
        hardwareFlag = hardware && (QueryAdapterCaps(8) & 8) ? 1 : 0;
    }
    // The record is allocated once per display and reused by later calls; stopping does not free
    // it.
    if (!d->doubleBufferBGPic) {
        d->doubleBufferBGPic = static_cast<vcBGPic*>(AllocHostMem(sizeof(vcBGPic), 1));
        if (!d->doubleBufferBGPic) return fail(ERR_MEM);
    }
    if (d->pendingRects) FreeRectList(d->pendingRects);
    FreeHostMem(d->pendingRects);
    d->pendingRects = nullptr;
    if (vcErrorCode err = EnsureDisplayRectList(d, 1)) return fail(err);

    // On the adapter route backBuffer is null here, so the target carries a size but no bitmap.
    vcBGPic* target = d->doubleBufferBGPic;
    const vcObjectId own{0, target};
    InitBGPicRecord(target, OBJTYPE_BRUSH, nullptr, 0, &own, d->backBuffer, nullptr, nullptr, w, h, 1);
    // The global drawing target moves only if this display is the current one; otherwise just the
    // display's own output fields change.
    if (GetDisplayListState()->currentDisplay == d) GetBGPicState()->currentTarget = target;
    d->outputBitMap = d->backBuffer;
    d->outputMask = d->outputAlpha = nullptr;
    d->outputIsVideo = 0;
    d->outputKind = OUTPUTKIND_BRUSH;
    d->doubleBufferActive = 1;
    d->doubleBufferHardware = hardwareFlag;
    d->hardwareDoubleBuffer = adapterRoute ? 1 : 0;
    return 0;
}

// Does nothing for the adapter's own double buffer, which keeps no rectangles here. Empty areas
// are dropped, and once a full refresh is pending further rectangles would add nothing.
void AddDoubleBufferRect(vcDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!d->doubleBufferActive || d->hardwareDoubleBuffer || width <= 0 || height <= 0) return;
    if (d->fullRefreshPending) return;
    // A missing or full list falls back to refreshing the whole frame, so no change is lost.
    if (!d->pendingRects || d->pendingRects->count >= d->pendingRects->capacity) {
        d->fullRefreshPending = 1;
        return;
    }
    AddRectToList(d->pendingRects, x, y, width, height, 0);
}

vcErrorCode FlipDoubleBuffer(vcState* L, vcDisplay* d, int32_t sync) {
    if (!d->doubleBufferActive) return ERR_NODOUBLEBUFFER;
    if (d->hardwareDoubleBuffer) {
        if (!HasDisplayAdapter()) return 0;
        const int32_t record[3] = {1, sync, 0};
        return CallDisplayAdapter<AdapterFlipFn>(DISPLAYENTRY_FLIP, d->windowHandle, record);
    }
    if (!d->backBuffer || !d->presentBitMap) return ERR_NODOUBLEBUFFER;
    // Scaled output is remade as a whole at each flip; the changed rectangles are in unscaled
    // coordinates and are not used.
    if (AutoScaled(d)) {
        // An adapter scales the back buffer itself when it is presented.
        if (!HasDisplayAdapter())
            if (int32_t err = ScaleBitMap(d->backBuffer, nullptr, nullptr, 0, 0, d->presentBitMap, d->backBuffer->width,
                                          d->backBuffer->height, d->scaleWidth, d->scaleHeight,
                                          int32_t(d->smoothScale), d, nullptr, nullptr, nullptr))
                return err;
    } else if (!d->fullRefreshPending && d->pendingRects) {
        CopyChangedRects(d);
    } else {
        BltColorBitMap(d->backBuffer, 0, 0, d->presentBitMap, 0, 0, d->backBuffer->width, d->backBuffer->height);
    }
    // The wait comes after the copying and right before presenting, so the time spent preparing
    // the frame does not delay it past the blank.
    if (sync)
        if (auto wait = GetSceneServices()->waitVBlank)
            if (vcErrorCode err = wait(L, d, 0)) return err;
    PresentBackBuffer(d, 0, 0);
    // Cleared only after presenting, because PresentBackBuffer still reads both the list and the
    // flag to decide what to show.
    if (d->pendingRects) d->pendingRects->count = 0;
    d->fullRefreshPending = 0;
    return 0;
}

void PresentBackBuffer(vcDisplay* d, int fullFrame, uint32_t flags) {
    if (d->hardwareDoubleBuffer || !d->backBuffer || !d->presentBitMap) return;
    const vcBGPic* shown = d->bgpic;
    const bool scaled = AutoScaled(d);
    int32_t width = d->scaleWidth, height = d->scaleHeight;
    if (!scaled) {
        // Limited to the smaller of picture and buffer, as the two can differ in size until
        // FitDoubleBufferToPicture has run.
        width = std::min(shown ? shown->width : d->backBuffer->width, d->backBuffer->width);
        height = std::min(shown ? shown->height : d->backBuffer->height, d->backBuffer->height);
    }
    // Expects the list as CopyChangedRects left it, with width and height in the last two places.
    if (!fullFrame && !d->fullRefreshPending && !scaled) {
        const vcRectList* list = d->pendingRects;
        for (int32_t i = 0; list && i < list->count; ++i) {
            const int32_t* r = list->rects[i];
            if (r[0] == RECT_DEAD || r[2] <= 0 || r[3] <= 0) continue;
            ScenePresentBitMap(d->presentBitMap, r[0], r[1], d, r[0], r[1], r[2], r[3], flags);
        }
        return;
    }
    // With an adapter the unscaled back buffer is sent and PRESENT_SCALE asks for scaling;
    // otherwise the present bitmap already has the final size.
    if (scaled && HasDisplayAdapter())
        ScenePresentBitMap(d->backBuffer, 0, 0, d, 0, 0, d->backBuffer->width, d->backBuffer->height,
                           flags | PRESENT_SCALE);
    else
        ScenePresentBitMap(d->presentBitMap, 0, 0, d, 0, 0, width, height, flags);
    if (fullFrame && !scaled && shown && d->backgroundBuffer) {
        // Parts of the picture the buffer does not cover.
        const int32_t bw = d->backBuffer->width, bh = d->backBuffer->height;
        // For an 800 x 600 picture and a 640 x 480 buffer, this shows a strip 160 wide at x 640,
        // and the next one a strip 120 high at y 480.
        if (shown->width > bw)
            ScenePresentBitMap(d->backgroundBuffer, bw, 0, d, bw, 0, shown->width - bw, shown->height, flags);
        if (shown->height > bh)
            ScenePresentBitMap(d->backgroundBuffer, 0, bh, d, 0, bh, shown->width, shown->height - bh, flags);
    }
}

vcErrorCode StopDoubleBuffering(vcState* L, vcDisplay* d) {
    // A suspended double buffer is resumed first by ending the output selection, since the active
    // flag is tested only afterwards.
    if (d->doubleBufferSuspended)
        if (vcErrorCode err = EndOutputSelection(L, d, 0)) return err;
    if (!d->doubleBufferActive) return ERR_NODOUBLEBUFFER;
    if (d->hardwareDoubleBuffer) {
        if (vcErrorCode err = EndAdapterDoubleBuffer(d)) return err;
    } else if (d->backBuffer) {
        const int32_t w = d->backBuffer->width, h = d->backBuffer->height;
        // Saves the last drawing in the display's own background before the back buffer is freed,
        // so later redraws still show it.
        if (d->backgroundBuffer) BltColorBitMap(d->backBuffer, 0, 0, d->backgroundBuffer, 0, 0, w, h);
        if (AutoScaled(d) && d->compositionBuffer)
            BltColorBitMap(d->backBuffer, 0, 0, d->compositionBuffer, 0, 0, w, h);
    }
    FreeBuffers(d);
    d->doubleBufferActive = d->doubleBufferHardware = d->hardwareDoubleBuffer = 0;
    // The brush record wraps the bitmap just freed, so drawing must go back to the display's
    // picture.
    if (GetDisplayListState()->currentDisplay == d) GetBGPicState()->currentTarget = d->bgpic;
    d->outputBitMap = d->outputMask = d->outputAlpha = nullptr;
    d->outputIsVideo = 0;
    d->outputKind = OUTPUTKIND_DISPLAY;
    return 0;
}

vcErrorCode FitDoubleBufferToPicture(vcDisplay* d) {
    // The adapter's double buffer has no bitmaps here.
    vcBGPic* shown = d->bgpic;
    if (!d->backBuffer || !shown) return 0;
    const int32_t w = shown->width, h = shown->height;
    if (!SizeIs(d->backBuffer, w, h)) {
        vcBitMap* back = ResizedKeeping(d->backBuffer, w, h, d->backgroundBuffer);
        if (!back) return ERR_BITMAP;
        // Redirected before the old buffer is freed, or the output would point at released memory.
        if (d->outputBitMap == d->backBuffer) d->outputBitMap = back;
        FreeColorBitMap(d->backBuffer);
        d->backBuffer = back;
        // The changed rectangles were measured against the old size.
        d->fullRefreshPending = 1;
    }
    if (vcBGPic* target = d->doubleBufferBGPic) {
        // The brush record shares the back buffer instead of owning a copy, so its pointers and
        // sizes must follow each replacement. A clip region made for the old size is then adjusted
        // as well.
        target->bitmap = target->scaledBitMap = target->baseBitMap = d->backBuffer;
        target->width = target->scaledWidth = target->baseWidth = w;
        target->height = target->scaledHeight = target->baseHeight = h;
        DropClipRegionBeyond(target);
    }
    // The frame shown: scaled by Flip under autoscaling, else a copy of the
    // back buffer's size.
    const bool scaledWork = AutoScaled(d) && !HasDisplayAdapter();
    const int32_t pw = scaledWork ? d->scaleWidth : w, ph = scaledWork ? d->scaleHeight : h;
    if (d->presentBitMap && !SizeIs(d->presentBitMap, pw, ph)) {
        if (scaledWork) {
            // The old frame need not be kept here, because the next flip scales the whole back
            // buffer into the new bitmap.
            if (vcErrorCode err = AllocDisplayWorkBitMap(d, pw, ph)) return err;
        } else {
            vcBitMap* frame = ResizedKeeping(d->presentBitMap, w, h, d->backgroundBuffer);
            if (!frame) return ERR_BITMAP;
            FreeColorBitMap(d->presentBitMap);
            d->presentBitMap = frame;
        }
    }
    return 0;
}

// Replaces the present bitmap with a black one and discards its contents. It returns 0 without
// allocating when the adapter does the buffering, including while such a double buffer is
// suspended on the current display.
vcErrorCode AllocDisplayWorkBitMap(vcDisplay* d, int32_t width, int32_t height) {
    if (d->hardwareDoubleBuffer) return 0;
    const vcDisplay* current = GetDisplayListState()->currentDisplay;
    if (current && current->doubleBufferSuspended && current->savedHardwareDoubleBuffer) return 0;
    if (d->presentBitMap) FreeColorBitMap(d->presentBitMap);
    d->presentBitMap = AllocBlack(width, height);
    return d->presentBitMap ? 0 : ERR_MEM;
}
