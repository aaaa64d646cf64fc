// FLOWS: the new picture is uncovered from one edge in bands, and the line
// next to the front runs over the rest of the rectangle like wet paint.
// HFLOWTOP and HFLOWBOTTOM flow over rows, VFLOWLEFT and VFLOWRIGHT over
// columns. Onto the output a step is composed in a work bitmap and shown in
// one blit; in layer mode it goes into the layer's transition images.
#include <algorithm>

#include "display/display_routing.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

enum : int32_t { FX_HFLOWTOP = 70, FX_HFLOWBOTTOM = 71, FX_VFLOWLEFT = 72, FX_VFLOWRIGHT = 73 };

struct vcFlowState {
    vcBitMap* workBitMap;  // onto the output only
    int32_t pos;           // the flow front
};

struct Flow {
    bool rows;     // the H flows
    bool fromEnd;  // starts at the bottom or right edge
    int32_t d;
};

Flow FlowOf(const vcTransition* ctx) {
    Flow f;
    f.rows = ctx->effect == FX_HFLOWTOP || ctx->effect == FX_HFLOWBOTTOM;
    f.fromEnd = ctx->effect == FX_HFLOWBOTTOM || ctx->effect == FX_VFLOWRIGHT;
    f.d = f.rows ? ctx->height : ctx->width;
    return f;
}

struct Span {
    int32_t x, y, w, h;
};

// Lines [first, first + count) across the rectangle, cut to it.
Span LinesOf(const vcTransition* ctx, const Flow& f, int32_t first, int32_t count) {
    if (first < 0) {
        count += first;
        first = 0;
    }
    count = std::min(count, f.d - first);
    if (count < 0) count = 0;
    return f.rows ? Span{0, first, ctx->width, count} : Span{first, 0, count, ctx->height};
}

// Lines [from, from + count) of the new picture at line `at`.
void DrawNewLines(vcTransition* ctx, const Flow& f, int32_t from, int32_t count, int32_t at) {
    if (count < 1 || from < 0 || from + count > f.d) return;
    const Span src = LinesOf(ctx, f, from, count);
    const int32_t dx = f.rows ? 0 : at, dy = f.rows ? at : 0;
    if (!ctx->layerMode) {
        auto* st = static_cast<vcFlowState*>(ctx->state);
        SafeBlt(ctx->vm, ctx->newImage, src.x, src.y, st->workBitMap, dx, dy, src.w, src.h, ctx->width, ctx->height,
                ctx->width, ctx->height, SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, ctx->newMask, ctx->newAlpha,
                nullptr, nullptr);
        return;
    }
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    DrawTransitionArea(ctx->newImage, src.x, src.y, p->transitionImage, p->transitionMask, p->transitionAlpha, dx, dy,
                       src.w, src.h, ctx->width, ctx->height, p->screenWidth, p->screenHeight, ctx->newMask,
                       ctx->newAlpha, ctx, FXDRAW_NOPRESENT | FXDRAW_NOASYNC);
}

// Line `first` of the bitmap copied over the next count - 1 lines, doubling
// the copied run each time.
void RepeatLine(vcBitMap* b, const vcTransition* ctx, const Flow& f, int32_t first, int32_t count) {
    for (int32_t done = 1; done < count;) {
        const int32_t n = std::min(done, count - done);
        if (f.rows) BltColorBitMap(b, 0, first, b, 0, first + done, ctx->width, n);
        else BltColorBitMap(b, first, 0, b, first + done, 0, n, ctx->height);
        done += n;
    }
}

// Lines [first, first + count) as copies of line `source` of the new
// picture; nothing when that line lies outside it.
void Smear(vcTransition* ctx, const Flow& f, int32_t source, int32_t first, int32_t count) {
    const Span s = LinesOf(ctx, f, first, count);
    first = f.rows ? s.y : s.x;
    count = f.rows ? s.h : s.w;
    if (count < 1 || source < 0 || source >= f.d) return;
    if (ctx->newMask || ctx->newAlpha) {
        // Each line goes through the source line's own transparency.
        for (int32_t i = first; i < first + count; ++i) DrawNewLines(ctx, f, source, 1, i);
        return;
    }
    // An opaque line: one copy, then doubled.
    DrawNewLines(ctx, f, source, 1, first);
    if (!ctx->layerMode) {
        RepeatLine(static_cast<vcFlowState*>(ctx->state)->workBitMap, ctx, f, first, count);
        return;
    }
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    RepeatLine(p->transitionImage, ctx, f, first, count);
    if (p->transitionMask) FillMaskRect(p->transitionMask, s.x, s.y, s.w, s.h, MASKVISIBLE);
}

