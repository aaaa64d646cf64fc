// STAR, CLOCKWIPE and SUN: a five-pointed star or an ellipse growing from
// the centre, or a hand turning clockwise from twelve o'clock. Each fills
// the newly covered polygon into a 1-bit shape mask of the rectangle and
// shows the new picture through the accumulated mask over the old one.
#include <algorithm>

#include "core/runtime/memory.h"
#include "display/graphics/safe_blt.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/effects/mask_composite.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"

namespace {

enum : int32_t { FX_CLOCKWIPE = 97, FX_STAR = 98, FX_SUN = 114 };

// Sutherland-Hodgman may double a polygon at each of the four edges.
constexpr int32_t kStarCorners = 11;
constexpr int32_t kStarPoints = kStarCorners * 16 + 1;
constexpr int32_t kSunCorners = 361;
constexpr int32_t kSunPoints = kSunCorners * 16 + 1;
constexpr int32_t kClockPoints = 8;

// What the three effects keep alike.
struct vcShapeWipe {
    vcBitMap* work;
    vcBitMap* shapeMask;
    vcBitMap* shapeAlpha;  // only with the new picture's alpha channel, not hiding
    int32_t* fill;         // scratch of the polygon filler
    vcPoint* points[2];    // STAR and SUN: the polygon and its clipped copy
};

struct vcStarState {
    vcShapeWipe shape;
    int32_t size;
};

struct vcClockWipeState {
    vcShapeWipe shape;
    int32_t handX, handY;
    int32_t previousX, previousY;
    int32_t side;  // 0 top right of the centre, 1 right, 2 bottom, 3 left, 4 top left, 5 finished
    int32_t corner;
    int32_t counting;
};

struct vcSunState {
    vcShapeWipe shape;
    int32_t size;
    int32_t counting;
};

void FreeShapeWipe(vcShapeWipe* s) {
    if (s->work) FreeColorBitMap(s->work);
    if (s->shapeMask) FreeMask(s->shapeMask);
    if (s->shapeAlpha) FreeAlphaChannel(s->shapeAlpha);
    for (void* block : {static_cast<void*>(s->fill), static_cast<void*>(s->points[0]),
                        static_cast<void*>(s->points[1])})
        if (block) FreeHostMem(block);
    *s = {};
}

void FreeStarFX(vcTransition* ctx, int) {
    if (ctx->state) FreeShapeWipe(&static_cast<vcStarState*>(ctx->state)->shape);
}
void FreeClockWipeFX(vcTransition* ctx, int) {
    if (ctx->state) FreeShapeWipe(&static_cast<vcClockWipeState*>(ctx->state)->shape);
}
void FreeSunFX(vcTransition* ctx, int) {
    if (ctx->state) FreeShapeWipe(&static_cast<vcSunState*>(ctx->state)->shape);
}

// Work bitmap, shape mask, the filler's scratch and point buffers for
// `points` points, and the shape alpha when the new picture's alpha channel
// shows through it. A failure leaves what was made for the clean-up.
vcErrorCode AllocShapeWipe(vcTransition* ctx, vcShapeWipe* s, int32_t points) {
    const int32_t w = ctx->width, h = ctx->height;
    s->work = AllocColorBitMap(w, h, 0, nullptr);
    if (!s->work) return ERR_BITMAP;
    s->shapeMask = AllocMask(nullptr, w, h, 1, nullptr, 0);
    if (!s->shapeMask) return ERR_ALLOCMASK;
    s->fill = static_cast<int32_t*>(AllocHostMem(size_t(points) * sizeof(int32_t), 0));
    if (!s->fill) return ERR_MEM;
    for (vcPoint*& buffer : s->points) {
        buffer = static_cast<vcPoint*>(AllocHostMem(size_t(points) * sizeof(vcPoint), 0));
        if (!buffer) return ERR_MEM;
    }
    if (ctx->newAlpha && !ctx->reverse) {
        s->shapeAlpha = AllocAlphaChannel(w, h, 1, nullptr, 0);
        if (!s->shapeAlpha) return ERR_ALLOCALPHA;
    }
    return 0;
}

// The polygon in points[0] cut to the rectangle; the number of points left.
int32_t ClipToRectangle(vcShapeWipe* s, int32_t n, int32_t w, int32_t h) {
    const int32_t bounds[4] = {0, 0, w - 1, h - 1};
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
        n = ClipPolygonToEdge(n, s->points[0], s->points[1], bounds[edge], edge);
        std::copy(s->points[1], s->points[1] + n, s->points[0]);
    }
    return n;
}

