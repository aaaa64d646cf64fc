// CRUSH: the new picture, scaled to a growing band, squeezes the old one,
// scaled to the rest, towards the far side. FLIP COIN: the old picture
// squashes to a line like a coin turning over, then the new one opens out;
// the area the band leaves takes the parameter colour.
#include <cstdlib>

#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "surface/bitmap.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// Both effects redraw whole scaled bands at every step, with a distance d that grows by
// ctx->speed. A call with a null done sets up the state and step size; later calls turn d into
// rectangles, and DrawEffectBand scales a picture into each. In phase 2, d comes from stepIndex
// instead of the state, and the step neither presents nor advances stepIndex. Either way the next
// d is stored, so play can go on from a sought position. The coin also remembers its previous
// band, to colour just what the shrinking picture uncovers.
enum : int32_t {
    FX_CRUSHLEFT = 120,
    FX_CRUSHRIGHT = 121,
    FX_CRUSHTOP = 122,
    FX_CRUSHBOTTOM = 123,
    FX_VFLIPCOIN = 124,
    FX_VLOWFLIPCOIN = 125,
    FX_HFLIPCOIN = 126,
    FX_HLOWFLIPCOIN = 127,
};

struct vcCrushState {
    int32_t d;
};

struct vcFlipCoinState {
    // Runs up to twice the extent: the old picture closes over the first half, the new one opens
    // over the second.
    int32_t d;
    int32_t x, y, width, height;  // the band of the previous step
};

// The whole picture scaled to w x h and drawn at (x, y); the scaler's error.
int32_t DrawEffectBand(vcTransition* ctx, vcBitMap* picture, int32_t x, int32_t y, int32_t w, int32_t h, bool seek) {
    // An empty band counts as success, so callers may pass sizes that have shrunk to nothing.
    if (!picture || w < 1 || h < 1) return 0;
    vcBitMap* band = nullptr;
    if (int32_t err = ScaleBitMap(picture, nullptr, nullptr, 0, 0, nullptr, ctx->width, ctx->height, w, h, 0, nullptr,
                                  &band, nullptr, nullptr))
        return err;
    if (!band) return 0;
    DrawWholePiece(ctx, band, 0, 0, w, h, x, y, w, h, seek);
    // The scaled bitmap belongs to this call and lasts for one draw; each step makes its own.
    FreeColorBitMap(band);
    return 0;
}

void EndBandStep(vcTransition* ctx) {
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
}

int32_t BandStep(vcTransition* ctx, int32_t extent) {
    const int32_t s = StepSizeForSpeed(ctx->speed, extent, 60, 30, 120);
    // A step of 0 would leave d in place and the transition would never finish.
    return s < 1 ? 1 : s;
}

vcErrorCode StepCrushFX(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    const bool across = ctx->effect == FX_CRUSHLEFT || ctx->effect == FX_CRUSHRIGHT;
    const int32_t e = across ? w : h;
    if (!done) {
        auto* st = AllocEffectState<vcCrushState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = BandStep(ctx, e);
        st->d = ctx->speed;
        ctx->stepCount = CountSteps(e - ctx->speed, ctx->speed, 0);
        return 0;
    }
    auto* st = static_cast<vcCrushState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    // Seeking to step 0 gives d = 0: the new picture has no band yet and the old one fills the
    // area.
    const int32_t d = seek ? ctx->speed * ctx->stepIndex : st->d;
    if (!seek) MakeTransitionLayerVisible(ctx);
    int32_t n = d, o = e - d;
    int finished = 0;
    // The last step rarely lands on the extent exactly. With e = 100 and speed 30, d runs 30, 60,
    // 90, 120; the last is drawn as n = 100, o = 0.
    if (d >= e) {
        n = e;
        o = 0;
        finished = 1;
    }
    if (ctx->bgpicEmu) UpdateBGPicEmulation(ctx, 3);
    struct Band {
        int32_t x, y, w, h;
    } fresh{}, old{};
    switch (ctx->effect) {
    case FX_CRUSHLEFT: fresh = {0, 0, n, h}, old = {d, 0, o, h}; break;
    case FX_CRUSHRIGHT: fresh = {o, 0, n, h}, old = {0, 0, o, h}; break;
    case FX_CRUSHTOP: fresh = {0, 0, w, n}, old = {0, d, w, o}; break;
    default: fresh = {0, o, w, n}, old = {0, 0, w, o}; break;
    }
    if (int32_t err = DrawEffectBand(ctx, ctx->newImage, fresh.x, fresh.y, fresh.w, fresh.h, seek)) return err;
    if (old.w > 0 && old.h > 0)
        if (int32_t err = DrawEffectBand(ctx, ctx->oldImage, old.x, old.y, old.w, old.h, seek)) return err;
    // Set only after both bands were drawn, so a scaler error returns without reporting the end.
    if (finished) *done = 1;
    st->d = d + ctx->speed;
    if (seek) return 0;
    EndBandStep(ctx);
    return 0;
}

