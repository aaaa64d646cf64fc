// SLIDE: the old picture slides out and leaves the parameter colour behind,
// then the new picture slides in over it from the other side.
#include <algorithm>

#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/effects/whole_picture.h"
#include "layers/transition/transition_draw.h"

namespace {

enum : int32_t { FX_SLIDELEFT = 101, FX_SLIDERIGHT = 102, FX_SLIDETOP = 103, FX_SLIDEBOTTOM = 104 };

struct vcSlideState {
    int32_t pos;           // 0..2D: the old picture leaves up to D, the new one enters after
    int32_t prevX, prevY;  // where the moving picture stood after the previous step
};

bool Across(const vcTransition* ctx) { return ctx->effect == FX_SLIDELEFT || ctx->effect == FX_SLIDERIGHT; }

// The colour over the part of (x, y, w, h) inside the rectangle.
void Fill(vcTransition* ctx, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags) {
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, ctx->width), y1 = std::min(y + h, ctx->height);
    if (x1 > x0 && y1 > y0)
        FillTransitionRect(ctx, x0, y0, x1 - x0, y1 - y0, uint32_t(ctx->parameter) & 0xFFFFFF, flags);
}

vcErrorCode StepSlide(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height, d = Across(ctx) ? w : h;
    if (!done) {
        auto* st = AllocEffectState<vcSlideState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = std::clamp(StepSizeForSpeed(ctx->speed, d, 60, 30, 120), 1, 30);
        st->pos = ctx->speed;
        ctx->stepCount = CountSteps(2 * d - ctx->speed, ctx->speed, 0);
        if (ctx->parameter == RANDOMPARAMETER) ctx->parameter = 0;
        return 0;
    }
    auto* st = static_cast<vcSlideState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    const int32_t s = ctx->speed;
    if (seek) {
        Fill(ctx, 0, 0, w, h, FXDRAW_NOPRESENT);
        st->pos = s * ctx->stepIndex;
    } else {
        MakeTransitionLayerVisible(ctx);
    }
    if (st->pos >= 2 * d) {
        st->pos = 2 * d;
        *done = 1;
    }
    const int32_t pos = st->pos;
    const bool first = pos <= d;
    int32_t px = 0, py = 0;
    switch (ctx->effect) {
    case FX_SLIDELEFT: px = first ? pos : 2 * w - pos; break;
    case FX_SLIDERIGHT: px = first ? -pos : pos - 2 * w; break;
    case FX_SLIDETOP: py = first ? pos : 2 * h - pos; break;
    default: py = first ? -pos : pos - 2 * h; break;
    }
    // The visible extent of the moving picture.
    const int32_t vis = first ? d - pos : pos - d;
    if (ctx->bgpicEmu) UpdateBGPicEmulation(ctx, first ? 3 : 2);
    const bool quiet = QuietPieces(ctx);
    const uint32_t fillFlags = quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u;
    if (*done) {
        DrawPicturePiece(ctx, ctx->newImage, 0, 0, w, h, 0, 0, quiet);
    } else if (first) {
        if (!seek) {
            // The band the old picture has just left.
            switch (ctx->effect) {
            case FX_SLIDELEFT: Fill(ctx, st->prevX, st->prevY, s, h, fillFlags); break;
            case FX_SLIDERIGHT: Fill(ctx, w - pos, 0, s, h, fillFlags); break;
            case FX_SLIDETOP: Fill(ctx, st->prevX, st->prevY, w, s, fillFlags); break;
            default: Fill(ctx, 0, h - pos, w, s, fillFlags); break;
            }
        }
        if (vis >= 1 && (Across(ctx) ? h : w) >= 1) DrawPicturePiece(ctx, ctx->oldImage, 0, 0, w, h, px, py, quiet);
    } else {
        // The step that passes the middle also clears what is left of the
        // old picture, which the first half's bands stop short of.
        const int32_t left = d - (pos - s);
        if (!seek && left > 0) {
            switch (ctx->effect) {
            case FX_SLIDELEFT: Fill(ctx, d - left, 0, left, h, fillFlags); break;
            case FX_SLIDERIGHT: Fill(ctx, 0, 0, left, h, fillFlags); break;
            case FX_SLIDETOP: Fill(ctx, 0, d - left, w, left, fillFlags); break;
            default: Fill(ctx, 0, 0, w, left, fillFlags); break;
            }
        }
        if (vis >= 1) DrawPicturePiece(ctx, ctx->newImage, 0, 0, w, h, px, py, quiet);
    }
    st->prevX = px;
    st->prevY = py;
    st->pos += s;
    if (seek) return 0;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kSlideFamily = {
    FX_SLIDELEFT, FX_SLIDEBOTTOM, StepSlide, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE | FXTRAIT_VIDEODUMP, OLDPIC_ALWAYS, nullptr,
};
