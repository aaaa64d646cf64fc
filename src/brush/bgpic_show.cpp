/*
 * Switches the bgpic of the current display and makes the resized pictures that bgpics and
 * displays need. A bgpic has a base, a scaled and a current picture, which may share bitmaps.
 * ScaleBGPicImage makes new ones; ResizeBGPic installs them as both scaled and current, while
 * FitBGPicToDisplay replaces only the current one, so that ResetBGPicBitMaps can go back to the
 * scaled one. Both ways of switching end in SwitchDisplayBGPic, which leaves the work to the
 * display attribute worker.
 */
#include "brush/bgpic_show.h"

#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/graphics/scaled_size.h"
#include "display/lifecycle/display_attributes.h"
#include "display/present/present.h"
#include "media/codecs/image_source.h"
#include "scene/bgpic.h"
#include "scene/bgpic_bitmaps.h"
#include "scene/display_buffers.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "scene/scene_services.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// Null entries are skipped; each kind of bitmap has its own free function, so the argument order
// matters.
void FreeTriple(vcBitMap* b, vcBitMap* m, vcBitMap* a) {
    if (b) FreeColorBitMap(b);
    if (m) FreeMask(m);
    if (a) FreeAlphaChannel(a);
}

}  // namespace

void ReadDisplayXYOptions(vcState* L, int index, const vcDisplay* display, int32_t* x, int32_t* y) {
    *x = *y = DISPLAY_NOTGIVEN;
    // With only an id on the stack the top is 1, so index 2 fails this test and both results stay
    // DISPLAY_NOTGIVEN.
    if (index != GetStackTop(L) || GetValueType(L, index) != VMT_TABLE) return;
    int32_t fx = DISPLAY_NOTGIVEN, fy = DISPLAY_NOTGIVEN;
    int xGiven = 0, yGiven = 0;
    GetTableFieldInt(L, index, "x", &fx, &xGiven);
    GetTableFieldInt(L, index, "y", &fy, &yGiven);
    // Scaling may alter the placeholder of a field that was not given, so only given fields are
    // copied out below. Without a display the values stay unscaled.
    if (display) ScaleDisplayCoords(display, &fx, &fy);
    if (xGiven) *x = fx;
    if (yGiven) *y = fy;
}

namespace {

// Passes the switch on as a temporary attribute table. A coordinate equal to DISPLAY_KEEPPOSITION
// is left out of the table altogether.
vcErrorCode SwitchDisplayBGPic(vcState* L, vcDisplay* d, vcObjectId id, int32_t x, int32_t y, int transition) {
    NewTable(L);
    SetTableFieldObjectId(L, "bgpic", id);
    if (x != DISPLAY_KEEPPOSITION) SetTableFieldInt(L, "x", x);
    if (y != DISPLAY_KEEPPOSITION) SetTableFieldInt(L, "y", y);
    const int t = GetStackTop(L);
    const vcErrorCode err = SetDisplayAttributesWorker(L, t, d, transition);
    // Cuts the stack back to below the table, on failure too, so the caller finds it as it was.
    SetStackTop(L, t - 1);
    return err;
}

bool LayerScaled(const vcDisplay* d) { return d->layerScale && d->scaleWidth && d->scaleHeight; }

}  // namespace

vcErrorCode ChangeDisplayBGPic(vcState* L, vcObjectId id, int32_t x, int32_t y) {
    vcBGPic* b = nullptr;
    // The lookup only checks the id; it comes first, so an unknown id is reported even when there
    // is no current display.
    if (vcErrorCode err = FindBGPicById(L, id, &b, 0)) return err;
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return ERR_WRONGUSAGE;
    return SwitchDisplayBGPic(L, d, id, x, y, 0);
}

