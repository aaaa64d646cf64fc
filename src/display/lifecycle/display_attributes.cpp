/*
 * Applies a script's table of settings to an existing display, and switches a display between
 * windowed and full-screen mode. The settings are parsed into a working copy, checked, and
 * committed to the live record together; a second copy keeps the old values. Comparing the live
 * record with that backup then decides whether the picture, the size, the window or just its title
 * and position must change. The order matters: picture first, then size, then window, because each
 * step reads what the one before left in the record.
 */
#include "display/lifecycle/display_attributes.h"

#include <cstring>
#include <memory>

#include "brush/bgpic_create.h"
#include "brush/bgpic_show.h"
#include "core/host/mutex_hold.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/vm/args.h"
#include "display/display_callbacks.h"
#include "display/display_options.h"
#include "display/display_routing.h"
#include "display/lifecycle/display_close.h"
#include "display/lifecycle/display_create.h"
#include "display/lifecycle/display_open.h"
#include "display/lifecycle/display_size.h"
#include "display/lifecycle/scale_mode.h"
#include "display/monitors.h"
#include "display/present/refresh.h"
#include "display/x11/x11_connection.h"
#include "media/video/video_list.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/double_buffer.h"
#include "scene/layer_lookup.h"
#include "scene/output_selection.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// A copy is raw host memory whose pointers are shared with the live display. Only the memory is
// given back; releasing what the pointers lead to would take it from the display.
struct HostFree {
    void operator()(vcDisplay* d) const { FreeHostMem(d); }
};
using DisplayCopy = std::unique_ptr<vcDisplay, HostFree>;

// The whole record, under the lock player threads append video frames
// with.
void CopyRecord(vcDisplay* to, const vcDisplay* from) {
    vcMutexHold hold(from->displayLock);
    std::memcpy(static_cast<void*>(to), from, sizeof(vcDisplay));
}

// Empty when the allocation fails, which the caller has to check before using the copy.
DisplayCopy CopyOf(const vcDisplay* d) {
    auto* copy = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 0));
    if (copy) CopyRecord(copy, d);
    return DisplayCopy(copy);
}

// The settings of a display: what SetDisplayAttributes may change. The
// rest of the record (window, bitmaps, locks, callbacks, handlers, input
// state, queued video frames) is never written back from a copy.
void CommitSettings(vcDisplay* to, const vcDisplay* from) {
    // A setting that the parser can change must be listed here, or its new value is lost with the
    // working copy. The bgpic pointer is left out on purpose: the caller stores it itself, because
    // a new picture needs the whole of SwitchBGPic.
    to->flags = from->flags;
    to->flags2 = from->flags2;
    std::memcpy(to->title, from->title, sizeof to->title);
    std::memcpy(to->xServer, from->xServer, sizeof to->xServer);
    to->fillStyle = from->fillStyle;
    to->fillColor = from->fillColor;
    to->gradient = from->gradient;
    to->textureBrush = from->textureBrush;
    to->textureX = from->textureX;
    to->textureY = from->textureY;
    to->x = from->x;
    to->y = from->y;
    to->width = from->width;
    to->height = from->height;
    std::memcpy(to->dragRegions, from->dragRegions, sizeof to->dragRegions);
    std::memcpy(to->dragRegionsGiven, from->dragRegionsGiven, sizeof to->dragRegionsGiven);
    std::memcpy(to->sizeRegions, from->sizeRegions, sizeof to->sizeRegions);
    std::memcpy(to->sizeRegionsGiven, from->sizeRegionsGiven, sizeof to->sizeRegionsGiven);
    to->dragRegionCount = from->dragRegionCount;
    to->sizeRegionCount = from->sizeRegionCount;
    to->hasDragRegions = from->hasDragRegions;
    to->hasSizeRegions = from->hasSizeRegions;
    to->autoScale = from->autoScale;
    to->layerScale = from->layerScale;
    to->smoothScale = from->smoothScale;
    to->borderLeft = from->borderLeft;
    to->borderTop = from->borderTop;
    to->borderRight = from->borderRight;
    to->borderBottom = from->borderBottom;
    to->scaleWidth = from->scaleWidth;
    to->scaleHeight = from->scaleHeight;
    to->scaleRatioX = from->scaleRatioX;
    to->scaleRatioY = from->scaleRatioY;
    to->orientation = from->orientation;
    to->menu = from->menu;
    to->monitor = from->monitor;
    to->displayMode = from->displayMode;
    to->screenWidth = from->screenWidth;
    to->screenHeight = from->screenHeight;
    to->screenDepth = from->screenDepth;
    to->desktop = from->desktop;
    to->backfill = from->backfill;
    to->monitorRelativeX = from->monitorRelativeX;
    to->monitorRelativeY = from->monitorRelativeY;
    to->realFullscreen = from->realFullscreen;
    to->coordScaling = from->coordScaling;
    to->scaleFactor = from->scaleFactor;
    to->baseScaleFactor = from->baseScaleFactor;
}

