// STRETCH and ZOOM: the new picture squeezed into a rectangle that grows
// from an edge, a centre line or an anchor point until it fills the
// transition rectangle (or shrinks away when reversed). Every step scales
// the whole picture afresh and frees the scaled images again.
#include "display/graphics/safe_blt.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// Each step turns one number, pos, into a rectangle, scales the whole new picture to it and draws
// it on the output or into the layer's transition images. A call without done sets up the step
// size and first position, and must come first because later calls read that state. An ordinary
// step takes pos from the state; a seek works it out from the step index. Both store the next pos
// and the rectangle just drawn, which a reversed layer step needs to erase what the shrinking
// picture uncovers.
enum : int32_t {
    FX_STRETCHLEFT = 55,
    FX_STRETCHRIGHT = 56,
    FX_STRETCHTOP = 57,
    FX_STRETCHBOTTOM = 58,
    FX_HSTRETCHCENTER = 59,
    FX_VSTRETCHCENTER = 60,
    FX_ZOOMCENTER = 61,
    FX_ZOOMNORTHWEST = 69,
};

// For the right and bottom stretches pos is the distance of the moving edge from the left or top.
// For the other effects it is the length of the rectangle, in a zoom along the picture's longer
// side.
struct StretchState {
    int32_t pos;
    // The previous rectangle, from the picture's corner (a layer the script
    // moves meanwhile takes it along).
    int32_t prevX, prevY, prevW, prevH;
};

// Holds target coordinates when it comes from StretchRect, but coordinates relative to the layer
// in the erase helpers. Subtract ctx->x and ctx->y to get from the first to the second.
struct Rect {
    int32_t x, y, w, h;
};

// The scaled new picture of one step; freed when it goes out of scope.
struct Scaled {
    // The null defaults matter: the destructor frees whatever is set, so an early return after a
    // failed scaling or an empty rectangle needs no cleanup of its own.
    vcBitMap* image = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    ~Scaled() {
        if (image) FreeColorBitMap(image);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
    }
};

// The range pos runs through: the side that is stretched, or for the zooms the longer side, so
// that pos measures the side that changes fastest.
int32_t Extent(const vcTransition* ctx) {
    switch (ctx->effect) {
    case FX_STRETCHLEFT:
    case FX_STRETCHRIGHT:
    case FX_VSTRETCHCENTER:
        return ctx->width;
    case FX_STRETCHTOP:
    case FX_STRETCHBOTTOM:
    case FX_HSTRETCHCENTER:
        return ctx->height;
    default:
        return ctx->width > ctx->height ? ctx->width : ctx->height;
    }
}

// The rectangle counts pos up from 0 (else down from the extent).
bool Growing(const vcTransition* ctx) {
    // A stretch from the far edge has its moving edge travel towards 0 as the picture appears, so
    // its direction is the opposite of the others.
    const bool fromFarEdge = ctx->effect == FX_STRETCHRIGHT || ctx->effect == FX_STRETCHBOTTOM;
    return fromFarEdge ? ctx->reverse != 0 : ctx->reverse == 0;
}

// The result is not clamped; StretchRect does that. With extent 100 and speed 30, FX_STRETCHRIGHT
// gives 70, 40, 10 and -20 for steps 1 to 4, and the last becomes 0, the full rectangle.
int32_t StretchPositionForStep(const vcTransition* ctx, int32_t n) {
    return Growing(ctx) ? n * ctx->speed : Extent(ctx) - n * ctx->speed;
}

