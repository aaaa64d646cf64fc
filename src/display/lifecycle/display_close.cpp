/*
 * Takes display windows down and frees display records. CloseDisplayWindow is the common step: it
 * deals with the hardware brushes, closes the window through the adapter or X11, gives back the
 * screen mode, stores the placement and marks the record closed. CloseDisplayById and
 * DeleteDisplay check their refusals first and then call it, and DeleteDisplay goes on to unlink
 * and free the record. FreeBackfillObjects calls back into both steps for the backfill display,
 * which has no backfill objects of its own. FreeAllDisplays closes windows before freeing records,
 * because closing still looks up other displays in the list.
 */
#include "display/lifecycle/display_close.h"

#include "brush/bgpic_create.h"
#include "brush/brush_hardware.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/value.h"
#include "display/display_callbacks.h"
#include "display/events/dispatcher.h"
#include "display/events/handler_registry.h"
#include "display/lifecycle/backfill_objects.h"
#include "display/lifecycle/display_lifecycle_state.h"
#include "display/lifecycle/placement_store.h"
#include "display/menus.h"
#include "display/present/video_frames.h"
#include "display/present/window_output.h"
#include "display/x11/display_modes.h"
#include "display/x11/x11_window.h"
#include "media/video/video_display.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/output_selection.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

using vcAdapterCloseDisplayFn = int32_t (*)(void* handle);

// t[key] as a table, made when missing; left on the stack.
void SubTable(vcState* L, int t) {
    // GetTableRaw replaces the key on top with its value, so a copy is looked up and the original
    // stays for storing a new table. The caller's key slot ends up holding the table, and t must
    // be an absolute index because the stack grows meanwhile.
    PushValue(L, -1);
    GetTableRaw(L, t);
    if (GetValueType(L, -1) == VMT_TABLE) {
        RemoveValue(L, -2);
        return;
    }
    SetStackTop(L, -2);
    NewTable(L);
    PushValue(L, -2);  // the key
    PushValue(L, -2);  // the new table
    SetTableRaw(L, t);
    RemoveValue(L, -2);
}

// The "__placement" entry of the display's number in the preferences.
void RememberPlacement(vcState* L, vcDisplay* d) {
    const vcPlacementStore* store = GetPlacementStore();
    if (!store->read || !store->write) return;
    const int top = GetStackTop(L);
    // A read that fails or yields something other than a table starts from an empty table, so the
    // placement is still written.
    if (store->read(L, 0) != 0 || GetValueType(L, -1) != VMT_TABLE) {
        SetStackTop(L, top);
        NewTable(L);
    }
    const int prefs = GetStackTop(L);
    PushString(L, "__placement");
    SubTable(L, prefs);
    PushNumber(L, d->idNumber);
    // SubTable left the "__placement" table in the slot after prefs, hence prefs + 1. An entry
    // that exists is reused, so a full-screen close changes just "active" and leaves the last
    // windowed geometry stored.
    SubTable(L, prefs + 1);
    const bool windowed = !d->fullscreenActive;
    SetTableFieldInt(L, "active", windowed ? 1 : 0);
    if (windowed) {
        SetTableFieldInt(L, "x", d->x);
        SetTableFieldInt(L, "y", d->y);
        SetTableFieldInt(L, "width", d->width);
        SetTableFieldInt(L, "height", d->height);
        SetTableFieldNumber(L, "scalefactor", d->baseScaleFactor);
        // Stored with the borders: a scaleWidth of 800 between borders of 10 and 10 goes in as
        // 820.
        SetTableFieldInt(L, "scalewidth", d->scaleWidth + d->borderLeft + d->borderRight);
        SetTableFieldInt(L, "scaleheight", d->scaleHeight + d->borderTop + d->borderBottom);
        SetTableFieldInt(L, "autoscale", d->autoScale ? 1 : 0);
        SetTableFieldInt(L, "layerscale", d->layerScale ? 1 : 0);
        SetTableFieldInt(L, "sizeable", (d->flags & DISPFLAG_SIZEABLE) ? 1 : 0);
        PushString(L, "osdata");
        PushLString(L, d->placement ? reinterpret_cast<const char*>(d->placement) : "",
                    d->placement ? size_t(d->placementLength) : 0);
        SetTableRaw(L, -3);
        d->restoreWidth = d->width;
        d->restoreHeight = d->height;
    }
    store->write(L, prefs);
    SetStackTop(L, top);
}