// Options whose change needs a new window.
constexpr uint32_t kReopenFlags = DISPFLAG_BORDERLESS | DISPFLAG_SIZEABLE | DISPFLAG_FIXED | DISPFLAG_NOHIDE |
                                  DISPFLAG_USEQUARTZ | DISPFLAG_NOCLOSE | DISPFLAG_KEEPPROPORTIONS |
                                  DISPFLAG_FITSCALE | DISPFLAG_KEEPSCREENON | DISPFLAG_HIDEFROMTASKBAR |
                                  DISPFLAG_HIDEOPTIONSMENU | DISPFLAG_NOHARDWARESCALE | DISPFLAG_MAXIMIZED;

bool Shaped(const vcBGPic* b) { return b && (b->mask || b->alpha); }

bool FillChanged(const vcDisplay* a, const vcDisplay* b) {
    // The gradient is compared byte for byte. That works for an untouched one because the working
    // copy began as a byte copy of the display.
    return a->fillStyle != b->fillStyle || a->fillColor != b->fillColor ||
           std::memcmp(&a->gradient, &b->gradient, sizeof a->gradient) != 0 || a->textureBrush != b->textureBrush ||
           a->textureX != b->textureX || a->textureY != b->textureY;
}

vcErrorCode Parse(vcState* L, int t, vcDisplay* work, int* scaleSizeGiven) {
    return ParseDisplayAttrTable(L, t, work, 0, scaleSizeGiven, nullptr);
}

// The working copy starts from the display with the picture's size.
void StartWork(vcDisplay* work, const vcDisplay* d) {
    CopyRecord(work, d);
    if (d->bgpic) {
        // With a scale mode on, the display's own width and height are the fitted size. Starting
        // from the picture's size lets the caller see a requested picture size as a difference
        // from the picture.
        work->width = d->bgpic->width;
        work->height = d->bgpic->height;
    }
}

// A bgpic made from a fill is filled again when its description changed.
vcErrorCode Refill(vcDisplay* d) {
    // The description goes into the picture before rendering, since RenderBackfill reads it from
    // there. The background buffers are set up again afterwards, from the newly filled picture.
    vcBGPic* b = d->bgpic;
    b->fill.type = d->fillStyle;
    b->fill.color = d->fillColor;
    b->fill.gradient = d->gradient;
    b->fill.textureBrush = d->textureBrush;
    b->fill.textureX = d->textureX;
    b->fill.textureY = d->textureY;
    if (vcErrorCode err = RenderBackfill(b->bitmap, &b->fill, b->width, b->height)) return err;
    return InitDisplayBGBuffers(d, b);
}

