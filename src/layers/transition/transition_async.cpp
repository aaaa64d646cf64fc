// The asynchronous form of a transition: a draw object the script advances
// frame by frame, which follows its layer when the layer moves, is replaced
// or gets a new picture, and can be brought to any step (seek).
#include <cmath>

#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "display/events/event_pump.h"
#include "display/present/present.h"
#include "layers/layer_copies.h"
#include "layers/transition/effects/scroll.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_draw.h"
#include "layers/transition/transition_registry.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"

namespace {

int32_t AsyncStep(void* user, uint32_t* state) {
    int done = 0;
    const vcErrorCode err = StepTransitionAsync(static_cast<vcTransition*>(user), &done);
    if (done) *state = 1;
    return err;
}

void AsyncFinish(void* user, int32_t completed) { FinishTransition(static_cast<vcTransition*>(user), completed); }
void AsyncFree(void* user, int32_t completed) { FreeTransition(static_cast<vcTransition*>(user), completed); }
intptr_t AsyncQuery(int32_t code, void* arg, void* user) {
    return QueryTransition(code, arg, static_cast<vcTransition*>(user));
}

// The layer was replaced (code 0, by its predecessor) or got a new picture
// (code 1): the transition goes on with the new picture at the same step,
// or at the same share of the way when the size changed.
vcErrorCode Relink(vcTransition* ctx, int32_t code, vcLayer* old) {
    const int32_t oldW = ctx->width, oldH = ctx->height;
    const int32_t oldIndex = ctx->stepIndex, oldCount = ctx->stepCount;
    FreeFilterCopy(old->displayPlacement);
    if (code == 0) ctx->layer = old->prev;
    vcLayer* layer = ctx->layer;
    if (!layer) return 0;
    FreeOwnedSource(ctx);
    ctx->x = layer->displayPlacement->screenX;
    ctx->y = layer->displayPlacement->screenY;
    if (vcErrorCode err =
            GetLayerTransitionSource(ctx, layer, &ctx->newImage, &ctx->newMask, &ctx->newAlpha, &ctx->width,
                                     &ctx->height, &ctx->ownsNewImage, &ctx->ownsNewMask, &ctx->ownsNewAlpha))
        return err;
    KeepFarPictureInRange(ctx, ctx->targetWidth, ctx->targetHeight);
    if (ctx->width == oldW && ctx->height == oldH) {
        if (code == 0) {
            vcLayerPlacement* from = old->displayPlacement;
            vcLayerPlacement* to = layer->displayPlacement;
            FreePictureTriple(&to->transitionImage, &to->transitionMask, &to->transitionAlpha);
            to->transitionImage = from->transitionImage;
            to->transitionMask = from->transitionMask;
            to->transitionAlpha = from->transitionAlpha;
            from->transitionImage = from->transitionMask = from->transitionAlpha = nullptr;
        }
        if (ctx->stepIndex >= 1) SeekTransition(ctx, ctx->stepIndex, 0);
        ctx->relinking = 0;
        return 0;
    }
    if (code == 1) FreeLayerPlacementImages(layer);
    if (ctx->asyncAlpha) FreeAlphaChannel(ctx->asyncAlpha);
    if (ctx->asyncMask) FreeMask(ctx->asyncMask);
    ctx->asyncAlpha = ctx->asyncMask = nullptr;
    if (vcErrorCode err = AllocLayerTransitionImages(ctx)) return err;
    if (ctx->state) {
        if (ctx->cleanup) ctx->cleanup(ctx, 0);
        FreeHostMem(ctx->state);
        ctx->state = nullptr;
    }
    if (ctx->bgpicEmu) {
        if (ctx->oldImage) FreeColorBitMap(ctx->oldImage);
        ctx->oldImage = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
        if (!ctx->oldImage) return ERR_BITMAP;
        if (ctx->emuBGPic) ctx->emuBGPic->selectionModified = 1;
        UpdateBGPicEmulation(ctx, 2);
    }
    ctx->speed = ctx->speedGiven;
    ctx->phase = ctx->stepIndex = ctx->stepCount = 0;
    if (vcErrorCode err = ctx->step(ctx, nullptr)) return err;
    ctx->phase = 1;
    if (oldIndex == 0 || oldCount == 0) return 0;
    int32_t index = int32_t(std::rint(double(ctx->stepCount) * oldIndex / oldCount));
    if (index < 1) index = 1;
    if (index > ctx->stepCount) index = ctx->stepCount;
    ctx->relinking = 1;
    SeekTransition(ctx, index, 1);
    ctx->relinking = 0;
    return 0;
}

// A scrolling layer was replaced (code 0) or got a new picture (1): the
// move goes on with the replacement; under "bgpicemu" the picture is read
// again.
vcErrorCode RelinkScroll(vcTransition* ctx, int32_t code) {
    // The replaced record is freed next: follow the replacement in any case,
    // which now scrolls in its place.
    if (code == 0) {
        vcLayer* replacement = ctx->layer->prev;
        SetLayerScrollTransition(ctx->layer, 0);
        if (replacement) SetLayerScrollTransition(replacement, 1);
        SetScrollLayer(ctx, replacement);
    }
    if (!ctx->bgpicEmu || !ctx->layer) return 0;
    FreeOwnedSource(ctx);
    if (vcErrorCode err = GetLayerTransitionSource(ctx, ctx->layer, &ctx->newImage, nullptr, nullptr, &ctx->emuWidth,
                                                   &ctx->emuHeight, &ctx->ownsNewImage, nullptr, nullptr))
        return err;
    if (ctx->emuBGPic) ctx->emuBGPic->selectionModified = 1;
    UpdateScrollEmulation(ctx);
    return 0;
}

}  // namespace

