// DISSOLVE uncovers the new picture pixel by pixel in a random order drawn
// once at set-up: each pixel gets a threshold byte, and a step shows every
// pixel whose threshold lies below the level reached. Seeks and replays
// therefore draw the same pattern.
#include <cstdlib>

#include "core/runtime/memory.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/effects/mask_composite.h"
#include "layers/transition/transition_draw.h"
#include "pixel/filters/transition_kernels.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/effects/effect_frame.h"
#include "surface/plane_blit.h"

namespace {

// Set-up draws the threshold pattern once, and each step raises a level and hands both to
// DissolvePixels. In a plain run the kernel writes a mask, and the new and old pictures are
// composited through it by way of a work bitmap. In layer mode there is no work bitmap: the new
// picture is copied to the layer's image and the kernel writes the layer's mask or alpha. Once the
// level passes 255 the kernel is skipped and the final state is put directly. The state owns its
// buffers until FreeDissolveFX releases them.
constexpr int32_t FX_DISSOLVE = 139;

struct vcDissolveState {
    // Both bitmaps exist only in a plain run and stay null in layer mode.
    vcBitMap* work;
    vcBitMap* dissolveMask;
    int32_t level;
    vcDissolveJob job;
    // Owned here; job.pattern points at the same bytes and must not be freed separately.
    uint8_t* thresholds;
};

vcErrorCode SetUpDissolve(vcTransition* ctx) {
    auto* st = AllocEffectState<vcDissolveState>(ctx);
    if (!st) return ERR_MEM;
    int32_t speed = ctx->speed;
    // Negative values are named speeds, mapped to how far the level rises per step. The cap of 8
    // gives at least 32 steps, since the level has to reach 256.
    if (speed == -2) speed = 8;
    else if (speed == -1) speed = 4;
    else if (speed == -3) speed = 2;
    else if (speed <= 0) speed = 1;
    if (speed > 8) speed = 8;
    ctx->speed = speed;
    const int32_t w = ctx->width, h = ctx->height;
    if (ctx->layerMode) {
        // Outside a seek the layer's image is filled just this once; the steps change only its
        // mask or alpha.
        BltColorBitMap(ctx->newImage, 0, 0, ctx->layer->displayPlacement->transitionImage, 0, 0, w, h);
    } else {
        st->work = AllocColorBitMap(w, h, 0, nullptr);
        if (!st->work) return ERR_BITMAP;
        st->dissolveMask = AllocMask(st->work, w, h, 1, nullptr, 0);
        if (!st->dissolveMask) return ERR_ALLOCMASK;
        const vcEffectPlane m = MaskPlane(st->dissolveMask);
        st->job.destination = m.pixels, st->job.destinationRowSize = m.rowBytes;
    }
    // Counted in 64 bits because a large area overflows 32: 50000 x 50000 is 2.5 billion. An empty
    // area still asks for one byte.
    const int64_t cells = int64_t(w > 0 ? w : 0) * (h > 0 ? h : 0);
    st->thresholds = static_cast<uint8_t*>(AllocHostMem(size_t(cells > 0 ? cells : 1), 0));
    if (!st->thresholds) return ERR_MEM;
    // Thresholds run from 0 to 254, so at level 255 every pixel already lies below the level.
    for (int64_t i = 0; i < cells; ++i) st->thresholds[i] = uint8_t(rand() % 255);
    st->job.pattern = st->thresholds;
    st->job.width = w, st->job.height = h;
    // A reversed layer dissolves away instead of appearing.
    st->job.invert = ctx->layerMode && ctx->reverse;
    ctx->stepCount = CountSteps(256, speed, 1);
    return 0;
}

// In layer mode the job runs from the picture's own mask or alpha into
// the layer's.
void AimAtLayer(vcTransition* ctx, vcDissolveJob* job) {
    // Called before every layer step, so the job always uses the placement's current buffers.
    // Alpha takes precedence over a mask when choosing both source and destination.
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    job->alphaPlanes = ctx->newAlpha ? 1 : 0;
    const vcEffectPlane from = ctx->newAlpha ? AlphaPlane(ctx->newAlpha) : MaskPlane(ctx->newMask);
    const vcEffectPlane to = ctx->newAlpha ? AlphaPlane(p->transitionAlpha) : MaskPlane(p->transitionMask);
    job->source = from.pixels, job->sourceRowSize = from.rowBytes;
    job->destination = to.pixels, job->destinationRowSize = to.rowBytes;
}

void ShowDissolveFrame(vcTransition* ctx, vcDissolveState* st, vcBitMap* mask) {
    CompositeThroughWorkBitMap(ctx->newImage, 0, 0, ctx->destBitMap, ctx->x, ctx->y, ctx->width, ctx->height,
                               ctx->width, ctx->height, ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, 0,
                               ctx->oldImage, mask, st->work, nullptr, ctx);
}

// Puts the end state without the pattern. A plain run composites through the new picture's own
// mask, so its transparent parts still show the old picture. A reversed layer is hidden; otherwise
// the layer gets the picture's full alpha or mask, or an evenly filled mask when it has neither.
void PutFinalDissolve(vcTransition* ctx, vcDissolveState* st) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!ctx->layerMode) {
        ShowDissolveFrame(ctx, st, ctx->newMask);
        return;
    }
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    if (ctx->reverse) {
        DrawTransitionArea(ctx->newImage, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0, 0, w, h,
                           w, h, w, h, nullptr, nullptr, ctx, FXDRAW_HIDE | FXDRAW_NOPRESENT);
    } else if (ctx->newAlpha) {
        BltAlphaChannelRect(ctx->newAlpha, 0, 0, p->transitionAlpha, 0, 0, w, h, 0, 255);
    } else if (ctx->newMask) {
        BltMaskBits(ctx->newMask, 0, 0, p->transitionMask, 0, 0, w, h, 2, nullptr, 0);
    } else {
        FillMaskRect(p->transitionMask, 0, 0, w, h, 0);
    }
}

