#include "layers/layer_selection.h"

#include <initializer_list>

#include "brush/bgpic.h"
#include "brush/brush.h"
#include "brush/brush_create.h"
#include "brush/display_object.h"
#include "brush/layer_objects.h"
#include "display/bitmap/bitmap.h"
#include "display/graphics/async_draw.h"
#include "layers/layer_list.h"
#include "media/anim/anim_list.h"
#include "plugins/image_source.h"

namespace {

// The brush a brush layer shows, made the layer's own: copied unless only
// this layer still shows a brush the script already freed.
vcErrorCode OwnBrush(vcState* L, vcLayer* layer, vcBrush** out) {
    vcBrush* b;
    if (vcErrorCode err = FindBrushById(L, layer->objectId, &b, FIND_DEFERRED | FIND_HARDWARE)) return err;
    if (b->deferredDelete && !FindLayerUsingObject(OBJTYPE_BRUSH, layer->objectId, layer, nullptr, nullptr)) {
        *out = b;
        return 0;
    }
    vcObjectId copyId{0, nullptr};
    vcBrush* copy = nullptr;
    if (vcErrorCode err = DuplicateBrush(L, b, &copyId, 0, 0, nullptr, &copy)) return err;
    copy->deferredDelete = 1;
    copy->kind = BRUSHKIND_BITMAP;
    if (copy->source) ReleaseImageSource(copy->source);
    copy->source = nullptr;
    layer->objectId = GetObjectHeaderId(copy);
    *out = copy;
    return 0;
}

// The bgpic a bgpic-part layer shows, made the layer's own the same way.
vcErrorCode OwnBGPic(vcState* L, vcLayer* layer, vcBGPic** out) {
    vcBGPic* b;
    if (vcErrorCode err = FindBGPicById(L, layer->objectId, &b, FIND_DEFERRED)) return err;
    if (b->deferredDelete && !FindLayerUsingObject(OBJTYPE_BGPICPART, layer->objectId, layer, nullptr, nullptr)) {
        *out = b;
        return 0;
    }
    vcObjectId copyId{0, nullptr};
    vcBGPic* copy = nullptr;
    if (vcErrorCode err = DuplicateBGPic(L, b, &copyId, &copy)) return err;
    copy->deferredDelete = 1;
    copy->kind = BGPICKIND_RASTER;
    if (copy->source) ReleaseImageSource(copy->source);
    copy->source = nullptr;
    FreeBGPicWorkBitMaps(copy);
    copy->bitmap = copy->scaledBitMap = copy->baseBitMap;
    copy->mask = copy->scaledMask = copy->baseMask;
    copy->alpha = copy->scaledAlpha = copy->baseAlpha;
    copy->width = copy->scaledWidth = copy->baseWidth;
    copy->height = copy->scaledHeight = copy->baseHeight;
    layer->objectId = GetObjectHeaderId(copy);
    *out = copy;
    return 0;
}

// The anim of an anim layer; without an anim copy routine only an anim
// that this layer alone keeps can be drawn into.
vcErrorCode OwnAnim(vcState* L, vcLayer* layer, vcAnim** out) {
    vcAnim* a;
    if (vcErrorCode err = FindAnimById(L, layer->objectId, &a, FIND_DEFERRED)) return err;
    if (!a->deferredFree || FindLayerUsingObject(OBJTYPE_ANIM, layer->objectId, layer, nullptr, nullptr))
        return ERR_UNSUPPORTEDFEAT;
    *out = a;
    return 0;
}

}  // namespace

vcErrorCode CheckLayerSelection(vcState* L, vcLayer* layer, int32_t frame) {
    const bool animLayer = layer->objectType == OBJTYPE_ANIM;
    if (frame <= 0) return animLayer ? ERR_MISSINGPARAMTR : 0;
    if (!animLayer) return ERR_NOANMLAYER;
    vcAnim* a;
    if (vcErrorCode err = FindAnimById(L, layer->objectId, &a, FIND_DEFERRED)) return err;
    if (a->fromDisk) return ERR_ANIMDISK;
    if (frame > a->frameCount) return ERR_ANIMFRAME;
    return 0;
}