// The lines [first, first + count) of the step onto the output, or out of
// the layer's images.
void ShowLines(vcTransition* ctx, const Flow& f, int32_t first, int32_t count) {
    const Span s = LinesOf(ctx, f, first, count);
    if (s.w < 1 || s.h < 1) return;
    if (!ctx->layerMode) {
        vcBGPic* target = GetBGPicState()->currentTarget;
        SafeBlt(ctx->vm, static_cast<vcFlowState*>(ctx->state)->workBitMap, s.x, s.y, ctx->destBitMap, ctx->x + s.x,
                ctx->y + s.y, s.w, s.h, ctx->width, ctx->height, ctx->targetWidth, ctx->targetHeight, ctx->bltFlags,
                nullptr, nullptr, target ? target->clipRegion : nullptr, nullptr);
        return;
    }
    if (ctx->replaying) return;
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    PresentLayerArea(ctx, p->transitionImage, s.x, s.y, ctx->x + s.x, ctx->y + s.y, s.w, s.h, p->screenWidth,
                     p->screenHeight, p->transitionMask, p->transitionAlpha, 0);
}

void PresentFlowStep(vcTransition* ctx) {
    if (ctx->replaying) return;
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (!display) return;
    if (ctx->backBuffer && ctx->layerMode && ctx->layer) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        PresentLayerArea(ctx, p->transitionImage, 0, 0, p->screenX, p->screenY, p->screenWidth, p->screenHeight,
                         p->screenWidth, p->screenHeight, p->transitionMask, p->transitionAlpha, FXDRAW_NOREGION);
    } else if (ctx->scaledOutput) {
        PresentBitMap(display->compositionBuffer, 0, 0, display, 0, 0, ctx->targetWidth, ctx->targetHeight,
                      PRESENT_SCALE);
    } else if (ctx->backBuffer) {
        ShowDisplayRect(ctx->vm, ctx->x, ctx->y, display, ctx->x, ctx->y, ctx->width, ctx->height);
    }
}

// The last step of a hide: nothing of the rectangle is left. Onto the
// output that is the new picture (the target without the layer).
void EraseFlow(vcTransition* ctx) {
    if (ctx->layerMode) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        const bool quiet = ctx->phase == 2 || ctx->replaying || ctx->backBuffer;
        DrawTransitionArea(nullptr, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0, 0, ctx->width,
                           ctx->height, ctx->width, ctx->height, p->screenWidth, p->screenHeight, nullptr, nullptr,
                           ctx, FXDRAW_HIDE | (quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u));
        return;
    }
    if (ctx->phase == 2) return;
    vcBGPic* target = GetBGPicState()->currentTarget;
    SafeBlt(ctx->vm, ctx->newImage, 0, 0, ctx->destBitMap, ctx->x, ctx->y, ctx->width, ctx->height, ctx->width,
            ctx->height, ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, ctx->newMask, ctx->newAlpha,
            target ? target->clipRegion : nullptr, nullptr);
}

// The uncovered part and the smear with the front at `front`; a step draws
// the band [band, band + speed) of it, a seek all of it.
void DrawFlow(vcTransition* ctx, const Flow& f, int32_t front, int32_t bandFrom, int32_t bandCount) {
    auto* st = static_cast<vcFlowState*>(ctx->state);
    if (!ctx->layerMode && (ctx->newMask || ctx->newAlpha) && ctx->oldImage) {
        // Transparent parts show the old picture.
        const Span s = (!f.fromEnd && f.rows) ? LinesOf(ctx, f, bandFrom, f.d - bandFrom) : LinesOf(ctx, f, 0, f.d);
        BltColorBitMapClipped(ctx->oldImage, s.x, s.y, st->workBitMap, s.x, s.y, s.w, s.h, ctx->width, ctx->height,
                              ctx->width, ctx->height);
    }
    const Span band = LinesOf(ctx, f, bandFrom, bandCount);
    DrawNewLines(ctx, f, f.rows ? band.y : band.x, f.rows ? band.h : band.w, f.rows ? band.y : band.x);
    if (f.fromEnd) Smear(ctx, f, front - 1, 0, front);
    else Smear(ctx, f, front - 1, front, f.d - front);
}

