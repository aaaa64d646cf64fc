// FADE and BLEND tint towards the parameter colour and back; CROSSFADE
// mixes the old picture into the new one. Each composes its frame off
// screen, or in layer mode changes the layer's transition images.
#include <algorithm>
#include <cstdlib>

#include "display/graphics/safe_blt.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/effects/filter_bitmap.h"
#include "surface/plane_blit.h"

namespace {

constexpr int32_t FX_CROSSFADE = 115;
constexpr int32_t FX_FADE = 116;

struct vcFadeState {
    // Allocated only for output with a mask or alpha; layer mode leaves this and tinted null,
    // which the cleanup allows for.
    vcBitMap* composite;
    vcBitMap* tinted;
    // The unscaled channel; each alpha step scales from it into the layer's own, so rounding and
    // earlier levels do not build up.
    vcBitMap* layerAlphaSource;
    vcBitMap* source;  // borrowed
    // Runs over both halves of the effect: up to 255 the strength rises, from 256 to 510 it falls,
    // and 511 is the end.
    int32_t level;
};

struct vcCrossFadeState {
    int32_t level;
    vcBitMap* frame;
    vcBitMap* layerAlphaSource;
};

// The result lies between 1 and most, so a level always advances: -2 gives 20, -3 gives 5, 0 and
// other negatives give 10, and 300 with a limit of 255 gives 255.
int32_t NormaliseSpeed(int32_t speed, int32_t most) {
    if (speed == -2) speed = 20;
    else if (speed == -3) speed = 5;
    else if (speed <= 0) speed = 10;
    return speed > most ? most : speed;
}

vcLayerPlacement* Placement(vcTransition* ctx) { return ctx->layer->displayPlacement; }

void FreeAlphaSource(vcBitMap** alpha) {
    if (*alpha) FreeAlphaChannel(*alpha);
    *alpha = nullptr;
}

// With fill the layer starts as a plain area of the parameter colour whose alpha the steps then
// raise; otherwise its alpha starts at full strength and the steps begin with the colours. It
// overwrites layerAlphaSource, so a caller that prepares again must free the old channel first.
vcErrorCode PrepareFadeLayer(vcTransition* ctx, bool fill) {
    auto* st = static_cast<vcFadeState*>(ctx->state);
    st->layerAlphaSource = CreateEffectAlpha(ctx->newMask, ctx->newAlpha, ctx->width, ctx->height);
    if (!st->layerAlphaSource) return ERR_MEM;
    vcLayerPlacement* p = Placement(ctx);
    if (fill) RectFillBitMap(p->transitionImage, 0, 0, ctx->width, ctx->height, uint32_t(ctx->parameter));
    else CopyAlphaChannelBytes(st->layerAlphaSource, p->transitionAlpha, ctx->height, 255);
    return 0;
}

vcErrorCode PrepareCrossFadeLayer(vcTransition* ctx) {
    auto* st = static_cast<vcCrossFadeState*>(ctx->state);
    // The picture is copied once, because the steps of a cross-fade change only the alpha.
    BltColorBitMap(ctx->newImage, 0, 0, Placement(ctx)->transitionImage, 0, 0, ctx->width, ctx->height);
    st->layerAlphaSource = CreateEffectAlpha(ctx->newMask, ctx->newAlpha, ctx->width, ctx->height);
    return st->layerAlphaSource ? 0 : ERR_MEM;
}

// The layer's alpha follows the level (the picture fades in or out) rather
// than its colours.
bool FadeAlphaBranch(const vcTransition* ctx, int32_t level) {
    // Level 256 in reverse still belongs to the colours: its tint is 255, so the picture is fully
    // tinted before its alpha starts to fall at 257.
    if (ctx->effect == FX_FADE) return (level <= 255 && !ctx->reverse) || (level > 256 && ctx->reverse);
    return level > 256 && ctx->reverse;
}

vcErrorCode SetUpFade(vcTransition* ctx) {
    auto* st = AllocEffectState<vcFadeState>(ctx);
    if (!st) return ERR_MEM;
    ctx->speed = NormaliseSpeed(ctx->speed, 255);
    // The first frame already shows one step of progress, not level 0.
    st->level = ctx->speed;
    // Drawn once and stored, so that every step tints towards the same colour.
    if (ctx->parameter == RANDOMPARAMETER) ctx->parameter = rand() & 0xFFFFFF;
    ctx->stepCount = CountSteps(511 - ctx->speed, ctx->speed, 0);
    if (ctx->layerMode) return PrepareFadeLayer(ctx, ctx->effect == FX_FADE && !ctx->reverse);
    // The old picture shows through only a new one with a mask or alpha.
    if ((ctx->newMask || ctx->newAlpha) && !(st->composite = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr)))
        return ERR_BITMAP;
    st->tinted = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
    if (!st->tinted) return ERR_BITMAP;
    // If a FADE has no old picture, nothing is drawn onto the output until StepFadeFX switches the
    // source to the new one.
    st->source = ctx->effect == FX_FADE ? ctx->oldImage : ctx->newImage;
    return 0;
}