// The rectangle of pos in target coordinates; pos is clamped on the last step.
Rect StretchRect(const vcTransition* ctx, int32_t* pos, int* done) {
    const int32_t x = ctx->x, y = ctx->y, w = ctx->width, h = ctx->height;
    const int32_t id = ctx->effect;
    const bool reverse = ctx->reverse != 0;
    if (id == FX_STRETCHLEFT || id == FX_VSTRETCHCENTER || id == FX_STRETCHTOP || id == FX_HSTRETCHCENTER) {
        const bool vertical = id == FX_STRETCHTOP || id == FX_HSTRETCHCENTER;
        const int32_t e = vertical ? h : w;
        if (!reverse && *pos >= e) {
            *pos = e;
            *done = 1;
        } else if (reverse && *pos <= 0) {
            *pos = 0;
            *done = 1;
        }
        const bool centred = id == FX_VSTRETCHCENTER || id == FX_HSTRETCHCENTER;
        // An odd remainder goes to the far side: extent 101 and pos 50 give offset 25, leaving 26
        // beyond the rectangle.
        const int32_t offset = centred ? (e - *pos) / 2 : 0;
        return vertical ? Rect{x, y + offset, w, *pos} : Rect{x + offset, y, *pos, h};
    }
    if (id == FX_STRETCHRIGHT || id == FX_STRETCHBOTTOM) {
        const bool vertical = id == FX_STRETCHBOTTOM;
        const int32_t e = vertical ? h : w;
        if (!reverse && *pos < 1) {
            *pos = 0;
            *done = 1;
        } else if (reverse && *pos >= e) {
            *pos = e;
            *done = 1;
        }
        return vertical ? Rect{x, y + *pos, w, h - *pos} : Rect{x + *pos, y, w - *pos, h};
    }
    // For the zooms the end is set through the size alone and pos keeps its value. Taking w and h
    // directly keeps the truncation below from leaving the last picture a pixel short.
    const int32_t m = Extent(ctx);
    int32_t rw, rh;
    if (!reverse && *pos >= m) {
        *done = 1;
        rw = w;
        rh = h;
    } else if (reverse && *pos < 1) {
        *done = 1;
        rw = rh = 0;
    } else {
        // The shorter side follows in proportion: for 200 by 100, r is 0.5 and pos 50 gives 50 by
        // 25. Thin pictures can truncate to 0, so both sides are held at 1 or more until the zoom
        // has ended.
        const double r = double(w < h ? w : h) / double(m);
        if (w < h) {
            rh = *pos;
            rw = int32_t(*pos * r);
        } else {
            rw = *pos;
            rh = int32_t(*pos * r);
        }
        if (rw < 1) rw = 1;
        if (rh < 1) rh = 1;
    }
    const int32_t left = x, midX = x + (w - rw) / 2, right = x + w - rw;
    const int32_t top = y, midY = y + (h - rh) / 2, bottom = y + h - rh;
    // ZOOMCENTER, then the compass anchors clockwise from north.
    const Rect anchors[] = {{midX, midY, rw, rh},  {midX, top, rw, rh},    {right, top, rw, rh},
                            {right, midY, rw, rh}, {right, bottom, rw, rh}, {midX, bottom, rw, rh},
                            {left, bottom, rw, rh}, {left, midY, rw, rh},  {left, top, rw, rh}};
    // The table order must match the effect numbers from FX_ZOOMCENTER to FX_ZOOMNORTHWEST, since
    // the number is the index.
    return anchors[id - FX_ZOOMCENTER];
}

// The old picture under r shows through the scaled picture's transparent
// pixels: composed through its alpha, or copied in through its inverted
// mask. Without memory for the extra bitmap the picture goes alone.
void PutOldPictureBehind(vcTransition* ctx, const Rect& r, Scaled* s) {
    if (!ctx->oldImage || (!s->alpha && !s->mask)) return;
    vcBitMap* under = AllocColorBitMap(r.w, r.h, 0, nullptr);
    if (!under) return;
    BltColorBitMapClipped(ctx->oldImage, r.x - ctx->x, r.y - ctx->y, under, 0, 0, r.w, r.h, ctx->width, ctx->height,
                          r.w, r.h);
    // Alpha takes precedence over the mask. The composed bitmap replaces s->image, so the old one
    // is freed here and Scaled frees the new one later.
    if (s->alpha) {
        SafeBlt(ctx->vm, s->image, 0, 0, under, 0, 0, r.w, r.h, r.w, r.h, r.w, r.h,
                SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, nullptr, s->alpha, nullptr, nullptr);
        FreeColorBitMap(s->image);
        s->image = under;
        return;
    }
    // The mask is inverted in place, row padding included. That is possible because it belongs to
    // this step's scaled copy and the output blit that follows is given no mask.
    WithBitMapLock(s->mask, 0, [](const vcBitMapLock& lock) {
        auto* rows = static_cast<uint8_t*>(lock.pixels);
        for (int64_t i = 0; i < int64_t(lock.rowLength) * lock.height; ++i) rows[i] = uint8_t(~rows[i]);
    });
    BltColorBitMapMasked(under, 0, 0, s->image, 0, 0, r.w, r.h, s->mask);
    FreeColorBitMap(under);
}

// Erased pixels of the layer's image turn black, so that a jump, which
// erases the whole layer, leaves the same images as the steps before it.
void ClearHiddenColours(vcTransition* ctx, const Rect& r) {
    RectFillBitMap(ctx->layer->displayPlacement->transitionImage, r.x, r.y, r.w, r.h, 0);
}

// Erases the parts of the previous rectangle outside r (relative to the layer).
void EraseOutside(vcTransition* ctx, const StretchState* st, const Rect& r, uint32_t flags) {
    // The bands lie above, left, right and below. Sides that did not move give a width or height
    // of 0 or less and are skipped. If 100 by 50 at 0,0 shrinks to 90 by 50 at 10,0, only the left
    // band of 10 by 50 remains. An empty r gets the whole previous rectangle erased.
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    const int32_t px = st->prevX, py = st->prevY, rx = r.x - ctx->x, ry = r.y - ctx->y;
    const Rect bands[] = {{px, py, st->prevW, ry - py},
                          {px, py, rx - px, st->prevH},
                          {rx + r.w, py, px + st->prevW - rx - r.w, st->prevH},
                          {px, ry + r.h, st->prevW, py + st->prevH - ry - r.h}};
    for (const Rect& b : bands)
        if (b.w > 0 && b.h > 0) {
            ClearHiddenColours(ctx, b);
            DrawTransitionArea(ctx->newImage, b.x, b.y, p->transitionImage, p->transitionMask, p->transitionAlpha, b.x, b.y,
                               b.w, b.h, ctx->width, ctx->height, ctx->width, ctx->height, nullptr, nullptr, ctx,
                               flags);
        }
}