vcErrorCode ChangeDisplayBGPicForTransition(vcState* L, vcObjectId id, int32_t x, int32_t y, vcBitMap** newPicture,
                                            vcBitMap** oldPicture) {
    *newPicture = *oldPicture = nullptr;
    vcBGPic* b = nullptr;
    if (vcErrorCode err = FindBGPicById(L, id, &b, 0)) return err;
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    vcBGPic* shown = d ? d->bgpic : nullptr;
    if (!d || !shown || !d->compositionBuffer) return ERR_WRONGUSAGE;
    vcBitMap* old = AllocColorBitMap(shown->width, shown->height, 0, nullptr);
    if (!old) return ERR_BITMAP;
    // The old scene has to be captured before the switch. It is copied out of the composition
    // buffer because RenderBGPicLayers may draw the new scene into the display's buffer later.
    RedrawLayerArea(L, d, shown, d->compositionBuffer, 0, 0, shown->width, shown->height, 0);
    BltColorBitMap(d->compositionBuffer, 0, 0, old, 0, 0, shown->width, shown->height);
    int32_t oldW = shown->width, oldH = shown->height;
    // Without layer scaling the old scene is stretched to the new bgpic's size: 640x480 becomes
    // 800x600 for an 800x600 picture. With it, FitBGPicToDisplay works from the display's scaled
    // size, so b's present size does not decide.
    if (!LayerScaled(d) && (oldW != b->width || oldH != b->height)) {
        vcBitMap *scaled = nullptr, *unusedMask = nullptr, *unusedAlpha = nullptr;
        const int32_t err = ScaleBitMap(old, nullptr, nullptr, 0, 0, nullptr, oldW, oldH, b->width, b->height, 0,
                                        nullptr, &scaled, &unusedMask, &unusedAlpha);
        // Freed before the result is checked, so neither outcome leaks the unscaled copy.
        FreeColorBitMap(old);
        if (err || !scaled) return err ? err : ERR_BITMAP;
        old = scaled;
        oldW = b->width;
        oldH = b->height;
    }
    if (vcErrorCode err = SwitchDisplayBGPic(L, d, id, x, y, 1)) {
        FreeColorBitMap(old);
        return err;
    }
    vcBGPic* now = d->bgpic;
    vcBitMap* scene = RenderBGPicLayers(L, d, now);
    // The window keeps the old scene until the effect draws.
    PresentBitMap(old, 0, 0, d, 0, 0, now->width, now->height, PRESENT_SCALE);
    // The scene is one of the display's own buffers, while the caller will own *newPicture, so it
    // gets a copy. The switch is already done here and a failure does not undo it.
    vcBitMap* copy = AllocColorBitMap(now->width, now->height, 0, nullptr);
    if (!copy) {
        FreeColorBitMap(old);
        return ERR_BITMAP;
    }
    if (scene) BltColorBitMap(scene, 0, 0, copy, 0, 0, now->width, now->height);
    *newPicture = copy;
    *oldPicture = old;
    return 0;
}

// The result is borrowed from the display: copy it to keep it, and do not free it. Without layers
// and screen entries no redraw is needed.
vcBitMap* RenderBGPicLayers(vcState* L, vcDisplay* display, vcBGPic* bgpic) {
    if (!bgpic->layers.head && !bgpic->screenEntries) return display->backgroundBuffer;
    RedrawLayerArea(L, display, bgpic, display->compositionBuffer, 0, 0, bgpic->width, bgpic->height,
                    REDRAW_BGBUFFER);
    return display->compositionBuffer;
}

int CmdDisplayBGPic(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    int32_t x, y;
    ReadDisplayXYOptions(L, 2, GetDisplayListState()->currentDisplay, &x, &y);
    return ChangeDisplayBGPic(L, id, x, y);
}