// Draws the frame of one level; true when it is the last.
bool DrawFadeLevel(vcTransition* ctx, vcFadeState* st, int32_t level) {
    int32_t a = 0;
    bool last = false;
    if (level <= 255) {
        a = level;
    } else if (level <= 510) {
        // Mirrors the rise: 256 gives 255, 260 gives 251 and 510 gives 1.
        a = 255 - level % 256;
    } else {
        // Here a stays 0, which leaves the picture untinted or, in the alpha branch, the layer
        // fully transparent.
        level = 511;
        last = true;
    }
    const int32_t w = ctx->width, h = ctx->height;
    if (ctx->layerMode) {
        vcLayerPlacement* p = Placement(ctx);
        if (FadeAlphaBranch(ctx, level)) {
            CopyAlphaChannelBytes(st->layerAlphaSource, p->transitionAlpha, h, a);
            ctx->layerAlpha = a;
        } else {
            // Copied afresh each step because the tint works in place and would otherwise add to
            // the previous one.
            BltColorBitMap(ctx->newImage, 0, 0, p->transitionImage, 0, 0, w, h);
            if (a > 0) TintBitMap(p->transitionImage, 0, 0, w, h, uint32_t(ctx->parameter), a);
            ctx->layerAlpha = 255;
        }
    } else if (st->source) {
        // Without a mask or alpha plane nothing of the old picture shows
        // through the tinted one: it is the frame.
        const bool opaque = !ctx->newMask && !ctx->newAlpha;
        // Only this local pointer may be redirected to the borrowed source; st->tinted keeps its
        // own bitmap for the cleanup.
        vcBitMap* tinted = st->tinted;
        if (a > 0) TintBitMapFrom(tinted, st->source, w, h, uint32_t(ctx->parameter), a);
        else if (opaque) tinted = st->source;
        else BltColorBitMap(st->source, 0, 0, tinted, 0, 0, w, h);
        if (opaque) {
            BlitEffectFrame(ctx, tinted);
        } else {
            // Rebuilt for each frame, since the masked blit below leaves the previous frame in the
            // transparent parts.
            if (ctx->oldImage) BltColorBitMap(ctx->oldImage, 0, 0, st->composite, 0, 0, w, h);
            SafeBlt(ctx->vm, tinted, 0, 0, st->composite, 0, 0, w, h, w, h, w, h,
                    SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, ctx->newMask, ctx->newAlpha, nullptr, nullptr);
            BlitEffectFrame(ctx, st->composite);
        }
    }
    return last;
}

// The layer images after n steps. Each step changes either the colours or
// the alpha, so the last step of each kind gives the whole state: the
// alpha the colour phase starts from is the last one the fade reached.
vcErrorCode SeekFade(vcTransition* ctx, vcFadeState* st, int32_t n) {
    FreeAlphaSource(&st->layerAlphaSource);
    if (vcErrorCode err = PrepareFadeLayer(ctx, ctx->effect == FX_FADE && !ctx->reverse)) return err;
    int32_t lastAlpha = 0, lastTint = 0;
    // For a forward FADE at speed 20 and n = 15, steps 1 to 12 (levels 20 to 240) change the alpha
    // and 13 to 15 the tint. Step 12 is drawn with alpha 240, then step 15, level 300, with tint
    // 211. With n = 0 only the prepared start state remains.
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t level = ctx->speed * k > 510 ? 511 : ctx->speed * k;
        (FadeAlphaBranch(ctx, level) ? lastAlpha : lastTint) = k;
    }
    const int32_t first = std::min(lastAlpha, lastTint), second = std::max(lastAlpha, lastTint);
    // The earlier phase goes first, so ctx->layerAlpha ends with the value of the later one.
    if (first) DrawFadeLevel(ctx, st, ctx->speed * first);
    if (second) DrawFadeLevel(ctx, st, ctx->speed * second);
    // The next step draws the state after this one.
    st->level = ctx->speed * (n + 1);
    return 0;
}

