// SPIRAL: the new picture appears one tile per step along an inward
// rectangular spiral over a grid of 7 columns and 6 rows: down the right
// column, left along the bottom row, up the left column, right along the
// top row, and so on toward the middle.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_pieces.h"
#include "layers/transition/effects/effect_state.h"

namespace {

constexpr int32_t FX_SPIRAL = 105;
constexpr int32_t kColumns = 7, kRows = 6, kSegments = 12;

struct SpiralState {
    int32_t pos;  // running coordinate along the current segment
    int32_t segment;
    int32_t columnX, rowY;
    int32_t columnWidth[kColumns];
    int32_t rowHeight[kRows];
    int32_t counting;  // only advance: no drawing, no present, the layer untouched
};

// Where pos ends on segment n; kBackward: pos runs up or left there.
int32_t SegmentEnd(const vcTransition* ctx, const SpiralState* st, int32_t n) {
    const int32_t w = ctx->width, h = ctx->height, cw = st->columnWidth[0], rh = st->rowHeight[0];
    const int32_t ends[kSegments] = {h - 1, 0,      0, w - cw, h - rh,     cw,
                                     rh,    w - 2 * cw, h - 2 * rh, 2 * cw, 2 * rh, w - 3 * cw};
    return ends[n];
}
constexpr bool kBackward[kSegments] = {false, true, true, false, false, true, true, false, false, true, true, false};

// Sets the start of the segment after n; false after the last one.
bool EnterNextSegment(vcTransition* ctx, SpiralState* st, int32_t n) {
    const int32_t h = ctx->height, s = ctx->speed;
    const int32_t cw = st->columnWidth[0], rh = st->rowHeight[0];
    switch (n) {
    case 0: st->rowY = h - rh; st->pos = st->columnX - s; break;
    case 1: st->pos = st->rowY - s; break;
    case 2: st->pos = cw; break;
    case 3: st->columnX = st->pos - cw; st->pos = rh; break;
    case 4: st->rowY = st->pos - rh; st->pos = st->columnX - s; break;
    case 5: st->columnX = st->pos; st->pos = st->rowY - s; break;
    case 6: st->rowY = st->pos; st->pos = 2 * cw; break;
    case 7: st->columnX = st->pos - cw; st->pos = 2 * rh; break;
    case 8: st->rowY = 3 * rh; st->pos = st->columnX - s; break;
    case 9: st->columnX = st->pos; st->pos = st->rowY - s; break;
    case 10: st->rowY = st->pos; st->pos = 3 * cw; break;
    default: return false;
    }
    st->segment = n + 1;
    return true;
}

void DrawSegmentTile(vcTransition* ctx, const SpiralState* st) {
    const int32_t s = ctx->speed, cw = st->columnWidth[0], rh = st->rowHeight[0];
    switch (st->segment) {
    case 0:
    case 4:
    case 6:
    case 8:
    case 10: DrawNewTile(ctx, st->columnX, st->pos, cw, s); break;
    case 2: DrawNewTile(ctx, 0, st->pos, cw, s); break;
    case 3: DrawNewTile(ctx, st->pos, 0, s, rh); break;
    default: DrawNewTile(ctx, st->pos, st->rowY, s, rh); break;
    }
}

vcErrorCode StepSpiral(vcTransition* ctx, int* done);

vcErrorCode SetUpSpiral(vcTransition* ctx) {
    auto* st = AllocEffectState<SpiralState>(ctx);
    if (!st) return ERR_MEM;
    int32_t s = ctx->speed;
    if (s == -1) s = 10;
    else if (s == -2) s = 15;
    else if (s == -3) s = 5;
    else if (s < 1) s = 1;
    else if (s > 30) s = 30;
    ctx->speed = s;
    for (int32_t& cw : st->columnWidth) cw = ctx->width / kColumns + 1;
    for (int32_t& rh : st->rowHeight) rh = ctx->height / kRows + 1;
    // A dry run of the path gives the exact number of steps.
    ctx->phase = 1;
    st->counting = 1;
    ctx->stepIndex = 0;
    int finished = 0;
    while (!finished) StepSpiral(ctx, &finished);
    ctx->stepCount = ctx->stepIndex;
    ctx->stepIndex = 0;
    ctx->phase = 0;
    st->counting = 0;
    st->pos = st->segment = st->rowY = 0;
    st->columnX = ctx->width - st->columnWidth[0];
    return 0;
}

vcErrorCode StepSpiral(vcTransition* ctx, int* done) {
    if (!done) return SetUpSpiral(ctx);
    if (ctx->phase != 1) return 0;
    auto* st = static_cast<SpiralState*>(ctx->state);
    if (ctx->stepIndex == 0) {
        st->rowY = st->pos = st->segment = 0;
        st->columnX = ctx->width - st->columnWidth[0];
    }
    if (!st->counting) {
        MakeTransitionLayerVisible(ctx);
        DrawSegmentTile(ctx, st);
    }
    const int32_t end = SegmentEnd(ctx, st, st->segment);
    if (st->pos == end) {
        if (!EnterNextSegment(ctx, st, st->segment)) *done = 1;
    } else if (kBackward[st->segment]) {
        // A start already past the end is clamped to it, then left.
        st->pos -= ctx->speed;
        if (st->pos < end) st->pos = end;
    } else {
        st->pos += ctx->speed;
        if (st->pos > end) st->pos = end;
    }
    if (!st->counting) PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kSpiralFamily = {FX_SPIRAL, FX_SPIRAL, StepSpiral, nullptr, 0, OLDPIC_NEVER, nullptr};
