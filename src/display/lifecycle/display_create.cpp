/*
 * Builds display records and settles their sizes before a window exists. Both creators start from
 * a zeroed record with defaults, fill it from an option table or from the owner display, and hand
 * it to FinishNewDisplay, which resolves the scale settings, makes the background picture,
 * allocates the window record and lock, and links the display last. While resources preload, the
 * scaling step is skipped, and PrepareFirstDisplay runs it later for the listed displays. On
 * failure the record is freed with what it owns, so callers receive either a linked display or
 * null.
 */
#include "display/lifecycle/display_create.h"

#include <cstring>

#include "brush/bgpic_create.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "display/display_options.h"
#include "display/lifecycle/display_close.h"
#include "display/lifecycle/display_size.h"
#include "display/lifecycle/scale_mode.h"
#include "display/monitors.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_window.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "surface/display.h"

namespace {

// A negative value is a percentage of the size: -50 of 640 gives 320, while 0 and above pass
// through unchanged.
int32_t Percent(int32_t restore, int32_t size) {
    return restore >= 0 ? restore : ToInt32Saturated(-double(restore) * double(size) / 100.0);
}

// The keys only CreateDisplay reads.
vcErrorCode ReadCreateKeys(vcState* L, int t, vcDisplay* d) {
    int32_t on = 0;
    if (GetTableFieldInt(L, t, "hidden", &on, nullptr) && on) d->flags |= DISPFLAG_HIDDEN;
    if (GetTableFieldInt(L, t, "layers", &on, nullptr) && on) d->flags |= DISPFLAG_LAYERS;
    GetTableFieldNumber(L, t, "scalefactor", &d->scaleFactor, nullptr);
    if (GetTableFieldInt(L, t, "__backfill", &on, nullptr)) d->isBackfill = on != 0;
    if (GetTableFieldInt(L, t, "__resourcemonitor", &on, nullptr)) d->isResourceMonitor = on != 0;
    GetTableFieldInt(L, t, "__restorewidth", &d->restoreWidth, nullptr);
    GetTableFieldInt(L, t, "__restoreheight", &d->restoreHeight, nullptr);
    PushString(L, "__placement");
    GetTable(L, t);
    if (GetValueType(L, -1) == VMT_STRING) {
        const size_t length = GetStringLength(L, -1);
        const char* bytes = GetString(L, -1);
        // The bytes are copied because the string belongs to the script state, while the record
        // keeps its placement until FreeDisplayResources. Both ways out take the string off the
        // stack.
        if (length) {
            d->placement = static_cast<uint8_t*>(AllocHostMem(length, 0));
            if (!d->placement) {
                SetStackTop(L, -2);
                return ERR_MEM;
            }
            std::memcpy(d->placement, bytes, length);
            d->placementLength = int32_t(length);
        }
    }
    SetStackTop(L, -2);
    return ReadModeOptions(L, d, t);
}

// What the table's scale settings make of the record's sizes.
vcErrorCode SettleCreatedGeometry(vcDisplay* d) {
    // baseScaleFactor keeps the factor the script asked for and scaleFactor takes in the system's:
    // 1.5 on a system at 2.0 leaves 1.5 and 3.0, and a 640 wide display then gets a scaleWidth of
    // 1920.
    if (d->displayMode == DISPMODE_SYSTEMSCALE) {
        double system = 1.0;
        GetDisplayScale(&system);
        d->baseScaleFactor = d->scaleFactor;
        d->scaleFactor *= system;
        d->displayMode = DISPMODE_WINDOWED;
    }
    if (d->scaleFactor != 1.0) {
        d->scaleWidth = ToInt32Saturated(double(d->width) * d->scaleFactor);
        d->scaleHeight = ToInt32Saturated(double(d->height) * d->scaleFactor);
        if (!d->layerScale) d->autoScale = 1;
        d->coordScaling = 1;
    }
    ScaleDisplayCoords(d, &d->x, &d->y);
    // Percentages refer to the size from the options, so they are resolved before a desktop
    // display takes the monitor's size.
    d->restoreWidth = Percent(d->restoreWidth, d->width);
    d->restoreHeight = Percent(d->restoreHeight, d->height);
    if (d->desktop) {
        int32_t mw = 0, mh = 0;
        if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &mw, &mh)) return err;
        d->width = mw;
        d->height = mh;
    }
    if (d->isBackfill || d->isResourceMonitor) d->flags |= DISPFLAG_HIDEFROMTASKBAR;
    if (vcErrorCode err = ApplyFullscreenScaleMode(d)) return err;
    if (d->layerScale || (d->flags & DISPFLAG_LAYERS)) d->layersOn = 1;
    // With no scale mode on, leftover scaled sizes and borders are zeroed, since later code reads
    // a zero scaleWidth or scaleHeight as unscaled.
    if (!ScaleModeOn(d)) {
        d->scaleWidth = d->scaleHeight = 0;
        d->borderLeft = d->borderTop = d->borderRight = d->borderBottom = 0;
    }
    return 0;
}

