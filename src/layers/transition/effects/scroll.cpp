// SCROLL: the picture (or the layer itself) moves in from outside the
// target, or out when hiding, driven by the object mover in its embedded
// form; the parameter picks the mover's curve.
#include <algorithm>
#include <cstdint>

#include "brush/move/move_job.h"
#include "layers/layer_position.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/effects/scroll.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/special_coords.h"
#include "surface/display.h"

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

// The move, and the move as it stood before its first step: a jump
// replays the steps from there. A layer the script moved meanwhile is not
// where the scroll put it: moved by an offset, the rest of the scroll, its
// end and the place the layer returns to move by as much; put at a place,
// they move so that the scroll ends (and the layer rests) there (shift).
struct vcScrollState {
    vcMoveJob job;
    vcMoveJob start;
    int32_t originX, originY;  // where the scroll was set up to end (or start, hiding)
    int32_t placedX, placedY;  // where the scroll last put the layer
    int32_t putX, putY;        // the script put the layer at a place since
    int32_t shiftX, shiftY;
};

int32_t Shifted(int32_t v, int64_t by) { return int32_t(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX)); }

void NotePlace(vcTransition* ctx, vcScrollState* s) {
    if (!ctx->layer) return;
    s->placedX = ctx->layer->renderedPlacement->x;
    s->placedY = ctx->layer->renderedPlacement->y;
}

void FollowAxis(int32_t now, int32_t placed, int32_t origin, int32_t* put, int32_t* shift, int32_t* home) {
    if (*put) {
        *put = 0;
        *shift = Shifted(now, -int64_t(origin));
        *home = now;
    } else if (now != placed) {
        *shift = Shifted(*shift, int64_t(now) - placed);
        *home = Shifted(*home, int64_t(now) - placed);
    }
}

void FollowLayerMoves(vcTransition* ctx, vcScrollState* s) {
    if (!ctx->layer) return;
    const vcLayerPlacement* p = ctx->layer->renderedPlacement;
    FollowAxis(p->x, s->placedX, s->originX, &s->putX, &s->shiftX, &ctx->layerHomeX);
    FollowAxis(p->y, s->placedY, s->originY, &s->putY, &s->shiftY, &ctx->layerHomeY);
    NotePlace(ctx, s);
}

// Steps a move takes to its end; the job is walked on a copy (the path is
// only read).
int32_t CountMoveSteps(vcMoveJob copy) {
    constexpr int32_t kLongest = 1 << 24;
    int32_t steps = 0;
    for (int done = 0; !done && steps < kLongest; ++steps) AdvanceMove(&copy, &done);
    return steps;
}

vcErrorCode SetUpScroll(vcTransition* ctx) {
    MakeTransitionLayerVisible(ctx);
    auto* s = AllocEffectState<vcScrollState>(ctx);
    if (!s) return ERR_MEM;
    vcMoveJob* job = &s->job;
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
    if (vcErrorCode err = RunMoveObject(job)) return err;
    s->start = *job;
    s->originX = ctx->x;
    s->originY = ctx->y;
    NotePlace(ctx, s);
    // The number of steps lets a draw object jump to any of them.
    ctx->stepCount = CountMoveSteps(*job);
    return 0;
}

vcErrorCode StepScroll(vcTransition* ctx, int* done) {
    if (!done) return SetUpScroll(ctx);
    auto* s = static_cast<vcScrollState*>(ctx->state);
    if (ctx->replaying && ctx->stepIndex == 0) {
        // A jump starts the move again; the first step clears the picture
        // where it stands now.
        const int32_t x = s->job.prevX, y = s->job.prevY;
        s->job = s->start;
        s->job.prevX = x;
        s->job.prevY = y;
    }
    if (ctx->bgpicEmu) UpdateScrollEmulation(ctx);
    FollowLayerMoves(ctx, s);
    s->job.layerShiftX = s->shiftX;
    s->job.layerShiftY = s->shiftY;
    const vcErrorCode err = MoveStep(&s->job, done);
    NotePlace(ctx, s);
    ++ctx->stepIndex;
    return err;
}

// The layer goes back home (moved with the script's moves); the job's
// buffers and path go (the engine frees the job itself). A completed show
// stands at home already; a hidden layer leaves the place the scroll left
// it at, which a layer grown meanwhile may still partly cover.
void CleanupScroll(vcTransition* ctx, int completed) {
    auto* s = static_cast<vcScrollState*>(ctx->state);
    FollowLayerMoves(ctx, s);
    if (vcLayer* layer = ctx->layer) {
        const vcLayerPlacement* p = layer->renderedPlacement;
        const bool home = p->x == ctx->layerHomeX && p->y == ctx->layerHomeY;
        RelocateLayer(ctx->vm, layer, nullptr, ctx->layerHomeX, ctx->layerHomeY, completed && home && !layer->hidden,
                      RELOCATE_PLACE, nullptr);
    }
    FreeMoveJob(&s->job);
}

}  // namespace

void SetScrollLayer(vcTransition* ctx, vcLayer* layer) {
    ctx->layer = layer;
    if (auto* s = static_cast<vcScrollState*>(ctx->state)) s->job.layer = s->start.layer = layer;
}

void NoteScrollLayerPlaced(vcTransition* ctx, int placedX, int placedY) {
    auto* s = static_cast<vcScrollState*>(ctx->state);
    if (!s) return;
    if (placedX) s->putX = 1;
    if (placedY) s->putY = 1;
}

const vcEffectFamily kScrollFamily = {
    FX_SCROLLLEFT, FX_SCROLLNORTHWEST, StepScroll, CleanupScroll,
    FXTRAIT_SELFCOMPOSITING, OLDPIC_NEVER, nullptr,
};
