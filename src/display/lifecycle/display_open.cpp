/*
 * Opens display windows and moves them between windowed and full-screen modes. OpenDisplayWindow
 * does the main work in a fixed order: settle mode and screen size, close the old window on a mode
 * change, switch the screen mode, prepare the first display, build the backfill, place the window
 * and realize it. RealizeDisplayWindow also opens the backfill's window, before the display's own.
 * OpenStartupDisplays and OpenDisplayById lead into this path, and the shared lifecycle state
 * carries the startup record and tells whether the first preparation was reached. Errors after a
 * mode switch must go through the local fail step.
 */
#include "display/lifecycle/display_open.h"

#include <cstdio>
#include <cstring>

#include "brush/bgpic_create.h"
#include "brush/brush_hardware.h"
#include "brush/sprite/sprite.h"
#include "core/applet/applet.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/host/console.h"
#include "core/runtime/console.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/startup.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "display/display_options.h"
#include "display/display_routing.h"
#include "display/lifecycle/backfill_objects.h"
#include "display/lifecycle/display_close.h"
#include "display/lifecycle/display_create.h"
#include "display/lifecycle/display_lifecycle_state.h"
#include "display/lifecycle/display_size.h"
#include "display/lifecycle/scale_mode.h"
#include "display/monitors.h"
#include "display/present/refresh.h"
#include "display/requesters.h"
#include "display/x11/display_modes.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_window.h"
#include "media/anim/anim_list.h"
#include "media/video/video_display.h"
#include "platform/x11/window_icon.h"
#include "scene/bgpic.h"
#include "scene/bgpic_bitmaps.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

vcDisplayLifecycleState* GetDisplayLifecycleState() {
    static vcDisplayLifecycleState state;
    return &state;
}