vcErrorCode StepDissolveFX(vcTransition* ctx, int* done) {
    if (!done) return SetUpDissolve(ctx);
    auto* st = static_cast<vcDissolveState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    const int32_t w = ctx->width, h = ctx->height;
    if (seek) {
        // The level that this many played steps would have reached: step 10 at speed 4 gives 40.
        // The next played step goes on from there.
        st->level = ctx->speed * ctx->stepIndex;
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        BltColorBitMap(ctx->newImage, 0, 0, p->transitionImage, 0, 0, w, h);
        // What earlier steps cleared comes back before the pattern is laid.
        if (ctx->reverse && ctx->newMask) BltMaskBits(ctx->newMask, 0, 0, p->transitionMask, 0, 0, w, h, 2, nullptr, 0);
        else if (ctx->reverse && ctx->newAlpha)
            BltAlphaChannelRect(ctx->newAlpha, 0, 0, p->transitionAlpha, 0, 0, w, h, 0, 255);
    } else {
        st->level += ctx->speed;
        MakeTransitionLayerVisible(ctx);
    }
    if (ctx->layerMode) AimAtLayer(ctx, &st->job);
    // At speed 8 the level passes through 248 and ends at 256 on the 32nd step.
    if (st->level > 255) {
        *done = 1;
        PutFinalDissolve(ctx, st);
    } else {
        // Outside layer mode the kernel has only changed the mask, so the frame must still be
        // composited; in layer mode its output is already in the layer.
        DissolvePixels(&st->job, st->level);
        if (!ctx->layerMode) ShowDissolveFrame(ctx, st, st->dissolveMask);
    }
    if (seek) return 0;
    PresentEffectStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

// Copes with a set-up that stopped early, when the mask or work bitmap may still be null. The
// pointers are cleared so that a repeated call doesn't release them again.
void FreeDissolveFX(vcTransition* ctx, int) {
    auto* st = static_cast<vcDissolveState*>(ctx->state);
    if (!st) return;
    FreeHostMem(st->thresholds);
    if (st->dissolveMask) FreeMask(st->dissolveMask);
    if (st->work) FreeColorBitMap(st->work);
    st->thresholds = nullptr;
    st->dissolveMask = st->work = nullptr;
}

}  // namespace

// The old picture is read only when compositing a plain run; a layer step works without it.
const vcEffectFamily kDissolveFamily = {
    FX_DISSOLVE, FX_DISSOLVE, StepDissolveFX, FreeDissolveFX,
    FXTRAIT_SEEKABLE, OLDPIC_NOLAYERMODE, nullptr,
};