vcErrorCode CopyLayerToBrush(vcState* L, vcLayer* layer, int32_t frame, vcBitMap** bitmap, vcBitMap** mask,
                             vcBitMap** alpha, int32_t* width, int32_t* height) {
    if (IsLayerUsedByAsyncDraw(layer)) return ERR_RENDERADLAYER;
    switch (layer->objectType) {
    case OBJTYPE_VIDEO: return ERR_VIDEOLAYER;
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: {
        vcBrush* b;
        if (vcErrorCode err = OwnBrush(L, layer, &b)) return err;
        *bitmap = b->bitmap, *mask = b->mask, *alpha = b->alpha;
        *width = b->width, *height = b->height;
        return 0;
    }
    case OBJTYPE_ANIM: {
        vcAnim* a;
        if (vcErrorCode err = OwnAnim(L, layer, &a)) return err;
        if (frame < 0 || frame >= a->frameCount) return ERR_ANIMFRAME;
        *bitmap = a->bitmaps[frame];
        *mask = a->masks ? a->masks[frame] : nullptr;
        *alpha = a->alphas ? a->alphas[frame] : nullptr;
        *width = a->width, *height = a->height;
        return 0;
    }
    case OBJTYPE_BGPICPART: {
        vcLayerPlacement* base = layer->basePlacement;
        if (base->image) {
            *bitmap = base->image, *mask = base->imageMask, *alpha = base->imageAlpha;
            *width = base->screenWidth, *height = base->screenHeight;
            return 0;
        }
        vcBGPic* b;
        if (vcErrorCode err = OwnBGPic(L, layer, &b)) return err;
        *bitmap = b->baseBitMap, *mask = b->baseMask, *alpha = b->baseAlpha;
        *width = b->baseWidth, *height = b->baseHeight;
        return 0;
    }
    default: return ERR_WRONGUSAGE;
    }
}

void GetLayerMaskSlots(vcState* L, vcLayer* layer, int32_t frame, vcBitMap*** maskSlot, vcBitMap*** alphaSlot) {
    *maskSlot = *alphaSlot = nullptr;
    switch (layer->objectType) {
    case OBJTYPE_ANIM: {
        vcAnim* a;
        if (FindAnimById(L, layer->objectId, &a, FIND_DEFERRED) || frame < 0 || frame >= a->frameCount) return;
        if (!a->masks || !a->alphas) return;
        *maskSlot = &a->masks[frame];
        *alphaSlot = &a->alphas[frame];
        return;
    }
    case OBJTYPE_BGPICPART: {
        vcLayerPlacement* base = layer->basePlacement;
        if (base->image) {
            *maskSlot = &base->imageMask;
            *alphaSlot = &base->imageAlpha;
            return;
        }
        vcBGPic* b;
        if (FindBGPicById(L, layer->objectId, &b, FIND_DEFERRED)) return;
        *maskSlot = &b->baseMask;
        *alphaSlot = &b->baseAlpha;
        return;
    }
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: {
        vcBrush* b;
        if (FindBrushById(L, layer->objectId, &b, FIND_DEFERRED | FIND_HARDWARE)) return;
        *maskSlot = &b->mask;
        *alphaSlot = &b->alpha;
        return;
    }
    default: return;
    }
}

vcErrorCode CommitLayerSelection(vcState* L, vcDisplay*, vcLayer* layer, int32_t frame, int planeDrawn) {
    const auto* base = static_cast<const vcImagePlacement*>(layer->basePlacement);
    if (layer->objectType == OBJTYPE_ANIM && frame > 0 && base->frame != frame - 1) return 0;
    for (vcLayerPlacement* p : {layer->basePlacement, layer->renderedPlacement, layer->displayPlacement}) {
        if (!p) continue;
        FreePictureTriple(&p->filteredImage, &p->filteredMask, &p->filteredAlpha);
        if (planeDrawn && p->shadowAlpha) {
            FreeAlphaChannel(p->shadowAlpha);
            p->shadowAlpha = nullptr;
        }
    }
    if (layer->displayPlacement != layer->basePlacement) {
        // The turned or scaled picture is rendered again from the object.
        vcDisplayTransform transform = layer->transform;
        int32_t area[5] = {0, 0, -1, 0, 1};
        if (vcErrorCode err = DisplayImageObject(L, layer, 0, area, layer->objectType, &layer->shownId, nullptr,
                                                 base->frame, base->sourceX, base->sourceY, base->x, base->y,
                                                 base->width, base->height, 0, 0, &transform, nullptr, nullptr,
                                                 nullptr, nullptr, DISPLAYF_RERENDER | DISPLAYF_DEFERRED))
            return err;
    }
    RefreshLayer(L, layer, 0);
    return 0;
}