namespace {

constexpr int32_t MSG_PREPARINGDISPLAY = 99;
constexpr int32_t MSG_SELECTMODE = 288;
constexpr int32_t MSG_ANDACTION = 372;
constexpr int32_t MSG_MODEBUTTONS = 792;

using vcAdapterOpenDisplayFn = void* (*)(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                         uint32_t flags, vcTagItem* tags);

// The flags go with the position: they make RealizeDisplayWindow add the monitor's origin, so the
// window centres on its own monitor instead of the first one.
void Centre(vcDisplay* d) {
    d->x = d->y = DISPLAY_CENTER;
    d->monitorRelativeX = d->monitorRelativeY = 1;
}

// Mode ASK: the answer picks the mode, Cancel ends the run.
vcErrorCode AskForMode(vcState* L, vcDisplay* d) {
    int32_t choice = 0;
    if (vcErrorCode err = ShowSystemRequester(L, d, d->title, GetMessageText(MSG_SELECTMODE),
                                              GetMessageText(MSG_MODEBUTTONS), REQICON_QUESTION, 0, &choice))
        return err;
    // Answer 3 leads on to ChooseScreenMode, which OpenDisplayWindow tries right after this.
    // Anything outside 1 to 3, the initial 0 included, counts as Cancel.
    switch (choice) {
    case 1: d->displayMode = DISPMODE_FULLSCREEN; return 0;
    case 2: d->displayMode = DISPMODE_WINDOWED; return 0;
    case 3: d->displayMode = DISPMODE_MODEREQUESTER; return 0;
    default: return ERR_USERABORT;
    }
}

// Mode MODEREQUESTER: one of the monitor's modes as the screen size.
vcErrorCode ChooseScreenMode(vcState* L, vcDisplay* d) {
    vcDisplayMode* modes = nullptr;
    int32_t count = 0;
    if (vcErrorCode err = GetDisplayModeList(d, &modes, &count)) return err;
    // "%dx%d" texts, each ended by a zero byte, and an empty one at the end.
    char* choices = static_cast<char*>(AllocHostMem(size_t(count) * 24 + 1, 1));
    if (!choices) {
        FreeHostMem(modes);
        return ERR_MEM;
    }
    char* p = choices;
    int32_t preselected = -1;
    for (int32_t i = 0; i < count; ++i) {
        // 24 bytes cover the longest entry: two 32-bit numbers of up to 11 characters, the x and
        // the zero byte. p steps over that zero, so "1920x1080" moves it by 10.
        p += std::snprintf(p, 24, "%dx%d", modes[i].width, modes[i].height) + 1;
        if (preselected < 0 && modes[i].width >= d->width && modes[i].height >= d->height) preselected = i;
    }
    int32_t choice = -1;
    vcErrorCode err = ShowListRequester(L, d, d->title, GetMessageText(MSG_SELECTMODE), choices,
                                        preselected < 0 ? 0 : preselected, 0, &choice);
    // The untouched -1 and indexes past the list end as an abort, so modes[choice] below stays
    // within the array.
    if (!err && (choice < 0 || choice >= count)) err = ERR_USERABORT;
    if (!err) {
        d->screenWidth = modes[choice].width;
        d->screenHeight = modes[choice].height;
        d->displayMode = DISPMODE_FULLSCREEN;
    }
    FreeHostMem(choices);
    FreeHostMem(modes);
    return err;
}

// The screen size of a full-screen mode: the monitor's where none was
// given; a framed window that fits only without its frame loses it.
vcErrorCode SettleScreenSize(vcDisplay* d) {
    if (!d->frameSizesKnown || !d->screenWidth || !d->screenHeight)
        if (vcErrorCode err = UpdateWindowFrameSizes(d)) return err;
    if (!d->screenWidth || !d->screenHeight) {
        int32_t mw = 0, mh = 0;
        if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &mw, &mh)) return err;
        if (!d->screenWidth) d->screenWidth = mw;
        if (!d->screenHeight) d->screenHeight = mh;
    }
    const int64_t framedW = int64_t(d->width) + d->frameHorizontal, framedH = int64_t(d->height) + d->frameVertical;
    if (framedW > d->screenWidth || framedH > d->screenHeight) {
        // Example: 800 x 600 with a frame of 10 and 30 needs 810 x 630 and misses an 800 x 600
        // screen, but fits it without the frame. The border goes and the frame sizes are measured
        // again for the new flag.
        if (!(d->flags & DISPFLAG_BORDERLESS) && d->width <= d->screenWidth && d->height <= d->screenHeight) {
            d->flags |= DISPFLAG_BORDERLESS;
            if (vcErrorCode err = UpdateWindowFrameSizes(d)) return err;
        } else {
            // Just the dimension that is too small is given up and then taken from the window:
            // 1000 x 700 without a frame on 800 x 720 asks for 1000 x 720.
            if (framedW > d->screenWidth) d->screenWidth = 0;
            if (framedH > d->screenHeight) d->screenHeight = 0;
        }
    }
    if (!d->screenWidth) d->screenWidth = d->width + d->frameHorizontal;
    if (!d->screenHeight) d->screenHeight = d->height + d->frameVertical;
    return 0;
}

// Another display (not a backfill) full screen on the display's monitor.
bool MonitorTaken(const vcDisplay* d) {
    for (vcDisplay* o = FirstDisplay(); o; o = NextDisplay(o))
        if (o != d && !o->isBackfill && o->fullscreenActive && o->monitor == d->monitor) return true;
    return false;
}

vcErrorCode MonitorInUse(const vcDisplay* d) {
    SetErrorArgIndex(d->monitor + 1);
    return ERR_MONITORFULLSCREEN;
}

// The backfill display around the full-screen display.
vcErrorCode MakeBackfillDisplay(vcState* L, vcDisplay* d, int32_t titleHeight) {
    vcBGPic* picture = nullptr;
    if (vcErrorCode err = FindBGPicById(L, d->backfillBGPicId, &picture, 0)) return err;
    vcDisplay* b = nullptr;
    if (vcErrorCode err = CreateBackfillDisplay(L, d, picture, titleHeight, &b)) return err;
    // These copies give the backfill its owner's full-screen state; isBackfill keeps MonitorTaken
    // and CloseDisplayWindow from counting it as another full-screen display.
    b->fullscreenActive = d->fullscreenActive;
    b->fakeFullscreen = d->fakeFullscreen;
    d->backfillDisplayId = GetObjectHeaderId(b);
    return 0;
}

