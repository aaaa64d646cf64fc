// Transitions on layers: the layer being shown, hidden or removed, the
// transition images it carries while the effect draws into them, and the
// end of a transition (finishing and freeing its context).
#include "brush/bgpic_show.h"
#include "brush/brush.h"
#include "core/runtime/memory.h"
#include "layers/layer_copies.h"
#include "layers/layer_position.h"
#include "layers/layer_style.h"
#include "layers/layer_transform.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_draw.h"
#include "layers/transition/transition_registry.h"
#include "media/anim/anim_list.h"
#include "media/layer_media.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/rect_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/plane_blit.h"
#include "text/text_object_find.h"

namespace {

vcBGPic* CurrentTarget() { return GetBGPicState()->currentTarget; }

bool InReverseLayerModeSet(int32_t e) {
    return (e >= 55 && e <= 73) || (e >= 84 && e <= 87) || e == 99 || e == 100 || e == 116 || e == 117 ||
           e == 132 || e == 133;
}

// Step 5 of the layer sources: draw into the layer's own images when
// anything else must stay right while the effect runs.
int32_t DecideLayerMode(vcTransition* ctx, vcDisplay* d, vcLayer* layer) {
    if (d->adapterTransitionFlag) {
        ctx->forceRealtimeLayers = 1;
        return 1;
    }
    if (ctx->forceRealtimeLayers || ctx->async || ctx->bgpicEmu) return 1;
    if (layer->transparency || layer->shadow.enabled || layer->realtime || layer->border.enabled) return 1;
    const vcLayerPlacement* p = layer->displayPlacement;
    if (p->clipRegion) return 1;
    if (d->autoScale && d->scaleWidth && d->scaleHeight) return 1;
    if (ctx->reverse && InReverseLayerModeSet(ctx->effect)) return 1;
    const vcRect own = {p->screenX, p->screenY, std::max(p->screenWidth, 1), std::max(p->screenHeight, 1)};
    for (const vcLayer* front = layer->next; front; front = front->next) {
        const vcLayerPlacement* q = front->displayPlacement;
        if (!q) continue;
        const vcRect other = {q->screenX, q->screenY, std::max(q->screenWidth, 1), std::max(q->screenHeight, 1)};
        if (RectsOverlapWH(own, other)) return 1;
    }
    return 0;
}

// Step 7: a hide or remove drawn straight onto the output shows the output
// without the layer as its new picture.
vcErrorCode MakePictureWithoutLayer(vcTransition* ctx, vcDisplay* d, vcLayer* layer) {
    const vcLayerPlacement* p = layer->displayPlacement;
    ctx->width = p->screenWidth;
    ctx->height = p->screenHeight;
    ctx->newImage = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
    if (!ctx->newImage) return ERR_BITMAP;
    ctx->ownsNewImage = 1;
    RectFillBitMap(ctx->newImage, 0, 0, ctx->width, ctx->height, 0);
    vcBGPic* target = CurrentTarget();
    vcBlitRect r{0, 0, p->screenX, p->screenY, ctx->width, ctx->height};
    if (!target || !ClipBlitRect(&r, ctx->width, ctx->height, target->width, target->height)) return 0;
    const int32_t type = layer->objectType;
    layer->objectType = LAYERTYPE_REMOVING;
    RedrawLayerArea(ctx->vm, d, d->bgpic, d->compositionBuffer, r.dstX, r.dstY, r.width, r.height, REDRAW_NOSPRITES);
    layer->objectType = type;
    BltColorBitMap(d->compositionBuffer, r.dstX, r.dstY, ctx->newImage, r.srcX, r.srcY, r.width, r.height);
    return 0;
}

// The layer stops scrolling: what waited for the scroll is drawn.
void EndScroll(vcTransition* ctx) {
    if (ctx->layer && ctx->layer->scrollTransition) EndLayerScroll(ctx->vm, ctx->layer);
}

// The lock counter of the object a layer shows; null for kinds without one.
// Under "bgpicemu" the transition draws a copy of the bgpic, which the
// script goes on drawing into.
uint32_t* LayerObjectLock(const vcTransition* ctx, const vcLayer* layer) {
    vcState* L = ctx->vm;
    const vcObjectId id = layer->objectId;
    switch (layer->objectType) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: {
        vcBrush* b = nullptr;
        return FindBrushById(L, id, &b, FIND_DEFERRED | FIND_HARDWARE) ? nullptr : &b->lockCount;
    }
    case OBJTYPE_ANIM: {
        vcAnim* a = nullptr;
        return FindAnimById(L, id, &a, FIND_DEFERRED) ? nullptr : reinterpret_cast<uint32_t*>(&a->playCount);
    }
    case OBJTYPE_TEXTOBJECT: {
        vcTextObject* t = nullptr;
        return FindTextObjectById(L, id, &t, FIND_DEFERRED) ? nullptr : &t->lock;
    }
    case OBJTYPE_BGPICPART: {
        vcBGPic* b = nullptr;
        if (ctx->bgpicEmu) return nullptr;
        return FindBGPicById(L, id, &b, FIND_DEFERRED) ? nullptr : &b->lockCount;
    }
    default: return nullptr;
    }
}

}  // namespace

