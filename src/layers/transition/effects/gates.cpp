// GATES: the picture splits at its middle line. An opening gate slides the
// old picture's halves apart and uncovers the new picture between them; a
// closing gate slides the new picture's halves in from the edges until they
// meet. The H gates split rows, the V gates columns.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/effects/whole_picture.h"
#include "layers/transition/transition_draw.h"

namespace {

enum : int32_t { FX_HOPENGATE = 74, FX_HCLOSEGATE = 75, FX_VOPENGATE = 76, FX_VCLOSEGATE = 77 };

// innerTop and innerBottom add up to the gate's d through setup, seek, stepping and the final
// clamp, so both edges reach the middle in the same step.
struct vcCloseGateState {
    int32_t innerTop, innerBottom;  // the inner edges of the sliding halves
};

// d is the picture's extent across the split line. half rounds down and rest takes the remainder:
// d = 481 gives 240 and 241, so an odd picture has the longer second half.
struct Gate {
    bool rows;
    int32_t d, half, rest;
};

Gate GateOf(const vcTransition* ctx, bool rows) {
    Gate g;
    g.rows = rows;
    g.d = g.rows ? ctx->height : ctx->width;
    g.half = g.d / 2;
    g.rest = g.d - g.half;
    return g;
}

// Reads the speed setting from ctx->speed. The callers then overwrite that field with the result,
// so from setup on it holds pixels per step and this must not be called again.
int32_t GateStep(vcTransition* ctx, int32_t d) { return StepSizeForSpeed(ctx->speed, d, 80, 30, 200); }

// Full-redraw steps present the whole area; the others as every step does.
void EndGateStep(vcTransition* ctx, bool full) {
    if (full) {
        if (!ctx->replaying) PresentEffectStep(ctx);
    } else {
        PresentTransitionStep(ctx);
    }
    ++ctx->stepIndex;
}

// A null done means setup: allocate the state, fix the step size and count the steps, with nothing
// drawn. Later calls draw one step from the stored edges and then move them for the next one.
vcErrorCode StepOpenGate(vcTransition* ctx, int* done, bool rows) {
    const Gate g = GateOf(ctx, rows);
    if (!done) {
        auto* st = AllocEffectState<vcGateEdges>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = GateStep(ctx, g.d);
        SetGateEdgesForStep(ctx, g.d, 1);
        ctx->stepCount = CountSteps(st->upper, ctx->speed, 0);
        return 0;
    }
    auto* st = static_cast<vcGateEdges*>(ctx->state);
    const bool seek = ctx->phase == 2;
    bool full = seek;
    // A seek derives the edges from stepIndex alone, so steps can be asked for in any order. It
    // neither presents nor advances stepIndex.
    if (seek) SetGateEdgesForStep(ctx, g.d, ctx->stepIndex);
    else MakeTransitionLayerVisible(ctx);
    if (st->lower >= g.d || st->upper <= 0) {
        st->lower = g.d;
        st->upper = 0;
        *done = 1;
    }
    // The new picture changed: the whole opening is drawn again.
    if (ctx->bgpicEmu && (UpdateBGPicEmulation(ctx, 3) & 2)) full = true;
    const bool quiet = full || QuietPieces(ctx);
    const int32_t s = ctx->speed, upper = st->upper, lower = st->lower;
    // This must come before the old halves: its count takes in line lower as well, which the
    // second old half then covers.
    if (full) DrawPictureLines(ctx, ctx->newImage, g.rows, upper, lower + 1 - upper, upper, quiet);
    // The first half is shifted so that it ends at upper. With half = 240 and upper = 200 it
    // starts at -40, and its first 40 lines fall outside the picture.
    DrawPictureLines(ctx, ctx->oldImage, g.rows, 0, g.half, upper - g.half, quiet);
    if (!full) {
        DrawPictureLines(ctx, ctx->newImage, g.rows, upper, s, upper, quiet);
        DrawPictureLines(ctx, ctx->newImage, g.rows, lower - s, s, lower - s, quiet);
    }
    DrawPictureLines(ctx, ctx->oldImage, g.rows, g.half, g.rest, lower, quiet);
    st->upper -= s;
    st->lower += s;
    if (!seek) EndGateStep(ctx, full);
    return 0;
}

vcErrorCode StepCloseGate(vcTransition* ctx, int* done, bool rows) {
    const Gate g = GateOf(ctx, rows);
    if (!done) {
        auto* st = AllocEffectState<vcCloseGateState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = GateStep(ctx, g.d);
        st->innerTop = ctx->speed;
        st->innerBottom = g.d - ctx->speed;
        ctx->stepCount = CountSteps(g.half - ctx->speed, ctx->speed, 0);
        // The layer starts as the old picture.
        if (ctx->layerMode) DrawPictureLines(ctx, ctx->oldImage, g.rows, 0, g.d, 0, true);
        return 0;
    }
    auto* st = static_cast<vcCloseGateState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    bool full = seek;
    const int32_t s = ctx->speed;
    if (seek) {
        // A seek may go backward, so the old picture is restored first; otherwise halves from a
        // later step would remain between the edges.
        DrawPictureLines(ctx, ctx->oldImage, g.rows, 0, g.d, 0, true);
        st->innerTop = s * ctx->stepIndex;
        st->innerBottom = g.d - s * ctx->stepIndex;
    } else {
        MakeTransitionLayerVisible(ctx);
    }
    if (st->innerBottom <= g.rest || st->innerTop >= g.half) {
        st->innerBottom = g.rest;
        st->innerTop = g.half;
    }
    // The old picture changed: the part between the halves is drawn again.
    if (ctx->bgpicEmu && (UpdateBGPicEmulation(ctx, 3) & 1)) {
        full = true;
        DrawPictureLines(ctx, ctx->oldImage, g.rows, st->innerTop, st->innerBottom + 1 - st->innerTop, st->innerTop,
                         true);
    }
    const bool quiet = full || QuietPieces(ctx);
    if (st->innerBottom == g.rest && st->innerTop == g.half) {
        *done = 1;
        DrawPictureLines(ctx, ctx->newImage, g.rows, 0, g.d, 0, quiet);
    } else {
        // The halves travel with their inner edges: the first ends at innerTop, the second begins
        // at innerBottom, and what lies beyond the picture is not seen.
        DrawPictureLines(ctx, ctx->newImage, g.rows, 0, g.half, st->innerTop - g.half, quiet);
        DrawPictureLines(ctx, ctx->newImage, g.rows, g.half, g.rest, st->innerBottom, quiet);
    }
    st->innerTop += s;
    st->innerBottom -= s;
    if (!seek) EndGateStep(ctx, full);
    return 0;
}

vcErrorCode StepHOpenGate(vcTransition* ctx, int* done) { return StepOpenGate(ctx, done, true); }
vcErrorCode StepHCloseGate(vcTransition* ctx, int* done) { return StepCloseGate(ctx, done, true); }
vcErrorCode StepVOpenGate(vcTransition* ctx, int* done) { return StepOpenGate(ctx, done, false); }
vcErrorCode StepVCloseGate(vcTransition* ctx, int* done) { return StepCloseGate(ctx, done, false); }

}  // namespace

// The old halves are redrawn while they slide, hence OLDPIC_ALWAYS; the closing families ask for
// OLDPIC_LAYERMODE.
const vcEffectFamily kHOpenGateFamily = {
    FX_HOPENGATE, FX_HOPENGATE, StepHOpenGate, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_ALWAYS, nullptr,
};
const vcEffectFamily kHCloseGateFamily = {
    FX_HCLOSEGATE, FX_HCLOSEGATE, StepHCloseGate, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_LAYERMODE, nullptr,
};
const vcEffectFamily kVOpenGateFamily = {
    FX_VOPENGATE, FX_VOPENGATE, StepVOpenGate, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_ALWAYS, nullptr,
};
const vcEffectFamily kVCloseGateFamily = {
    FX_VCLOSEGATE, FX_VCLOSEGATE, StepVCloseGate, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_LAYERMODE, nullptr,
};
