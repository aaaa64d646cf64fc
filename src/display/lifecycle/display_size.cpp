#include "display/lifecycle/display_size.h"

#include "brush/bgpic_create.h"
#include "brush/bgpic_show.h"
#include "core/vm/args.h"
#include "display/display_callbacks.h"
#include "display/display_routing.h"
#include "display/lifecycle/display_close.h"
#include "display/lifecycle/display_open.h"
#include "display/lifecycle/scale_mode.h"
#include "display/monitors.h"
#include "display/present/present.h"
#include "display/present/refresh.h"
#include "display/present/window_output.h"
#include "media/video/video_display.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/double_buffer.h"
#include "scene/scene_services.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// The whole picture after a resize, also inside a refresh bracket; the
// callbacks hear of the resize itself, not of this repaint.
constexpr int32_t RESIZE_REFRESH_FLAGS = int32_t(PRESENT_INREFRESH) | int32_t(WINDOWOUT_NOCALLBACKS);

bool HasScaledSize(const vcDisplay* d) { return d->scaleWidth && d->scaleHeight; }

bool BuffersFit(const vcDisplay* d, const vcBGPic* b) {
    auto fits = [b](const vcBitMap* m) { return m && b && m->width == b->width && m->height == b->height; };
    return fits(d->backgroundBuffer) && fits(d->compositionBuffer);
}

double Ratio(int32_t scaled, int32_t size) { return size > 0 ? double(scaled) / double(size) : 1.0; }

// x and y against the display's monitor, frame included; KEEPPOSITION
// keeps the coordinate it had.
vcErrorCode PlaceOnMonitor(vcDisplay* d, int32_t x, int32_t y) {
    if (d->state == DISPSTATE_CLOSED) {
        // Resolved against the monitor when the window opens.
        if (x != DISPLAY_KEEPPOSITION) {
            d->x = x;
            d->monitorRelativeX = 1;
        }
        if (y != DISPLAY_KEEPPOSITION) {
            d->y = y;
            d->monitorRelativeY = 1;
        }
        return 0;
    }
    int32_t mx = 0, my = 0, mw = 0, mh = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, &mx, &my, &mw, &mh)) return err;
    if (x != DISPLAY_KEEPPOSITION)
        d->x = ToInt32Saturated(double(ResolveSpecialX(x, d->width + d->frameHorizontal, mw, 0.0)) + mx);
    if (y != DISPLAY_KEEPPOSITION)
        d->y = ToInt32Saturated(double(ResolveSpecialY(y, d->height + d->frameVertical, mh, 0.0)) + my);
    d->monitorRelativeX = d->monitorRelativeY = 0;
    return 0;
}

}  // namespace

void SetDefaultRegions(vcDisplay* d) {
    if (!d->hasDragRegions || d->dragRegionCount < 1) {
        d->dragRegions[0] = {REGION_BOX, 0, 0, d->width, 15};
        d->dragRegionCount = 1;
    }
    if (!d->hasSizeRegions || d->sizeRegionCount < 1) {
        d->sizeRegions[0] = {REGION_BOX, d->width - 10, d->height - 10, 10, 10};
        d->sizeRegionCount = 1;
    }
    ClampDisplayRegions(d, d->dragRegions, d->dragRegionCount);
    ClampDisplayRegions(d, d->sizeRegions, d->sizeRegionCount);
}

vcErrorCode UpdateDisplayRegions(vcDisplay* d, int skipMove) {
    if (!skipMove && d->state != DISPSTATE_CLOSED)
        if (vcErrorCode err = SizeMoveDisplayWindow(d)) return err;
    SetDefaultRegions(d);
    return 0;
}

int CanUseFullscreenMode(vcDisplay* d) {
    if (d->isBackfill || d->isResourceMonitor) return 0;
    if (d->fullscreenActive) return 1;
    // The monitor is looked up only when some other display is full screen.
    int32_t monitor = -1;
    for (vcDisplay* o = FirstDisplay(); o; o = NextDisplay(o)) {
        if (o == d || o->isBackfill || !o->fullscreenActive) continue;
        if (monitor < 0) monitor = FindMonitorOfDisplay(d);
        if (o->monitor == monitor) return 0;
    }
    return 1;
}