void ReleaseSourceLock(vcTransition* ctx) {
    if (ctx->lockCount && *ctx->lockCount) --*ctx->lockCount;
    ctx->lockCount = nullptr;
}

void LockLayerObject(vcTransition* ctx) {
    if (ctx->lockCount || !ctx->layer) return;
    if (uint32_t* counter = LayerObjectLock(ctx, ctx->layer)) {
        ++*counter;
        ctx->lockCount = counter;
    }
}

vcErrorCode PrepareLayerTransition(vcTransition* ctx) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d || !d->layersOn) return ERR_NOLAYERS;
    vcLayer* layer = GetLayerByIndex(CurrentTarget(), ctx->objectId.number);
    if (!layer) return ERR_LAYERRANGE;
    if (IsLayerUsedByAsyncDraw(layer)) return ERR_ALREADYASYNC;
    ctx->layer = layer;
    // The effect reads the object's pictures while it runs: they must not
    // be replaced meanwhile.
    LockLayerObject(ctx);
    // A playing video keeps changing the layer's picture: the transition
    // follows it as a draw object, which the engine drives itself.
    const vcLayerMediaService* media = GetLayerMediaService();
    if (layer->objectType == OBJTYPE_VIDEO && !ctx->async && media->isLayerVideoPlaying &&
        media->isLayerVideoPlaying(layer)) {
        ctx->forcedAsync = 1;
        ctx->async = 1;
    }
    vcLayerPlacement* p = layer->displayPlacement;
    vcBGPic* emu = ctx->bgpicEmu ? ctx->emuBGPic : nullptr;
    const bool fullPicture = IsFullPictureEffect(ctx->effect);
    if (emu) {
        if (vcBGPic* target = CurrentTarget()) target->selectionModified = 0;
        if (fullPicture) ctx->bgpicEmuFullPicture = 1;
        if (d->layerScale && d->scaleWidth && d->scaleHeight &&
            (d->scaleWidth != emu->width || d->scaleHeight != emu->height))
            if (vcErrorCode err = FitBGPicToDisplay(ctx->vm, d, emu, 0)) return err;
    }
    ctx->scrollOnLayer = ctx->effect >= FX_SCROLLLEFT && ctx->effect <= FX_SCROLLNORTHWEST;
    if (ctx->scrollOnLayer) {
        // Until the scroll ends (EndScroll), style changes wait for it.
        SetLayerScrollTransition(layer, 1);
        ctx->x = ctx->layerHomeX = layer->renderedPlacement->x;
        ctx->y = ctx->layerHomeY = layer->renderedPlacement->y;
        int32_t ax = 0, ay = 0;
        GetLayerArea(ctx->vm, layer, p, &ax, &ay, &ctx->width, &ctx->height);
        if (!emu) return 0;
        ctx->bgpicEmuScroll = 1;
        if (vcErrorCode err = GetLayerTransitionSource(ctx, layer, &ctx->newImage, nullptr, nullptr, &ctx->emuWidth,
                                                       &ctx->emuHeight, &ctx->ownsNewImage, nullptr, nullptr))
            return err;
        emu->selectionModified = 1;
        UpdateScrollEmulation(ctx);
        return 0;
    }
    ctx->layerMode = DecideLayerMode(ctx, d, layer);
    ctx->x = p->screenX;
    ctx->y = p->screenY;
    if (ctx->reverse && !ctx->layerMode) return MakePictureWithoutLayer(ctx, d, layer);
    if (vcErrorCode err =
            GetLayerTransitionSource(ctx, layer, &ctx->newImage, &ctx->newMask, &ctx->newAlpha, &ctx->width,
                                     &ctx->height, &ctx->ownsNewImage, &ctx->ownsNewMask, &ctx->ownsNewAlpha))
        return err;
    if (!ctx->layerMode) return 0;
    ctx->layerRedrawNeeded = layer->shadow.enabled || layer->realtime || layer->border.enabled;
    ctx->layerImagesMade = 1;
    if (vcErrorCode err = AllocLayerTransitionImages(ctx)) return err;
    // A full-picture effect under "bgpicemu" has no mask hiding the empty
    // images; its first step draws the whole picture.
    if (d->outputKind == OUTPUTKIND_DISPLAY && !layer->hidden && !layer->pendingSelect && !(emu && fullPicture))
        RefreshLayer(ctx->vm, layer, 0);
    if (emu) {
        emu->selectionModified = 1;
        UpdateBGPicEmulation(ctx, 2);
    }
    return 0;
}

