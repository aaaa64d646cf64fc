// HSTRIPES and VSTRIPES: bands of the new picture that grow from both edges
// at once, even bands from the start edge, odd bands from the far edge.
#include <algorithm>
#include <cstdlib>

#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"

namespace {

struct StripeState {
    int32_t stripSize;
    int32_t pos;
};

constexpr int32_t kFixedStripSizes[] = {0, 2, 4, 8, 16, 32, 64};

vcErrorCode SetUpStripes(vcTransition* ctx, int32_t firstId, int32_t travel, int32_t cross) {
    auto* s = AllocEffectState<StripeState>(ctx);
    if (!s) return ERR_MEM;
    const int32_t offset = ctx->effect - firstId;
    int32_t strip = kFixedStripSizes[offset];
    if (offset == 0) {
        strip = ctx->parameter;
        if (ctx->parameter == RANDOMPARAMETER) {
            const int r1 = rand();
            const int r2 = rand();
            const int32_t k = travel / (r2 % 8 + 2);
            // A travel shorter than the divisor leaves nothing to take the
            // remainder of.
            strip = k > 0 ? r1 % k : 1;
        }
    }
    // A band wider than the picture across shows as the whole width.
    s->stripSize = std::clamp(strip, 1, std::max(cross, 1));
    int32_t speed = StepSizeForSpeed(ctx->speed, travel, 70, 30, 200);
    if (speed < 1) speed = 1;
    if (travel <= speed) speed = travel - 1;
    // A travel of one pixel still takes a step of one.
    if (speed < 1) speed = 1;
    ctx->speed = speed;
    ctx->stepCount = CountSteps(travel - speed, speed, 0);
    return 0;
}

vcErrorCode StepStripes(vcTransition* ctx, int* done, int32_t firstId, bool horizontal) {
    const int32_t travel = horizontal ? ctx->width : ctx->height;
    const int32_t cross = horizontal ? ctx->height : ctx->width;
    if (!done) return SetUpStripes(ctx, firstId, travel, cross);
    if (ctx->phase == 2) return 0;
    auto* s = static_cast<StripeState*>(ctx->state);
    const int32_t speed = ctx->speed, strip = s->stripSize;
    if (ctx->stepIndex == 0) s->pos = 0;
    MakeTransitionLayerVisible(ctx);
    if (s->pos >= travel - speed) {
        s->pos = travel - speed;
        *done = 1;
    }
    const int32_t far = travel - s->pos - speed;
    for (int32_t b = 0; b < cross; b += 2 * strip) {
        if (horizontal) {
            DrawNewPiece(ctx, s->pos, b, speed, strip, s->pos, b);
            DrawNewPiece(ctx, far, b + strip, speed, strip, far, b + strip);
        } else {
            DrawNewPiece(ctx, b, s->pos, strip, speed, b, s->pos);
            DrawNewPiece(ctx, b + strip, far, strip, speed, b + strip, far);
        }
    }
    s->pos += speed;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

vcErrorCode StepHStripes(vcTransition* ctx, int* done) { return StepStripes(ctx, done, 0, true); }
vcErrorCode StepVStripes(vcTransition* ctx, int* done) { return StepStripes(ctx, done, 7, false); }

}  // namespace

const vcEffectFamily kHStripesFamily = {0, 6, StepHStripes, nullptr, 0, OLDPIC_NEVER, nullptr};
const vcEffectFamily kVStripesFamily = {7, 13, StepVStripes, nullptr, 0, OLDPIC_NEVER, nullptr};
