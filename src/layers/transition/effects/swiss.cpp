// SWISS grows four blocks of the new picture from the corners until they
// meet; QUADRECT grows a rectangle from the centre of each quarter, first
// top-left and bottom-right, then the other two. The blocks keep the
// picture's proportions; each step draws only the newly covered bands.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_pieces.h"
#include "layers/transition/effects/effect_state.h"

namespace {

constexpr int32_t FX_SWISS = 106, FX_QUADRECT = 107;

struct SwissState {
    int32_t pos;
    int32_t prevW, prevH;  // each corner block after the previous step
};

struct QuadRectState {
    int32_t prevW, prevH;
    int32_t pos;
    int32_t base;  // pos when the second pass began
    int32_t secondPass;
};

int32_t LongerSide(const vcTransition* ctx) { return ctx->width > ctx->height ? ctx->width : ctx->height; }

// The block of length d along the picture's longer side.
void BlockSize(const vcTransition* ctx, int32_t d, int32_t* bw, int32_t* bh) {
    const int32_t m = LongerSide(ctx);
    const int32_t shorter = ctx->width < ctx->height ? ctx->width : ctx->height;
    const int32_t across = int32_t(double(d) * (double(shorter) / double(m)) + 1.0);
    *bw = ctx->width < ctx->height ? across : d;
    *bh = ctx->width < ctx->height ? d : across;
    if (*bw < 1) *bw = 1;
    if (*bh < 1) *bh = 1;
}

int32_t BlockStep(vcTransition* ctx) {
    int32_t s = StepSizeForSpeed(ctx->speed, LongerSide(ctx), 120, 60, 240);
    return s < 1 ? 1 : s > 30 ? 30 : s;
}

vcErrorCode StepSwiss(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height, halfM = LongerSide(ctx) / 2;
    if (!done) {
        if (!AllocEffectState<SwissState>(ctx)) return ERR_MEM;
        ctx->speed = BlockStep(ctx);
        ctx->stepCount = CountSteps(halfM, ctx->speed, 1);
        return 0;
    }
    if (ctx->phase != 1) return 0;
    auto* st = static_cast<SwissState*>(ctx->state);
    if (ctx->stepIndex == 0) st->pos = st->prevW = st->prevH = 0;
    MakeTransitionLayerVisible(ctx);
    st->pos += ctx->speed;
    int32_t bw = 0, bh = 0;
    BlockSize(ctx, st->pos, &bw, &bh);
    if (st->pos < halfM) {
        const int32_t pw = st->prevW, ph = st->prevH, dw = bw - pw, dh = bh - ph;
        DrawNewTile(ctx, pw, 0, dw, bh);
        DrawNewTile(ctx, 0, ph, bw, dh);
        DrawNewTile(ctx, 0, h - bh, bw, dh);
        DrawNewTile(ctx, pw, h - ph, dw, ph);
        DrawNewTile(ctx, w - bw, h - bh, bw, dh);
        DrawNewTile(ctx, w - bw, h - ph, dw, ph);
        DrawNewTile(ctx, w - bw, 0, dw, bh);
        DrawNewTile(ctx, w - bw, ph, bw, dh);
    } else {
        *done = 1;
        DrawWholeNewPicture(ctx);
    }
    st->prevW = bw;
    st->prevH = bh;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

vcErrorCode StepQuadRect(vcTransition* ctx, int* done) {
    const int32_t m = LongerSide(ctx);
    const int32_t w2 = ctx->width / 2, h2 = ctx->height / 2, ow = ctx->width % 2, oh = ctx->height % 2;
    if (!done) {
        if (!AllocEffectState<QuadRectState>(ctx)) return ERR_MEM;
        ctx->speed = BlockStep(ctx);
        ctx->stepCount = CountSteps(m, ctx->speed, 1);
        return 0;
    }
    if (ctx->phase != 1) return 0;
    auto* st = static_cast<QuadRectState*>(ctx->state);
    if (ctx->stepIndex == 0) *st = QuadRectState{};
    MakeTransitionLayerVisible(ctx);
    st->pos += ctx->speed;
    int32_t rw = 0, rh = 0;
    BlockSize(ctx, st->pos - st->base, &rw, &rh);
    int32_t cx = 0, cy = 0, dw = 0, dh = 0;
    if (rw < w2) {
        cx = (w2 - rw) / 2;
        cy = (h2 - rh) / 2;
        dw = (rw - st->prevW) / 2 + 1;
        dh = (rh - st->prevH) / 2 + 1;
    } else {
        // The rectangle fills its quarter.
        rw = w2;
        rh = h2;
        dw = (w2 - st->prevW) / 2 + 1;
        dh = (h2 - st->prevH) / 2 + 1;
    }
    if (st->secondPass) cx += w2;
    // The ring between the previous and the new rectangle, in two quarters.
    for (int32_t k = 0; k < 2; ++k) {
        DrawNewTile(ctx, cx, cy, dw, rh);
        DrawNewTile(ctx, cx + dw, cy, st->prevW, dh);
        DrawNewTile(ctx, cx + rw - dw, cy, dw, rh);
        DrawNewTile(ctx, cx + dw, cy + rh - dh, st->prevW, dh);
        cx += st->secondPass ? -(w2 + ow) : w2 + ow;
        cy += h2 + oh;
    }
    if (st->pos >= m / 2 && !st->secondPass) {
        st->prevW = st->prevH = 0;
        st->base = st->pos;
        st->secondPass = 1;
    } else if (st->pos < m) {
        st->prevW = rw;
        st->prevH = rh;
    } else {
        *done = 1;
        DrawWholeNewPicture(ctx);
    }
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kSwissFamily = {FX_SWISS, FX_SWISS, StepSwiss, nullptr, 0, OLDPIC_NEVER, nullptr};
const vcEffectFamily kQuadRectFamily = {FX_QUADRECT, FX_QUADRECT, StepQuadRect, nullptr, 0, OLDPIC_NEVER, nullptr};