// Expects d->bgpic to point at the new picture already; previous is the one it replaced and may be
// null. Videos, double buffering and a selected output other than the display are ended before
// anything is rebuilt for the new picture.
vcErrorCode SwitchBGPic(vcState* L, vcDisplay* d, vcBGPic* previous) {
    StopVideosOnDisplay(L, d);
    if (d->doubleBufferActive || d->doubleBufferSuspended)
        if (vcErrorCode err = StopDoubleBuffering(L, d)) return err;
    if (d->outputKind != OUTPUTKIND_DISPLAY)
        if (vcErrorCode err = EndOutputSelection(L, d, 0)) return err;
    // Sprites shown on the picture before do not come back with it.
    FreeScreenEntries(d->bgpic);
    FreeAllAsyncDraws(L);
    ResetDrawLimits(d->drawLimits, d->bgpic->width);
    // The picture is shown without the clip region it had: the limits
    // above say so, and its size may have changed since it was set.
    d->bgpic->clipRegion = nullptr;
    if (d->shapeMask) FreeMask(d->shapeMask);
    if (d->shapeAlpha) FreeAlphaChannel(d->shapeAlpha);
    // Cleared before UpdateDisplayScale is given their addresses, so that the record holds no
    // pointers to the shapes just freed.
    d->shapeMask = d->shapeAlpha = nullptr;
    if (vcErrorCode err = UpdateDisplayScale(L, d, d->bgpic, &d->shapeMask, &d->shapeAlpha)) return err;
    if (vcErrorCode err = InitDisplayBGBuffers(d, d->bgpic)) return err;
    // The picture it showed fitted to the window gets its own size back.
    if (previous && d->layerScale)
        if (vcErrorCode err = SetSceneBGPicBitMaps(L, d, previous, 0)) return err;
    // Drawing must follow the display to its new picture before the old one can be deleted below,
    // or the current target would point at freed memory.
    if (GetDisplayListState()->currentDisplay == d) GetBGPicState()->currentTarget = d->bgpic;
    // A picture the display made under an automatic id is out of every
    // script's reach once the display lets go of it.
    if (d->ownBGPic && previous && previous->idPointer) DeleteBGPic(L, GetObjectHeaderId(previous), 0);
    // The mark belonged to the picture just replaced. Left set, it would have the next switch
    // delete a picture that the display did not make.
    d->ownBGPic = 0;
    // Pictures freed while they were shown go now.
    FreeDeferredBGPics(L);
    return 0;
}

vcErrorCode Reopen(vcState* L, vcDisplay* d, vcDisplay* backup) {
    // Both values are read before the close. The full-screen mark is put back after it, so the new
    // window is made with the state the old one had, whatever the close did to the record.
    const uint32_t active = d->active, full = d->fullscreenActive;
    if (vcErrorCode err = CloseDisplayWindow(L, d, backup, CLOSE_REOPEN | CLOSE_KEEPMODE)) return err;
    d->fullscreenActive = full;
    return RealizeDisplayWindow(L, d, int(active), 1);
}

// An open display that keeps its window: moved, resized, retitled.
vcErrorCode UpdateOpenWindow(vcDisplay* d, const vcDisplay* backup, bool sizeChanged) {
    int32_t mx = 0, my = 0, mw = 0, mh = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, &mx, &my, &mw, &mh)) return err;
    // Only a changed coordinate is resolved and moved by the monitor's origin: a resolved x of 100
    // on a monitor starting at 1920 becomes 2020. An unchanged one already includes the origin and
    // would get it twice. The sum is made in double and saturated, so it cannot wrap.
    const bool xChanged = d->x != backup->x, yChanged = d->y != backup->y;
    if (xChanged) d->x = ToInt32Saturated(double(ResolveSpecialX(d->x, d->width + d->frameHorizontal, mw, 0.0)) + mx);
    if (yChanged) d->y = ToInt32Saturated(double(ResolveSpecialY(d->y, d->height + d->frameVertical, mh, 0.0)) + my);
    if (sizeChanged) {
        if (vcErrorCode err = UpdateDisplayRegions(d, 0)) return err;
    } else {
        if (xChanged || yChanged)
            if (vcErrorCode err = MoveDisplayWindow(d)) return err;
        SetDefaultRegions(d);
    }
    if (std::strcmp(d->title, backup->title) != 0)
        if (vcErrorCode err = SetDisplayWindowTitle(d)) return err;
    if (d->menu != backup->menu && !d->fullscreenActive && !HasDisplayAdapter()) X11MenuChangedHook(d);
    return 0;
}

}  // namespace