vcErrorCode ScaleBGPicImage(vcState* L, const vcBGPic* b, int32_t width, int32_t height, int32_t smooth,
                            vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    *bitmap = *mask = *alpha = nullptr;
    if (b->kind == BGPICKIND_VECTOR && b->source) {
        int32_t sw = 0, sh = 0;
        GetImageSourceSize(b->source, &sw, &sh);
        // Also keeps the divisions below from dividing by zero.
        if (sw < 1 || sh < 1) return ERR_BITMAP;
        vcImageFrameRequest request{};
        // The matrix maps source size to target size: a 200x100 source asked for at 400x300 gets
        // factors 2.0 and 3.0.
        request.matrix[0] = double(width) / sw;
        request.matrix[3] = double(height) / sh;
        request.width = width;
        request.height = height;
        request.fill = &b->fill;
        vcImageFrameResult result{};
        if (vcErrorCode err = GetImageSourceFrame(L, b->source, &request, &result)) return err;
        *bitmap = result.bitmap;
        *mask = result.mask;
        *alpha = result.alpha;
        return 0;
    }
    // Made from a fill: rendered anew at the size (a display's own picture
    // is such a fill too).
    const bool fillMade = b->fill.pureFill && (b->fill.type == FILLGRADIENT || b->fill.type == FILLTEXTURE);
    // A raster colour fill is not included here and goes through ScaleBitMap like a loaded
    // picture.
    if ((b->kind == BGPICKIND_VECTOR && !b->source) || fillMade) {
        return MakeBGPicBitMaps(L, nullptr, &b->fill, 0xFFFFFFFF, width, height, width, bitmap, mask, alpha);
    }
    // Starting from the base picture keeps losses from adding up: going from 800 to 100 and back
    // to 800 wide does not enlarge the small version.
    if (int32_t err = ScaleBitMap(b->baseBitMap, b->baseMask, b->baseAlpha, 0, 0, nullptr, b->baseWidth,
                                  b->baseHeight, width, height, smooth, nullptr, bitmap, mask, alpha))
        return err;
    return *bitmap ? 0 : ERR_BITMAP;
}

vcErrorCode ResizeBGPic(vcState* L, vcBGPic* b, int32_t width, int32_t height, int32_t smooth) {
    if (vcErrorCode err = ComputeScaledSize(b->scaledWidth, b->scaledHeight, &width, &height)) return err;
    // The current size must match as well: a bgpic scaled to 640x480 but fitted to 1280x960 still
    // needs its current picture replaced.
    if (width == b->scaledWidth && height == b->scaledHeight && width == b->width && height == b->height) return 0;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    if (vcErrorCode err = ScaleBGPicImage(L, b, width, height, smooth, &bitmap, &mask, &alpha)) return err;
    // The old pictures go only once the new ones exist. Afterwards scaled and current share the
    // same bitmaps, which is why ResetBGPicBitMaps compares pointers before freeing.
    FreeBGPicWorkBitMaps(b);
    b->scaledBitMap = b->bitmap = bitmap;
    b->scaledMask = b->mask = mask;
    b->scaledAlpha = b->alpha = alpha;
    b->scaledWidth = b->width = width;
    b->scaledHeight = b->height = height;
    DropClipRegionBeyond(b);
    return 0;
}

int CmdScaleBGPic(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t smooth = GetStackTop(L) >= 4 ? ToInt32Saturated(CheckNumber(L, 4)) : 0;
    vcBGPic* b = nullptr;
    if (vcErrorCode err = FindBGPicById(L, id, &b, FIND_MODIFY)) return err;
    // ResizeBGPic frees and replaces the bitmaps, so a bgpic that a display shows, or that is the
    // output device, is refused first.
    if (ShownByAnyDisplay(b)) return ERR_SCALEBGPIC;
    if (IsBGPicOutputDevice(id)) return ERR_MODIFYABGPIC;
    // Percentages refer to the scaled size, not the base: 50% applied twice to a width of 400
    // gives 200, then 100.
    const int32_t width = ToInt32Saturated(CheckPercentArg(L, 2, b->scaledWidth, 1, nullptr));
    const int32_t height = ToInt32Saturated(CheckPercentArg(L, 3, b->scaledHeight, 1, nullptr));
    return ResizeBGPic(L, b, width, height, smooth);
}

