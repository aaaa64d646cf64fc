// CARD: the picture turns like a card around its middle line. CARDTOP
// brings the new picture in from the top while the old one is pushed down
// and folded away; CARDBOTTOM does it the other way round.
#include <algorithm>

#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/effects/whole_picture.h"
#include "layers/transition/transition_draw.h"

namespace {

enum : int32_t { FX_CARDTOP = 111, FX_CARDBOTTOM = 112 };

struct vcCardState {
    int32_t pos;
};

vcErrorCode StepCard(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        auto* st = AllocEffectState<vcCardState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = std::clamp(StepSizeForSpeed(ctx->speed, std::max(w, h), 60, 30, 120), 1, 30);
        st->pos = ctx->speed;
        ctx->stepCount = CountSteps(h - ctx->speed, ctx->speed, 0);
        return 0;
    }
    auto* st = static_cast<vcCardState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    if (seek) st->pos = ctx->speed * ctx->stepIndex;
    else MakeTransitionLayerVisible(ctx);
    if (st->pos >= h) {
        st->pos = h;
        *done = 1;
    }
    const bool firstHalf = st->pos < h / 2;
    const int32_t p = firstHalf ? st->pos : h - st->pos;
    if (ctx->bgpicEmu) UpdateBGPicEmulation(ctx, 3);
    // Piece 1 at the top, piece 2 below it; CARDTOP takes piece 1 from the
    // new picture, CARDBOTTOM piece 2.
    const bool top = ctx->effect == FX_CARDTOP;
    vcBitMap* one = top ? ctx->newImage : ctx->oldImage;
    vcBitMap* two = top ? ctx->oldImage : ctx->newImage;
    const bool quiet = QuietPieces(ctx);
    if (firstHalf == top) {
        DrawPicturePiece(ctx, one, 0, p, w, p, 0, 0, quiet);
        DrawPicturePiece(ctx, two, 0, 0, w, h - p, 0, p, quiet);
    } else {
        DrawPicturePiece(ctx, one, 0, p, w, h - p, 0, 0, quiet);
        DrawPicturePiece(ctx, two, 0, h - 2 * p, w, p, 0, h - p, quiet);
    }
    st->pos += ctx->speed;
    if (seek) return 0;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kCardFamily = {
    FX_CARDTOP, FX_CARDBOTTOM, StepCard, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_ALWAYS, nullptr,
};
