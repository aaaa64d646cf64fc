// REVEALLEFT, REVEALRIGHT, REVEALTOP, REVEALBOTTOM sweep one straight edge
// across the picture; DIAGONAL sweeps a staircase of squares from the
// top-left corner.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"

namespace {

// Draws the new picture piece by piece, one band or one staircase of squares per step. Called with
// a null done pointer, a step function only sets up: it allocates the state, replaces ctx->speed
// with a step size in pixels and sets stepCount. Later calls read that size back, draw, present
// and advance stepIndex, and the one drawing the last piece sets *done.
struct RevealState {
    int32_t edge;
};

struct DiagonalState {
    int32_t front;
    int32_t rows;
};

enum class Edge { Left, Right, Top, Bottom };

vcErrorCode StepReveal(vcTransition* ctx, int* done, Edge from) {
    const bool vertical = from == Edge::Top || from == Edge::Bottom;
    const int32_t extent = vertical ? ctx->height : ctx->width;
    if (!done) {
        if (!AllocEffectState<RevealState>(ctx)) return ERR_MEM;
        int32_t s = StepSizeForSpeed(ctx->speed, extent, 70, 30, 200);
        // The band is s + 1 lines thick, so this cap keeps it inside the picture; an extent of 1
        // gives s = 0 and a single line.
        if (s > extent / 2) s = extent / 2;
        ctx->speed = s;
        ctx->stepCount = CountSteps(extent - 1 - s, s + 1, 0);
        return 0;
    }
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<RevealState*>(ctx->state);
    const int32_t s = ctx->speed;
    const bool forward = from == Edge::Left || from == Edge::Top;
    if (ctx->stepIndex == 0) st->edge = forward ? 0 : extent - 1;
    MakeTransitionLayerVisible(ctx);
    int32_t first;  // the first row or column of the band
    if (forward) {
        if (st->edge >= extent - 1 - s) {
            st->edge = extent - 1 - s;
            *done = 1;
        }
        first = st->edge;
        st->edge += s + 1;
    } else {
        if (st->edge <= s) {
            st->edge = s;
            *done = 1;
        }
        // Going backward, edge is the band's last line, so the band starts s lines before it.
        first = st->edge - s;
        st->edge -= s + 1;
    }
    if (vertical) DrawNewPiece(ctx, 0, first, ctx->width, s + 1, 0, first);
    else DrawNewPiece(ctx, first, 0, s + 1, ctx->height, first, 0);
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

vcErrorCode StepRevealLeft(vcTransition* ctx, int* done) { return StepReveal(ctx, done, Edge::Left); }
vcErrorCode StepRevealRight(vcTransition* ctx, int* done) { return StepReveal(ctx, done, Edge::Right); }
vcErrorCode StepRevealTop(vcTransition* ctx, int* done) { return StepReveal(ctx, done, Edge::Top); }
vcErrorCode StepRevealBottom(vcTransition* ctx, int* done) { return StepReveal(ctx, done, Edge::Bottom); }

vcErrorCode StepDiagonal(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        auto* st = AllocEffectState<DiagonalState>(ctx);
        if (!st) return ERR_MEM;
        int32_t s = StepSizeForSpeed(ctx->speed, w, 60, 20, 130);
        // Steps divide by s, so it must not be 0.
        if (s < 1) s = 1;
        // A step above a quarter of the width falls back to 1, not to the
        // quarter.
        if (s > w / 4) s = 1;
        ctx->speed = s;
        st->front = s;
        ctx->stepCount = CountSteps(w + h - s, s, 0);
        return 0;
    }
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<DiagonalState*>(ctx->state);
    const int32_t s = ctx->speed;
    if (ctx->stepIndex == 0) {
        st->front = s;
        st->rows = 0;
    }
    MakeTransitionLayerVisible(ctx);
    if (st->front >= w + h) {
        st->front = w + h;
        *done = 1;
    }
    // One row joins per step until the squares reach the bottom; h = 100 and s = 30 give 4 rows,
    // starting at 0, 30, 60 and 90.
    if (st->rows < h / s + 1) ++st->rows;
    for (int32_t i = 0; i < st->rows; ++i) {
        // Each row down sits one square further left: at front = 3 * s the squares start at (2s,
        // 0), (s, s) and (0, 2s).
        const int32_t sx = st->front - (i + 1) * s, sy = i * s;
        DrawNewPiece(ctx, sx, sy, s, s, sx, sy);
    }
    st->front += s;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

// The last field links the reveal sweeping the opposite way.
const vcEffectFamily kRevealLeftFamily = {30, 30, StepRevealLeft, nullptr, 0, OLDPIC_NEVER, &kRevealRightFamily};
const vcEffectFamily kRevealRightFamily = {31, 31, StepRevealRight, nullptr, 0, OLDPIC_NEVER, &kRevealLeftFamily};
const vcEffectFamily kRevealTopFamily = {32, 32, StepRevealTop, nullptr, 0, OLDPIC_NEVER, &kRevealBottomFamily};
const vcEffectFamily kRevealBottomFamily = {33, 33, StepRevealBottom, nullptr, 0, OLDPIC_NEVER, &kRevealTopFamily};
const vcEffectFamily kDiagonalFamily = {83, 83, StepDiagonal, nullptr, 0, OLDPIC_NEVER, nullptr};