vcErrorCode SetUpFlow(vcTransition* ctx, const Flow& f) {
    auto* st = AllocEffectState<vcFlowState>(ctx);
    if (!st) return ERR_MEM;
    if (!ctx->layerMode) {
        st->workBitMap = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
        if (!st->workBitMap) return ERR_BITMAP;
    }
    const int32_t s = f.rows ? StepSizeForSpeed(ctx->speed, f.d, 50, 20, 120)
                             : StepSizeForSpeed(ctx->speed, f.d, 30, 10, 80);
    ctx->speed = std::clamp(s, 1, 30);
    const bool startHigh = f.fromEnd != (ctx->reverse != 0);
    st->pos = startHigh ? f.d - ctx->speed : ctx->speed;
    ctx->stepCount = CountSteps(ctx->reverse ? f.d - 2 * ctx->speed : f.d - ctx->speed, ctx->speed, 0);
    return 0;
}

vcErrorCode StepFlow(vcTransition* ctx, int* done) {
    const Flow f = FlowOf(ctx);
    if (!done) return SetUpFlow(ctx, f);
    auto* st = static_cast<vcFlowState*>(ctx->state);
    const int32_t s = ctx->speed;
    // The front grows towards the far edge (showing from the start) or
    // towards the start.
    const bool up = f.fromEnd == (ctx->reverse != 0);
    if (ctx->phase == 2) {
        const int32_t n = ctx->stepIndex;
        int32_t front = up ? n * s : f.d - n * s;
        front = std::clamp(front, 0, f.d);
        if (ctx->reverse && (up ? front >= f.d - s : front <= s)) {
            EraseFlow(ctx);
        } else if (f.fromEnd) {
            DrawFlow(ctx, f, front, front, f.d - front);
        } else {
            DrawFlow(ctx, f, front, 0, front);
        }
        st->pos = up ? front + s : front - s;
        return 0;
    }
    MakeTransitionLayerVisible(ctx);
    // The end: the front reached its far bound. A hide ends with nothing.
    const int32_t bound = ctx->reverse ? (up ? f.d - s : s) : (up ? f.d : 0);
    const bool ended = ctx->reverse ? (up ? st->pos >= bound : st->pos <= bound)
                                    : (up ? st->pos >= bound : st->pos < 1);
    if (ended) {
        st->pos = bound;
        *done = 1;
    }
    const bool erase = ended && ctx->reverse;
    const int32_t pos = st->pos;
    if (erase) {
        EraseFlow(ctx);
    } else if (f.fromEnd) {
        DrawFlow(ctx, f, pos, pos, s);
        ShowLines(ctx, f, 0, pos + s);
    } else {
        DrawFlow(ctx, f, pos, pos - s, s);
        ShowLines(ctx, f, pos - s, f.d - (pos - s));
    }
    st->pos += up ? s : -s;
    ++ctx->stepIndex;
    PresentFlowStep(ctx);
    return 0;
}

void CleanupFlow(vcTransition* ctx, int) {
    auto* st = static_cast<vcFlowState*>(ctx->state);
    if (st->workBitMap) FreeColorBitMap(st->workBitMap);
    st->workBitMap = nullptr;
}

vcErrorCode StepHFlowTop(vcTransition* ctx, int* done) { return StepFlow(ctx, done); }
vcErrorCode StepHFlowBottom(vcTransition* ctx, int* done) { return StepFlow(ctx, done); }
vcErrorCode StepVFlowLeft(vcTransition* ctx, int* done) { return StepFlow(ctx, done); }
vcErrorCode StepVFlowRight(vcTransition* ctx, int* done) { return StepFlow(ctx, done); }

}  // namespace

const vcEffectFamily kHFlowTopFamily = {
    FX_HFLOWTOP, FX_HFLOWTOP, StepHFlowTop, CleanupFlow,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
const vcEffectFamily kHFlowBottomFamily = {
    FX_HFLOWBOTTOM, FX_HFLOWBOTTOM, StepHFlowBottom, CleanupFlow,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
const vcEffectFamily kVFlowLeftFamily = {
    FX_VFLOWLEFT, FX_VFLOWLEFT, StepVFlowLeft, CleanupFlow,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
const vcEffectFamily kVFlowRightFamily = {
    FX_VFLOWRIGHT, FX_VFLOWRIGHT, StepVFlowRight, CleanupFlow,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
