// WATER1-4 ripple the new picture in rings round the centre while it fades
// in over the old one; the wave swells to its peak halfway and settles.
// STRUDEL stirs the pixels inside the inscribed ellipse, up to a whole turn
// at the centre and back. Both look their sines up in tables built at
// set-up; on a layer they fade the layer's alpha instead of the old picture.
#include "core/runtime/memory.h"
#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "pixel/filters/swirl_ripple.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/effects/effect_frame.h"
#include "surface/plane_blit.h"

namespace {

enum : int32_t { FX_WATER1 = 134, FX_WATER4 = 137, FX_STRUDEL = 138 };

constexpr size_t kTableBytes = size_t(kRotationTableSize) * sizeof(double);

struct vcWaterState {
    vcBitMap* work;
    vcBitMap* layerAlphaSource;
    int32_t k;
    vcRippleJob job;
};

struct vcStrudelState {
    vcBitMap* work;
    vcBitMap* layerAlphaSource;
    int32_t angle;
    vcSwirlJob job;
    vcSwirlRoots roots;  // the job's, kept from step to step
};

vcLayerPlacement* Placement(vcTransition* ctx) { return ctx->layer->displayPlacement; }

void FreeAlphaSource(vcBitMap** alpha) {
    if (*alpha) FreeAlphaChannel(*alpha);
    *alpha = nullptr;
}

// The layer's alpha, made from the new picture's mask or alpha, is what
// the kernel fades into the transition alpha.
template <typename Job>
vcErrorCode PrepareDistortLayer(vcTransition* ctx, vcBitMap** alphaSource, Job* job) {
    *alphaSource = CreateEffectAlpha(ctx->newMask, ctx->newAlpha, ctx->width, ctx->height);
    if (!*alphaSource) return ERR_MEM;
    const vcEffectPlane from = AlphaPlane(*alphaSource), to = AlphaPlane(Placement(ctx)->transitionAlpha);
    job->sourceAlpha = from.pixels, job->sourceAlphaRowSize = from.rowBytes;
    job->destinationAlpha = to.pixels, job->destinationAlphaRowSize = to.rowBytes;
    return 0;
}

// The last step: the layer fades out to nothing or stands whole; a plain
// run shows the new picture itself.
void PutFinalPicture(vcTransition* ctx, vcBitMap* alphaSource) {
    if (!ctx->layerMode) {
        BlitEffectFrame(ctx, ctx->newImage);
        return;
    }
    vcLayerPlacement* p = Placement(ctx);
    if (ctx->reverse) {
        FillAlphaRect(p->transitionAlpha, 0, 0, ctx->width, ctx->height, 0);
        return;
    }
    BltColorBitMap(ctx->newImage, 0, 0, p->transitionImage, 0, 0, ctx->width, ctx->height);
    CopyAlphaChannelBytes(alphaSource, p->transitionAlpha, ctx->height, 255);
}

// Locks the new picture and the frame's destination (the layer's image, or
// the work bitmap with the old picture beside it), points the job at them
// and runs kernel(job, lock of the new picture). The kernel's result; 0
// when a lock failed.
template <typename Job, typename Kernel>
vcErrorCode DistortFrame(vcTransition* ctx, vcBitMap* work, Job* job, Kernel kernel) {
    vcEffectLock from(ctx->newImage, LOCKBITMAP_READ);
    vcEffectLock to(ctx->layerMode ? Placement(ctx)->transitionImage : work, 0);
    vcEffectLock old(ctx->layerMode ? nullptr : ctx->oldImage, LOCKBITMAP_READ);
    if (!from.Locked() || !to.Locked() || (!ctx->layerMode && !old.Locked())) return 0;
    job->source = from->pixels, job->sourceRowLength = from->rowLength;
    job->destination = to->pixels, job->destinationRowLength = to->rowLength;
    job->second = ctx->layerMode ? nullptr : old->pixels;
    job->secondRowLength = ctx->layerMode ? 0 : old->rowLength;
    job->format = from->format;
    return kernel(*from.Get());
}

// The rest of a step once its level is known: the last picture, or a
// distorted frame from the 16- or 32-bit kernel; then the step's present.
template <typename Job, typename Kernel16, typename Kernel32>
vcErrorCode FinishDistortStep(vcTransition* ctx, bool last, bool seek, vcBitMap* work, Job* job,
                              vcBitMap* alphaSource, int* done, Kernel16 kernel16, Kernel32 kernel32) {
    if (last) {
        *done = 1;
        PutFinalPicture(ctx, alphaSource);
    } else {
        const vcErrorCode err = DistortFrame(ctx, work, job, [&](const vcBitMapLock& lock) {
            int32_t result = 0;
            RunKernelForPixelSize(lock, [&] { result = kernel16(); }, [&] { result = kernel32(); });
            return result;
        });
        // Without memory for the kernel the transition cannot go on.
        if (err) return err;
        if (!ctx->layerMode) BlitEffectFrame(ctx, work);
    }
    if (seek) return 0;
    PresentEffectStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

vcErrorCode SetUpWater(vcTransition* ctx) {
    auto* st = AllocEffectState<vcWaterState>(ctx);
    if (!st) return ERR_MEM;
    int32_t h = ctx->speed;
    if (h == -2) h = 10;
    else if (h == -1) h = 25;
    else if (h == -3) h = 50;
    else if (h <= 4) h = 5;
    if (h > 100) h = 100;
    ctx->speed = h;
    static const double kWaveLengths[] = {32.0, 64.0, 16.0, 8.0};
    vcRippleJob& job = st->job;
    job.waveLength = kWaveLengths[ctx->effect - FX_WATER1];
    job.amplitudeStep = 0.05;
    job.halfCount = h;
    job.width = ctx->width, job.height = ctx->height;
    job.centreX = ctx->width / 2, job.centreY = ctx->height / 2;
    job.radius = job.centreX > job.centreY ? job.centreX : job.centreY;
    if (!ctx->layerMode) {
        st->work = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
        if (!st->work) return ERR_BITMAP;
    }
    // Sizes beyond the allocator's limit fail like any allocation.
    const int64_t cells = int64_t(ctx->width > 0 ? ctx->width : 0) * (ctx->height > 0 ? ctx->height : 0);
    job.distances = static_cast<int32_t*>(AllocHostMem(size_t(cells > 0 ? cells : 1) * sizeof(int32_t), 0));
    if (!job.distances) return ERR_MEM;
    job.sine = static_cast<double*>(AllocHostMem(kTableBytes, 0));
    if (!job.sine) return ERR_MEM;
    BuildRippleTables(&job);
    if (ctx->layerMode) {
        if (vcErrorCode err = PrepareDistortLayer(ctx, &st->layerAlphaSource, &job)) return err;
        job.fadeDirection = ctx->reverse;
    }
    ctx->stepCount = CountSteps(2 * h, 1, 1);
    return 0;
}

vcErrorCode StepWaterFX(vcTransition* ctx, int* done) {
    if (!done) return SetUpWater(ctx);
    auto* st = static_cast<vcWaterState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    if (seek) {
        FreeAlphaSource(&st->layerAlphaSource);
        if (vcErrorCode err = PrepareDistortLayer(ctx, &st->layerAlphaSource, &st->job)) return err;
        st->k = ctx->stepIndex;
    } else {
        ++st->k;
        MakeTransitionLayerVisible(ctx);
    }
    const int32_t twice = 2 * ctx->speed;
    const int32_t k = st->k < twice ? st->k : twice;
    const int32_t level = k * 255 / twice;
    ctx->layerAlpha = ctx->reverse ? 255 - level : level;
    return FinishDistortStep(
        ctx, k == twice, seek, st->work, &st->job, st->layerAlphaSource, done,
        [&] { return RipplePixels16(&st->job, k); }, [&] { return RipplePixels32(&st->job, k); });
}

void FreeWaterFX(vcTransition* ctx, int) {
    auto* st = static_cast<vcWaterState*>(ctx->state);
    if (!st) return;
    FreeHostMem(st->job.distances);
    FreeHostMem(st->job.sine);
    if (st->work) FreeColorBitMap(st->work);
    FreeAlphaSource(&st->layerAlphaSource);
    st->job.distances = nullptr;
    st->job.sine = nullptr;
    st->work = nullptr;
}

vcErrorCode SetUpStrudel(vcTransition* ctx) {
    auto* st = AllocEffectState<vcStrudelState>(ctx);
    if (!st) return ERR_MEM;
    st->job.width = ctx->width, st->job.height = ctx->height;
    st->job.roots = &st->roots;
    int32_t step = ctx->speed;
    if (step == -2) step = 16;
    else if (step == -1) step = 8;
    else if (step == -3) step = 4;
    else if (step <= 1) step = 2;
    if (step > 16) step = 16;
    ctx->speed = step;
    if (!ctx->layerMode) {
        st->work = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
        if (!st->work) return ERR_BITMAP;
    }
    st->job.sine = static_cast<double*>(AllocHostMem(kTableBytes, 0));
    if (!st->job.sine) return ERR_MEM;
    st->job.cosine = static_cast<double*>(AllocHostMem(kTableBytes, 0));
    if (!st->job.cosine) return ERR_MEM;
    InitRotationTables(&st->job);
    if (ctx->layerMode) {
        if (vcErrorCode err = PrepareDistortLayer(ctx, &st->layerAlphaSource, &st->job)) return err;
        st->job.fadeDirection = ctx->reverse;
    }
    ctx->stepCount = CountSteps(720, step, 1);
    return 0;
}

vcErrorCode StepStrudelFX(vcTransition* ctx, int* done) {
    if (!done) return SetUpStrudel(ctx);
    auto* st = static_cast<vcStrudelState*>(ctx->state);
    const bool seek = ctx->phase == 2;
    if (seek) {
        FreeAlphaSource(&st->layerAlphaSource);
        if (vcErrorCode err = PrepareDistortLayer(ctx, &st->layerAlphaSource, &st->job)) return err;
        st->angle = ctx->speed * ctx->stepIndex;
    } else {
        st->angle += ctx->speed;
        MakeTransitionLayerVisible(ctx);
    }
    int32_t level;
    if (st->angle > 719) {
        st->angle = 720;
        level = 255;
    } else {
        level = st->angle * 255 / 720;
    }
    ctx->layerAlpha = ctx->reverse ? 255 - level : level;
    const int32_t angle = st->angle;
    return FinishDistortStep(
        ctx, angle == 720, seek, st->work, &st->job, st->layerAlphaSource, done,
        [&] { return SwirlPixels16(&st->job, angle); }, [&] { return SwirlPixels32(&st->job, angle); });
}

void FreeStrudelFX(vcTransition* ctx, int) {
    auto* st = static_cast<vcStrudelState*>(ctx->state);
    if (!st) return;
    FreeHostMem(st->job.sine);
    FreeHostMem(st->job.cosine);
    FreeSwirlRoots(&st->roots);
    if (st->work) FreeColorBitMap(st->work);
    FreeAlphaSource(&st->layerAlphaSource);
    st->job.sine = st->job.cosine = nullptr;
    st->work = nullptr;
}

}  // namespace

const vcEffectFamily kWaterFamily = {
    FX_WATER1, FX_WATER4, StepWaterFX, FreeWaterFX,
    FXTRAIT_SEEKABLE | FXTRAIT_ALPHAFAMILY, OLDPIC_NOLAYERMODE, nullptr,
};
const vcEffectFamily kStrudelFamily = {
    FX_STRUDEL, FX_STRUDEL, StepStrudelFX, FreeStrudelFX,
    FXTRAIT_SEEKABLE | FXTRAIT_ALPHAFAMILY, OLDPIC_NOLAYERMODE, nullptr,
};