vcErrorCode StepFlipCoinFX(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    const bool rows = ctx->effect == FX_VFLIPCOIN || ctx->effect == FX_VLOWFLIPCOIN;
    const int32_t e = rows ? h : w;
    if (!done) {
        auto* st = AllocEffectState<vcFlipCoinState>(ctx);
        if (!st) return ERR_MEM;
        // The first step treats the full picture as the previous band, so the first strips are
        // measured from its edges.
        st->width = w;
        st->height = h;
        ctx->speed = BandStep(ctx, e);
        st->d = ctx->speed;
        // Without a chosen colour the uncovered area turns black.
        if (ctx->parameter == RANDOMPARAMETER) ctx->parameter = 0;
        ctx->stepCount = CountSteps(2 * e - ctx->speed, ctx->speed, 0);
        return 0;
    }
    auto* st = static_cast<vcFlipCoinState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    const uint32_t colour = uint32_t(ctx->parameter) & 0xFFFFFF;
    // A sought step can't rely on what earlier steps painted, so the whole background is laid
    // first and the strip fills below are skipped.
    if (seek) FillTransitionRect(ctx, 0, 0, w, h, colour, FXDRAW_NOPRESENT);
    const int32_t d = seek ? ctx->speed * ctx->stepIndex : st->d;
    if (!seek) MakeTransitionLayerVisible(ctx);
    if (d >= 2 * e) *done = 1;
    // The band's thickness is the distance from the turning point. With e = 100 and speed 30 it
    // goes 70, 40, 10 for the old picture, then 20, 50, 80, 100 for the new. At d = e it would be
    // 0, so one line is kept.
    int32_t s = std::abs(d - e);
    if (s < 1) s = 1;
    // The last band stays inside the rectangle when the step size does not
    // divide 2E, so the run ends on the new picture at its own size.
    if (s > e) s = e;
    int32_t bx = 0, by = 0, bw = w, bh = h;
    switch (ctx->effect) {
    case FX_VFLIPCOIN: by = (h - s) / 2, bh = s; break;
    case FX_VLOWFLIPCOIN: by = h - s, bh = s; break;
    case FX_HFLIPCOIN: bx = (w - s) / 2, bw = s; break;
    default: bx = w - s, bw = s; break;
    }
    if (ctx->bgpicEmu) UpdateBGPicEmulation(ctx, d <= e ? 3 : 2);
    // Only the closing half uncovers anything; afterwards the new band grows over area already
    // coloured.
    if (d <= e && !seek) {
        const uint32_t flags = ctx->replaying || ctx->backBuffer ? uint32_t(FXDRAW_NOPRESENT) : 0u;
        switch (ctx->effect) {
        case FX_VFLIPCOIN:
            // The strips between the previous band and this one, each overlapping the new band by
            // one row that the picture then covers. Going from 70 to 40 rows at h = 100, the old
            // band is rows 15-84 and the new one 30-69, so rows 15-30 and 69-84 are filled.
            FillTransitionRect(ctx, st->x, st->y, st->width, by - st->y + 1, colour, flags);
            FillTransitionRect(ctx, st->x, by + s - 1, st->width, st->y + st->height + 1 - (by + s), colour, flags);
            break;
        // This band rests on the bottom edge, so only rows above it come free.
        case FX_VLOWFLIPCOIN: FillTransitionRect(ctx, 0, st->y, st->width, st->height - s, colour, flags); break;
        case FX_HFLIPCOIN:
            FillTransitionRect(ctx, st->x, st->y, bx - st->x + 1, st->height, colour, flags);
            FillTransitionRect(ctx, bx + s - 1, st->y, st->x + st->width + 1 - (bx + s), st->height, colour, flags);
            break;
        default: FillTransitionRect(ctx, st->x, 0, st->width - s, st->height, colour, flags); break;
        }
    }
    // Stored after the fills, which still need the previous band, and before the draw.
    if (d <= e) {
        st->x = bx;
        st->y = by;
        st->width = bw;
        st->height = bh;
    }
    if (int32_t err = DrawEffectBand(ctx, d <= e ? ctx->oldImage : ctx->newImage, bx, by, bw, bh, seek)) return err;
    st->d = d + ctx->speed;
    if (seek) return 0;
    EndBandStep(ctx);
    return 0;
}

}  // namespace

// Every step before the last draws from the old picture too, so it is needed throughout.
const vcEffectFamily kCrushFamily = {
    FX_CRUSHLEFT, FX_CRUSHBOTTOM, StepCrushFX, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_ALWAYS, nullptr,
};
const vcEffectFamily kFlipCoinFamily = {
    FX_VFLIPCOIN, FX_HLOWFLIPCOIN, StepFlipCoinFX, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE | FXTRAIT_VIDEODUMP, OLDPIC_ALWAYS, nullptr,
};
