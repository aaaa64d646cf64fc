// The curtains: two bands of the new picture move symmetrically, outward
// from the centre line (open) or inward from the edges (close), across the
// width (V*) or the height (H*).
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_pieces.h"
#include "layers/transition/effects/effect_state.h"

namespace {

struct CurtainState {
    int32_t nearEdge;  // moving toward position 0
    int32_t farEdge;   // moving toward the far edge
};

enum : int32_t { FX_VOPENCURTAIN = 24, FX_VCLOSECURTAIN = 25, FX_HOPENCURTAIN = 26, FX_HCLOSECURTAIN = 27 };

vcErrorCode StepCurtain(vcTransition* ctx, int* done) {
    const bool rows = ctx->effect == FX_HOPENCURTAIN || ctx->effect == FX_HCLOSECURTAIN;
    const bool open = ctx->effect == FX_VOPENCURTAIN || ctx->effect == FX_HOPENCURTAIN;
    const int32_t extent = rows ? ctx->height : ctx->width, half = extent / 2;
    if (!done) {
        auto* st = AllocEffectState<CurtainState>(ctx);
        if (!st) return ERR_MEM;
        int32_t s = StepSizeForSpeed(ctx->speed, extent, 140, 60, 320);
        if (open) {
            if (s > extent / 4) s = extent / 4;
            st->nearEdge = half;
            st->farEdge = half - 1;
            ctx->stepCount = CountSteps(extent - 1 - (half - 1) - s, s + 1, 0);
        } else {
            // Too big a step falls back to 1, not to the half.
            if (s > half) s = 1;
            st->nearEdge = 0;
            st->farEdge = extent - 1;
            ctx->stepCount = CountSteps(half, s + 1, 0);
        }
        ctx->speed = s;
        return 0;
    }
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<CurtainState*>(ctx->state);
    const int32_t s = ctx->speed;  // lines a band grows by, less one
    MakeTransitionLayerVisible(ctx);
    if (open) {
        if (ctx->stepIndex == 0) {
            st->nearEdge = half;
            st->farEdge = half - 1;
        }
        if (st->farEdge >= extent - 1 - s) {
            st->farEdge = extent - 1 - s;
            *done = 1;
        }
        if (st->nearEdge - s < 0) st->nearEdge = s;
        DrawNewLines(ctx, rows, st->farEdge, s + 1);
        DrawNewLines(ctx, rows, st->nearEdge - s, s + 1);
        st->nearEdge -= s + 1;
        st->farEdge += s + 1;
    } else {
        if (ctx->stepIndex == 0) {
            st->nearEdge = 0;
            st->farEdge = extent - 1;
        }
        if (st->nearEdge >= half) {
            st->nearEdge = half;
            *done = 1;
        }
        DrawNewLines(ctx, rows, st->nearEdge, s + 1);
        DrawNewLines(ctx, rows, st->farEdge - s, s + 1);
        st->nearEdge += s + 1;
        st->farEdge -= s + 1;
    }
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

// One record per curtain: each runs backwards as its opposite.
const vcEffectFamily kVOpenCurtainFamily = {
    FX_VOPENCURTAIN, FX_VOPENCURTAIN, StepCurtain, nullptr,
    0, OLDPIC_NEVER, &kVCloseCurtainFamily,
};
const vcEffectFamily kVCloseCurtainFamily = {
    FX_VCLOSECURTAIN, FX_VCLOSECURTAIN, StepCurtain, nullptr,
    0, OLDPIC_NEVER, &kVOpenCurtainFamily,
};
const vcEffectFamily kHOpenCurtainFamily = {
    FX_HOPENCURTAIN, FX_HOPENCURTAIN, StepCurtain, nullptr,
    0, OLDPIC_NEVER, &kHCloseCurtainFamily,
};
const vcEffectFamily kHCloseCurtainFamily = {
    FX_HCLOSECURTAIN, FX_HCLOSECURTAIN, StepCurtain, nullptr,
    0, OLDPIC_NEVER, &kHOpenCurtainFamily,
};