vcBGPicFill DisplayFill(const vcDisplay* d) {
    vcBGPicFill fill{};
    fill.type = d->fillStyle;
    fill.color = d->fillColor;
    fill.gradient = d->gradient;
    fill.textureBrush = d->textureBrush;
    fill.textureX = d->textureX;
    fill.textureY = d->textureY;
    return fill;
}

// The display's own picture in its fill. While the applet's resources
// preload, display 1 takes bgpic 1 (a desktop display refuses one that
// exists, its picture being the grabbed desktop).
vcErrorCode MakeOwnBGPic(vcState* L, vcDisplay* d, int32_t number, int automatic) {
    // An automatic id has number 0 and the record's address, which a numbered display outside the
    // preload uses as well.
    vcObjectId id{0, d};  // automatic
    uint32_t preload = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preload, 0u);
    if (preload && !automatic && number == 1) {
        vcBGPic* existing = nullptr;
        if (FindBGPicById(L, {1, nullptr}, &existing, FIND_DEFERRED) == 0 && existing) {
            if (d->desktop) return ERR_DISPLAYDESKTOP;
            if (vcErrorCode err = DeleteBGPic(L, {1, nullptr}, 1)) return err;
        }
        id = {1, nullptr};
    }
    const vcBGPicFill fill = DisplayFill(d);
    vcBGPic* b = nullptr;
    if (vcErrorCode err = CreateFillBGPic(id, &fill, d->width, d->height, &b)) return err;
    // Both fields are set after success, so a failed creation leaves FreeDisplayResources no
    // picture to delete.
    d->bgpic = b;
    d->ownBGPic = 1;
    return 0;
}

}  // namespace

void InitDisplayDefaults(vcDisplay* d) {
    d->width = 640;
    d->height = 480;
    d->x = d->y = DISPLAY_CENTER;
    // Set until RealizeDisplayWindow adds the monitor's origin to x and y and clears both.
    d->monitorRelativeX = d->monitorRelativeY = 1;
    d->state = DISPSTATE_CLOSED;
    d->outputKind = OUTPUTKIND_DISPLAY;
    CopyStringBounded(d->title, sizeof d->title, "Vellacort");
    d->scaleFactor = d->baseScaleFactor = 1.0;
    d->scaleRatioX = d->scaleRatioY = 1.0;
    InitDisplayHandlerSlots(d);
    d->displayMode = DISPMODE_WINDOWED;
    d->fillStyle = DISPFILL_COLOR;
    InitBackfillOptions(&d->backfill);
}

vcErrorCode ApplyFullscreenScaleMode(vcDisplay* d) {
    if (d->displayMode != DISPMODE_FULLSCREENSCALE) return 0;
    int32_t mw = 0, mh = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &mw, &mh)) return err;
    d->scaleWidth = mw;
    d->scaleHeight = mh;
    // With DISPFLAG_NOSCALEENGINE and no scale mode, the monitor's size becomes the restore size,
    // which OpenDisplayWindow applies as a real resize. Otherwise autoscale is switched on, unless
    // a scale mode already is, and the size stays in scaleWidth and scaleHeight.
    if (!ScaleModeOn(d) && (d->flags & DISPFLAG_NOSCALEENGINE)) {
        d->restoreWidth = mw;
        d->restoreHeight = mh;
        d->scaleWidth = d->scaleHeight = 0;
    } else if (!ScaleModeOn(d)) {
        d->autoScale = 1;
        d->flags |= DISPFLAG_AUTOSCALE;
    }
    d->fullscreenScale = 1;
    d->realFullscreen = 1;
    // The mode turns windowed here, so a second call does nothing until options set the
    // full-screen scale mode again.
    d->displayMode = DISPMODE_WINDOWED;
    d->flags |= DISPFLAG_BORDERLESS | DISPFLAG_FIXED;
    return 0;
}

