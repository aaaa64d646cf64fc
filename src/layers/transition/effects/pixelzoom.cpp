// PIXELZOOM1 shows the new picture in square blocks that shrink by a pixel
// a step until the plain picture stands; PIXELZOOM2 first coarsens the old
// picture block by block, then sharpens the new one. Blocks take the colour
// of their top-left pixel (no averaging), so a step is one pass.
#include "display/display_routing.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "pixel/filters/transition_kernels.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/effects/effect_frame.h"

namespace {

enum : int32_t { FX_PIXELZOOM1 = 132, FX_PIXELZOOM2 = 133 };

// Working storage for one transition. workMask, workAlpha and composite exist just when the new
// picture has transparency, and the null tests elsewhere count on unallocated members being null.
// k is the frame number from which the block size follows.
struct vcPixelZoomState {
    vcBitMap* work;
    vcBitMap* workMask;
    vcBitMap* workAlpha;
    vcBitMap* composite;
    vcPixelateJob job;
    int32_t k;
};

// A layer gets the one-picture form unless it stands in for a bgpic.
bool TwoPictures(const vcTransition* ctx) {
    // PIXELZOOM2 on an ordinary layer therefore runs the same 25 steps on the new picture as
    // PIXELZOOM1.
    return ctx->effect == FX_PIXELZOOM2 && (!ctx->layerMode || ctx->bgpicEmu);
}

// Allocates what the steps need and fills in the parts of the job that stay the same. On failure,
// whatever was already allocated stays in the state, where FreePixelZoomFX finds it.
vcErrorCode SetUpPixelZoom(vcTransition* ctx) {
    auto* st = AllocEffectState<vcPixelZoomState>(ctx);
    if (!st) return ERR_MEM;
    const int32_t w = ctx->width, h = ctx->height;
    st->work = AllocColorBitMap(w, h, 0, nullptr);
    if (!st->work) return ERR_BITMAP;
    // The old picture can show through only if the new one has a mask or alpha; without them the
    // work bitmap is the finished frame and no composite is needed.
    if (ctx->newMask || ctx->newAlpha) {
        st->composite = AllocColorBitMap(w, h, 0, nullptr);
        if (!st->composite) return ERR_BITMAP;
    }
    if (ctx->newMask) {
        st->workMask = AllocMask(st->work, w, h, 1, nullptr, 0);
        if (!st->workMask) return ERR_ALLOCMASK;
    }
    if (ctx->newAlpha) {
        st->workAlpha = AllocAlphaChannel(w, h, 1, nullptr, 0);
        if (!st->workAlpha) return ERR_ALLOCALPHA;
    }
    // A template for PixelateIntoWork, which adds the colour pixels, source planes and block size
    // per call.
    vcPixelateJob& job = st->job;
    const vcEffectPlane dm = MaskPlane(st->workMask), da = AlphaPlane(st->workAlpha);
    job.destinationMask = dm.pixels, job.destinationMaskRowSize = dm.rowBytes;
    job.destinationAlpha = da.pixels, job.destinationAlphaRowSize = da.rowBytes;
    job.sourceMaskRowSize = MaskPlane(ctx->newMask).rowBytes;
    job.sourceAlphaRowSize = AlphaPlane(ctx->newAlpha).rowBytes;
    job.width = w, job.height = h;
    // The last step of either form draws no new frame: k = 25 or k = 49 just reports done, after
    // the plain picture at 24 or 48.
    ctx->stepCount = TwoPictures(ctx) ? 49 : 25;
    return 0;
}

// Pixelates source into the work bitmap with blocks of size; a failed lock
// leaves the work bitmap as it was.
void PixelateIntoWork(vcTransition* ctx, vcPixelZoomState* st, vcBitMap* source, int32_t size) {
    vcEffectLock from(source, LOCKBITMAP_READ), to(st->work, 0);
    if (!from.Locked() || !to.Locked()) return;
    // A copy, so that clearing destinationAlpha for the old picture below does not carry over to
    // later steps with the new one.
    vcPixelateJob job = st->job;
    job.source = from->pixels, job.sourceRowLength = from->rowLength;
    job.destination = to->pixels, job.destinationRowLength = to->rowLength;
    job.blockSize = size;
    const bool isNew = source == ctx->newImage;
    job.sourceMask = isNew ? MaskPlane(ctx->newMask).pixels : nullptr;
    job.sourceAlpha = isNew ? AlphaPlane(ctx->newAlpha).pixels : nullptr;
    // The old picture has no transparency: its blocks are opaque in the
    // work alpha as they are in the work mask.
    if (!isNew) job.destinationAlpha = nullptr;
    RunKernelForPixelSize(*from.Get(), [&] { PixelatePixels16(&job); }, [&] { PixelatePixels32(&job); });
    // The kernel had no alpha destination for the old picture, yet ShowPixelZoomFrame still passes
    // workAlpha on. Filling it with 255 keeps stale alpha of the new picture from cutting holes
    // into the old blocks.
    if (!isNew && st->workAlpha) FillAlphaRect(st->workAlpha, 0, 0, ctx->width, ctx->height, 255);
}

// Puts one frame on the layer or the output. source and size must be those just prepared, because
// for size 1 with transparency the work bitmap is bypassed.
void ShowPixelZoomFrame(vcTransition* ctx, vcPixelZoomState* st, vcBitMap* source, int32_t size, uint32_t flags) {
    const int32_t w = ctx->width, h = ctx->height;
    const bool planes = ctx->newMask || ctx->newAlpha;
    vcBitMap* image = st->work;
    vcBitMap *mask = st->workMask, *alpha = st->workAlpha;
    // At size 1 with a mask or alpha, nothing was pixelated into the work bitmap, so the source
    // goes out directly with the new picture's own planes.
    if (size == 1 && planes) image = source, mask = ctx->newMask, alpha = ctx->newAlpha;
    if (ctx->layerMode) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        if (!planes) mask = alpha = nullptr;
        DrawTransitionArea(image, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0, 0, w, h, w, h,
                           w, h, mask, alpha, ctx, flags);
        return;
    }
    if (!planes) {
        BlitEffectFrame(ctx, st->work);
        return;
    }
    const uint32_t mode = SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK;
    // The old picture goes down first and unmasked, so that it shows wherever the frame laid over
    // it is transparent.
    if (ctx->oldImage)
        SafeBlt(ctx->vm, ctx->oldImage, 0, 0, st->composite, 0, 0, w, h, w, h, w, h, mode, nullptr, nullptr, nullptr,
                nullptr);
    SafeBlt(ctx->vm, image, 0, 0, st->composite, 0, 0, w, h, w, h, w, h, mode, mask, alpha, nullptr, nullptr);
    BlitEffectFrame(ctx, st->composite);
}