vcErrorCode GetLayerTransitionSource(vcTransition* ctx, vcLayer* layer, vcBitMap** image, vcBitMap** mask,
                                     vcBitMap** alpha, int32_t* width, int32_t* height, int32_t* ownsImage,
                                     int32_t* ownsMask, int32_t* ownsAlpha) {
    vcLayerPlacement* p = layer->displayPlacement;
    vcBitMap *img = nullptr, *msk = nullptr, *alp = nullptr;
    int32_t w = 0, h = 0;
    if (vcErrorCode err =
            GetLayerImage(ctx->vm, layer, p, !layer->realtime, 0, -1, &img, &msk, &alp, &w, &h, nullptr))
        return err;
    int32_t ownI = 0, ownM = 0, ownA = 0;
    if (IsPartKind(layer->objectType)) {
        const auto* part = static_cast<const vcImagePlacement*>(p);
        if (part->sourceX || part->sourceY || p->screenWidth != w || p->screenHeight != h) {
            vcBitMap *ci = nullptr, *cm = nullptr, *ca = nullptr;
            if (int32_t err = CopyBitMapArea(img, msk, alp, part->sourceX, part->sourceY, p->screenWidth,
                                             p->screenHeight, 0, 0, nullptr, nullptr, &ci, &cm, &ca))
                return err;
            img = ci;
            msk = cm;
            alp = ca;
            w = p->screenWidth;
            h = p->screenHeight;
            ownI = 1;
            ownM = cm != nullptr;
            ownA = ca != nullptr;
        }
    }
    if (image) *image = img;
    if (mask) *mask = msk;
    if (alpha) *alpha = alp;
    if (width) *width = w;
    if (height) *height = h;
    if (ownsImage) *ownsImage = ownI;
    if (ownsMask) *ownsMask = ownM;
    if (ownsAlpha) *ownsAlpha = ownA;
    return 0;
}

