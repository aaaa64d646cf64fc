// HLINES, VLINES, HLINES2 and VLINES2: the new picture appears one pixel
// line at a time, interlaced. Their pace is fixed by the picture's size.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_pieces.h"
#include "layers/transition/effects/effect_state.h"

namespace {

struct LineState {
    int32_t back;     // the odd line drawn next from the far side (two-line forms)
    int32_t forward;  // runs upward in twos
};

enum : int32_t { FX_VLINES2 = 34, FX_HLINES2 = 35, FX_HLINES = 36, FX_VLINES = 37 };

// Even lines downward, then the odd lines upward; row 1 ends the run.
void StepInterlaced(vcTransition* ctx, LineState* s, int32_t extent, bool rows, int* done) {
    if (ctx->stepIndex == 0) s->forward = 0;
    if (s->forward >= 2 * extent) *done = 1;
    int32_t line = s->forward;
    if (line >= extent) {
        int32_t t = 2 * extent - s->forward;
        if (t < 0) t = 0;
        line = t % 2 != 0 ? t : t + 1;
        if (line >= extent) line = extent - 1;
    }
    DrawNewLines(ctx, rows, line, 1);
    s->forward += 2;
}

// Two lines a step: even ones from the start, odd ones from the far side.
void StepPaired(vcTransition* ctx, LineState* s, int32_t extent, bool rows, int* done) {
    if (ctx->stepIndex == 0) {
        s->back = extent % 2 == 0 ? extent - 1 : extent - 2;
        s->forward = 0;
    }
    if (s->forward >= extent) *done = 1;
    if (s->back < 0) s->back = 0;
    if (s->forward >= extent) s->forward = extent - 1;
    DrawNewLines(ctx, rows, s->forward, 1);
    DrawNewLines(ctx, rows, s->back, 1);
    s->forward += 2;
    s->back -= 2;
}

vcErrorCode StepLines(vcTransition* ctx, int* done) {
    const bool rows = ctx->effect == FX_HLINES || ctx->effect == FX_HLINES2;
    const bool paired = ctx->effect == FX_HLINES2 || ctx->effect == FX_VLINES2;
    const int32_t extent = rows ? ctx->height : ctx->width;
    if (!done) {
        auto* s = AllocEffectState<LineState>(ctx);
        if (!s) return ERR_MEM;
        s->back = extent % 2 == 0 ? extent - 1 : extent - 2;
        ctx->stepCount = paired ? CountSteps(extent, 2, 0) : CountSteps(2 * extent, 2, 0);
        return 0;
    }
    if (ctx->phase == 2) return 0;
    auto* s = static_cast<LineState*>(ctx->state);
    MakeTransitionLayerVisible(ctx);
    if (paired) StepPaired(ctx, s, extent, rows, done);
    else StepInterlaced(ctx, s, extent, rows, done);
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kLinesFamily = {FX_VLINES2, FX_VLINES, StepLines, nullptr, 0, OLDPIC_NEVER, nullptr};
