// STRANGE PUSH: the new picture comes in from both sides at once, row by
// row in turn: odd rows bring its far part in from the near edge, even rows
// its near part from the far edge, until both meet in place. Two combs (the
// picture's transparency with every second row cleared) pick the rows.
#include "display/graphics/safe_blt.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"

namespace {

enum : int32_t { FX_HSTRANGEPUSH = 99, FX_VSTRANGEPUSH = 100 };

struct vcStrangePushState {
    int32_t pos;
    vcBitMap* workBitMap;  // onto the output only
    vcBitMap *combMaskA, *combMaskB;
    vcBitMap *combAlphaA, *combAlphaB;
};

void FreeCombs(vcStrangePushState* st) {
    if (st->combMaskA) FreeMask(st->combMaskA);
    if (st->combMaskB) FreeMask(st->combMaskB);
    if (st->combAlphaA) FreeAlphaChannel(st->combAlphaA);
    if (st->combAlphaB) FreeAlphaChannel(st->combAlphaB);
    st->combMaskA = st->combMaskB = st->combAlphaA = st->combAlphaB = nullptr;
}

// Comb A lets the odd rows through, comb B the even ones.
vcErrorCode BuildStrangePushCombs(vcTransition* ctx) {
    auto* st = static_cast<vcStrangePushState*>(ctx->state);
    const int32_t w = ctx->width, h = ctx->height;
    if (ctx->newAlpha) {
        vcBitMap** combs[2] = {&st->combAlphaA, &st->combAlphaB};
        for (int32_t k = 0; k < 2; ++k) {
            vcBitMap* comb = AllocAlphaChannel(w, h, 1, nullptr, 0);
            if (!comb) return ERR_ALLOCALPHA;
            *combs[k] = comb;
            BltAlphaChannelRect(ctx->newAlpha, 0, 0, comb, 0, 0, w, h, 0, 255);
            for (int32_t y = k; y < h; y += 2) FillAlphaRect(comb, 0, y, w, 1, 0);
        }
        return 0;
    }
    vcBitMap** combs[2] = {&st->combMaskA, &st->combMaskB};
    for (int32_t k = 0; k < 2; ++k) {
        vcBitMap* comb = AllocMask(ctx->newImage, w, h, 1, nullptr, 0);
        if (!comb) return ERR_ALLOCMASK;
        *combs[k] = comb;
        if (ctx->newMask) BltMaskBits(ctx->newMask, 0, 0, comb, 0, 0, w, h, MASKVANILLACOPY, nullptr, 0);
        else FillMaskRect(comb, 0, 0, w, h, MASKVISIBLE);
        for (int32_t y = k; y < h; y += 2) FillMaskRect(comb, 0, y, w, 1, MASKINVISIBLE);
    }
    return 0;
}

void FreeStrangePushImages(vcTransition* ctx, int) {
    auto* st = static_cast<vcStrangePushState*>(ctx->state);
    FreeCombs(st);
    if (st->workBitMap) FreeColorBitMap(st->workBitMap);
    st->workBitMap = nullptr;
}

// The rows of the piece (sx, sy, w, h) whose source row has the parity
// (the comb of an opaque picture), copied plainly into dst at (dx, dy).
void CopyCombRows(vcBitMap* src, vcBitMap* dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                  int32_t dy, int32_t parity) {
    const int32_t first = sy + ((sy & 1) != parity ? 1 : 0);
    const int32_t rows = (sy + h - first + 1) / 2;
    if (rows < 1) return;
    vcBitMapLock s, d;
    if (!LockBitMapPixels(src, LOCKBITMAP_READ, &s)) return;
    if (LockBitMapPixels(dst, 0, &d)) {
        if (s.bytesPerPixel == d.bytesPerPixel) {
            // Every second row: the rows of both buffers taken two at a time.
            const auto* from = static_cast<const uint8_t*>(s.pixels) + int64_t(first) * s.rowLength * s.bytesPerPixel;
            auto* to = static_cast<uint8_t*>(d.pixels) + int64_t(dy + first - sy) * d.rowLength * d.bytesPerPixel;
            SoftBltBitMap(from, sx, 0, to, dx, 0, w, rows, 2 * s.rowLength, 2 * d.rowLength, s.bytesPerPixel);
        }
        UnlockBitMapPixels(&d);
    }
    UnlockBitMapPixels(&s);
}

// The piece (sx, sy, w, h) of the new picture at (dx, dy) through a comb
// (comb A: parity 1, comb B: parity 0).
void DrawCombed(vcTransition* ctx, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy,
                vcBitMap* mask, vcBitMap* alpha, int32_t parity) {
    if (w < 1 || h < 1) return;
    if (!ctx->layerMode) {
        auto* st = static_cast<vcStrangePushState*>(ctx->state);
        if (!ctx->newMask && !ctx->newAlpha) {
            CopyCombRows(ctx->newImage, st->workBitMap, sx, sy, w, h, dx, dy, parity);
            return;
        }
        SafeBlt(ctx->vm, ctx->newImage, sx, sy, st->workBitMap, dx, dy, w, h, ctx->width, ctx->height, ctx->width,
                ctx->height, SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, mask, alpha, nullptr, nullptr);
        return;
    }
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    DrawTransitionArea(ctx->newImage, sx, sy, p->transitionImage, p->transitionMask, p->transitionAlpha, dx, dy, w, h,
                       ctx->width, ctx->height, p->screenWidth, p->screenHeight, mask, alpha, ctx,
                       FXDRAW_MASKOR | FXDRAW_THROUGH | FXDRAW_NOPRESENT);
}

vcErrorCode SetUpStrangePush(vcTransition* ctx, int32_t d) {
    auto* st = AllocEffectState<vcStrangePushState>(ctx);
    if (!st) return ERR_MEM;
    int32_t s = StepSizeForSpeed(ctx->speed, d, 60, 30, 120);
    if (s <= 0) s = 2;
    if (s % 2) ++s;
    ctx->speed = s;
    if (!ctx->layerMode) {
        st->workBitMap = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
        if (!st->workBitMap) return ERR_BITMAP;
        if (ctx->oldImage) BltColorBitMap(ctx->oldImage, 0, 0, st->workBitMap, 0, 0, ctx->width, ctx->height);
    }
    if (vcErrorCode err = BuildStrangePushCombs(ctx)) return err;
    st->pos = ctx->reverse ? d - s : s;
    ctx->stepCount = CountSteps(d - s, s, 0);
    return 0;
}

vcErrorCode StepStrangePush(vcTransition* ctx, int* done) {
    const bool across = ctx->effect == FX_HSTRANGEPUSH;
    const int32_t w = ctx->width, h = ctx->height, d = across ? w : h;
    if (!done) return SetUpStrangePush(ctx, d);
    auto* st = static_cast<vcStrangePushState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    const int32_t s = ctx->speed;
    if (seek) {
        // The picture's transparency may have changed.
        FreeCombs(st);
        if (vcErrorCode err = BuildStrangePushCombs(ctx)) return err;
        st->pos = ctx->reverse ? d - s * ctx->stepIndex : s * ctx->stepIndex;
    } else {
        MakeTransitionLayerVisible(ctx);
    }
    if (!ctx->reverse && st->pos >= d) {
        st->pos = d;
        *done = 1;
    } else if (ctx->reverse && st->pos < 1) {
        st->pos = 0;
        *done = 1;
    }
    if (ctx->layerMode) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        if (p->transitionMask) FillMaskRect(p->transitionMask, 0, 0, w, h, MASKINVISIBLE);
        if (p->transitionAlpha) FillAlphaRect(p->transitionAlpha, 0, 0, w, h, 0);
        // The hidden colours go back to how the images started (a hide
        // shrinks the pieces), so that a jump leaves what the steps leave.
        if (ctx->reverse) BltColorBitMap(ctx->newImage, 0, 0, p->transitionImage, 0, 0, w, h);
        else RectFillBitMap(p->transitionImage, 0, 0, w, h, 0);
    } else if ((ctx->newMask || ctx->newAlpha) && ctx->oldImage) {
        BltColorBitMap(ctx->oldImage, 0, 0, st->workBitMap, 0, 0, w, h);
    }
    const int32_t pos = st->pos;
    if (across) {
        DrawCombed(ctx, w - pos, 0, pos, h, 0, 0, st->combMaskA, st->combAlphaA, 1);
        DrawCombed(ctx, 0, 0, pos, h, w - pos, 0, st->combMaskB, st->combAlphaB, 0);
    } else {
        DrawCombed(ctx, 0, h - pos, w, pos, 0, 0, st->combMaskA, st->combAlphaA, 1);
        DrawCombed(ctx, 0, 0, w, pos, 0, h - pos, st->combMaskB, st->combAlphaB, 0);
    }
    if (!ctx->layerMode && !seek) BlitEffectFrame(ctx, st->workBitMap);
    st->pos += ctx->reverse ? -s : s;
    if (seek) return 0;
    PresentEffectStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kStrangePushFamily = {
    FX_HSTRANGEPUSH, FX_VSTRANGEPUSH, StepStrangePush, FreeStrangePushImages,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