// Where the window goes on a mode change: back to the saved windowed
// place, or centred full screen (saving the windowed place it had on
// entry first).
struct WindowPlace {
    int32_t x, y;
    uint32_t flags;
};

void PlaceForModeChange(vcDisplay* d, bool toFull, bool wasFull, const WindowPlace& entry) {
    if (!toFull) {
        // The saved position is used as it stands: the relative flags are cleared so that
        // RealizeDisplayWindow adds no monitor origin to it. A display with nothing saved, such as
        // one that began in full screen, is centred and loses the borderless and fixed flags.
        if (d->windowPlacementSaved) {
            d->x = d->savedWindowX;
            d->y = d->savedWindowY;
            d->flags = d->savedWindowFlags;
            d->windowPlacementSaved = 0;
            d->monitorRelativeX = d->monitorRelativeY = 0;
        } else {
            Centre(d);
            d->flags &= ~(DISPFLAG_BORDERLESS | DISPFLAG_FIXED);
        }
    } else {
        // Going from full screen to full screen keeps the earlier save, or the way back to the
        // window would be lost. The entry values are used because the steps before may have
        // changed the flags, for example by adding DISPFLAG_BORDERLESS.
        if (!wasFull) {
            d->savedWindowX = entry.x;
            d->savedWindowY = entry.y;
            d->savedWindowFlags = entry.flags;
            d->windowPlacementSaved = 1;
        }
        Centre(d);
        d->flags = (d->flags | DISPFLAG_BORDERLESS | DISPFLAG_FIXED) & ~DISPFLAG_SIZEABLE;
    }
    d->active = 1;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Rounded(double v) { return ToInt32Saturated(v < 0 ? v - 0.5 : v + 0.5); }

void ScaleRegions(vcDisplay* d) {
    // Scaling starts from the given regions, not from the last result, so reopening a window does
    // not apply the ratio twice: x 100 at 1.5 is 150 after each open. The whole region is copied
    // first to carry over whatever is not scaled.
    auto scale = [d](const vcDisplayRegion* given, vcDisplayRegion* used, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            used[i] = given[i];
            used[i].x = Rounded(given[i].x * d->scaleRatioX);
            used[i].y = Rounded(given[i].y * d->scaleRatioY);
            used[i].width = Rounded(given[i].width * d->scaleRatioX);
            used[i].height = Rounded(given[i].height * d->scaleRatioY);
        }
    };
    if (d->hasDragRegions) scale(d->dragRegionsGiven, d->dragRegions, d->dragRegionCount);
    if (d->hasSizeRegions) scale(d->sizeRegionsGiven, d->sizeRegions, d->sizeRegionCount);
}

vcErrorCode OpenAdapterWindow(vcState* L, vcDisplay* d, int32_t monitor) {
    uint32_t answer1 = 0, answer2 = 0;
    // At most 12 tags are added below, so zeroed entries remain after the last one. answer1 and
    // answer2 are locals, so their addresses hold just for the open call.
    vcTagItem tags[16] = {};
    int n = 0;
    auto tag = [&](uint32_t t, uintptr_t v) { tags[n++] = {t, v}; };
    tag(1, uintptr_t(d->bgpic ? d->bgpic->width : d->width));
    tag(2, uintptr_t(d->bgpic ? d->bgpic->height : d->height));
    tag(3, reinterpret_cast<uintptr_t>(&answer1));
    tag(4, reinterpret_cast<uintptr_t>(&answer2));
    tag(5, reinterpret_cast<uintptr_t>(L));
    tag(6, uintptr_t(monitor));
    if (d->fullscreenActive) {
        tag(7, uintptr_t(d->screenWidth));
        tag(8, uintptr_t(d->screenHeight));
        tag(9, uintptr_t(d->screenDepth));
    }
    if (d->scaleWidth && d->scaleHeight) {
        tag(10, uintptr_t(d->scaleWidth));
        tag(11, uintptr_t(d->scaleHeight));
    }
    tag(12, uintptr_t(d->smoothScale));
    void* handle = CallDisplayAdapter<vcAdapterOpenDisplayFn>(DISPLAYENTRY_OPENDISPLAY, d->title, d->x, d->y, d->width,
                                                               d->height, AdapterWindowFlags(d), tags);
    if (!handle) return ERR_WINDOW;
    d->windowHandle = handle;
    if (answer1) d->adapterRefreshFlag = 1;
    if (answer2) d->adapterTransitionFlag = 1;
    return 0;
}