// Turns the step number into a picture and a block size, prepares the frame, shows it and presents
// it where drawing has not done so. A null done means setup.
vcErrorCode StepPixelZoomFX(vcTransition* ctx, int* done) {
    if (!done) return SetUpPixelZoom(ctx);
    auto* st = static_cast<vcPixelZoomState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    if (seek) {
        st->k = ctx->stepIndex;
    } else {
        // k advances before it is used, so playback starts at k = 1 rather than 0, whereas a seek
        // takes stepIndex as it is.
        ++st->k;
        MakeTransitionLayerVisible(ctx);
    }
    const int32_t k = st->k;
    const bool quiet = seek || ctx->replaying || ctx->backBuffer;
    vcBitMap* source = ctx->newImage;
    int32_t size = 0;  // 0: nothing drawn
    if (ctx->reverse) {
        // In reverse the new picture coarsens instead: k = 1 gives blocks of 2, k = 24 blocks of
        // 25. The step after that draws with FXDRAW_HIDE and ends the run.
        if (k <= 24) {
            size = k + 1;
        } else {
            *done = 1;
            vcLayerPlacement* p = ctx->layer ? ctx->layer->displayPlacement : nullptr;
            if (p)
                DrawTransitionArea(ctx->newImage, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0,
                                   0, ctx->width, ctx->height, ctx->width, ctx->height, ctx->width, ctx->height,
                                   nullptr, nullptr, ctx, FXDRAW_HIDE | (quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u));
        }
    } else if (!TwoPictures(ctx)) {
        // Blocks shrink from 24 at k = 1 to 1 at k = 24, which is already the plain picture.
        if (k <= 24) size = 25 - k;
        else *done = 1;
    } else if (k <= 23) {
        // The old picture coarsens from blocks of 2 at k = 1 to 24 at k = 23. The new one takes
        // over at k = 24 with blocks of 25 and is plain at k = 48, so the change of picture falls
        // where both are coarsest.
        size = k + 1;
        source = ctx->oldImage;
    } else if (k <= 48) {
        size = 49 - k;
    } else {
        *done = 1;
    }
    // Comes before the drawing so that the blocks are taken from current pixels. Once the old
    // picture is no longer the source, just the new one is asked for.
    if (ctx->bgpicEmu && ctx->effect == FX_PIXELZOOM2)
        UpdateBGPicEmulation(ctx, source == ctx->oldImage && !ctx->reverse ? 3 : 2);
    if (size > 0 && source) {
        // The kernel is needed for blocks above one pixel. At size 1 an opaque picture is copied,
        // because ShowPixelZoomFrame reads the work bitmap in that case.
        if (size > 1) PixelateIntoWork(ctx, st, source, size);
        else if (!ctx->newMask && !ctx->newAlpha)
            BltColorBitMap(source, 0, 0, st->work, 0, 0, ctx->width, ctx->height);
        ShowPixelZoomFrame(ctx, st, source, size, quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u);
    }
    if (seek) return 0;
    if (!ctx->replaying) {
        vcDisplay* display = GetDisplayListState()->currentDisplay;
        // With a back buffer the frame was drawn under FXDRAW_NOPRESENT, so it is brought out
        // here. The order of the tests matters: a buffered layer goes first with its own mask and
        // alpha, then scaled output sends the whole composition buffer, and last a plain back
        // buffer shows just the transition's rectangle.
        if (ctx->backBuffer && ctx->layerMode) {
            vcLayerPlacement* p = ctx->layer->displayPlacement;
            PresentLayerArea(ctx, p->transitionImage, 0, 0, p->screenX, p->screenY, p->screenWidth,
                             p->screenHeight, p->screenWidth, p->screenHeight, p->transitionMask,
                             p->transitionAlpha, FXDRAW_NOREGION);
        } else if (display && ctx->scaledOutput) {
            PresentBitMap(display->compositionBuffer, 0, 0, display, 0, 0, ctx->targetWidth, ctx->targetHeight,
                          PRESENT_SCALE);
        } else if (display && ctx->backBuffer) {
            ShowDisplayRect(ctx->vm, ctx->x, ctx->y, display, ctx->x, ctx->y, ctx->width, ctx->height);
        }
    }
    ++ctx->stepIndex;
    return 0;
}

void FreePixelZoomFX(vcTransition* ctx, int) {
    auto* st = static_cast<vcPixelZoomState*>(ctx->state);
    if (!st) return;
    // Each member is tested by itself, which also copes with a setup that stopped halfway. The
    // work bitmap goes last, after the mask that was allocated from it.
    if (st->composite) FreeColorBitMap(st->composite);
    if (st->workMask) FreeMask(st->workMask);
    if (st->workAlpha) FreeAlphaChannel(st->workAlpha);
    if (st->work) FreeColorBitMap(st->work);
    // Cleared pointers make a second call find nothing to free.
    st->composite = st->workMask = st->workAlpha = st->work = nullptr;
}

}  // namespace

// The second zoom works on the whole picture, and so always on the old one.
const vcEffectFamily kPixelZoom1Family = {
    FX_PIXELZOOM1, FX_PIXELZOOM1, StepPixelZoomFX, FreePixelZoomFX,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
const vcEffectFamily kPixelZoom2Family = {
    FX_PIXELZOOM2, FX_PIXELZOOM2, StepPixelZoomFX, FreePixelZoomFX,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE | FXTRAIT_SELFCOMPOSITING, OLDPIC_ALWAYS, nullptr,
};
