// TURNDOWN: the rectangle folds like a page at its middle line. In the
// first half the new picture's half next to the starting edge grows from
// the edge while the old picture's same half is squeezed into the space up
// to the middle; in the second half the new picture's other half unfolds
// from the middle towards the far edge.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "surface/bitmap.h"
#include "surface/effects/scale_bitmap.h"

namespace {

enum : int32_t { FX_TURNDOWNTOP = 128, FX_TURNDOWNBOTTOM = 129, FX_TURNDOWNLEFT = 130, FX_TURNDOWNRIGHT = 131 };

struct TurnDownState {
    int32_t pos;
};

struct Fold {
    bool rows;       // rows for the vertical ids, columns for the others
    bool fromFar;    // starts at the bottom or right edge
    int32_t d, half, odd;
};

Fold FoldOf(const vcTransition* ctx) {
    Fold f;
    f.rows = ctx->effect == FX_TURNDOWNTOP || ctx->effect == FX_TURNDOWNBOTTOM;
    f.fromFar = ctx->effect == FX_TURNDOWNBOTTOM || ctx->effect == FX_TURNDOWNRIGHT;
    f.d = f.rows ? ctx->height : ctx->width;
    f.half = f.d / 2;
    f.odd = f.d % 2;
    return f;
}

// Draws lines [from, from + count) of the picture unscaled at line at, or
// scaled from srcCount lines into count lines; a piece reaching past the
// far edge is cut there.
// The error of the scaler.
int32_t DrawBand(vcTransition* ctx, const Fold& f, vcBitMap* picture, int32_t from, int32_t srcCount, int32_t at,
                 int32_t count, bool seek) {
    if (!picture || count < 1 || srcCount < 1) return 0;
    const int32_t shown = at + count > f.d ? f.d - at : count;
    if (shown < 1) return 0;
    const int32_t w = ctx->width, h = ctx->height;
    const int32_t sx = f.rows ? 0 : from, sy = f.rows ? from : 0;
    const int32_t sw = f.rows ? w : srcCount, sh = f.rows ? srcCount : h;
    const int32_t dx = f.rows ? 0 : at, dy = f.rows ? at : 0;
    const int32_t dw = f.rows ? w : count, dh = f.rows ? count : h;
    const int32_t cutW = f.rows ? w : shown, cutH = f.rows ? shown : h;
    vcBitMap* scaled = nullptr;
    vcBitMap* piece = picture;
    int32_t px = sx, py = sy, pw = w, ph = h;
    if (srcCount != count) {
        const int32_t err =
            ScaleBitMap(picture, nullptr, nullptr, sx, sy, nullptr, sw, sh, dw, dh, 0, nullptr, &scaled, nullptr, nullptr);
        if (err) return err;
        if (!scaled) return 0;
        piece = scaled;
        px = py = 0;
        pw = dw;
        ph = dh;
    }
    DrawWholePiece(ctx, piece, px, py, pw, ph, dx, dy, cutW, cutH, seek);
    if (scaled) FreeColorBitMap(scaled);
    return 0;
}

int32_t DrawWhole(vcTransition* ctx, const Fold& f, vcBitMap* picture, bool seek) {
    return DrawBand(ctx, f, picture, 0, f.d, 0, f.d, seek);
}

vcErrorCode SetUpTurnDown(vcTransition* ctx) {
    auto* st = AllocEffectState<TurnDownState>(ctx);
    if (!st) return ERR_MEM;
    const Fold f = FoldOf(ctx);
    const int32_t s = StepSizeForSpeed(ctx->speed, f.d, 60, 30, 120);
    ctx->speed = s < 1 ? 1 : s;
    st->pos = ctx->speed;
    ctx->stepCount = CountSteps(f.d - ctx->speed, ctx->speed, 0);
    if (ctx->layerMode) return DrawWhole(ctx, f, ctx->oldImage, true);
    return 0;
}

vcErrorCode StepTurnDown(vcTransition* ctx, int* done) {
    if (!done) return SetUpTurnDown(ctx);
    auto* st = static_cast<TurnDownState*>(ctx->state);
    const Fold f = FoldOf(ctx);
    const bool seek = ctx->phase == 2;
    const int32_t d = f.d, hh = f.half, s = ctx->speed;
    int32_t pos = seek ? s * ctx->stepIndex : st->pos;
    if (seek) {
        // What the steps before leave: the old picture, and past the middle
        // the new half the first half finished (when it had a step).
        if (int32_t err = DrawWhole(ctx, f, ctx->oldImage, true)) return err;
        // From the far edge of an odd extent, the line between the pieces
        // keeps what the step before drew there.
        if (f.fromFar && f.odd && pos <= hh && pos - s >= 1)
            if (int32_t err = DrawBand(ctx, f, ctx->oldImage, hh, hh, hh, hh - (pos - s), true)) return err;
        if (pos > hh && s <= hh)
            if (int32_t err = DrawBand(ctx, f, ctx->newImage, f.fromFar ? hh : 0, hh, f.fromFar ? d - hh : 0, hh, true))
                return err;
    }
    if (!seek) MakeTransitionLayerVisible(ctx);
    int finished = 0;
    if (pos >= d) {
        pos = d;
        finished = 1;
    }
    const int32_t redrawn = ctx->bgpicEmu ? UpdateBGPicEmulation(ctx, 3) : 0;
    int32_t err = 0;
    if (pos <= hh) {
        int32_t a = pos, b = hh - pos;
        if (hh < pos + s) {
            a = hh;
            b = 0;
        }
        // The half the fold does not touch, when the old picture came anew.
        if (redrawn & 1) {
            const int32_t other = f.fromFar ? 0 : hh;
            err = DrawBand(ctx, f, ctx->oldImage, other, d - hh, other, d - hh, seek);
        }
        const int32_t from = f.fromFar ? hh : 0;
        if (!err) err = DrawBand(ctx, f, ctx->newImage, from, hh, f.fromFar ? d - a : 0, a, seek);
        if (!err && b > 0) err = DrawBand(ctx, f, ctx->oldImage, from, hh, f.fromFar ? hh : a, b, seek);
    } else {
        const int32_t count = pos - hh;
        const int32_t at = f.fromFar ? d - pos + f.odd : hh;
        const int32_t from = f.fromFar ? 0 : hh;
        if (redrawn & 1) {
            // The old picture beyond the unfolding piece.
            if (f.fromFar) err = DrawBand(ctx, f, ctx->oldImage, 0, at, 0, at, seek);
            else err = DrawBand(ctx, f, ctx->oldImage, at + count, d - at - count, at + count, d - at - count, seek);
        }
        if (!err && (redrawn & 2)) {
            const int32_t done0 = f.fromFar ? d - hh : 0;
            err = DrawBand(ctx, f, ctx->newImage, done0, hh, done0, hh, seek);
        }
        if (!err) err = DrawBand(ctx, f, ctx->newImage, from, hh + f.odd, at, count, seek);
    }
    if (!err && finished) err = DrawWhole(ctx, f, ctx->newImage, seek);
    if (err) return err;
    if (finished) *done = 1;
    st->pos = pos + s;
    if (seek) return 0;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kTurnDownFamily = {
    FX_TURNDOWNTOP, FX_TURNDOWNRIGHT, StepTurnDown, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_ALWAYS, nullptr,
};