vcErrorCode ApplyDisplaySize(vcState* L, vcDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t smooth, int32_t scaledWidth, int32_t scaledHeight, uint32_t flags) {
    const int32_t oldW = d->width, oldH = d->height;
    vcBGPic* b = d->bgpic;
    const bool pictureSize = flags & APPLY_PICTURESIZE;
    bool moved = false, asyncBusy = false, presented = false;
    // Videos shown straight on a scaled display follow its scale.
    const bool videosScale = d->layerScale || (d->autoScale && !HasDisplayAdapter());
    if (d->layerScale && pictureSize && HasScaledSize(d)) {
        // The picture is rebuilt at its new size; the window keeps its own.
        if (b && (b->scaledWidth != width || b->scaledHeight != height)) {
            if (vcErrorCode err = ResizeBGPic(L, b, width, height, smooth)) return err;
            d->scaleRatioX = Ratio(d->scaleWidth, width);
            d->scaleRatioY = Ratio(d->scaleHeight, height);
            // The window keeps showing the picture at its scaled size unless
            // the new picture is to be shown as it is; either way drawing
            // reaches buffers of the size it is shown at.
            if (!(flags & APPLY_INSTALLSCALED)) {
                if (vcErrorCode err = FitBGPicToDisplay(L, d, b, 1)) return err;
            } else if (vcErrorCode err = InitDisplayBGBuffers(d, b)) {
                return err;
            }
            if (vcErrorCode err = FitDoubleBufferToPicture(d)) return err;
            if (!(flags & APPLY_NOWINDOW) && d->state == DISPSTATE_OPEN) {
                if (vcErrorCode err = RefreshDisplay(L, d, 128)) return err;
                presented = true;
            }
        }
    } else {
        const bool shaped = b && (b->mask || b->alpha);
        const vcBitMap* shownBefore = b ? b->bitmap : nullptr;
        if (flags & APPLY_RESIZEPICTURE) {
            if (b)
                if (vcErrorCode err = ResizeBGPic(L, b, width, height, smooth)) return err;
            const vcDisplay* current = GetDisplayListState()->currentDisplay;
            const double factor = current ? current->scaleFactor : 1.0;
            const int32_t w = scaledWidth ? scaledWidth : ToInt32Saturated(double(width) * factor);
            const int32_t h = scaledHeight ? scaledHeight : ToInt32Saturated(double(height) * factor);
            width = w;
            height = h;
        }
        bool tookSize = false;
        if (pictureSize) {
            if (!(d->autoScale && HasScaledSize(d))) {
                d->width = width;
                d->height = height;
                tookSize = true;
            }
        } else {
            d->width = width;
            d->height = height;
            if (ScaleModeOn(d)) UpdateScaledSize(d, b, width, height);
        }
        if (tookSize || (flags & APPLY_RESIZEPICTURE)) {
            if (vcErrorCode err = PlaceOnMonitor(d, x, y)) return err;
            moved = true;
        }
        if (!d->layerScale || pictureSize) {
            if (!d->autoScale || pictureSize) {
                if (b && !(flags & APPLY_RESIZEPICTURE))
                    if (vcErrorCode err = ResizeBGPic(L, b, width, height, smooth)) return err;
                if (d->autoScale && HasScaledSize(d)) {
                    d->scaleRatioX = Ratio(d->scaleWidth, width);
                    d->scaleRatioY = Ratio(d->scaleHeight, height);
                }
            } else if (b) {
                d->scaleRatioX = Ratio(d->scaleWidth, b->width);
                d->scaleRatioY = Ratio(d->scaleHeight, b->height);
            }
        } else if (b) {
            // Layer scaling: the picture is rebuilt at the scaled size.
            asyncBusy = QueryAsyncDrawBusy() != 0;
            if (HasScaledSize(d) && (b->scaledWidth != d->scaleWidth || b->scaledHeight != d->scaleHeight)) {
                // Rendered anew at the window's size, layers included.
                if (vcErrorCode err = FitBGPicToDisplay(L, d, b, 0)) return err;
            } else {
                // Shown at its own size: no display copies either.
                d->scaleRatioX = d->scaleRatioY = 1.0;
                if (vcErrorCode err = SetSceneBGPicBitMaps(L, d, b, 0)) return err;
            }
        }
        if (!shaped && !(flags & APPLY_NOWINDOW))
            if (vcErrorCode err = UpdateDisplayRegions(d, moved ? 0 : 1)) return err;
        // A busy emulation keeps the buffers it runs over, but only while
        // they have the picture's size: smaller ones would be drawn and read
        // past, and nothing would make them fit again. A picture that stayed
        // as it was (a size it had already) keeps what was drawn on it; a
        // resize makes the new bitmap before it frees the old one.
        const bool pictureKept = b && b->bitmap == shownBefore;
        if ((!d->autoScale || pictureSize || (flags & APPLY_RESIZEPICTURE)) &&
            (!(asyncBusy || pictureKept) || !BuffersFit(d, b)))
            if (vcErrorCode err = InitDisplayBGBuffers(d, b)) return err;
        // The back buffer and the frame it shows follow the picture.
        if (vcErrorCode err = FitDoubleBufferToPicture(d)) return err;
        if (!(flags & APPLY_NOWINDOW) && d->state == DISPSTATE_OPEN) {
            if (!shaped) {
                if (videosScale) RelayoutDisplayVideos(L, d, 0, 0);
                FillDisplayBorders(d);
                if (vcErrorCode err = RefreshDisplay(L, d, RESIZE_REFRESH_FLAGS)) return err;
            } else {
                if (vcErrorCode err = CloseDisplayWindow(L, d, nullptr, CLOSE_REOPEN)) return err;
                if (vcErrorCode err = RealizeDisplayWindow(L, d, d->active, 1)) return err;
            }
            presented = true;
        }
    }
    // The limits a draw state saved are the ones the picture comes back to.
    if (pictureSize || (flags & APPLY_RESIZEPICTURE) || !ScaleModeOn(d))
        ResetDrawLimits(d->drawStateSaved ? d->savedDrawLimits : d->drawLimits, b ? b->width : d->width);
    if (!presented && videosScale) RelayoutDisplayVideos(L, d, 0, 0);
    if (!(flags & APPLY_NONOTIFY) && (d->width != oldW || d->height != oldH)) NotifyDisplaySizeChanged(d, width, height);
    return 0;
}

vcErrorCode ChangeDisplaySize(vcState* L, vcDisplay* d, int32_t width, int32_t height, int32_t x, int32_t y,
                              int32_t smooth) {
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    uint32_t flags = d->state == DISPSTATE_CLOSED ? APPLY_PICTURESIZE | APPLY_NOWINDOW : APPLY_PICTURESIZE;
    if (d->coordScaling)
        flags = d->state == DISPSTATE_CLOSED ? APPLY_RESIZEPICTURE | APPLY_NOWINDOW : APPLY_RESIZEPICTURE;
    if (vcErrorCode err = ApplyDisplaySize(L, d, x, y, width, height, smooth, 0, 0, flags)) return err;
    d->windowPlacementSaved = 0;
    return 0;
}