bool PointerShown(const vcDisplay* d) {
    // DISPFLAG_HIDEPOINTER counts just in the three full-screen states, so a windowed display with
    // it still shows the pointer; pointerHidden hides it in both cases.
    const bool full = d->fullscreenActive || d->fakeFullscreen || d->fullscreenScale;
    return !((d->flags & DISPFLAG_HIDEPOINTER) && full) && !d->pointerHidden;
}

int32_t RunMainChunk(vcState* L) { return ProtectedCall(L, 0, 0, 0); }

bool Quiet(const vcStartup* startup) { return startup && startup->quiet; }

// A window needs its X server unless an adapter shows it; without one the
// connection's own error says so.
vcErrorCode RequireXServer(const vcDisplay* d) {
    if (HasDisplayAdapter()) return 0;
    vcX11Connection* connection = nullptr;
    return X11OpenConnection(d->xServer, &connection);
}

}  // namespace

vcErrorCode RealizeDisplayWindow(vcState* L, vcDisplay* d, int active, int restore) {
    if (vcErrorCode err = RequireXServer(d)) return err;
    int32_t mx = 0, my = 0, mw = 0, mh = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, &mx, &my, &mw, &mh)) return err;
    // Must come before the frame is measured, since a picture with a mask or alpha makes the
    // window borderless, and the position below is resolved with the frame included.
    if (d->bgpic && (d->bgpic->mask || d->bgpic->alpha)) d->flags |= DISPFLAG_BORDERLESS;
    if (vcErrorCode err = UpdateWindowFrameSizes(d)) return err;
    if (ScaleModeOn(d) && d->scaleWidth && d->scaleHeight) ScaleRegions(d);
    const bool otherMonitor = d->monitor > 0;
    const int32_t x = ResolveSpecialX(d->x, d->width + d->frameHorizontal, mw, 0.0);
    const int32_t y = ResolveSpecialY(d->y, d->height + d->frameVertical, mh, 0.0);
    // On a monitor other than the first, a relative position gets the monitor's origin: x 100 on a
    // monitor starting at 1920 becomes 2020. The flags are then cleared, as a reopen would add the
    // origin a second time.
    d->x = otherMonitor && d->monitorRelativeX ? ToInt32Saturated(double(x) + mx) : x;
    d->y = otherMonitor && d->monitorRelativeY ? ToInt32Saturated(double(y) + my) : y;
    d->monitorRelativeX = d->monitorRelativeY = 0;
    SetDefaultRegions(d);
    if (HasDisplayAdapter()) {
        if (vcErrorCode err = OpenAdapterWindow(L, d, d->monitor)) return err;
    } else {
        const vcBitMap* mask = d->shapeMask ? d->shapeMask : (d->bgpic ? d->bgpic->mask : nullptr);
        const vcBitMap* alpha = d->shapeAlpha ? d->shapeAlpha : (d->bgpic ? d->bgpic->alpha : nullptr);
        if (vcErrorCode err = X11OpenWindow(d, active, mask, alpha)) return err;
        ResumeDisplayVideos(d);
        d->hasShape = alpha != nullptr;
    }
    // Undoes DetachHardwareBrushes, which a close with CLOSE_REOPEN ran; the brushes live with the
    // window, so this waits until it is open.
    if (restore)
        if (vcErrorCode err = RestoreHardwareBrushes(d)) return err;
    d->active = active ? 1 : 0;
    d->state = DISPSTATE_OPEN;
    ShowHideDisplayPointer(d, PointerShown(d) ? 1 : 0);
    const vcErrorCode err = RefreshDisplay(L, d, 128);
    GetSysTime(&d->lastFrameTime);
    return err;
}

