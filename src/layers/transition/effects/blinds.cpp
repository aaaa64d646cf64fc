// Blinds, bars and quarters: the new picture opens in a regular grid.
// HBLINDS and VBLINDS open every stripe of a period at once; BARS opens
// vertical bars in each 16-column band, then horizontal bars in each 16-row
// band; QUARTERS fills four quarters in opposite directions.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_pieces.h"
#include "layers/transition/effects/effect_state.h"

namespace {

// Each step function handles two kinds of call. With a null done it allocates its state, turns the
// requested speed into a size kept in ctx->speed, and sets the step count, so this call must come
// first. With a done pointer it draws one step, moves its position on, presents and advances
// stepIndex. Blinds and quarters draw only the newly opened lines and rely on earlier steps
// staying in place. The position restarts when stepIndex is 0, and phase 2 calls return without
// drawing.
enum : int32_t { FX_HBLINDS8 = 14, FX_VBLINDS8 = 19, FX_VBLINDS128 = 23, FX_BARS = 28, FX_QUARTERS = 29 };

struct BlindState {
    int32_t period;
    int32_t stripes;
    int32_t front;  // how far each stripe is open
};

vcErrorCode StepBlinds(vcTransition* ctx, int* done) {
    const bool rows = ctx->effect < FX_VBLINDS8;
    if (!done) {
        auto* st = AllocEffectState<BlindState>(ctx);
        if (!st) return ERR_MEM;
        const int32_t k = ctx->effect - (rows ? FX_HBLINDS8 : FX_VBLINDS8);
        // The five sizes double from 8 to 128. Effect 21, for example, is the third vertical
        // blind: k = 2 and the period is 32.
        st->period = k >= 0 && k < 5 ? 8 << k : 128;
        st->stripes = (rows ? ctx->height : ctx->width) / st->period;
        int32_t s = StepSizeForSpeed(ctx->speed, st->period, 8, 3, 20);
        // Half a period at most, so even an 8-line stripe takes two steps to open; at least 1, or
        // front would never advance.
        if (s > st->period / 2) s = st->period / 2;
        if (s < 1) s = 1;
        ctx->speed = s;
        st->front = s;
        ctx->stepCount = CountSteps(st->period - s, s, 0);
        return 0;
    }
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<BlindState*>(ctx->state);
    const int32_t s = ctx->speed, p = st->period;
    MakeTransitionLayerVisible(ctx);
    if (ctx->stepIndex == 0) st->front = s;
    if (st->front >= p) {
        st->front = p;
        *done = 1;
    }
    // n + 1 stripes: the last one may be partial or outside.
    for (int32_t i = 0; i <= st->stripes; ++i) DrawNewLines(ctx, rows, i * p + st->front - s, s);
    st->front += s;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

struct BarState {
    int32_t counter;
};

constexpr int32_t kBarBand = 16;

vcErrorCode StepBars(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        if (!AllocEffectState<BarState>(ctx)) return ERR_MEM;
        int32_t s = StepSizeForSpeed(ctx->speed, kBarBand, 16, 8, 40);
        if (s > 8) s = 8;
        ctx->speed = s;
        ctx->stepCount = CountSteps(23, s + 1, 0);
        return 0;
    }
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<BarState*>(ctx->state);
    MakeTransitionLayerVisible(ctx);
    if (ctx->stepIndex == 0) st->counter = 0;
    // At 23 the row count c - 7 reaches 16, a whole band, so the last step covers everything
    // however the counter got there.
    if (st->counter > 22) {
        st->counter = 23;
        *done = 1;
    }
    const int32_t c = st->counter;
    // One counter drives both halves: up to 8 it opens c + 1 columns per band, above that c - 7
    // rows. With s = 8 it runs 0, 9, 18, 23 and draws 1 column, then 2, 11 and 16 rows.
    if (c <= 8) {
        const int32_t bands = w / kBarBand;
        for (int32_t j = 0; j < bands; ++j) DrawNewLines(ctx, false, kBarBand * j, c + 1);
        // Columns past the last whole band belong to no bar and appear at once: width 100 gives 6
        // bands and 4 columns from 96.
        DrawNewLines(ctx, false, kBarBand * bands, w - kBarBand * bands);
    } else {
        const int32_t bands = h / kBarBand;
        for (int32_t i = 0; i < bands; ++i) DrawNewLines(ctx, true, kBarBand * i, c - 7);
        DrawNewLines(ctx, true, kBarBand * bands, h - kBarBand * bands);
    }
    st->counter += ctx->speed + 1;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

struct QuarterState {
    int32_t halfWidth, halfHeight;
    int32_t pos;
    int32_t oddColumn;
};

vcErrorCode StepQuarters(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        auto* st = AllocEffectState<QuarterState>(ctx);
        if (!st) return ERR_MEM;
        st->halfWidth = w / 2;
        st->halfHeight = h / 2;
        st->oddColumn = w - 2 * st->halfWidth;
        // The size comes from the width, the limit from the height.
        int32_t s = StepSizeForSpeed(ctx->speed, w, 70, 30, 200);
        // For any positive height this limit keeps the final position, computed as end in each
        // step, from going below zero.
        if (s > h / 4) s = h / 4;
        ctx->speed = s;
        ctx->stepCount = CountSteps(h - 1 - st->halfHeight - s, s + 1, 0);
        return 0;
    }
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<QuarterState*>(ctx->state);
    const int32_t s = ctx->speed, hw = st->halfWidth, hh = st->halfHeight;
    MakeTransitionLayerVisible(ctx);
    if (ctx->stepIndex == 0) st->pos = 0;
    // The last start row from which s + 1 rows just reach the bottom of a quarter. With h = 100
    // and s = 9 it is 40, and pos runs 0, 10, 20, 30, 40.
    const int32_t end = h - 1 - hh - s;
    if (st->pos >= end) {
        st->pos = end;
        *done = 1;
    }
    const int32_t pos = st->pos;
    // The right half runs upwards, mirroring the left. With h = 100 and s = 9 the first step fills
    // rows 0-9 and 50-59 on the left, 40-49 and 90-99 on the right.
    const int32_t up = h - pos - hh - 1 - s, bottom = h - 1 - pos - s;
    DrawNewTile(ctx, 0, pos, hw, s + 1);
    DrawNewTile(ctx, 0, hh + pos, hw, s + 1);
    // The right half takes the odd last column with it.
    const int32_t rightWidth = hw + st->oddColumn;
    DrawNewTile(ctx, hw, up, rightWidth, s + 1);
    DrawNewTile(ctx, hw, bottom, rightWidth, s + 1);
    st->pos += s + 1;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kHBlindsFamily = {FX_HBLINDS8, FX_VBLINDS8 - 1, StepBlinds, nullptr, 0, OLDPIC_NEVER, nullptr};
const vcEffectFamily kVBlindsFamily = {FX_VBLINDS8, FX_VBLINDS128, StepBlinds, nullptr, 0, OLDPIC_NEVER, nullptr};
const vcEffectFamily kBarsFamily = {FX_BARS, FX_BARS, StepBars, nullptr, 0, OLDPIC_NEVER, nullptr};
const vcEffectFamily kQuartersFamily = {FX_QUARTERS, FX_QUARTERS, StepQuarters, nullptr, 0, OLDPIC_NEVER, nullptr};