// A part layer keeps its source offsets meanwhile: a restyle renders the
// part again from them. Its transition images start at the part's origin,
// and their readers take no offsets into them.
vcErrorCode AllocLayerTransitionImages(vcTransition* ctx) {
    vcLayer* layer = ctx->layer;
    vcLayerPlacement* p = layer->displayPlacement;
    const int32_t w = ctx->width, h = ctx->height;
    p->transitionImage = AllocColorBitMap(w, h, 0, nullptr);
    if (!p->transitionImage) return ERR_BITMAP;
    RectFillBitMap(p->transitionImage, 0, 0, w, h, 0);
    const bool alphaFamily = IsAlphaFamilyEffect(ctx->effect);
    if (!ctx->newAlpha && !alphaFamily) {
        if (!IsFullPictureEffect(ctx->effect)) {
            p->transitionMask = AllocMask(p->transitionImage, w, h, 1, nullptr, 0);
            if (!p->transitionMask) return ERR_ALLOCMASK;
        }
        if (ctx->newMask && ctx->async) {
            ctx->asyncMask = AllocMask(p->transitionImage, w, h, 1, nullptr, 0);
            if (!ctx->asyncMask) return ERR_ALLOCMASK;
        }
    } else {
        p->transitionAlpha = AllocAlphaChannel(w, h, 1, nullptr, 0);
        if (!p->transitionAlpha) return ERR_ALLOCALPHA;
        if (ctx->async) {
            ctx->asyncAlpha = AllocAlphaChannel(w, h, 1, nullptr, 0);
            if (!ctx->asyncAlpha) return ERR_ALLOCALPHA;
        }
        if (alphaFamily &&
            (ctx->sourceKind == FXSOURCE_HIDELAYER || ctx->sourceKind == FXSOURCE_REMOVELAYER)) {
            BltColorBitMap(ctx->newImage, 0, 0, p->transitionImage, 0, 0, w, h);
            InitAlphaFromMask(p->transitionAlpha, ctx->newMask, ctx->newAlpha, w, h);
        }
    }
    // A hide starts from the complete picture, which the effect then
    // clears piece by piece.
    if (!alphaFamily && (ctx->sourceKind == FXSOURCE_HIDELAYER || ctx->sourceKind == FXSOURCE_REMOVELAYER))
        DrawTransitionArea(ctx->newImage, 0, 0, p->transitionImage, p->transitionMask, p->transitionAlpha, 0, 0, w,
                           h, w, h, w, h, ctx->newMask, ctx->newAlpha, ctx, FXDRAW_NOPRESENT);
    return 0;
}

void FreeOwnedSource(vcTransition* ctx) {
    if (ctx->ownsNewImage && ctx->newImage) FreeColorBitMap(ctx->newImage);
    if (ctx->ownsNewMask && ctx->newMask) FreeMask(ctx->newMask);
    if (ctx->ownsNewAlpha && ctx->newAlpha) FreeAlphaChannel(ctx->newAlpha);
    ctx->newImage = ctx->newMask = ctx->newAlpha = nullptr;
    ctx->ownsNewImage = ctx->ownsNewMask = ctx->ownsNewAlpha = 0;
}

void InitAlphaFromMask(vcBitMap* alpha, vcBitMap* mask, vcBitMap* sourceAlpha, int32_t width, int32_t height) {
    if (mask) MaskToAlphaChannel(mask, 0, 0, alpha, 0, 0, width, height, 255);
    else if (sourceAlpha) BltAlphaChannelRect(sourceAlpha, 0, 0, alpha, 0, 0, width, height, 0, 255);
    else FillAlphaRect(alpha, 0, 0, width, height, 255);
}

void FreeLayerPlacementImages(vcLayer* layer) {
    ForEachPlacement(layer, [](vcLayerPlacement* p) {
        FreePictureTriple(&p->transitionImage, &p->transitionMask, &p->transitionAlpha);
    });
}