vcErrorCode OpenDisplayWindow(vcState* L, vcDisplay* d, uint32_t openFlags) {
    const bool adapter = HasDisplayAdapter();
    const bool modeChange = openFlags & OPEN_CHANGEMODE;
    const bool monitorChanged = openFlags & OPEN_MONITORCHANGED;
    const bool wasFull = d->fullscreenActive;
    const WindowPlace entry{d->x, d->y, d->flags};  // what a switch to full screen saves
    // A toggle asks for the other mode at the display's size.
    if ((openFlags & OPEN_TAKEMONITOR) && d->requestedMode) {
        d->displayMode = d->requestedMode;
        d->screenWidth = d->requestedWidth;
        d->screenHeight = d->requestedHeight;
        d->requestedMode = 0;
    }
    if (d->desktop) {
        if (adapter) return ERR_DISPLAYADAPTERSUPPORT;
        if (ScaleModeOn(d)) return ERR_DDAUTOSCALE;
        d->displayMode = DISPMODE_WINDOWED;
        d->flags = DISPFLAG_BORDERLESS | DISPFLAG_FIXED | DISPFLAG_NOMODESWITCH | DISPFLAG_NOHIDE | DISPFLAG_ACTIVE |
                   DISPFLAG_ALWAYSONTOP | (d->flags & (DISPFLAG_DISABLEBLANKER | DISPFLAG_USEQUARTZ));
    }
    if (d->displayMode == DISPMODE_ASK)
        if (vcErrorCode err = AskForMode(L, d)) return err;
    if (d->displayMode == DISPMODE_MODEREQUESTER)
        if (vcErrorCode err = ChooseScreenMode(L, d)) return err;
    if (ScaleModeOn(d) && (d->flags & DISPFLAG_FITSCALE) && d->displayMode == DISPMODE_FULLSCREEN &&
        !d->screenWidth && !d->screenHeight)
        if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &d->screenWidth, &d->screenHeight)) return err;
    if (d->displayMode == DISPMODE_FAKEFULLSCREEN) {
        d->fakeFullscreen = 1;
        d->flags |= DISPFLAG_BORDERLESS | DISPFLAG_FIXED;
    } else {
        // On a mode change the old fakeFullscreen value has to survive until the window is closed,
        // because the test for a change between two windowed modes reads it; the flags are then
        // set by PlaceForModeChange.
        if (!modeChange) d->fakeFullscreen = 0;
        if (d->displayMode == DISPMODE_FULLSCREEN && !modeChange) d->flags |= DISPFLAG_BORDERLESS | DISPFLAG_FIXED;
    }
    const bool toFull = d->displayMode == DISPMODE_FULLSCREEN;
    if (toFull)
        if (vcErrorCode err = SettleScreenSize(d)) return err;

    // A local copy, so that the default backfill chosen here does not become the display's own
    // option. Full screen without a backfill gets kind 1 with start colour 0; adapters, desktop
    // displays and backfill displays get none.
    vcBackfillOptions backfill = d->backfill;
    if (adapter || d->desktop || d->isBackfill) {
        backfill.kind = 0;
    } else if ((toFull || d->fakeFullscreen) && backfill.kind == 0) {
        backfill.kind = 1;
        backfill.startColor = 0;
        backfill.hideTitleBar = 1;
    }

    if (modeChange) {
        if (toFull && wasFull) {
            int32_t mw = 0, mh = 0;
            if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &mw, &mh)) return err;
            if (mw == d->screenWidth && mh == d->screenHeight && !monitorChanged) return 0;
        }
        if (!toFull && !wasFull && !d->fakeFullscreen) return 0;
        // A toggle goes full screen on the monitor the window is on now. The refusal for a taken
        // monitor comes before the window is closed, so a refused change keeps it open.
        if (toFull && (openFlags & OPEN_TAKEMONITOR)) d->monitor = FindMonitorOfDisplay(d);
        else if (!adapter && toFull && MonitorTaken(d)) return MonitorInUse(d);
        // The screen mode is kept across the reopen, except when the monitor changes: then closing
        // restores the mode of the monitor being left.
        uint32_t closeFlags = CLOSE_REOPEN | (monitorChanged ? 0u : uint32_t(CLOSE_KEEPMODE));
        if (!adapter && !toFull) closeFlags |= 0x10;
        if (d->state != DISPSTATE_CLOSED)
            if (vcErrorCode err = CloseDisplayWindow(L, d, nullptr, closeFlags)) return err;
        FreeBackfillObjects(L, d);
        // CloseDisplayWindow cleared this although CLOSE_KEEPMODE left the mode switched; it is
        // set again so the record matches the screen.
        if (toFull && wasFull && !monitorChanged) d->fullscreenActive = 1;
        // Reset after the close, which needed it to find the monitor to restore.
        if (monitorChanged) d->previousMonitor = 0;
        if (d->displayMode != DISPMODE_FAKEFULLSCREEN) d->fakeFullscreen = 0;
    } else if (!adapter && toFull && MonitorTaken(d)) {
        return MonitorInUse(d);
    }

    bool switched = false;
    if (adapter) {
        d->fullscreenActive = toFull;
    } else if (toFull) {
        if (vcErrorCode err = X11SwitchDisplayMode(d, d->screenWidth, d->screenHeight)) return err;
        d->fullscreenActive = 1;
        switched = true;
    } else if (modeChange) {
        if (wasFull) X11RestoreDisplayMode(d);
        d->fullscreenActive = 0;
    }
    // Undoes just a mode switch made in this call; a later error return that bypasses it would
    // leave the screen in the wrong mode.
    auto fail = [&](vcErrorCode err) {
        if (switched) X11RestoreDisplayMode(d);
        if (switched) d->fullscreenActive = 0;
        return err;
    };

    if (openFlags & OPEN_FIRSTWINDOW) {
        // The window needs its X server: asked before the display counts as
        // prepared, so "Preparing display" never says done without one.
        if (vcErrorCode err = RequireXServer(d)) return fail(err);
        if (vcErrorCode err = PrepareFirstDisplay(L, GetDisplayLifecycleState()->startup, d, &backfill))
            return fail(err);
    }
    if (backfill.kind) {
        int32_t titleHeight = 0;
        // The picture has to exist before MakeBackfillDisplay, which looks it up by the id stored
        // in the display. A failure frees the partial set, which works because FreeBackfillObjects
        // skips unset ids.
        if (vcErrorCode err = CreateBackfillObjects(L, d, &backfill, &titleHeight)) {
            FreeBackfillObjects(L, d);
            return fail(err);
        }
        if (vcErrorCode err = MakeBackfillDisplay(L, d, titleHeight)) {
            FreeBackfillObjects(L, d);
            return fail(err);
        }
    }
    if (modeChange) PlaceForModeChange(d, toFull || d->fakeFullscreen, wasFull, entry);
    // The backfill window opens first and inactive, so the display's own window comes after it
    // with its own active setting.
    if (vcDisplay* b = d->backfillDisplayId.pointer ? FindListedDisplay(d->backfillDisplayId) : nullptr)
        if (vcErrorCode err = RealizeDisplayWindow(L, b, 0, 1)) {
            FreeBackfillObjects(L, d);
            return fail(err);
        }
    // A window with a different restore size is resized before it opens: 640 x 480 with a restore
    // size of 800 x 600 asks for 800 x 600, and a size event is posted for it.
    if (d->displayMode == DISPMODE_WINDOWED && !ScaleModeOn(d) && d->restoreWidth > 0 && d->restoreHeight > 0 &&
        (d->restoreWidth != d->width || d->restoreHeight != d->height)) {
        if (vcErrorCode err = ApplyDisplaySize(L, d, DISPLAY_KEEPPOSITION, DISPLAY_KEEPPOSITION, d->restoreWidth,
                                               d->restoreHeight, int32_t(d->smoothScale), 0, 0, 0))
            return fail(err);
        PostEvent(d, EVENTTYPE_SIZEWINDOW, 0, 0, 0, nullptr);
    }
    if (vcErrorCode err = RealizeDisplayWindow(L, d, d->active, 1)) {
        FreeBackfillObjects(L, d);
        return fail(err);
    }
    return 0;
}

