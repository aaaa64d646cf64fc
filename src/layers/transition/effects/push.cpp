// PUSH: the new picture slides in from one edge and pushes the old one out
// through the opposite edge; both are drawn whole every step.
#include "display/graphics/safe_blt.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"

namespace {

enum : int32_t { FX_PUSHLEFT = 78, FX_PUSHRIGHT = 79, FX_PUSHTOP = 80, FX_PUSHBOTTOM = 81 };

// Setup, seek and stepping leave offset ready for the frame to be drawn next; StepPush caps it at
// the full travel.
struct vcPushState {
    int32_t offset;  // pixels the new picture has moved in
};

// The whole picture, unmasked, with its top-left at (px, py) of the target.
void DrawWholeAt(vcTransition* ctx, vcBitMap* picture, int32_t px, int32_t py) {
    if (!picture) return;
    const int32_t w = ctx->width, h = ctx->height;
    if (ctx->layerMode && ctx->layer) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        // FXDRAW_NOPRESENT holds back both pictures of a step, so StepPush can present them
        // together.
        DrawTransitionArea(picture, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, px, py, w, h, w,
                           h, p->screenWidth, p->screenHeight, nullptr, nullptr, ctx, FXDRAW_NOPRESENT);
        return;
    }
    vcBGPic* target = GetBGPicState()->currentTarget;
    // px and py may be negative or push the picture past the far edge; the full size is passed
    // regardless, and the part outside the target is left to clipping.
    SafeBlt(ctx->vm, picture, 0, 0, ctx->destBitMap, ctx->x + px, ctx->y + py, w, h, w, h, ctx->targetWidth,
            ctx->targetHeight, ctx->bltFlags, nullptr, nullptr, target ? target->clipRegion : nullptr, nullptr);
}

vcErrorCode StepPush(vcTransition* ctx, int* done) {
    const bool across = ctx->effect == FX_PUSHLEFT || ctx->effect == FX_PUSHRIGHT;
    const int32_t travel = across ? ctx->width : ctx->height;
    if (!done) {
        auto* s = AllocEffectState<vcPushState>(ctx);
        if (!s) return ERR_MEM;
        int32_t speed = StepSizeForSpeed(ctx->speed, travel, 40, 10, 100);
        // A step of 0 would leave offset standing still, and the run would not end.
        if (speed < 1) speed = 1;
        ctx->speed = speed;
        s->offset = speed;
        ctx->stepCount = CountSteps(travel - speed, speed, 0);
        return 0;
    }
    auto* s = static_cast<vcPushState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    if (seek) s->offset = ctx->speed * ctx->stepIndex;
    else MakeTransitionLayerVisible(ctx);
    // The result is not needed: both pictures are drawn whole below, so a change in either is
    // picked up anyway.
    if (ctx->bgpicEmu) UpdateBGPicEmulation(ctx, 3);
    // Capping lands the last frame exactly: with travel 640 and speed 100 the offsets run 100 to
    // 600, then 640 instead of 700.
    if (s->offset >= travel) {
        s->offset = travel;
        *done = 1;
    }
    const int32_t o = s->offset, w = ctx->width, h = ctx->height;
    struct Place {
        int32_t x, y;
    } fresh{}, old{};
    // The two places stay one full picture apart, so the pictures touch without gap or overlap.
    // For FX_PUSHLEFT with w = 640 and o = 100 the new one stands at -540 and the old one at 100:
    // it enters at the left and pushes right.
    switch (ctx->effect) {
    case FX_PUSHLEFT: fresh = {o - w, 0}, old = {o, 0}; break;
    case FX_PUSHRIGHT: fresh = {w - o, 0}, old = {-o, 0}; break;
    case FX_PUSHTOP: fresh = {0, o - h}, old = {0, o}; break;
    default: fresh = {0, h - o}, old = {0, -o}; break;
    }
    DrawWholeAt(ctx, ctx->newImage, fresh.x, fresh.y);
    DrawWholeAt(ctx, ctx->oldImage, old.x, old.y);
    s->offset += ctx->speed;
    // A seek leaves presenting and stepIndex to its caller; the offset just advanced is recomputed
    // by the next seek.
    if (seek) return 0;
    if (!ctx->replaying) PresentEffectStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

// One family serves the four consecutive ids, and StepPush tells them apart by ctx->effect.
const vcEffectFamily kPushFamily = {
    FX_PUSHLEFT, FX_PUSHBOTTOM, StepPush, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_ALWAYS, nullptr,
};