void FillShape(vcShapeWipe* s, const vcPoint* points, int32_t n) {
    if (n > 0) FillMaskPolygon(s->shapeMask, &points[0].x, n, s->fill);
}

// A seek starts from nothing shown (everything, when hiding) and an empty
// shape.
void ResetShapeForSeek(vcTransition* ctx, vcShapeWipe* s) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!ctx->relinking) ResetLayerImagesForSeek(ctx);
    FillMaskRect(s->shapeMask, 0, 0, w, h, MASKINVISIBLE);
    if (s->shapeAlpha) FillAlphaRect(s->shapeAlpha, 0, 0, w, h, 0);
}

// A layer being shown presents inside the composite; the rest presents
// the whole step here.
void PresentShapeStep(vcTransition* ctx) {
    if (ctx->replaying || (ctx->layerMode && !ctx->backBuffer)) return;
    PresentEffectStep(ctx);
}

// The shape mask, just grown, shown over the rectangle (sx, sy, sw, sh):
// a hide cuts the shape out of the layer; else the new picture goes
// through the shape over the old one.
void DrawShape(vcTransition* ctx, vcShapeWipe* s, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    const int32_t w = ctx->width, h = ctx->height;
    if (ctx->layerMode && ctx->reverse) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        if (ctx->newAlpha) CopyAlphaThroughMask(s->shapeMask, p->transitionAlpha, ctx->newAlpha, w, h, 1);
        else BltMaskBits(s->shapeMask, 0, 0, p->transitionMask, 0, 0, w, h, MASKINVISIBLE, nullptr, 0);
        PresentEffectStep(ctx);
        return;
    }
    const bool throughAlpha = ctx->newAlpha && !ctx->reverse;
    if (ctx->newMask && !ctx->reverse) BltMaskBits(ctx->newMask, 0, 0, s->shapeMask, 0, 0, w, h, MASKAND, nullptr, 0);
    if (throughAlpha) CopyAlphaThroughMask(s->shapeMask, s->shapeAlpha, ctx->newAlpha, w, h, 0);
    CompositeThroughWorkBitMap(ctx->newImage, sx, sy, ctx->destBitMap, ctx->x + sx, ctx->y + sy, sw, sh, w, h,
                               ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, FXDRAW_NOASYNC, ctx->oldImage,
                               throughAlpha ? nullptr : s->shapeMask, s->work, s->shapeAlpha, ctx);
    PresentShapeStep(ctx);
}

// The whole rectangle covered: a hide leaves nothing of the layer, a show
// or a plain run draws the whole new picture.
void DrawWholeShape(vcTransition* ctx) {
    const int32_t w = ctx->width, h = ctx->height;
    if (ctx->layerMode) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        if (ctx->reverse) {
            if (ctx->newAlpha) FillAlphaRect(p->transitionAlpha, 0, 0, w, h, 0);
            else FillMaskRect(p->transitionMask, 0, 0, w, h, MASKINVISIBLE);
            PresentEffectStep(ctx);
            return;
        }
        const bool quiet = ctx->replaying || ctx->backBuffer;
        DrawTransitionArea(ctx->newImage, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0, 0, w,
                           h, w, h, p->screenWidth, p->screenHeight, ctx->newMask, ctx->newAlpha, ctx,
                           quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u);
    } else {
        vcBGPic* target = GetBGPicState()->currentTarget;
        SafeBlt(ctx->vm, ctx->newImage, 0, 0, ctx->destBitMap, ctx->x, ctx->y, w, h, w, h, ctx->targetWidth,
                ctx->targetHeight, ctx->bltFlags, ctx->newMask, ctx->newAlpha, target ? target->clipRegion : nullptr,
                nullptr);
    }
    PresentShapeStep(ctx);
}

// A jump to step n (always on a layer): the steps replayed from the start
// without presenting, so the layer's images are what n steps leave (a
// grown star need not cover every pixel of a smaller one, nor one polygon
// the fan of a hand's triangles). restart puts the effect at its start.
template <typename Restart>
void ReplayToStep(vcTransition* ctx, vcShapeWipe* s, vcTransitionStepFn step, Restart restart, int* done) {
    const int32_t n = ctx->stepIndex, wasReplaying = ctx->replaying;
    ResetShapeForSeek(ctx, s);
    restart();
    ctx->replaying = 1;
    ctx->phase = 1;
    ctx->stepIndex = 0;
    int finished = 0;
    for (int32_t i = 0; i < n && !finished; ++i) step(ctx, &finished);
    if (finished) *done = 1;
    ctx->replaying = wasReplaying;
    ctx->stepIndex = n;
    ctx->phase = 2;
}