vcErrorCode OpenDisplayById(vcState* L, vcObjectId id, int optionsIndex) {
    vcDisplay* d;
    if (vcErrorCode err = FindDisplayById(id, &d)) return err;
    if (d->state != DISPSTATE_CLOSED) return ERR_WRONGUSAGE;
    int32_t noSelect = 0;
    if (optionsIndex && GetValueType(L, optionsIndex) == VMT_TABLE) {
        const int t = optionsIndex;
        GetTableFieldInt(L, t, "noselect", &noSelect, nullptr);
        if (vcErrorCode err = ReadXServerOption(L, t, d)) return err;
        bool moved;
        if (vcErrorCode err = ReadMonitorOption(L, t, d, &moved)) return err;
        if (vcErrorCode err = ReadModeOptions(L, d, t)) return err;
        // A position given here counts from the monitor's origin, even when an earlier open
        // already turned the stored one into a desktop position.
        if (GetTableFieldInt(L, t, "x", &d->x, nullptr)) d->monitorRelativeX = 1;
        if (GetTableFieldInt(L, t, "y", &d->y, nullptr)) d->monitorRelativeY = 1;
    } else if (optionsIndex) {
        noSelect = ToInt32Saturated(GetNumber(L, optionsIndex));
    }
    d->active = (d->flags & DISPFLAG_ACTIVE) ? 1 : 0;
    // The table may have chosen the full-screen scale mode, which must be turned into a windowed
    // one before OpenDisplayWindow looks at the mode.
    if (vcErrorCode err = ApplyFullscreenScaleMode(d)) return err;
    if (vcErrorCode err = OpenDisplayWindow(L, d, 0)) return err;
    return noSelect ? 0 : MakeDisplayCurrent(L, d, 1);
}