vcErrorCode SetDisplayAttributesWorker(vcState* L, int t, vcDisplay* d, int noRefresh) {
    // The backup keeps the values from before the call for the comparisons further down, while
    // work takes the parsed ones. Both free themselves on every return.
    DisplayCopy backup = CopyOf(d), work = CopyOf(d);
    if (!backup || !work) return ERR_MEM;
    StartWork(work.get(), d);
    int scaleSizeGiven = 0;
    if (vcErrorCode err = Parse(L, t, work.get(), &scaleSizeGiven)) return err;
    // A scale mode switched off (also over to the other mode): back to the
    // picture's own size first, with the picture no longer fitted.
    if (d->scaleWidth && ((d->autoScale && !work->autoScale) || (d->layerScale && !work->layerScale))) {
        // The display is put back to unscaled coordinates before its picture's own size is
        // applied.
        d->coordScaling = 0;
        d->scaleFactor = d->baseScaleFactor = 1.0;
        const int32_t w = d->bgpic ? PictureWidthOf(d->bgpic) : d->width;
        const int32_t h = d->bgpic ? PictureHeightOf(d->bgpic) : d->height;
        if (vcErrorCode err = ApplyDisplaySize(L, d, 0, 0, w, h, int32_t(d->smoothScale), 0, 0, 0x12)) return err;
        // The display has just changed, so the first parse describes an outdated record; the copy
        // is taken afresh and the table read into it again. The backup is not renewed, so the
        // later comparisons still count this step as a change.
        StartWork(work.get(), d);
        scaleSizeGiven = 0;
        if (vcErrorCode err = Parse(L, t, work.get(), &scaleSizeGiven)) return err;
    }
    vcDisplay* w = work.get();
    bool scaledChanged = false;
    if (!ScaleModeOn(w)) {
        // A nonzero scaleWidth is what marks a fitted picture in the test above, so it must not
        // outlive the scale mode.
        w->scaleWidth = w->scaleHeight = 0;
        w->borderLeft = w->borderTop = w->borderRight = w->borderBottom = 0;
    } else {
        // Without a size in the table a mode that stays on keeps its present scaled size, which
        // also makes the comparison below find no change.
        if (ScaleModeOn(d) && !scaleSizeGiven) {
            w->scaleWidth = d->scaleWidth;
            w->scaleHeight = d->scaleHeight;
        }
        scaledChanged = w->scaleWidth != d->scaleWidth || w->scaleHeight != d->scaleHeight;
    }
    vcBGPic* previous = d->bgpic;
    // The display's own picture goes with the switch: ask before.
    const bool previousShaped = Shaped(previous);
    const bool switched = w->bgpic != previous;
    vcBGPic* shown = w->bgpic;
    // Saved now because width and height of the working copy may be overwritten with the window's
    // size below, while the resize further down needs the picture's.
    const int32_t pictureW = w->width, pictureH = w->height;
    const bool needResize = shown && (pictureW != shown->width || pictureH != shown->height);
    if (switched && w->coordScaling && shown) {
        // The scaled size follows the new picture: 640 wide at a factor of 1.5 gives 960.
        w->scaleWidth = ToInt32Saturated(double(shown->width) * w->scaleFactor);
        w->scaleHeight = ToInt32Saturated(double(shown->height) * w->scaleFactor);
    }
    if (ScaleModeOn(w) && w->scaleWidth && w->scaleHeight) {
        // From here the working copy holds the window's size instead of the picture's. For a 640
        // wide picture shown 1280 wide, 1280 goes back in, so that committing does not record the
        // window as 640.
        w->width = scaledChanged ? w->scaleWidth : d->width;
        w->height = scaledChanged ? w->scaleHeight : d->height;
    }
    // Has to be asked before the commit, after which both records agree. A newly chosen picture
    // keeps its own fill, and one that is not a pure fill is not painted over.
    const bool fillChanged = !switched && shown && shown->fill.pureFill && FillChanged(w, d);
    // Layer scaling draws through layers: it switches them on, or is
    // refused as EnableLayers would be, before anything changes.
    if (w->layerScale)
        if (vcErrorCode err = CheckLayerModeSwitch(d)) return err;

    // From here the settings are live and an error return does not undo them. Changes can now be
    // found only by comparing with the backup.
    CommitSettings(d, w);
    d->windowPlacementSaved = 0;
    // The exclusive or leaves the flag set only when it was switched on or off.
    if ((backup->flags ^ d->flags) & DISPFLAG_BORDERLESS)
        if (vcErrorCode err = UpdateWindowFrameSizes(d)) return err;
    if (switched) {
        d->bgpic = shown;
        if (vcErrorCode err = SwitchBGPic(L, d, previous)) return err;
    }
    if (fillChanged)
        if (vcErrorCode err = Refill(d)) return err;
    // Read before the resizing, which is passed positions of its own; the tests for
    // DISPLAY_NOTGIVEN below need what the table left.
    const int32_t givenX = d->x, givenY = d->y;
    if (needResize) {
        // A position that did not change is replaced by centring when the picture gets a new size;
        // a newly given one is kept.
        const int32_t x = givenX == backup->x ? DISPLAY_CENTER : givenX;
        const int32_t y = givenY == backup->y ? DISPLAY_CENTER : givenY;
        if (vcErrorCode err = ApplyDisplaySize(L, d, x, y, pictureW, pictureH, int32_t(d->smoothScale), 0, 0, 0x13))
            return err;
    }
    // A new scaled size along with a new picture size fits the new picture
    // to it, as the two asked one after the other do.
    if (scaledChanged) {
        if (vcErrorCode err =
                ApplyDisplaySize(L, d, 0, 0, d->scaleWidth, d->scaleHeight, int32_t(d->smoothScale), 0, 0, 0x12))
            return err;
    }
    const bool sizeChanged = d->width != backup->width || d->height != backup->height;
    // Without a position the window stays where it was, unless its size changed: then it is
    // centred.
    if (givenX == DISPLAY_NOTGIVEN) d->x = sizeChanged ? DISPLAY_CENTER : backup->x;
    if (givenY == DISPLAY_NOTGIVEN) d->y = sizeChanged ? DISPLAY_CENTER : backup->y;

    if (d->state == DISPSTATE_OPEN) {
        // A shaped picture, old or new, needs a new window when the picture was exchanged or its
        // size differs from the display's former size. The old picture's answer was stored earlier
        // because the switch may have deleted it.
        const bool shapeChanged = (previousShaped || Shaped(d->bgpic)) &&
                                  (switched || (d->bgpic && (d->bgpic->width != backup->width ||
                                                             d->bgpic->height != backup->height)));
        const bool reopen = ((backup->flags ^ d->flags) & kReopenFlags) ||
                            std::strcmp(backup->xServer, d->xServer) != 0 || shapeChanged;
        if (reopen) {
            if ((backup->flags ^ d->flags) & DISPFLAG_BORDERLESS && d->x == backup->x && d->y == backup->y) {
                // The picture stays where it was on the screen.
                const int32_t sign = (d->flags & DISPFLAG_BORDERLESS) ? 1 : -1;
                // Uses the backup's frame sizes, as the display's own were already updated for the
                // new style. Removing a frame with frameLeft 4 moves x from 100 to 104.
                d->x += sign * backup->frameLeft;
                d->y += sign * backup->frameTop;
            }
            if (d->monitor > 0) {
                if (d->x != backup->x) d->monitorRelativeX = 1;
                if (d->y != backup->y) d->monitorRelativeY = 1;
            }
            if (vcErrorCode err = Reopen(L, d, backup.get())) return err;
        } else {
            if (vcErrorCode err = UpdateOpenWindow(d, backup.get(), sizeChanged)) return err;
            if (!noRefresh)
                if (vcErrorCode err = RefreshDisplay(L, d, 0)) return err;
        }
        // The marks hold for this one change; left set, they would still be there for a later one
        // that gave no position.
        d->monitorRelativeX = d->monitorRelativeY = 0;
        return 0;
    }
    if (d->state == DISPSTATE_MINIMIZED) {
        // Nothing shows while hidden, but the window keeps the display's
        // size and place: shown again, it shows the whole picture.
        if (vcErrorCode err = UpdateOpenWindow(d, backup.get(), sizeChanged)) return err;
        d->monitorRelativeX = d->monitorRelativeY = 0;
    }
    // Minimized and closed displays get here, open ones have returned above. With callbacks
    // present they are still told their size and refreshed.
    if (d->callbacks) {
        NotifyDisplaySizeChanged(d, d->width, d->height);
        if (!noRefresh)
            if (vcErrorCode err = RefreshDisplay(L, d, 0)) return err;
    }
    return 0;
}

