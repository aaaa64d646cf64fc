// SCROLL: the picture (or the layer itself) moves in from outside the
// target, or out when hiding, driven by the object mover in its embedded
// form; the parameter picks the mover's curve.
#include "brush/bgpic.h"
#include "brush/move/move_job.h"
#include "display/bitmap/special_coords.h"
#include "display/display.h"
#include "layers/layer_list.h"
#include "layers/layer_position.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"

namespace {

// The point outside the target each direction starts from (or leaves to).
struct OutPoint {
    int32_t x, y;  // SPECIAL_* or 0 for the transition's own coordinate
};
constexpr OutPoint kOutPoints[] = {
    {SPECIAL_LEFTOUT, 0},  {SPECIAL_RIGHTOUT, 0},  {0, SPECIAL_TOPOUT},          {0, SPECIAL_BOTTOMOUT},
    {SPECIAL_RIGHTOUT, SPECIAL_TOPOUT}, {SPECIAL_RIGHTOUT, SPECIAL_BOTTOMOUT},
    {SPECIAL_LEFTOUT, SPECIAL_BOTTOMOUT}, {SPECIAL_LEFTOUT, SPECIAL_TOPOUT},
};

vcErrorCode SetUpScroll(vcTransition* ctx) {
    MakeTransitionLayerVisible(ctx);
    auto* job = AllocEffectState<vcMoveJob>(ctx);
    if (!job) return ERR_MEM;
    job->L = ctx->vm;
    if (ctx->layer) {
        job->layer = ctx->layer;
        job->layerPos = GetLayerPosition(ctx->layer);
    } else {
        job->image = ctx->newImage;
        job->mask = ctx->newMask;
        job->alpha = ctx->newAlpha;
    }
    job->objectType = MOVEOBJ_IMAGE;
    job->effect = ctx->parameter == RANDOMPARAMETER ? 0 : ctx->parameter;
    const OutPoint out = kOutPoints[ctx->effect - FX_SCROLLLEFT];
    const int32_t outX = out.x ? out.x : ctx->x, outY = out.y ? out.y : ctx->y;
    job->x = ctx->reverse ? ctx->x : outX;
    job->y = ctx->reverse ? ctx->y : outY;
    job->endX = ctx->reverse ? outX : ctx->x;
    job->endY = ctx->reverse ? outY : ctx->y;
    job->width = ctx->width;
    job->height = ctx->height;
    job->speed = ctx->speed;
    job->embedded = 1;
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (ctx->sourceKind == FXSOURCE_BGPIC && d && d->layersOn) job->blitFlags |= 64;
    return RunMoveObject(job);
}

vcErrorCode StepScroll(vcTransition* ctx, int* done) {
    if (!done) return SetUpScroll(ctx);
    if (ctx->bgpicEmu) {
        const int32_t w = ctx->width, h = ctx->height;
        ctx->width = ctx->emuWidth;
        ctx->height = ctx->emuHeight;
        UpdateBGPicEmulation(ctx, 2);
        ctx->width = w;
        ctx->height = h;
    }
    return MoveStep(static_cast<vcMoveJob*>(ctx->state), done);
}

// The layer goes back home; the job's buffers and path go (the engine
// frees the job itself).
void CleanupScroll(vcTransition* ctx, int completed) {
    if (ctx->layer) RelocateLayer(ctx->vm, ctx->layer, nullptr, ctx->layerHomeX, ctx->layerHomeY, completed, 0, nullptr);
    FreeMoveJob(static_cast<vcMoveJob*>(ctx->state));
}

}  // namespace

const vcEffectFamily kScrollFamily = {FX_SCROLLLEFT, FX_SCROLLNORTHWEST, StepScroll, CleanupScroll};