namespace {
vcErrorCode (*restoreFontBitMaps)();
}  // namespace

void SetFontBitMapRestorer(vcErrorCode (*restore)()) { restoreFontBitMaps = restore; }

vcErrorCode PrepareFirstDisplay(vcState* L, vcStartup* startup, vcDisplay* d, const vcBackfillOptions*) {
    vcDisplayLifecycleState* life = GetDisplayLifecycleState();
    if (!HasDisplayAdapter()) {
        if (vcErrorCode err = X11OpenScreen(d)) return err;
        // The applet's icon images go into the window icon before any window opens.
        if (vcErrorCode err = X11PrepareFirstDisplay()) return err;
    }
    // Set ahead of the conversions: OpenStartupDisplays prints the failure of "Preparing display"
    // just for errors that came before this point.
    life->firstDisplayPrepared = 1;
    // What the preload kept as pixels gets its bitmaps now; bgpics made
    // before the screen's pixel format was known are drawn again in it.
    if (vcErrorCode err = ConvertHardwareBrushes(0, 1)) return err;
    if (vcErrorCode err = ConvertBGPicsToDisplayFormat()) return err;
    if (vcErrorCode err = ReloadBGPics(L)) return err;
    if (restoreFontBitMaps)
        if (vcErrorCode err = restoreFontBitMaps()) return err;
    if (vcErrorCode err = RestoreSpriteBitMaps()) return err;
    if (vcErrorCode err = RealizeAnimFrames()) return err;
    if (!Quiet(startup)) {
        PrintProgressDone();
        if (const char* text = GetMessageText(MSG_ANDACTION)) PrintToConsole("%s\n", text);
    }
    ReleaseConsole();
    SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
    if (startup) startup->quiet = 1;
    // The grab happens before this display's window opens, so the picture shows the desktop
    // without it. One grab is kept for the run and FreeAllDisplays frees it.
    if (d->desktop && !life->desktopGrab) {
        int32_t mx = 0, my = 0, mw = 0, mh = 0;
        if (vcErrorCode err = GetMonitorGeometry(d, &mx, &my, &mw, &mh)) return err;
        if (vcErrorCode err = GrabScreenRect(d, mx, my, mw, mh, &life->desktopGrab)) return err;
        if (d->bgpic && d->bgpic->bitmap)
            BltColorBitMap(life->desktopGrab, 0, 0, d->bgpic->bitmap, 0, 0, d->bgpic->width, d->bgpic->height);
    }
    // Catches up on the scaling that FinishNewDisplay skips during the preload, once the pictures
    // have been converted to the screen's format.
    for (vcDisplay* o = FirstDisplay(); o; o = NextDisplay(o))
        if (vcErrorCode err = InitDisplayScaling(L, o)) return err;
    return 0;
}