vcErrorCode SetUpStretchZoom(vcTransition* ctx) {
    auto* st = AllocEffectState<StretchState>(ctx);
    if (!st) return ERR_MEM;
    const int32_t e = Extent(ctx);
    int32_t s = StepSizeForSpeed(ctx->speed, e, 30, 10, 80);
    // The speed must be stored before the first position is computed from it, and a step of 0
    // would never reach the end.
    ctx->speed = s < 1 ? 1 : s;
    st->pos = StretchPositionForStep(ctx, 1);
    // A reversed run starts with the whole picture showing, so the first erase has to reach out
    // from the full rectangle.
    st->prevX = st->prevY = 0;
    st->prevW = ctx->width;
    st->prevH = ctx->height;
    ctx->stepCount = CountSteps(Growing(ctx) ? e - st->pos : st->pos, ctx->speed, 0);
    return 0;
}

vcErrorCode StepStretchZoom(vcTransition* ctx, int* done) {
    if (!done) return SetUpStretchZoom(ctx);
    auto* st = static_cast<StretchState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    // Position and end flag stay local until the drawing is done, so an error from the scaler
    // leaves the state and done as they were.
    int32_t pos = seek ? StretchPositionForStep(ctx, ctx->stepIndex) : st->pos;
    int finished = 0;
    const Rect r = StretchRect(ctx, &pos, &finished);
    Scaled scaled;
    if (r.w > 0 && r.h > 0) {
        const int32_t err = ScaleBitMap(ctx->newImage, ctx->newMask, ctx->newAlpha, 0, 0, nullptr, ctx->width,
                                        ctx->height, r.w, r.h, 0, nullptr, &scaled.image,
                                        ctx->newMask ? &scaled.mask : nullptr,
                                        ctx->newAlpha ? &scaled.alpha : nullptr);
        if (err) return err;
    }
    if (!seek) MakeTransitionLayerVisible(ctx);
    const bool quiet = seek || ctx->replaying || ctx->backBuffer;
    if (!ctx->layerMode) {
        if (scaled.image) {
            PutOldPictureBehind(ctx, r, &scaled);
            vcBGPic* target = GetBGPicState()->currentTarget;
            SafeBlt(ctx->vm, scaled.image, 0, 0, ctx->destBitMap, r.x, r.y, r.w, r.h, r.w, r.h, ctx->targetWidth,
                    ctx->targetHeight, ctx->bltFlags, nullptr, nullptr, target ? target->clipRegion : nullptr,
                    nullptr);
        }
    } else {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        // A jump cannot rely on the previous rectangle, so it hides the whole layer and then draws
        // the one rectangle of its step.
        if (seek) {
            ClearHiddenColours(ctx, {0, 0, ctx->width, ctx->height});
            DrawTransitionArea(ctx->newImage, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0, 0,
                               ctx->width, ctx->height, ctx->width, ctx->height, ctx->width, ctx->height, nullptr,
                               nullptr, ctx, FXDRAW_HIDE | FXDRAW_NOPRESENT);
        } else if (ctx->reverse) {
            const bool hold = ctx->replaying || ctx->layerRedrawNeeded || ctx->backBuffer;
            EraseOutside(ctx, st, r, FXDRAW_HIDE | (hold ? FXDRAW_NOPRESENT : 0u));
        }
        if (scaled.image)
            DrawTransitionArea(scaled.image, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha,
                               r.x - ctx->x, r.y - ctx->y, r.w, r.h, r.w, r.h, ctx->width, ctx->height, scaled.mask,
                               scaled.alpha, ctx, quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u);
    }
    if (finished) *done = 1;
    // Stored after a seek too: a jump to step n leaves the position of step n + 1, from which
    // ordinary steps carry on.
    st->pos = pos + (Growing(ctx) ? ctx->speed : -ctx->speed);
    st->prevX = r.x - ctx->x;
    st->prevY = r.y - ctx->y;
    st->prevW = r.w;
    st->prevH = r.h;
    // A seek neither presents nor advances the step index.
    if (seek) return 0;
    if (r.w > 0 && r.h > 0) {
        // A layer's pieces showed themselves, unless a back buffer holds them.
        if (!ctx->replaying) {
            if (ctx->layerMode && ctx->backBuffer) PresentEffectStep(ctx);
            else PresentOutputStep(ctx);
        }
    } else if (ctx->reverse && ctx->layerMode && ctx->layerRedrawNeeded && !ctx->replaying) {
        // The last reversed step has no picture to draw, and its erase was held back from the
        // screen when layerRedrawNeeded is set, so it is presented here.
        PresentEffectStep(ctx);
    }
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

// The range also takes in the zoom numbers without a name of their own, 62 to 68. No function to
// free images is given, because none outlive a step.
const vcEffectFamily kStretchZoomFamily = {
    FX_STRETCHLEFT, FX_ZOOMNORTHWEST, StepStretchZoom, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