int32_t GrowStep(vcTransition* ctx) {
    const int32_t step = StepSizeForSpeed(ctx->speed, std::max(ctx->width, ctx->height), 12, 6, 24);
    return std::clamp(step, 1, 100);
}

// The box of a shape of the size along the longer side (the width when
// the sides are equal), keeping the rectangle's proportions.
void ShapeBox(int32_t size, int32_t w, int32_t h, int32_t* across, int32_t* down) {
    const int32_t longer = std::max(w, h), shorter = std::min(w, h);
    const int32_t other = std::max(int32_t(double(size) * shorter / longer + 1.0), 1);
    *across = w >= h ? size : other;
    *down = w >= h ? other : size;
}

// Fills the star of the size into the shape mask and gives its box (the
// part inside the rectangle); false when the star covers everything.
bool FillStar(vcShapeWipe* s, int32_t size, int32_t w, int32_t h, int32_t box[4]) {
    int32_t bx = 0, by = 0;
    ShapeBox(size, w, h, &bx, &by);
    if (bx >= 4 * w) return false;
    const int32_t ox = (w - bx) / 2, oy = (h - by) / 2;
    auto f = [](double fraction, int32_t side) { return int32_t(fraction * side); };
    const vcPoint corners[kStarCorners] = {
        {0, f(0.375, by)},
        {f(0.4, bx), f(0.375, by)},
        {bx / 2, 0},
        {bx - f(0.4, bx), f(0.375, by)},
        {bx - 1, f(0.375, by)},
        {bx - f(0.3, bx), f(0.6, by)},
        {bx - bx / 5, by - 1},
        {bx / 2, by - by / 4},
        {bx / 5, by - 1},
        {f(0.3, bx), f(0.6, by)},
        {0, f(0.375, by)},
    };
    for (int32_t i = 0; i < kStarCorners; ++i) s->points[0][i] = {ox + corners[i].x, oy + corners[i].y};
    FillShape(s, s->points[0], ClipToRectangle(s, kStarCorners, w, h));
    box[0] = std::max(ox, 0);
    box[1] = std::max(oy, 0);
    box[2] = std::min(bx, w);
    box[3] = std::min(by, h);
    return true;
}

vcErrorCode StepStarFX(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        auto* st = AllocEffectState<vcStarState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = GrowStep(ctx);
        st->size = ctx->speed + 10;
        if (vcErrorCode err = AllocShapeWipe(ctx, &st->shape, kStarPoints)) return err;
        if (w >= h) {
            ctx->stepCount = CountSteps(4 * w - ctx->speed - 10, ctx->speed, 0);
        } else {
            int32_t count = 1, across = 0, down = 0;
            for (int32_t s = ctx->speed + 10;; s += ctx->speed, ++count) {
                ShapeBox(s, w, h, &across, &down);
                if (across >= 4 * w) break;
            }
            ctx->stepCount = count;
        }
        return 0;
    }
    auto* st = static_cast<vcStarState*>(ctx->state);
    vcShapeWipe* s = &st->shape;
    if (ctx->phase == 2) {
        ReplayToStep(ctx, s, StepStarFX, [&] { st->size = ctx->speed + 10; }, done);
        return 0;
    }
    MakeTransitionLayerVisible(ctx);
    int32_t box[4] = {};
    if (FillStar(s, st->size, w, h, box)) {
        DrawShape(ctx, s, box[0], box[1], box[2], box[3]);
    } else {
        *done = 1;
        DrawWholeShape(ctx);
    }
    st->size += ctx->speed;
    ++ctx->stepIndex;
    return 0;
}

void ResetClockWipe(vcTransition* ctx) {
    auto* st = static_cast<vcClockWipeState*>(ctx->state);
    st->handX = ctx->width / 2 + ctx->speed;
    st->handY = 0;
    st->previousX = ctx->width / 2;
    st->previousY = 0;
    st->side = 0;
    st->corner = 0;
}