vcErrorCode StepFadeFX(vcTransition* ctx, int* done) {
    // A null done marks the set-up call; phase 2 asks for a seek, which neither presents nor
    // counts a step.
    if (!done) return SetUpFade(ctx);
    auto* st = static_cast<vcFadeState*>(ctx->state);
    if (ctx->phase == 2) return SeekFade(ctx, st, ctx->stepIndex);
    MakeTransitionLayerVisible(ctx);
    if (DrawFadeLevel(ctx, st, st->level)) {
        st->level = 511;
        *done = 1;
    }
    st->level += ctx->speed;
    // Switched after drawing, while the tint is strong: at speed 20 the old picture is last seen
    // at level 240 and the new one first at 260 with tint 251.
    if (st->level > 255) st->source = ctx->newImage;
    PresentEffectStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

// The source is borrowed and must not be freed here. Clearing the pointers lets a repeated call
// find nothing to release.
void FreeFadeFX(vcTransition* ctx, int) {
    auto* st = static_cast<vcFadeState*>(ctx->state);
    if (!st) return;
    if (st->composite) FreeColorBitMap(st->composite);
    if (st->tinted) FreeColorBitMap(st->tinted);
    FreeAlphaSource(&st->layerAlphaSource);
    st->composite = st->tinted = nullptr;
}

vcErrorCode StepCrossFadeFX(vcTransition* ctx, int* done) {
    if (!done) {
        auto* st = AllocEffectState<vcCrossFadeState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = NormaliseSpeed(ctx->speed, 120);
        ctx->stepCount = CountSteps(255, ctx->speed, 1);
        if (ctx->layerMode) return PrepareCrossFadeLayer(ctx);
        st->frame = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
        return st->frame ? 0 : ERR_BITMAP;
    }
    auto* st = static_cast<vcCrossFadeState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    if (seek) {
        // Computed from the step index alone, so a seek can go either way; speed 10 and index 7
        // give 70. Unlike SeekFade it stores the current level, because a normal step adds the
        // speed before drawing.
        st->level = ctx->speed * ctx->stepIndex;
        FreeAlphaSource(&st->layerAlphaSource);
        if (vcErrorCode err = PrepareCrossFadeLayer(ctx)) return err;
    } else {
        st->level += ctx->speed;
        MakeTransitionLayerVisible(ctx);
    }
    // The last step rarely lands on 255: at speed 10 the level goes from 250 to 260 and is cut
    // back.
    if (st->level > 254) {
        st->level = 255;
        *done = 1;
    }
    ctx->layerAlpha = ctx->reverse ? 255 - st->level : st->level;
    const int32_t w = ctx->width, h = ctx->height;
    if (ctx->layerMode) {
        CopyAlphaChannelBytes(st->layerAlphaSource, Placement(ctx)->transitionAlpha, h, ctx->layerAlpha);
    } else {
        // The mix uses the level, not layerAlpha, so onto the output a reverse run also goes from
        // old to new. At full level, or without an old picture, the new one is blitted directly.
        if (st->level != 255 && ctx->oldImage) {
            CrossFadeBitMaps(st->frame, ctx->oldImage, ctx->newImage, w, h, st->level);
            BlitEffectFrame(ctx, st->frame);
        } else {
            BlitEffectFrame(ctx, ctx->newImage);
        }
    }
    if (seek) return 0;
    PresentEffectStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

void FreeCrossFadeFX(vcTransition* ctx, int) {
    auto* st = static_cast<vcCrossFadeState*>(ctx->state);
    if (!st) return;
    if (st->frame) FreeColorBitMap(st->frame);
    FreeAlphaSource(&st->layerAlphaSource);
    st->frame = nullptr;
}

}  // namespace

const vcEffectFamily kCrossFadeFamily = {
    FX_CROSSFADE, FX_CROSSFADE, StepCrossFadeFX, FreeCrossFadeFX,
    FXTRAIT_SEEKABLE | FXTRAIT_ALPHAFAMILY, OLDPIC_ALWAYS, nullptr,
};
// Covers 116 and 117; code that tests for FX_FADE treats 117 as the other case.
const vcEffectFamily kFadeFamily = {
    FX_FADE, 117, StepFadeFX, FreeFadeFX,
    FXTRAIT_SEEKABLE | FXTRAIT_ALPHAFAMILY | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