vcErrorCode StartAsyncTransition(vcTransition* ctx) {
    vcAsyncDraw* handle = nullptr;
    if (vcErrorCode err = AddAsyncDraw(ADF_FX, AsyncStep, nullptr, AsyncFinish, AsyncFree, AsyncQuery, ctx, &handle)) {
        FreeTransition(ctx, 0);
        return err;
    }
    if (!ctx->forcedAsync) {
        PushNewObjectId(ctx->vm, handle);
        return 0;
    }
    // One frame per step until the object has finished and freed itself; an
    // error removes it with the context, a quit leaves it registered.
    vcState* L = ctx->vm;
    const vcObjectId id = GetObjectHeaderId(handle);
    vcTransitionState* st = GetTransitionState();
    for (;;) {
        vcErrorCode pumped = 0;
        if (PumpEvents(L, PUMP_WAIT, nullptr, &pumped)) {
            if (pumped) DeleteAsyncDraw(L, id, 0);
            return pumped;
        }
        const uint32_t wasDone = handle->state;
        if (vcErrorCode err = StepAsyncDraw(L, handle, wasDone)) {
            if (!wasDone) DeleteAsyncDraw(L, id, 0);
            return err;
        }
        if (wasDone) return 0;
        VWaitCurrentDisplay(L, 0);
        if (st->frameHook) st->frameHook(ctx, st->frameHookUser);
    }
}

vcErrorCode StepTransitionAsync(vcTransition* ctx, int* done) {
    if (ctx->ended) {
        *done = 1;
        return 0;
    }
    const bool scroll = ctx->effect >= FX_SCROLLLEFT && ctx->effect <= FX_SCROLLNORTHWEST;
    // The display may have changed size between two frames: the pieces are
    // clipped to the output as it is now.
    if (!ctx->bgpicEmu)
        if (const vcBGPic* target = GetBGPicState()->currentTarget) {
            ctx->targetWidth = target->width;
            ctx->targetHeight = target->height;
        }
    // A moved layer is followed, also under "bgpicemu": its steps show
    // where the layer is.
    if (ctx->layerMode && ctx->layer) {
        ctx->x = ctx->layer->displayPlacement->screenX;
        ctx->y = ctx->layer->displayPlacement->screenY;
        KeepFarPictureInRange(ctx, ctx->targetWidth, ctx->targetHeight);
    }
    // Drawing into the emulated bgpic shows in the picture being revealed.
    if (ctx->bgpicEmu && !IsFullPictureEffect(ctx->effect) && !scroll && ctx->emuBGPic &&
        ctx->emuBGPic->selectionModified) {
        UpdateBGPicEmulation(ctx, 2);
        if (vcErrorCode err = SeekTransition(ctx, ctx->stepIndex, 0)) return err;
        if (ctx->layer) RefreshLayer(ctx->vm, ctx->layer, 0);
    }
    const vcErrorCode err = ctx->step(ctx, done);
    PresentPendingScaledStep(ctx);
    return err;
}