void RestoreDesktopMode(vcDisplay* d) {
    // previousMonitor counts from 1, with 0 for none: a value of 2 puts monitor 1 in the record
    // while the mode is restored, and the display's own monitor goes back afterwards.
    const int32_t monitor = d->monitor;
    if (d->previousMonitor) d->monitor = d->previousMonitor - 1;
    X11RestoreDisplayMode(d);
    d->monitor = monitor;
}

void FreeBitMapSlot(vcBitMap** slot, void (*freeFn)(vcBitMap*)) {
    if (*slot) freeFn(*slot);
    *slot = nullptr;
}

// The record must be out of the display list before this, as nothing here unlinks it.
void FreeDisplayRecord(vcState* L, vcDisplay* d, int atShutdown) {
    FreeDisplayResources(L, d, atShutdown);
    FreeHostMem(d);
}

}  // namespace

vcPlacementStore* GetPlacementStore() {
    static vcPlacementStore store{};
    return &store;
}

// The display goes before the picture it shows, which it merely borrows. Clearing the ids at the
// end makes a second call do nothing for them.
void FreeBackfillObjects(vcState* L, vcDisplay* d) {
    if (d->backfillDisplayId.number || d->backfillDisplayId.pointer) {
        if (vcDisplay* b = FindListedDisplay(d->backfillDisplayId)) {
            if (b->state != DISPSTATE_CLOSED) CloseDisplayWindow(L, b, nullptr, 0);
            DeleteDisplay(L, d->backfillDisplayId, 0);
        }
    }
    if (d->backfillBGPicId.number || d->backfillBGPicId.pointer) FreeBGPic(L, d->backfillBGPicId);
    FreeBackfillBrush(L, d);
    d->backfillDisplayId = d->backfillBGPicId = vcObjectId{};
}

vcErrorCode CloseDisplayWindow(vcState* L, vcDisplay* display, vcDisplay* view, uint32_t closeFlags) {
    if (!view) view = display;
    // Hardware brushes live in the window's adapter bitmaps: kept as
    // pixels while it reopens, else gone with it.
    if (closeFlags & CLOSE_REOPEN) {
        if (vcErrorCode err = DetachHardwareBrushes(display)) return err;
    } else {
        FreeDisplayBrushes(L, display);
    }
    if (HasDisplayAdapter()) {
        // An adapter error returns before the handle, mode and state change, so the record still
        // counts as open.
        const int32_t err = CallDisplayAdapter<vcAdapterCloseDisplayFn>(DISPLAYENTRY_CLOSEDISPLAY, view->windowHandle);
        if (err) return err;
        display->windowHandle = nullptr;
    } else {
        SuspendDisplayVideos(display);
        X11CloseWindow(display);
    }
    // A backfill display copies its owner's fullscreenActive but switched no mode itself, so it is
    // left out here.
    if (display->fullscreenActive && !display->isBackfill && !(closeFlags & CLOSE_KEEPMODE)) {
        FreeBackfillObjects(L, display);
        if (!HasDisplayAdapter()) RestoreDesktopMode(display);
    } else if (closeFlags & CLOSE_FREEBACKFILL) {
        FreeBackfillObjects(L, display);
    }
    // Runs while fullscreenActive still holds, since RememberPlacement reads it to tell windowed
    // from full screen. Entries are keyed by number, so automatic displays, which have an
    // idPointer, are skipped.
    if ((display->flags & DISPFLAG_REMEMBERPOSITION) && !display->idPointer) RememberPlacement(L, display);
    ResetDisplayInputState(display);
    display->fullscreenActive = 0;
    display->state = DISPSTATE_CLOSED;
    display->active = 0;
    return 0;
}

vcErrorCode CloseDisplayById(vcState* L, vcObjectId id) {
    vcDisplay* d;
    if (vcErrorCode err = FindDisplayById(id, &d)) return err;
    if (d->state == DISPSTATE_CLOSED) return ERR_WRONGUSAGE;
    if (IsVideoPlayingOnDisplay(d, 1, 0)) return ERR_VIDATTACHED;
    const vcDisplay* current = GetDisplayListState()->currentDisplay;
    if (d->hardwareDoubleBuffer || (current && current->secondHardwareBuffer)) return ERR_HWDBFREEDISP;
    // 0x14 holds CLOSE_FREEBACKFILL and lacks CLOSE_REOPEN, so the brushes and the backfill
    // objects go with the window.
    return CloseDisplayWindow(L, d, nullptr, 0x14);
}