void ResetBGPicBitMaps(vcBGPic* b) {
    // Only a picture that is neither the scaled nor the base one is freed; freeing a shared one
    // would leave those fields dangling.
    if (b->bitmap != b->scaledBitMap && b->bitmap != b->baseBitMap && b->bitmap) FreeColorBitMap(b->bitmap);
    if (b->mask != b->scaledMask && b->mask != b->baseMask && b->mask) FreeMask(b->mask);
    if (b->alpha != b->scaledAlpha && b->alpha != b->baseAlpha && b->alpha) FreeAlphaChannel(b->alpha);
    b->bitmap = b->scaledBitMap;
    b->mask = b->scaledMask;
    b->alpha = b->scaledAlpha;
    b->width = b->scaledWidth;
    b->height = b->scaledHeight;
    DropClipRegionBeyond(b);
}

vcErrorCode FitBGPicToDisplay(vcState* L, vcDisplay* d, vcBGPic* b, int initBuffers) {
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    // Made before anything is changed, so a failure here leaves bgpic and display as they were.
    if (vcErrorCode err = ScaleBGPicImage(L, b, d->scaleWidth, d->scaleHeight, int32_t(d->smoothScale), &bitmap,
                                          &mask, &alpha))
        return err;
    // Frees the picture of an earlier fit before the new one takes its place.
    ResetBGPicBitMaps(b);
    b->bitmap = bitmap;
    b->mask = mask;
    b->alpha = alpha;
    b->width = d->scaleWidth;
    b->height = d->scaleHeight;
    DropClipRegionBeyond(b);
    // Ratios are relative to the scaled size, which fitting leaves alone: 640x480 shown at
    // 1280x720 gives 2.0 and 1.5.
    d->scaleRatioX = double(d->scaleWidth) / b->scaledWidth;
    d->scaleRatioY = double(d->scaleHeight) / b->scaledHeight;
    if (initBuffers)
        if (vcErrorCode err = InitDisplayBGBuffers(d, b)) return err;
    return RebuildSceneLayers(L, d, b);
}

vcErrorCode UpdateDisplayScale(vcState* L, vcDisplay* d, vcBGPic* b, vcBitMap** scaledMask, vcBitMap** scaledAlpha) {
    const bool sized = d->scaleWidth > 0 && d->scaleHeight > 0;
    // Layer scaling wins when autoscale is on too. A bgpic already at the display's size needs
    // only its ratios set.
    if (d->layerScale && sized) {
        if (b->width == d->scaleWidth && b->height == d->scaleHeight) {
            d->scaleRatioX = double(d->scaleWidth) / b->scaledWidth;
            d->scaleRatioY = double(d->scaleHeight) / b->scaledHeight;
            return 0;
        }
        return FitBGPicToDisplay(L, d, b, 0);
    }
    if (d->autoScale && sized) {
        // Autoscale leaves the bgpic's own pictures untouched and changes only the ratios and, for
        // a transparent picture, the scaled mask or alpha channel.
        d->scaleRatioX = double(d->scaleWidth) / b->scaledWidth;
        d->scaleRatioY = double(d->scaleHeight) / b->scaledHeight;
        if (b->baseMask || b->baseAlpha) {
            vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
            if (int32_t err = ScaleBitMap(b->baseBitMap, b->baseMask, b->baseAlpha, 0, 0, nullptr, b->baseWidth,
                                          b->baseHeight, d->scaleWidth, d->scaleHeight, int32_t(d->smoothScale),
                                          nullptr, &bitmap, &mask, &alpha))
                return err;
            // The window shape needs only the transparency.
            if (bitmap) FreeColorBitMap(bitmap);
            // The caller's previous pair is freed here, so both pointers must be null or owned
            // bitmaps on entry. After a scaling error they are still the old ones.
            FreeTriple(nullptr, *scaledMask, *scaledAlpha);
            *scaledMask = mask;
            *scaledAlpha = alpha;
        }
        return 0;
    }
    d->scaleRatioX = d->scaleRatioY = 1.0;
    return 0;
}