void RestoreLayerAfterTransition(vcTransition* ctx) {
    vcLayer* layer = ctx->layer;
    if (!layer) return;
    FreeLayerPlacementImages(layer);
    if (ctx->removeAtFree) {
        RemoveLayerCore(ctx->vm, layer, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        // Gone: nothing after this may touch it.
        ctx->layer = nullptr;
    } else if (ctx->relocateAtFree) {
        layer->hidden = 1;
        RelocateLayer(ctx->vm, layer, nullptr, LAYERPOS_KEEP, LAYERPOS_KEEP, 0, 0, nullptr);
        RenderLayerTransform(ctx->vm, layer, 3);
        layer->hidden = ctx->sourceKind == FXSOURCE_SHOWLAYER ? 1 : 0;
        RelocateLayer(ctx->vm, layer, nullptr, LAYERPOS_KEEP, LAYERPOS_KEEP, 0, 0, nullptr);
    }
}

void FinishTransition(vcTransition* ctx, int completed) {
    EndScroll(ctx);
    if (ctx->layerImagesMade) {
        RestoreLayerAfterTransition(ctx);
        ctx->layerImagesMade = 0;
    }
    ReleaseSourceLock(ctx);
    vcLayer* layer = ctx->layer;
    // A show finished early, also before its first frame, ends shown: its
    // steps are what would have made it visible.
    if (layer && ctx->sourceKind == FXSOURCE_SHOWLAYER && !ctx->removeAtFree && !ctx->relocateAtFree)
        MakeTransitionLayerVisible(ctx);
    if (layer && ctx->sourceKind == FXSOURCE_HIDELAYER) {
        layer->hidden = 1;
        if (completed && layer->border.enabled) {
            layer->borderFade = 0;
            RefreshLayer(ctx->vm, layer, 0);
        }
    } else if (layer && ctx->sourceKind == FXSOURCE_REMOVELAYER) {
        if (completed && layer->border.enabled) {
            layer->borderFade = 0;
            layer->hidden = 1;
            RefreshLayer(ctx->vm, layer, 0);
        }
        RemoveLayerCore(ctx->vm, layer, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        ctx->layer = nullptr;
    }
    ctx->finished = 1;
}

namespace {

// Everything FreeTransition lets go of but the context itself.
void ReleaseTransition(vcTransition* ctx, int completed) {
    ReleaseSourceLock(ctx);
    if (ctx->layerImagesMade) {
        RestoreLayerAfterTransition(ctx);
        ctx->layerImagesMade = 0;
    }
    if (ctx->state) {
        if (ctx->cleanup) ctx->cleanup(ctx, completed);
        FreeHostMem(ctx->state);
        ctx->state = nullptr;
    }
    // After the clean-up, which puts a scrolled layer back home.
    EndScroll(ctx);
    FreeOwnedSource(ctx);
    if (ctx->oldImage) FreeColorBitMap(ctx->oldImage);
    if (ctx->previousPicture) FreeColorBitMap(ctx->previousPicture);
    if (ctx->asyncMask) FreeMask(ctx->asyncMask);
    if (ctx->asyncAlpha) FreeAlphaChannel(ctx->asyncAlpha);
    ctx->oldImage = ctx->previousPicture = ctx->asyncMask = ctx->asyncAlpha = nullptr;
    if (vcLayer* layer = ctx->layer) {
        // The shadow was last built from a part of the picture (steps of the
        // transition images), the filtered copies likewise.
        if (layer->shadow.enabled && (ctx->reverse || ctx->layerMode)) FreeLayerAlphaCaches(layer);
        if (layer->realtime) FreeFilterCopies(layer);
        // The last frame showed the transition images (an alpha step short
        // of opaque, a composed picture) or border and shadow at the level
        // of the step before it: a layer that stays shown is drawn whole
        // once more.
        const bool faded = layer->shadowFade || layer->borderFade;
        layer->shadowFade = layer->borderFade = 0;
        if (!completed) {
            if (ctx->sourceKind == FXSOURCE_SHOWLAYER && !ctx->finished) layer->hidden = 1;
            RefreshLayer(ctx->vm, layer, 0);
        } else if ((faded || ctx->layerMode) && !layer->hidden) {
            RefreshLayer(ctx->vm, layer, 0);
        }
    }
}

}  // namespace

void FreeTransition(vcTransition* ctx, int completed) {
    ReleaseTransition(ctx, completed);
    FreeHostMem(ctx);
}

void AbandonTransition(vcTransition* ctx) {
    if (ctx->ended) return;
    ReleaseTransition(ctx, 0);
    ctx->layer = nullptr;
    ctx->ended = 1;
}