vcErrorCode ChangeDisplayMode(vcState* L, vcDisplay* d, int32_t mode, int32_t screenWidth, int32_t screenHeight,
                              int tableIndex) {
    if (d->state == DISPSTATE_CLOSED) return ERR_CLOSEDDISPLAY;
    if (mode != DISPMODE_WINDOWED && mode != DISPMODE_FULLSCREEN) return ERR_WRONGUSAGE;
    const bool full = d->fullscreenActive || d->fakeFullscreen;
    // Windowed to windowed has nothing to do. Full screen to full screen goes on, as the monitor,
    // the backfill or the screen size may differ.
    if (mode == DISPMODE_WINDOWED && !full) return 0;
    uint32_t openFlags = OPEN_CHANGEMODE;
    const int32_t previousMonitor = d->monitor;
    // A tableIndex of 0 means that there are no options to read.
    if (tableIndex) {
        bool moved;
        if (vcErrorCode err = ReadMonitorOption(L, tableIndex, d, &moved)) return err;
        if (moved && d->fullscreenActive) {
            openFlags |= OPEN_MONITORCHANGED;
            // Stored plus one, so monitor 0 is recorded as 1.
            d->previousMonitor = previousMonitor + 1;
        }
        if (vcErrorCode err = ReadBackfillTable(L, d, tableIndex)) return err;
    }
    // Taken before the new mode is written, for the restore after a failed opening.
    const int32_t savedW = d->screenWidth, savedH = d->screenHeight;
    const uint32_t savedMode = d->displayMode;
    if (mode == DISPMODE_FULLSCREEN) {
        // Comes before the checks, so that they see the resolved size. The screen must hold the
        // whole display: one of 800 x 600 is refused on a 640 x 480 screen.
        if (vcErrorCode err = ResolveNative(d, &screenWidth, &screenHeight)) return err;
        if (screenWidth < 1 || screenHeight < 1 || screenWidth < d->width || screenHeight < d->height)
            return ERR_WRONGUSAGE;
        d->screenWidth = screenWidth;
        d->screenHeight = screenHeight;
    }
    d->displayMode = uint32_t(mode);
    const vcErrorCode err = OpenDisplayWindow(L, d, openFlags);
    // Only a display that ended up closed gets its old mode back. After an error that leaves it in
    // another state, the new mode and screen size remain in the record.
    if (err && d->state == DISPSTATE_CLOSED) {
        // The old mode is what a later open starts from.
        d->displayMode = savedMode;
        d->screenWidth = savedW;
        d->screenHeight = savedH;
    }
    return err;
}