vcErrorCode OpenStartupDisplays(vcState* L, vcApplet*, vcStartup* startup) {
    vcDisplayLifecycleState* life = GetDisplayLifecycleState();
    life->startup = startup;
    // Clears the shared pointer on every way out, errors included, as the startup record is the
    // caller's.
    struct Clear {
        vcDisplayLifecycleState* life;
        ~Clear() { life->startup = nullptr; }
    } clear{life};
    if (!HasDisplayAdapter())
        if (vcErrorCode err = X11OpenFirstDisplayHook(L)) return err;
    if (!Quiet(startup)) PrintFileMessage(GetMessageText(MSG_PREPARINGDISPLAY), nullptr, 1);
    bool opened = false;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        if (d->state != DISPSTATE_CLOSED || (d->flags & DISPFLAG_HIDDEN) || d->isBackfill) continue;
        d->active = (d->flags & DISPFLAG_ACTIVE) ? 1 : 0;
        // OPEN_FIRSTWINDOW goes with the first window that opens, so the preparation runs once in
        // this loop.
        const uint32_t flags = opened ? 0u : uint32_t(OPEN_FIRSTWINDOW);
        if (vcErrorCode err = OpenDisplayWindow(L, d, flags)) {
            if (!life->firstDisplayPrepared && !Quiet(startup)) PrintProgressFailed();
            return err;
        }
        opened = true;
    }
    // When the loop opened nothing, for example because the displays are hidden, the preparation
    // is still needed, so it runs on the first listed display without opening a window.
    if (!opened && FirstDisplay() != nullptr)
        if (vcErrorCode err = PrepareFirstDisplay(L, startup, FirstDisplay(), &FirstDisplay()->backfill)) return err;
    vcDisplayListState* s = GetDisplayListState();
    vcDisplay* chosen = nullptr;
    // The first visible display marked active becomes current. Failing that, an existing current
    // display stays, and otherwise display 1 is taken, which may be absent; the target is then
    // left alone.
    for (vcDisplay* d = FirstDisplay(); d && !chosen; d = NextDisplay(d))
        if ((d->flags & DISPFLAG_ACTIVE) && !(d->flags & DISPFLAG_HIDDEN) && !d->isBackfill) chosen = d;
    if (chosen) {
        s->currentDisplay = chosen;
        if (chosen->state == DISPSTATE_OPEN) ActivateDisplayWindow(chosen, 1);
    } else if (!s->currentDisplay) {
        s->currentDisplay = FindListedDisplay({1, nullptr});
    }
    if (s->currentDisplay) GetBGPicState()->currentTarget = s->currentDisplay->bgpic;
    return ConvertHardwareBrushes(0, 0);
}

vcErrorCode RunAdapterMainLoop(vcState* L) {
    // Without a main loop entry the chunk runs directly. Otherwise RunMainChunk is passed as a
    // callback for the adapter's loop; the 5 is the number of arguments that follow.
    void* entry = GetDisplayAdapterEntry(DISPLAYENTRY_ADAPTERMAINLOOP);
    if (!entry) return RunMainChunk(L);
    if (IsForeignDisplayAdapter())
        return static_cast<vcErrorCode>(CallForeignPlugin(entry, 5, L, RunMainChunk, L, nullptr, nullptr));
    return reinterpret_cast<vcAdapterMainLoopFn>(entry)(L, RunMainChunk, L, nullptr, nullptr);
}