vcErrorCode DeleteDisplay(vcState* L, vcObjectId id, int reportMissing) {
    vcDisplay* d;
    if (vcErrorCode err = FindDisplayById(id, &d)) return reportMissing ? err : 0;
    if (d == GetDisplayListState()->currentDisplay) return ERR_FREEADISPLAY;
    if (HasAsyncDrawOnDisplay(d)) return ERR_ADFFREEDISP;
    if (d->callbacks) return ERR_SATFREEDISP;
    if (IsVideoPlayingOnDisplay(d, 1, 0)) return ERR_VIDATTACHED;
    if (d->state != DISPSTATE_CLOSED)
        if (vcErrorCode err = CloseDisplayWindow(L, d, nullptr, 0x14)) return err;
    // Unlinked before anything is freed, so that a walk of the list cannot reach a half-freed
    // record.
    LockDisplayList();
    UnlinkObjectFromList(&GetDisplayListState()->displayList, d);
    UnlockDisplayList();
    ForgetEventOwner(d);
    if (vcDispatchState* s = GetDispatchState(); s && s->displayCursor == d) s->displayCursor = NextDisplay(d);
    FreeDisplayRecord(L, d, 0);
    return 0;
}

void FreeDisplayResources(vcState* L, vcDisplay* d, int atShutdown) {
    // A borrowed picture, such as a backfill display's, has ownBGPic 0 and is just forgotten.
    if (d->ownBGPic && d->bgpic && !atShutdown) DeleteBGPic(L, GetObjectHeaderId(d->bgpic), 0);
    d->bgpic = nullptr;
    d->ownBGPic = 0;
    FreeDisplayBGBuffers(d);
    FreeBitMapSlot(&d->presentBitMap, FreeColorBitMap);
    FreeBitMapSlot(&d->backBuffer, FreeColorBitMap);
    FreeBitMapSlot(&d->shapeMask, FreeMask);
    FreeBitMapSlot(&d->shapeAlpha, FreeAlphaChannel);
    FreeHostMem(d->placement);
    d->placement = nullptr;
    d->placementLength = 0;
    if (!HasDisplayAdapter()) X11FreeWindowRecord(d);
    // Clearing a handler slot needs the state, so without one the slots are left alone.
    if (L)
        for (vcHandlerSlot& slot : d->handlers) ClearHandlerSlot(L, &slot);
    FreeDisplayOutputRecords(d);
    FreePendingVideoFrames(d);
    if (d->displayLock) FreeMutex(d->displayLock);
    d->displayLock = nullptr;
    FreeDisplayCallbacks(d);
    FreeObjectDataEntries(L, d->dataList);
    d->dataList = nullptr;
}

vcErrorCode FreeAllDisplays(vcState* L) {
    FreeAllAsyncDraws(L);
    vcDisplayListState* s = GetDisplayListState();
    LockDisplayList();
    // Closing a full-screen display frees its backfill display: look again
    // from the head after each close.
    for (bool closed = true; closed;) {
        closed = false;
        for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
            if (d->state == DISPSTATE_CLOSED || d->isBackfill) continue;
            CloseDisplayWindow(L, d, nullptr, 0x1C);
            // A failing adapter leaves it open; it is freed all the same.
            d->state = DISPSTATE_CLOSED;
            closed = true;
            break;
        }
    }
    while (s->displayList) {
        auto* d = static_cast<vcDisplay*>(s->displayList);
        // The head moves on before its record is freed, since next lies inside that record.
        // Backfill displays still listed go here too.
        s->displayList = d->next;
        FreeDisplayRecord(L, d, 1);
    }
    // The current target belongs to the current display.
    s->currentDisplay = nullptr;
    GetBGPicState()->currentTarget = nullptr;
    UnlockDisplayList();
    FreeAllMenus(L);
    vcDisplayLifecycleState* life = GetDisplayLifecycleState();
    FreeBitMapSlot(&life->desktopGrab, FreeColorBitMap);
    FreeScaleCache();
    return 0;
}
