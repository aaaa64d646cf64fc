// ROLLTOP, ROLLLEFT, WALLPAPERTOP and WALLPAPERLEFT: the new picture
// unrolls over the old one like a carpet. Behind the roll it lies flat,
// the roll shows the part still wound up squeezed by a cylinder profile,
// ahead of it the old picture stays. The TOP variants move down row by
// row, the LEFT ones right column by column; WALLPAPER's roll is thicker.
// Hiding a layer runs the roll back, winding the layer up.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/runtime/memory.h"
#include "display/graphics/safe_blt.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/effects/mask_composite.h"
#include "layers/transition/transition_draw.h"
#include "pixel/filters/transition_kernels.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/plane_blit.h"

namespace {

enum : int32_t { FX_ROLLTOP = 84, FX_ROLLLEFT = 85, FX_WALLPAPERTOP = 86, FX_WALLPAPERLEFT = 87 };

constexpr int32_t kNoBand = -100000;

struct vcRollState {
    vcBitMap* roll;
    vcBitMap* composite;
    vcBitMap* rollMask;
    vcBitMap* rollAlpha;
    vcRollJob job;
    int32_t position;
    int32_t previousBand;  // start of the previous band, kNoBand when none
    int32_t lastBandRows;
    int32_t lastBandStart;
    int32_t endPosition;
    double* profile;
};

void FreeRollFX(vcTransition* ctx, int) {
    auto* st = static_cast<vcRollState*>(ctx->state);
    if (!st) return;
    if (st->roll) FreeColorBitMap(st->roll);
    if (st->composite) FreeColorBitMap(st->composite);
    if (st->rollMask) FreeMask(st->rollMask);
    if (st->rollAlpha) FreeAlphaChannel(st->rollAlpha);
    if (st->profile) FreeHostMem(st->profile);
    st->roll = st->composite = st->rollMask = st->rollAlpha = nullptr;
    st->profile = nullptr;
}

bool ByColumns(const vcTransition* ctx) { return ctx->effect == FX_ROLLLEFT || ctx->effect == FX_WALLPAPERLEFT; }
int32_t Extent(const vcTransition* ctx) { return ByColumns(ctx) ? ctx->width : ctx->height; }

// Lines first .. first + count - 1 (rows or columns) as a rectangle.
struct Lines {
    int32_t x, y, w, h;
};
Lines LinesOf(const vcTransition* ctx, int32_t first, int32_t count) {
    if (ByColumns(ctx)) return {first, 0, count, ctx->height};
    return {0, first, ctx->width, count};
}

// The roll's lines at the job's position, drawn from source into the roll
// bitmap; the lines stay as they were when a lock fails.
void RunRollJob(vcBitMap* source, vcBitMap* destination, vcRollJob* job) {
    vcBitMapLock in, out;
    if (!LockBitMapPixels(source, LOCKBITMAP_READ, &in)) return;
    if (LockBitMapPixels(destination, 0, &out)) {
        job->source = in.pixels;
        job->destination = out.pixels;
        job->sourceRowLength = in.rowLength;
        job->destinationRowLength = out.rowLength;
        job->bytesPerPixel = in.bytesPerPixel;
        RollPixels(job);
        UnlockBitMapPixels(&out);
    }
    UnlockBitMapPixels(&in);
}

bool HasPlanes(const vcTransition* ctx) { return ctx->newMask || ctx->newAlpha; }

vcLayerPlacement* Placement(vcTransition* ctx) { return ctx->layer->displayPlacement; }

void DrawIntoLayer(vcTransition* ctx, vcBitMap* src, const Lines& r, vcBitMap* mask, vcBitMap* alpha,
                   uint32_t flags) {
    if (!ctx->layer) return;
    vcLayerPlacement* p = Placement(ctx);
    DrawTransitionArea(src, r.x, r.y, p->transitionImage, p->transitionMask, p->transitionAlpha, r.x, r.y, r.w, r.h,
                       ctx->width, ctx->height, p->screenWidth, p->screenHeight, mask, alpha, ctx, flags);
}

void BlitLines(vcTransition* ctx, vcBitMap* src, int32_t sx, int32_t sy, const Lines& r, vcBitMap* mask,
               vcBitMap* alpha) {
    vcBGPic* target = GetBGPicState()->currentTarget;
    SafeBlt(ctx->vm, src, sx, sy, ctx->destBitMap, ctx->x + r.x, ctx->y + r.y, r.w, r.h, ctx->width, ctx->height,
            ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, mask, alpha, target ? target->clipRegion : nullptr,
            nullptr);
}

// Lines a..b of the new picture lying flat.
void DrawFlat(vcTransition* ctx, vcRollState* st, int32_t a, int32_t b) {
    if (b < a) return;
    const Lines r = LinesOf(ctx, a, b - a + 1);
    if (HasPlanes(ctx)) {
        CompositeThroughWorkBitMap(ctx->newImage, r.x, r.y, ctx->destBitMap, ctx->x + r.x, ctx->y + r.y, r.w, r.h,
                                   ctx->width, ctx->height, ctx->targetWidth, ctx->targetHeight, ctx->bltFlags,
                                   FXDRAW_NOASYNC,
                                   ctx->oldImage, ctx->newMask, st->composite, ctx->newAlpha, ctx);
    } else if (ctx->layerMode) {
        uint32_t flags = ctx->reverse ? uint32_t(FXDRAW_HIDE) : 0u;
        if (ctx->replaying || ctx->layerRedrawNeeded || ctx->backBuffer) flags |= FXDRAW_NOPRESENT;
        DrawIntoLayer(ctx, ctx->newImage, r, nullptr, nullptr, flags);
    } else {
        BlitLines(ctx, ctx->newImage, r.x, r.y, r, nullptr, nullptr);
    }
}

// The roll job drawn into the picture at the transition's place.
struct StraightRoll {
    vcTransition* ctx;
    vcRollState* st;
};

bool RollIntoPicture(vcBitMap* picture, void* user) {
    auto* s = static_cast<StraightRoll*>(user);
    vcTransition* ctx = s->ctx;
    vcBitMapLock in, out;
    if (!LockBitMapPixels(ctx->newImage, LOCKBITMAP_READ, &in)) return false;
    bool drawn = false;
    if (LockBitMapPixels(picture, 0, &out)) {
        // The roll reads and writes different pictures of one pixel size.
        if (in.bytesPerPixel == out.bytesPerPixel && in.pixels != out.pixels) {
            vcRollJob job = s->st->job;
            job.source = in.pixels;
            job.destination = static_cast<uint8_t*>(out.pixels) +
                              (int64_t(ctx->y) * out.rowLength + ctx->x) * int64_t(out.bytesPerPixel);
            job.sourceRowLength = in.rowLength;
            job.destinationRowLength = out.rowLength;
            job.bytesPerPixel = in.bytesPerPixel;
            RollPixels(&job);
            drawn = true;
        }
        UnlockBitMapPixels(&out);
    }
    UnlockBitMapPixels(&in);
    return drawn;
}

// The band of the roll, lines first .. first + count - 1. Unless rolled
// (the band drawn into the roll bitmap), a plain band goes from the new
// picture straight into the display's picture where SafeBlt would copy it
// there whole: each line is copied once.
void DrawBand(vcTransition* ctx, vcRollState* st, int32_t first, int32_t count, bool rolled = true) {
    if (count < 1) return;
    const Lines r = LinesOf(ctx, first, count);
    if (!rolled) {
        vcBGPic* target = GetBGPicState()->currentTarget;
        StraightRoll straight{ctx, st};
        // Only from the picture's origin on: the job draws from its line 0.
        if (!ctx->destBitMap && ctx->x >= 0 && ctx->y >= 0 &&
            SafeBltIntoPicture(st->roll, ctx->x + r.x, ctx->y + r.y, r.w, r.h, ctx->targetWidth, ctx->targetHeight,
                               ctx->bltFlags, target ? target->clipRegion : nullptr, RollIntoPicture, &straight))
            return;
        RunRollJob(ctx->newImage, st->roll, &st->job);
    }
    const bool noPresent = ctx->replaying || ctx->layerRedrawNeeded || ctx->backBuffer;
    if (HasPlanes(ctx) && ctx->layerMode) {
        DrawIntoLayer(ctx, ctx->newImage, r, ctx->newMask, ctx->newAlpha, FXDRAW_NOPRESENT);
        DrawIntoLayer(ctx, st->roll, r, st->rollMask, st->rollAlpha,
                      FXDRAW_MASKOR | FXDRAW_THROUGH | (noPresent ? uint32_t(FXDRAW_NOPRESENT) : 0u));
    } else if (HasPlanes(ctx)) {
        // Old, flat new and roll meet off screen; the band reaches the
        // target in one blit.
        const uint32_t plain = SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK;
        for (auto [src, mask, alpha] : {std::tuple{ctx->oldImage, (vcBitMap*)nullptr, (vcBitMap*)nullptr},
                                        std::tuple{ctx->newImage, ctx->newMask, ctx->newAlpha},
                                        std::tuple{st->roll, st->rollMask, st->rollAlpha}})
            SafeBlt(ctx->vm, src, r.x, r.y, st->composite, 0, 0, r.w, r.h, ctx->width, ctx->height, ctx->width,
                    ctx->height, plain, mask, alpha, nullptr, nullptr);
        BlitLines(ctx, st->composite, 0, 0, r, nullptr, nullptr);
    } else if (ctx->layerMode) {
        DrawIntoLayer(ctx, st->roll, r, nullptr, nullptr, noPresent ? uint32_t(FXDRAW_NOPRESENT) : 0u);
    } else {
        BlitLines(ctx, st->roll, r.x, r.y, r, nullptr, nullptr);
    }
}

// Lines a .. b of the layer taken away (a hide behind the roll).
void HideLines(vcTransition* ctx, int32_t a, int32_t b) {
    if (b < a) return;
    uint32_t flags = FXDRAW_HIDE;
    if (ctx->replaying || ctx->backBuffer || ctx->layerRedrawNeeded) flags |= FXDRAW_NOPRESENT;
    DrawIntoLayer(ctx, ctx->newImage, LinesOf(ctx, a, b - a + 1), nullptr, nullptr, flags);
}

void EndRollStep(vcTransition* ctx) {
    if (!ctx->replaying) {
        if (ctx->layer && (ctx->layerRedrawNeeded || (ctx->backBuffer && ctx->layerMode))) PresentEffectStep(ctx);
        else if (!ctx->layerMode) PresentEffectStep(ctx);
    }
    ++ctx->stepIndex;
}

// The job's source planes follow the new picture, which a relinked layer
// may have replaced.
void TakeSourcePlanes(vcTransition* ctx, vcRollJob* job) {
    job->sourceMask = ctx->newMask ? reinterpret_cast<const uint8_t*>(QueryBitMapAttr(ctx->newMask, BITMAPATTR_MASKPIXELS))
                                   : nullptr;
    job->sourceMaskRowSize = ctx->newMask ? int32_t(QueryBitMapAttr(ctx->newMask, BITMAPATTR_MASKROWBYTES)) : 0;
    job->sourceAlpha =
        ctx->newAlpha ? reinterpret_cast<const uint8_t*>(QueryBitMapAttr(ctx->newAlpha, BITMAPATTR_ALPHAPIXELS))
                      : nullptr;
    job->sourceAlphaRowSize = ctx->newAlpha ? int32_t(QueryBitMapAttr(ctx->newAlpha, BITMAPATTR_ALPHAROWBYTES)) : 0;
}

vcErrorCode SetUpRoll(vcTransition* ctx) {
    auto* st = AllocEffectState<vcRollState>(ctx);
    if (!st) return ERR_MEM;
    const int32_t w = ctx->width, h = ctx->height, e = Extent(ctx);
    const bool wallpaper = ctx->effect == FX_WALLPAPERTOP || ctx->effect == FX_WALLPAPERLEFT;
    const int32_t r = std::max(e / (wallpaper ? 2 : 12), 20);
    if (ctx->speed == -2) ctx->speed = 5;
    else if (ctx->speed == -1) ctx->speed = 2;
    else if (ctx->speed == -3) ctx->speed = 1;
    else ctx->speed = std::clamp(ctx->speed / 5, 1, 8);
    st->roll = AllocColorBitMap(w, h, 0, nullptr);
    if (!st->roll) return ERR_BITMAP;
    // Only a new picture with a mask or alpha plane meets the old one in a
    // work bitmap.
    if (HasPlanes(ctx) && !(st->composite = AllocColorBitMap(w, h, 0, nullptr))) return ERR_BITMAP;
    if (ctx->newMask) {
        st->rollMask = AllocMask(nullptr, w, h, 1, nullptr, 0);
        if (!st->rollMask) return ERR_ALLOCMASK;
    }
    if (ctx->newAlpha) {
        st->rollAlpha = AllocAlphaChannel(w, h, 1, nullptr, 0);
        if (!st->rollAlpha) return ERR_ALLOCALPHA;
    }
    st->previousBand = kNoBand;
    if (ctx->reverse) {
        st->position = e;
        st->previousBand = e - 1;
    }
    st->endPosition = e + ctx->speed;
    st->profile = static_cast<double*>(AllocHostMem(size_t(r) * sizeof(double), 0));
    if (!st->profile) return ERR_MEM;
    // The cylinder: each line of the band looks up to half a roll ahead.
    double t = 1.0;
    for (int32_t i = 0; i < r; ++i) {
        st->profile[i] = std::asin(t) + M_PI / 2;
        t -= 2.0 / r;
    }
    vcRollJob& job = st->job;
    job.profile = st->profile;
    job.count = r;
    job.width = w;
    job.height = h;
    job.direction = ByColumns(ctx) ? 1 : 0;
    if (st->rollMask) {
        job.destinationMask = reinterpret_cast<uint8_t*>(QueryBitMapAttr(st->rollMask, BITMAPATTR_MASKPIXELS));
        job.destinationMaskRowSize = int32_t(QueryBitMapAttr(st->rollMask, BITMAPATTR_MASKROWBYTES));
    }
    if (st->rollAlpha) {
        job.destinationAlpha = reinterpret_cast<uint8_t*>(QueryBitMapAttr(st->rollAlpha, BITMAPATTR_ALPHAPIXELS));
        job.destinationAlphaRowSize = int32_t(QueryBitMapAttr(st->rollAlpha, BITMAPATTR_ALPHAROWBYTES));
    }
    ctx->stepCount = CountSteps(e, ctx->speed, 1);
    return 0;
}

// The band of the roll at position p: its first line and line count,
// drawn into the roll bitmap unless only planned.
void RollAt(vcTransition* ctx, vcRollState* st, int32_t p, bool planOnly = false) {
    TakeSourcePlanes(ctx, &st->job);
    st->job.position = p;
    vcBitMapLock in;
    if (planOnly && LockBitMapPixels(ctx->newImage, LOCKBITMAP_READ, &in)) {
        st->job.bytesPerPixel = in.bytesPerPixel;
        UnlockBitMapPixels(&in);
        PlanRollPixels(&st->job);
        return;
    }
    RunRollJob(ctx->newImage, st->roll, &st->job);
}

vcErrorCode StepRollFX(vcTransition* ctx, int* done);

// A jump to step n (always on a layer): the steps replayed from the start
// without presenting, so the layer's images are what n steps leave.
void SeekRoll(vcTransition* ctx, vcRollState* st, int* done) {
    const int32_t n = ctx->stepIndex, wasReplaying = ctx->replaying, e = Extent(ctx);
    if (!ctx->relinking) ResetLayerImagesForSeek(ctx);
    st->position = ctx->reverse ? e : 0;
    st->previousBand = ctx->reverse ? e - 1 : kNoBand;
    st->lastBandStart = st->lastBandRows = 0;
    ctx->replaying = 1;
    ctx->phase = 1;
    ctx->stepIndex = 0;
    int finished = 0;
    for (int32_t i = 0; i < n && !finished; ++i) StepRollFX(ctx, &finished);
    if (finished) *done = 1;
    ctx->replaying = wasReplaying;
    ctx->stepIndex = n;
    ctx->phase = 2;
}

vcErrorCode StepRollFX(vcTransition* ctx, int* done) {
    if (!done) return SetUpRoll(ctx);
    auto* st = static_cast<vcRollState*>(ctx->state);
    const int32_t e = Extent(ctx);
    if (ctx->phase == 2) {
        SeekRoll(ctx, st, done);
        return 0;
    }
    MakeTransitionLayerVisible(ctx);
    if (!ctx->reverse) {
        st->position += ctx->speed;
        if (st->position >= e) {
            const Lines r = LinesOf(ctx, st->lastBandStart, e - st->lastBandStart);
            const uint32_t flags = FXDRAW_NOASYNC | (ctx->layerRedrawNeeded ? uint32_t(FXDRAW_NOPRESENT) : 0u);
            CompositeThroughWorkBitMap(ctx->newImage, r.x, r.y, ctx->destBitMap, ctx->x + r.x, ctx->y + r.y, r.w,
                                       r.h, ctx->width, ctx->height, ctx->targetWidth, ctx->targetHeight,
                                       ctx->bltFlags, flags, ctx->oldImage, ctx->newMask, st->composite,
                                       ctx->newAlpha, ctx);
            *done = 1;
        } else {
            // A plain band can go straight to the output once the flat
            // lines before it are down.
            const bool plain = !HasPlanes(ctx) && !ctx->layerMode;
            RollAt(ctx, st, st->position, plain);
            const int32_t first = st->job.firstLine, count = st->job.linesCopied;
            if (count == 0) {
                if (st->lastBandStart >= 0 && st->lastBandStart < e) {
                    DrawFlat(ctx, st, st->lastBandStart, st->position);
                    st->lastBandStart = st->position;
                }
                st->previousBand = kNoBand;
            } else {
                if (st->previousBand != kNoBand) DrawFlat(ctx, st, st->previousBand, first);
                DrawBand(ctx, st, first, count, !plain);
                st->previousBand = st->lastBandStart = first;
                st->lastBandRows = count;
            }
        }
    } else {
        st->position -= ctx->speed;
        if (st->position <= 0) {
            uint32_t flags = FXDRAW_HIDE;
            if (ctx->replaying || ctx->backBuffer) flags |= FXDRAW_NOPRESENT;
            DrawIntoLayer(ctx, ctx->newImage, LinesOf(ctx, 0, e), nullptr, nullptr, flags);
            *done = 1;
        } else {
            RollAt(ctx, st, st->position);
            const int32_t first = st->job.firstLine, count = st->job.linesCopied;
            const int32_t b = st->previousBand == kNoBand ? e - 1 : st->previousBand;
            // Near the top the band shrinks by a whole step: the lines it
            // no longer covers go too, up to where the roll stood before.
            const int32_t before = st->position + ctx->speed;
            if (count > 0) {
                DrawBand(ctx, st, first, count);
                HideLines(ctx, first + count, std::max(b + count + 1, before));
                st->previousBand = first;
            } else {
                HideLines(ctx, st->position + 1, std::max(b + 1, before));
            }
        }
    }
    EndRollStep(ctx);
    return 0;
}

}  // namespace

const vcEffectFamily kRollFamily = {
    FX_ROLLTOP, FX_WALLPAPERLEFT, StepRollFX, FreeRollFX,
    FXTRAIT_SEEKABLE | FXTRAIT_SELFCOMPOSITING, OLDPIC_NOLAYERMODE, nullptr,
};