intptr_t QueryTransition(int32_t code, void* arg, vcTransition* ctx) {
    // Let go of its layer: it answers what it was, and does nothing more.
    if (ctx->ended && code != ASYNCQUERY_FRAMECOUNT && code != ASYNCQUERY_CURRENTFRAME) {
        if (code == ASYNCQUERY_LAYER) *static_cast<void**>(arg) = nullptr;
        return 0;
    }
    switch (code) {
    case 0:
    case 1: {
        vcLayer* const layer = ctx->layer;
        if (!layer || arg != layer) return 0;
        vcErrorCode err = 0;
        if (ctx->layerMode) err = Relink(ctx, code, layer);
        else if (ctx->scrollOnLayer) err = RelinkScroll(ctx, code);
        // The lock follows to what the replacement shows: the old layer and
        // the object only it kept alive go next.
        if (ctx->layer != layer) {
            ReleaseSourceLock(ctx);
            LockLayerObject(ctx);
        }
        return err;
    }
    case ASYNCQUERY_FRAMECOUNT: return ctx->stepCount;
    case ASYNCQUERY_CURRENTFRAME: return ctx->stepIndex;
    case ASYNCQUERY_JUMP: return SeekTransition(ctx, *static_cast<int32_t*>(arg), 0);
    case ASYNCQUERY_REDRAW:
        if (ctx->layer) RefreshLayer(ctx->vm, ctx->layer, 0);
        return 0;
    case ASYNCQUERY_LAYER: *static_cast<void**>(arg) = ctx->layer; return 0;
    case ASYNCQUERY_BUSY:
        // The emulated bgpic is in use while the transition runs.
        if (!ctx->bgpicEmu) return 0;
        if (arg) *static_cast<void**>(arg) = ctx->emuBGPic;
        return reinterpret_cast<intptr_t>(ctx->emuBGPic);
    case ASYNCQUERY_OUTPUTSTEP: ctx->replaying = arg != nullptr; return 0;
    case ASYNCQUERY_SHOWNHIDDEN: {
        // The script's last word wins: a show the script hid, or a hide it
        // showed, ends here.
        const auto* note = static_cast<const vcLayerNote*>(arg);
        if (!ctx->layer || note->layer != ctx->layer) return 0;
        const bool opposite = note->hidden ? ctx->sourceKind == FXSOURCE_SHOWLAYER
                                           : ctx->sourceKind == FXSOURCE_HIDELAYER;
        if (!opposite) return 0;
        AbandonTransition(ctx);
        return 1;
    }
    case ASYNCQUERY_REMOVING:
        return ctx->layer && arg == ctx->layer && ctx->sourceKind == FXSOURCE_REMOVELAYER && !ctx->finished;
    case ASYNCQUERY_PLACED: {
        const auto* note = static_cast<const vcLayerNote*>(arg);
        if (ctx->scrollOnLayer && ctx->layer && note->layer == ctx->layer)
            NoteScrollLayerPlaced(ctx, note->placedX, note->placedY);
        return 0;
    }
    default: return 0;
    }
}

vcErrorCode SeekTransition(vcTransition* ctx, int32_t n, int fromRelink) {
    const vcEffectInfo* info = GetEffectInfo(ctx->effect);
    int scratch = 0;
    if (info && info->seekable) {
        ctx->stepIndex = n;
        ctx->phase = 2;
        ctx->step(ctx, &scratch);
        ctx->phase = 1;
        // A show's layer becomes visible with its first step, also when a
        // jump stands in for the steps (many effects leave that to an
        // ordinary step).
        if (n >= 1) MakeTransitionLayerVisible(ctx);
        return 0;
    }
    vcLayerPlacement* p = ctx->layer ? ctx->layer->displayPlacement : nullptr;
    const int32_t w = ctx->width, h = ctx->height;
    if (p && ctx->stepIndex == n && !fromRelink) {
        // Same step, new picture: the coverage so far over the new picture.
        if (ctx->newMask && p->transitionMask && ctx->asyncMask) {
            BltMaskBits(ctx->asyncMask, 0, 0, p->transitionMask, 0, 0, w, h, 2, nullptr, 0);
            BltMaskBits(ctx->newMask, 0, 0, p->transitionMask, 0, 0, w, h, 4, nullptr, 0);
        }
        if (ctx->newAlpha && p->transitionAlpha && ctx->asyncAlpha) {
            BltAlphaChannelRect(ctx->asyncAlpha, 0, 0, p->transitionAlpha, 0, 0, w, h, 0, 255);
            BltAlphaChannelRect(ctx->newAlpha, 0, 0, p->transitionAlpha, 0, 0, w, h, 7, 255);
        }
        if (p->transitionImage) BltColorBitMap(ctx->newImage, 0, 0, p->transitionImage, 0, 0, w, h);
        return 0;
    }
    // Start from nothing shown (or, for a hide, everything) and replay.
    ResetLayerImagesForSeek(ctx);
    ctx->replaying = 1;
    ctx->stepIndex = 0;
    ctx->phase = 1;
    for (int32_t i = 0; i < n; ++i) ctx->step(ctx, &scratch);
    ctx->stepIndex = n;
    ctx->replaying = 0;
    return 0;
}

void ResetLayerImagesForSeek(vcTransition* ctx) {
    if (!ctx->layer) return;
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    const int32_t w = ctx->width, h = ctx->height;
    uint32_t flags = FXDRAW_HIDE | FXDRAW_NOPRESENT;
    // A hide starts again from the whole picture: its colours too, since
    // an earlier jump may have drawn other lines over them.
    if (ctx->reverse) {
        flags |= FXDRAW_VISIBLE;
        BltColorBitMap(ctx->newImage, 0, 0, p->transitionImage, 0, 0, w, h);
    }
    DrawTransitionArea(ctx->newImage, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0, 0, w, h, w,
                       h, w, h, ctx->newMask, ctx->newAlpha, ctx, flags);
    if (!ctx->reverse) return;
    // "Everything visible" means the layer's own shape, not its whole box:
    // a hole of a masked layer must not show what lies under it.
    if (ctx->newAlpha && p->transitionAlpha)
        BltAlphaChannelRect(ctx->newAlpha, 0, 0, p->transitionAlpha, 0, 0, w, h, 0, 255);
    else if (ctx->newMask && p->transitionMask)
        BltMaskBits(ctx->newMask, 0, 0, p->transitionMask, 0, 0, w, h, MASKAND, nullptr, 0);
}
