// HSPLIT and VSPLIT open each half of the picture from its quarter line
// outward; UPNDOWN uncovers eight columns in four passes, one column of a
// pass downward and its partner upward.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_pieces.h"
#include "layers/transition/effects/effect_state.h"

namespace {

constexpr int32_t FX_HSPLIT = 108, FX_VSPLIT = 109, FX_UPNDOWN = 110;

struct SplitState {
    int32_t lowEdge;   // strip moving toward the start of its half
    int32_t highEdge;  // strip moving toward the end of its half
};

struct UpNDownState {
    int32_t pos;   // 0 .. 4 x height
    int32_t pass;  // the pass whose first tiles were drawn last
};

int32_t StripStep(vcTransition* ctx, int32_t normal, int32_t fast, int32_t slow) {
    const int32_t m = ctx->width > ctx->height ? ctx->width : ctx->height;
    const int32_t s = StepSizeForSpeed(ctx->speed, m, normal, fast, slow);
    return s < 1 ? 1 : s > 30 ? 30 : s;
}

vcErrorCode StepSplit(vcTransition* ctx, int* done) {
    const bool columns = ctx->effect == FX_HSPLIT;
    const int32_t extent = columns ? ctx->width : ctx->height;
    const int32_t quarter = extent / 4, half = extent / 2, odd = extent % 2;
    if (!done) {
        auto* st = AllocEffectState<SplitState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = StripStep(ctx, 120, 60, 240);
        st->lowEdge = quarter + ctx->speed;
        st->highEdge = quarter - ctx->speed;
        ctx->stepCount = CountSteps(quarter + ctx->speed, ctx->speed, 1);
        return 0;
    }
    if (ctx->phase != 1) return 0;
    auto* st = static_cast<SplitState*>(ctx->state);
    const int32_t s = ctx->speed;
    if (ctx->stepIndex == 0) {
        st->lowEdge = quarter + s;
        st->highEdge = quarter - s;
    }
    MakeTransitionLayerVisible(ctx);
    st->lowEdge -= s;
    st->highEdge += s;
    if (st->lowEdge < 1) {
        st->lowEdge = 0;
        *done = 1;
    }
    if (st->highEdge > half) st->highEdge = half;
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t offset = k * (half + odd);
        DrawNewLines(ctx, !columns, st->lowEdge + offset, s);
        DrawNewLines(ctx, !columns, st->highEdge + offset, s);
    }
    if (*done) DrawWholeNewPicture(ctx);
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

// Per pass: the column uncovered downward and the one uncovered upward.
constexpr int32_t kDownColumn[4] = {0, 3, 4, 7};
constexpr int32_t kUpColumn[4] = {1, 2, 5, 6};

vcErrorCode StepUpNDown(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        if (!AllocEffectState<UpNDownState>(ctx)) return ERR_MEM;
        ctx->speed = StripStep(ctx, 60, 30, 120);
        ctx->stepCount = CountSteps(4 * h, ctx->speed, 0);
        return 0;
    }
    if (ctx->phase != 1) return 0;
    auto* st = static_cast<UpNDownState*>(ctx->state);
    const int32_t s = ctx->speed, cw = w / 8 + 1;
    if (ctx->stepIndex == 0) st->pos = st->pass = 0;
    MakeTransitionLayerVisible(ctx);
    const int32_t pass = st->pos / h, v = st->pos % h;
    // A step longer than the picture can jump past the fourth pass.
    if (pass >= 4) {
        *done = 1;
        DrawWholeNewPicture(ctx);
    } else {
        const int32_t xd = kDownColumn[pass] * cw, xu = kUpColumn[pass] * cw;
        if (pass >= 1 && pass != st->pass) {
            st->pass = pass;
            DrawNewTile(ctx, xd, 0, cw, s + 2);
            DrawNewTile(ctx, xu, h - s - 1, cw, s + 2);
        }
        // Tiles two lines longer than a step, the upward one a line higher:
        // consecutive tiles overlap and no line is missed.
        const int32_t u = h - v - s > 1 ? h - v - s : 1;
        DrawNewTile(ctx, xd, v, cw, s + 2);
        DrawNewTile(ctx, xu, u - 1, cw, s + 2);
    }
    st->pos += s;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kSplitFamily = {FX_HSPLIT, FX_VSPLIT, StepSplit, nullptr, 0, OLDPIC_NEVER, nullptr};
const vcEffectFamily kUpNDownFamily = {FX_UPNDOWN, FX_UPNDOWN, StepUpNDown, nullptr, 0, OLDPIC_NEVER, nullptr};