// One move of the hand along the border; it carries what it overshoots a
// corner by onto the next side.
void AdvanceHand(vcClockWipeState* st, int32_t speed, int32_t w, int32_t h, int* done) {
    st->previousX = st->handX;
    st->previousY = st->handY;
    switch (st->side) {
    case 0:
        st->handX += speed;
        if (st->handX >= w) {
            st->side = 1;
            st->corner = 1;
            st->handY = st->handX - w + 1;
            st->handX = w - 1;
        }
        break;
    case 1:
        st->handY += speed;
        if (st->handY >= h) {
            st->side = 2;
            st->corner = 1;
            st->handX = (w - 1) + (h - 1) - st->handY;
            st->handY = h - 1;
        }
        break;
    case 2:
        st->handX -= speed;
        if (st->handX < 0) {
            st->side = 3;
            st->corner = 1;
            st->handY = (h - 1) + st->handX;
            st->handX = 0;
        }
        break;
    case 3:
        st->handY -= speed;
        if (st->handY < 0) {
            st->side = 4;
            st->corner = 1;
            st->handX = -st->handY;
            st->handY = 0;
        }
        break;
    case 4:
        st->handX += speed;
        if (st->handX > w / 2 + 1) {
            st->handX = w / 2 + 1;
            st->side = 5;
        }
        break;
    default: *done = 1; break;
    }
}

// The triangle the hand swept in this step, with the corner it passed.
int32_t ClockPolygon(const vcClockWipeState* st, int32_t w, int32_t h, vcPoint* out) {
    const vcPoint m{w / 2, h / 2};
    int32_t n = 0;
    out[n++] = m;
    out[n++] = {st->previousX, st->previousY};
    if (st->corner) {
        const bool movedX = st->handX != st->previousX, movedY = st->handY != st->previousY;
        switch (st->side) {
        case 1:
            if (movedY) out[n++] = {w - 1, st->previousY};
            break;
        case 2:
            if (movedX) out[n++] = {w - 1, h - 1};
            break;
        case 3:
            if (movedY) out[n++] = {0, h - 1};
            break;
        case 4:
            if (movedX) out[n++] = {0, 0};
            break;
        default: break;
        }
    }
    out[n++] = {st->handX, st->handY};
    out[n++] = m;
    return n;
}

vcErrorCode StepClockWipeFX(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        auto* st = AllocEffectState<vcClockWipeState>(ctx);
        if (!st) return ERR_MEM;
        if (ctx->speed == -2) ctx->speed = 15;
        else if (ctx->speed == -1) ctx->speed = 10;
        else if (ctx->speed == -3) ctx->speed = 5;
        else ctx->speed = std::clamp(ctx->speed, 1, 30);
        ResetClockWipe(ctx);
        if (vcErrorCode err = AllocShapeWipe(ctx, &st->shape, kClockPoints)) return err;
        // The step count comes from walking the hand once without drawing.
        st->counting = 1;
        ctx->phase = 1;
        ctx->stepIndex = 0;
        int finished = 0;
        for (int32_t guard = 4 * (w + h) + 16; !finished && guard > 0; --guard) StepClockWipeFX(ctx, &finished);
        ctx->stepCount = ctx->stepIndex;
        ctx->stepIndex = 0;
        ctx->phase = 0;
        st->counting = 0;
        ResetClockWipe(ctx);
        return 0;
    }
    auto* st = static_cast<vcClockWipeState*>(ctx->state);
    if (ctx->phase == 2) {
        ReplayToStep(ctx, &st->shape, StepClockWipeFX, [&] { ResetClockWipe(ctx); }, done);
        return 0;
    }
    if (!st->counting) {
        MakeTransitionLayerVisible(ctx);
        vcShapeWipe* s = &st->shape;
        vcPoint polygon[kClockPoints];
        const int32_t n = ClockPolygon(st, w, h, polygon);
        int32_t sx = 0, sy = 0;
        if (st->side == 5) {
            // The step that ends the effect covers everything: a hand
            // moving more than half a side per step leaves the rectangle,
            // and its fan of triangles can miss pixels on the way.
            FillMaskRect(s->shapeMask, 0, 0, w, h, MASKVISIBLE);
        } else {
            FillShape(s, polygon, n);
            // Cut to the rectangle: a hand that left it still draws the
            // part inside.
            sx = std::clamp(std::min({st->handX, st->previousX, w / 2}), 0, w - 1);
            sy = std::clamp(std::min({st->handY, st->previousY, h / 2}), 0, h - 1);
        }
        DrawShape(ctx, s, sx, sy, w - sx, h - sy);
    }
    AdvanceHand(st, ctx->speed, w, h, done);
    ++ctx->stepIndex;
    return 0;
}

