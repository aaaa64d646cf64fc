// RECT* lets the new picture appear in a rectangle of the picture's
// proportions that grows from a point; RECTBACK* lets the old picture shrink
// into such a rectangle that closes toward the opposite point.
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"

namespace {

struct RectState {
    int32_t size;
    // RECTBACK*: the last inner rectangle, from the picture's corner (a
    // layer the script moves meanwhile takes it along).
    int32_t innerX, innerY;
};

// Where a rectangle stands on an axis: at the start, centred, at the end.
enum Anchor : int32_t { START = 0, CENTRE = 1, END = 2 };
// RECT* ids 38..46 (centre, N, NE, E, SE, S, SW, W, NW); RECTBACK* take the
// opposite anchors.
constexpr int32_t kAnchorX[9] = {CENTRE, CENTRE, END, END, END, CENTRE, START, START, START};
constexpr int32_t kAnchorY[9] = {CENTRE, START, START, CENTRE, END, END, END, CENTRE, START};

struct Rect {
    int32_t x, y, w, h;
};

int32_t Place(int32_t anchor, int32_t room) { return anchor == START ? 0 : anchor == CENTRE ? room / 2 : room; }

// The size of the rectangle of extent S: S along the picture's longer side.
void SizeOfExtent(const vcTransition* ctx, int32_t extent, int32_t* w, int32_t* h) {
    const int32_t lo = ctx->width < ctx->height ? ctx->width : ctx->height;
    const int32_t hi = ctx->width < ctx->height ? ctx->height : ctx->width;
    const double ratio = hi > 0 ? double(lo) / double(hi) : 1.0;
    const int32_t shortSide = int32_t(double(extent) * ratio + 1.0);
    if (ctx->width >= ctx->height) {
        *w = extent;
        *h = shortSide;
    } else {
        *w = shortSide;
        *h = extent;
    }
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Draws outer minus inner (possibly empty) as up to four bands: left and
// right of the inner one over the outer height, above and below it over its
// width. Picture coordinates.
void DrawRing(vcTransition* ctx, const Rect& o, const Rect& i) {
    const int32_t x0 = Clamp(i.x, o.x, o.x + o.w), x1 = Clamp(i.x + i.w, o.x, o.x + o.w);
    const int32_t y0 = Clamp(i.y, o.y, o.y + o.h), y1 = Clamp(i.y + i.h, o.y, o.y + o.h);
    const Rect bands[4] = {
        {o.x, o.y, x0 - o.x, o.h},
        {x1, o.y, o.x + o.w - x1, o.h},
        {x0, o.y, x1 - x0, y0 - o.y},
        {x0, y1, x1 - x0, o.y + o.h - y1},
    };
    for (const Rect& b : bands)
        if (b.w > 0 && b.h > 0) DrawNewPiece(ctx, b.x, b.y, b.w, b.h, b.x, b.y);
}

vcErrorCode SetUpRect(vcTransition* ctx, bool grow) {
    auto* st = AllocEffectState<RectState>(ctx);
    if (!st) return ERR_MEM;
    const int32_t e = ctx->width > ctx->height ? ctx->width : ctx->height;
    int32_t s = StepSizeForSpeed(ctx->speed, e, 70, 30, 200);
    // Too big a step falls back to 1, not to the quarter.
    if (s <= 0 || s > e / 4) s = 1;
    ctx->speed = s;
    ctx->stepCount = CountSteps(e - s, s, 0);
    st->size = grow ? s : e - s;
    st->innerX = st->innerY = 0;
    return 0;
}

vcErrorCode StepRectGrow(vcTransition* ctx, int* done) {
    if (!done) return SetUpRect(ctx, true);
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<RectState*>(ctx->state);
    const int32_t w = ctx->width, h = ctx->height, s = ctx->speed;
    const int32_t e = w > h ? w : h;
    const int32_t dir = ctx->effect - FX_RECTCENTER;
    if (ctx->stepIndex == 0) st->size = s;
    MakeTransitionLayerVisible(ctx);
    Rect cur{}, prev{};
    if (st->size < e) {
        SizeOfExtent(ctx, st->size, &cur.w, &cur.h);
        if (cur.w < 1) cur.w = 1;
        if (cur.h < 1) cur.h = 1;
    } else {
        // The last step draws the whole picture around a smaller rectangle.
        cur.w = w;
        cur.h = h;
        st->size -= s;
        *done = 1;
    }
    SizeOfExtent(ctx, st->size - s, &prev.w, &prev.h);
    cur.x = Place(kAnchorX[dir], w - cur.w);
    cur.y = Place(kAnchorY[dir], h - cur.h);
    // A centred rectangle with an odd remainder grows by one.
    if (kAnchorX[dir] == CENTRE && (w - cur.w) % 2 != 0) ++cur.w;
    if (kAnchorY[dir] == CENTRE && (h - cur.h) % 2 != 0) ++cur.h;
    prev.x = cur.x + Place(kAnchorX[dir], cur.w - prev.w);
    prev.y = cur.y + Place(kAnchorY[dir], cur.h - prev.h);
    DrawRing(ctx, cur, prev);
    st->size += s;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

vcErrorCode StepRectShrink(vcTransition* ctx, int* done) {
    if (!done) return SetUpRect(ctx, false);
    if (ctx->phase == 2) return 0;
    auto* st = static_cast<RectState*>(ctx->state);
    const int32_t w = ctx->width, h = ctx->height, s = ctx->speed;
    const int32_t e = w > h ? w : h;
    const int32_t dir = ctx->effect - FX_RECTBACKCENTER;
    if (ctx->stepIndex == 0) {
        st->innerX = st->innerY = 0;
        st->size = e - s;
    }
    MakeTransitionLayerVisible(ctx);
    Rect outer{st->innerX, st->innerY, 0, 0};
    SizeOfExtent(ctx, st->size + s, &outer.w, &outer.h);
    Rect inner{};
    if (st->size > 0) SizeOfExtent(ctx, st->size, &inner.w, &inner.h);
    else *done = 1;
    inner.x = Place(END - kAnchorX[dir], w - inner.w);
    inner.y = Place(END - kAnchorY[dir], h - inner.h);
    DrawRing(ctx, outer, inner);
    st->innerX = inner.x;
    st->innerY = inner.y;
    st->size -= s;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kRectGrowFamily = {38, 46, StepRectGrow, nullptr, 0, OLDPIC_NEVER, &kRectShrinkFamily};
const vcEffectFamily kRectShrinkFamily = {88, 96, StepRectShrink, nullptr, 0, OLDPIC_NEVER, &kRectGrowFamily};