namespace {

// The steps after the options: own picture, sizes, window record, lock,
// the list. Until it is linked, every failure takes back what was made.
vcErrorCode FinishNewDisplay(vcState* L, vcDisplay* d, int32_t number, int automatic, vcDisplay** out) {
    auto fail = [&](vcErrorCode err) {
        FreeDisplayResources(L, d, 0);
        FreeHostMem(d);
        return err;
    };
    if (vcErrorCode err = SettleCreatedGeometry(d)) return fail(err);
    if (!d->bgpic)
        if (vcErrorCode err = MakeOwnBGPic(L, d, number, automatic)) return fail(err);
    // After the picture is made, the window takes the scaled size: a 640 x 480 display at factor 2
    // keeps a 640 x 480 picture in a 1280 x 960 window.
    if (ScaleModeOn(d) && d->scaleWidth && d->scaleHeight) {
        d->width = d->scaleWidth;
        d->height = d->scaleHeight;
    }
    ResetDrawLimits(d->drawLimits, d->bgpic->width);
    uint32_t preload = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preload, 0u);
    if (!preload)
        if (vcErrorCode err = InitDisplayScaling(L, d)) return fail(err);
    if (!HasDisplayAdapter()) {
        if (vcErrorCode err = X11AllocWindowRecord(L, d)) return fail(err);
        GetDisplayDPI(&d->dpiX, &d->dpiY);
    }
    if (!(d->displayLock = CreateMutex())) return fail(ERR_SEMAPHORE);
    // Linking comes last because other code can find the display from here on, and no failure may
    // follow that would free it.
    LockDisplayList();
    SetObjectHeaderId(d, OBJTYPE_DISPLAY, automatic ? 0 : number, automatic);
    AppendObjectToList(&GetDisplayListState()->displayList, d);
    UnlockDisplayList();
    *out = d;
    return 0;
}

vcDisplay* NewDisplayRecord() {
    auto* d = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
    if (d) InitDisplayDefaults(d);
    return d;
}

}  // namespace

vcErrorCode CreateDisplayFromTable(vcState* L, int32_t number, int automatic, int tableIndex, vcDisplay** out) {
    *out = nullptr;
    // A refusal, for example because the old display is current, ends the call before a new record
    // exists. Past this point the old display is gone, whatever the table holds.
    if (!automatic)
        if (vcErrorCode err = DeleteDisplay(L, {number, nullptr}, 0)) return err;
    vcDisplay* d = NewDisplayRecord();
    if (!d) return ERR_MEM;
    if (tableIndex) {
        vcErrorCode err = ParseDisplayAttrTable(L, tableIndex, d, 1, nullptr, nullptr);
        if (!err) err = ReadCreateKeys(L, tableIndex, d);
        if (err) {
            FreeDisplayResources(L, d, 0);
            FreeHostMem(d);
            return err;
        }
    }
    return FinishNewDisplay(L, d, number, automatic, out);
}

vcErrorCode CreateBackfillDisplay(vcState* L, const vcDisplay* owner, vcBGPic* bgpic, int32_t titleHeight,
                                  vcDisplay** out) {
    *out = nullptr;
    vcDisplay* d = NewDisplayRecord();
    if (!d) return ERR_MEM;
    // The picture is borrowed: ownBGPic stays 0, so freeing this display leaves it for
    // FreeBackfillObjects, and FinishNewDisplay makes no other.
    d->bgpic = bgpic;
    d->width = bgpic->width;
    d->height = bgpic->height;
    d->fillStyle = bgpic->fill.type;
    d->fillColor = bgpic->fill.color;
    d->y = titleHeight;  // below the title bar, on the owner's monitor
    d->flags |= DISPFLAG_BORDERLESS | DISPFLAG_FIXED | DISPFLAG_HIDEPOINTER;
    d->monitor = owner->monitor;
    d->isBackfill = 1;
    std::memcpy(d->xServer, owner->xServer, sizeof d->xServer);
    return FinishNewDisplay(L, d, 0, 1, out);
}

vcErrorCode InitDisplayScaling(vcState* L, vcDisplay* d) {
    if (vcErrorCode err = InitDisplayBGBuffers(d, d->bgpic)) return err;
    if (!ScaleModeOn(d)) return 0;
    int32_t width = d->scaleWidth, height = d->scaleHeight;
    // Fits the window to the monitor less its frame: 1920 x 1080 with a frame of 10 and 40 gives
    // 1910 x 1040. UpdateScaledSize then works out the scaled size, which replaces this area
    // unless proportions are kept.
    if (d->flags & DISPFLAG_FITSCALE) {
        int32_t mx = 0, my = 0, mw = 0, mh = 0;
        if (vcErrorCode err = GetMonitorGeometry(d, &mx, &my, &mw, &mh)) return err;
        d->monitorRelativeX = d->monitorRelativeY = 0;
        width = mw - d->frameHorizontal;
        height = mh - d->frameVertical;
        d->width = width;
        d->height = height;
        UpdateScaledSize(d, d->bgpic, width, height);
        if (!(d->flags & DISPFLAG_KEEPPROPORTIONS)) {
            width = d->scaleWidth;
            height = d->scaleHeight;
        }
    }
    if (!d->scaleWidth || !d->scaleHeight) return 0;
    return ApplyDisplaySize(L, d, 0, 0, width, height, int32_t(d->smoothScale), 0, 0, 0x12);
}