// The ellipse of the size cut to the rectangle, in points[0]; true when
// it holds the whole rectangle (only its corners are left).
bool SunPolygon(vcShapeWipe* s, int32_t size, int32_t w, int32_t h, int32_t* count) {
    int32_t dx = 0, dy = 0;
    ShapeBox(size, w, h, &dx, &dy);
    int32_t& shorter = w >= h ? dy : dx;
    if (shorter <= 2) shorter = 3;
    if (dx % 2 == 0) ++dx;
    if (dy % 2 == 0) ++dy;
    const int32_t ox = (w - dx) / 2, oy = (h - dy) / 2;
    int32_t n = BuildArcPoints(s->points[0], dx / 2, dy / 2, 0, 360);
    for (int32_t i = 0; i < n; ++i) {
        s->points[0][i].x += ox;
        s->points[0][i].y += oy;
    }
    n = ClipToRectangle(s, n, w, h);
    *count = n;
    for (int32_t i = 0; i < n; ++i) {
        const vcPoint q = s->points[0][i];
        if ((q.x != 0 && q.x != w - 1) || (q.y != 0 && q.y != h - 1)) return false;
    }
    return true;
}

// Into the shape mask; the ellipse that holds the rectangle sets all of
// it (a one-line rectangle has no polygon area to fill).
void FillSun(vcShapeWipe* s, int32_t n, bool covers, int32_t w, int32_t h) {
    if (covers) FillMaskRect(s->shapeMask, 0, 0, w, h, MASKVISIBLE);
    else FillShape(s, s->points[0], n);
}

vcErrorCode StepSunFX(vcTransition* ctx, int* done) {
    const int32_t w = ctx->width, h = ctx->height;
    if (!done) {
        auto* st = AllocEffectState<vcSunState>(ctx);
        if (!st) return ERR_MEM;
        ctx->speed = GrowStep(ctx);
        st->size = ctx->speed + 10;
        if (vcErrorCode err = AllocShapeWipe(ctx, &st->shape, kSunPoints)) return err;
        // The step count comes from growing the ellipse once without drawing.
        st->counting = 1;
        ctx->phase = 1;
        ctx->stepIndex = 0;
        int finished = 0;
        while (!finished) StepSunFX(ctx, &finished);
        ctx->stepCount = ctx->stepIndex;
        ctx->stepIndex = 0;
        ctx->phase = 0;
        st->counting = 0;
        st->size = ctx->speed + 10;
        return 0;
    }
    auto* st = static_cast<vcSunState*>(ctx->state);
    vcShapeWipe* s = &st->shape;
    if (ctx->phase == 2) {
        ReplayToStep(ctx, s, StepSunFX, [&] { st->size = ctx->speed + 10; }, done);
        return 0;
    }
    if (!st->counting) MakeTransitionLayerVisible(ctx);
    int32_t n = 0;
    const bool covers = SunPolygon(s, st->size, w, h, &n);
    if (covers) *done = 1;
    if (!st->counting) {
        FillSun(s, n, covers, w, h);
        // Only the ellipse's box changes: every earlier one lies inside it.
        int32_t x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
        if (!covers && n > 0) {
            x0 = x1 = s->points[0][0].x;
            y0 = y1 = s->points[0][0].y;
            for (int32_t i = 1; i < n; ++i) {
                x0 = std::min(x0, s->points[0][i].x), x1 = std::max(x1, s->points[0][i].x);
                y0 = std::min(y0, s->points[0][i].y), y1 = std::max(y1, s->points[0][i].y);
            }
        }
        DrawShape(ctx, s, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
    st->size += ctx->speed;
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

const vcEffectFamily kClockWipeFamily = {
    FX_CLOCKWIPE, FX_CLOCKWIPE, StepClockWipeFX, FreeClockWipeFX,
    FXTRAIT_SEEKABLE, OLDPIC_NOLAYERMODE, nullptr,
};
const vcEffectFamily kStarFamily = {
    FX_STAR, FX_STAR, StepStarFX, FreeStarFX,
    FXTRAIT_SEEKABLE, OLDPIC_NOLAYERMODE, nullptr,
};
const vcEffectFamily kSunFamily = {FX_SUN, FX_SUN, StepSunFX, FreeSunFX, FXTRAIT_SEEKABLE, OLDPIC_NOLAYERMODE, nullptr};
