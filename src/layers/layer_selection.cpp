/*
 * Lets a layer be the target of drawing: selecting it hands out bitmaps that may be changed, and
 * committing shows the result. Selection checks the frame and then gives the layer its own copy of
 * the brush, anim or background picture, so that drawing does not alter an object that others
 * still use; text, shape and path layers become brush layers first. While the layer is selected,
 * its mask and alpha fields can be reached by address. Committing drops copies made from the old
 * pixels and renders or refreshes the layer. These steps are published as a table of three
 * functions and depend on that order.
 */
#include "layers/layer_selection.h"

#include <initializer_list>

#include "brush/brush.h"
#include "brush/brush_create.h"
#include "brush/display_object.h"
#include "brush/draw/shape_job.h"
#include "core/runtime/memory.h"
#include "layers/layer_copies.h"
#include "layers/layer_transform.h"
#include "media/anim/anim_duplicate.h"
#include "media/anim/anim_list.h"
#include "media/codecs/image_source.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_grid.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/output_selection.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/scale_rotate_matrix.h"
#include "text/text_layers.h"

namespace {

// Fits DuplicateBrush to the callback that MakePrivateCopy takes, which knows objects only as
// untyped pointers. The copy pointer is written on failure too, so the error code has to be
// checked first.
vcErrorCode CopyBrushForLayer(vcState* L, void* object, vcObjectId* newId, void** copy) {
    vcBrush* made = nullptr;
    const vcErrorCode err = DuplicateBrush(L, static_cast<vcBrush*>(object), newId, 0, 0, nullptr, &made);
    *copy = made;
    return err;
}

// The same adapter for background pictures.
vcErrorCode CopyBGPicForLayer(vcState* L, void* object, vcObjectId* newId, void** copy) {
    vcBGPic* made = nullptr;
    const vcErrorCode err = DuplicateBGPic(L, static_cast<vcBGPic*>(object), newId, &made);
    *copy = made;
    return err;
}

// The brush a brush layer shows, made the layer's own: copied unless only
// this layer still shows a brush the script already freed.
vcErrorCode OwnBrush(vcState* L, vcLayer* layer, vcBrush** out) {
    vcBrush* b;
    // The lookup takes in deferred objects because a layer may go on showing a brush the script
    // has freed.
    if (vcErrorCode err = FindBrushById(L, layer->objectId, &b, FIND_DEFERRED | FIND_HARDWARE)) return err;
    void* object = b;
    // The pointer goes in as the shown brush and comes back as the copy, or unchanged if none was
    // needed.
    if (vcErrorCode err = MakePrivateCopy(L, layer, OBJTYPE_BRUSH, &object, b->deferredDelete, CopyBrushForLayer))
        return err;
    b = static_cast<vcBrush*>(object);
    // Marks the brush as one the script no longer holds, since it now exists for this layer alone.
    b->deferredDelete = 1;
    b->kind = BRUSHKIND_BITMAP;
    // Without its source the bitmap is the brush's one picture, so what is drawn into it stays.
    // The pointer is cleared because a later selection can get this same brush back uncopied and
    // must not release the source twice.
    if (b->source) ReleaseImageSource(b->source);
    b->source = nullptr;
    *out = b;
    return 0;
}

// The bgpic a bgpic-part layer shows, made the layer's own the same way.
vcErrorCode OwnBGPic(vcState* L, vcLayer* layer, vcBGPic** out) {
    vcBGPic* b;
    if (vcErrorCode err = FindBGPicById(L, layer->objectId, &b, FIND_DEFERRED)) return err;
    void* object = b;
    if (vcErrorCode err =
            MakePrivateCopy(L, layer, OBJTYPE_BGPICPART, &object, b->deferredDelete, CopyBGPicForLayer))
        return err;
    // No copy was made, so the picture is already the layer's own and is returned as it stands;
    // the reset below is for a fresh copy.
    if (object == b) {
        *out = b;
        return 0;
    }
    vcBGPic* copy = static_cast<vcBGPic*>(object);
    copy->deferredDelete = 1;
    copy->kind = BGPICKIND_RASTER;
    if (copy->source) ReleaseImageSource(copy->source);
    copy->source = nullptr;
    // Must come before the assignments below, which overwrite the pointers to the work bitmaps.
    FreeBGPicWorkBitMaps(copy);
    // The current and scaled pictures become aliases of the base picture, planes and sizes
    // included, so drawing into the base shows in each of them.
    copy->bitmap = copy->scaledBitMap = copy->baseBitMap;
    copy->mask = copy->scaledMask = copy->baseMask;
    copy->alpha = copy->scaledAlpha = copy->baseAlpha;
    copy->width = copy->scaledWidth = copy->baseWidth;
    copy->height = copy->scaledHeight = copy->baseHeight;
    *out = copy;
    return 0;
}

// The anim an anim layer shows, made the layer's own the same way.
vcErrorCode OwnAnim(vcState* L, vcLayer* layer, vcAnim** out) {
    vcAnim* a;
    if (vcErrorCode err = FindAnimById(L, layer->objectId, &a, FIND_DEFERRED)) return err;
    void* object = a;
    if (vcErrorCode err = MakePrivateCopy(L, layer, OBJTYPE_ANIM, &object, a->deferredFree, DuplicateAnimForLayers))
        return err;
    a = static_cast<vcAnim*>(object);
    // The anim's counterpart of the deferredDelete mark on brushes.
    a->deferredFree = 1;
    *out = a;
    return 0;
}

// The picture of a text, shape or path layer (drawn untransformed into the
// base placement when it has none), as a brush the layer shows from now
// on: the layer becomes a brush layer with one placement.
vcErrorCode TurnIntoBrushLayer(vcState* L, vcLayer* layer) {
    vcLayerPlacement* base = layer->basePlacement;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t width = base->screenWidth, height = base->screenHeight;
    bool fromBase = false;
    if (layer->objectType == OBJTYPE_TEXTOBJECT) {
        vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
        if (vcErrorCode err = GetTextLayerService()->getTextObjectImage(L, layer->objectId, &b, &m, &a, &width,
                                                                         &height))
            return err;
        // The pictures from the text service are not this layer's to give away, so the brush gets
        // copies. Mask and alpha are asked for only where the text has them.
        if (CopyBitMapArea(b, m, a, 0, 0, width, height, 0, 0, nullptr, nullptr, &image, m ? &mask : nullptr,
                           a ? &alpha : nullptr))
            return ERR_BITMAP;
    } else {
        if (!base->image) {
            // Only a copy of the transform is reset. The layer keeps its real one, which is
            // applied to the brush when the selection is committed.
            vcDisplayTransform plain = layer->transform;
            InitIdentityMatrix(plain.matrix);
            plain.scaleX = plain.scaleY = 1.0;
            vcLayerPlacement* const shown = layer->displayPlacement;
            // The base placement stands in as the displayed one during this rendering. The real
            // one is put back before the error is looked at, so a failure leaves it in place too.
            layer->displayPlacement = base;
            int32_t geometry[5] = {0, 0, -1, 0, 1};
            const vcErrorCode err = RenderLayerObject(L, layer, 0, nullptr, base, geometry, &plain,
                                                      DISPLAYF_RERENDER);
            layer->displayPlacement = shown;
            if (err) return err;
            // Rendering can succeed without leaving a picture, and then there is nothing to make a
            // brush from.
            if (!base->image) return ERR_WRONGUSAGE;
        }
        image = base->image, mask = base->imageMask, alpha = base->imageAlpha;
        width = base->screenWidth, height = base->screenHeight;
        // Remembers who owns the pictures: if a later step fails, these stay with the base
        // placement, while text copies have to be freed here.
        fromBase = true;
    }
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    vcBrush* brush = nullptr;
    // Allocated before the brush, so that nothing can fail any more once the brush has taken over
    // the pictures.
    vcImagePlacement* placement = NewImagePlacement(0, 0, base->x, base->y, base->width, base->height);
    vcErrorCode err = placement ? AddBrush(&id, BRUSHKIND_BITMAP, width, height, width, 0, nullptr, image,
                                           NOTRANSPARENCY, mask, alpha, nullptr, &brush)
                                : ERR_MEM;
    if (err) {
        FreeHostMem(placement);
        if (!fromBase) FreePictureTriple(&image, &mask, &alpha);
        return err;
    }
    brush->deferredDelete = 1;
    // The pictures are the brush's now.
    if (fromBase) base->image = base->imageMask = base->imageAlpha = nullptr;
    const vcLayerPlacement* from = base;
    // The screen geometry is copied now because the base placement is freed a few lines below.
    placement->screenX = from->screenX;
    placement->screenY = from->screenY;
    placement->originX = from->originX;
    placement->originY = from->originY;
    placement->screenWidth = from->screenWidth;
    placement->screenHeight = from->screenHeight;
    // Has to run while objectType still names the old kind, since that is passed along to free the
    // placements.
    ForEachPlacement(layer, [&](vcLayerPlacement* p) { FreePlacement(L, layer->objectType, p); });
    // One placement now fills all three roles; a later rendering may give the layer separate ones
    // again.
    layer->basePlacement = layer->renderedPlacement = layer->displayPlacement = placement;
    NoteLayerGeometry(layer);
    // Later renderings show the brush too (the id first: the object it
    // showed counts as left by a layer of its own kind).
    SetLayerObjectId(layer, id);
    layer->shownId = id;
    layer->objectType = OBJTYPE_BRUSH;
    return 0;
}

}  // namespace

// Frames count from 1 here, and 0 or less means none was given: an anim layer needs one and other
// kinds must not have one. With 8 frames, 8 passes and 9 gives ERR_ANIMFRAME. The layer is not
// changed, so this can run before anything is copied.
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

// The frame counts from 0 here, unlike in CheckLayerSelection. The bitmaps handed out still belong
// to the layer's object or placement, so the caller must not free them, and the outputs are
// written only on success.
vcErrorCode CopyLayerToBrush(vcState* L, vcLayer* layer, int32_t frame, vcBitMap** bitmap, vcBitMap** mask,
                             vcBitMap** alpha, int32_t* width, int32_t* height) {
    // Comes first because the steps below exchange pictures and placements that an asynchronous
    // draw may be using.
    if (IsLayerUsedByAsyncDraw(layer)) return ERR_RENDERADLAYER;
    const int32_t type = layer->objectType;
    if (type == OBJTYPE_VIDEO) return ERR_VIDEOLAYER;
    if (type == OBJTYPE_TEXTOBJECT || type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT || IsShapeKind(type) ||
        type == OBJTYPE_VECTORPATH)
        if (vcErrorCode err = TurnIntoBrushLayer(L, layer)) return err;
    // The type is read again since TurnIntoBrushLayer has made it OBJTYPE_BRUSH; the value saved
    // above would end in the default case.
    switch (layer->objectType) {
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
        // Guards the array index below, also for a caller that did not check the frame.
        if (frame < 0 || frame >= a->frameCount) return ERR_ANIMFRAME;
        *bitmap = a->bitmaps[frame];
        *mask = a->masks ? a->masks[frame] : nullptr;
        *alpha = a->alphas ? a->alphas[frame] : nullptr;
        *width = a->width, *height = a->height;
        return 0;
    }
    case OBJTYPE_BGPICPART: {
        vcLayerPlacement* base = layer->basePlacement;
        // A placement with a picture of its own is drawn on directly, and the background picture
        // need not be copied.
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

// Hands out the addresses of the plane fields, so a caller can put a new plane where there was
// none. Both slots stay null if the kind, the frame or the lookup does not fit. No private copy is
// made here: CopyLayerToBrush must have run, or the planes of a shared object would be changed.
void GetLayerMaskSlots(vcState* L, vcLayer* layer, int32_t frame, vcBitMap*** maskSlot, vcBitMap*** alphaSlot) {
    *maskSlot = *alphaSlot = nullptr;
    switch (layer->objectType) {
    case OBJTYPE_ANIM: {
        vcAnim* a;
        if (FindAnimById(L, layer->objectId, &a, FIND_DEFERRED) || frame < 0 || frame >= a->frameCount) return;
        // Both plane arrays are needed, since a slot in each is handed out.
        if (!a->masks || !a->alphas) return;
        *maskSlot = &a->masks[frame];
        *alphaSlot = &a->alphas[frame];
        return;
    }
    case OBJTYPE_BGPICPART: {
        vcLayerPlacement* base = layer->basePlacement;
        // The same choice as in CopyLayerToBrush, so that the planes go with the bitmap being
        // drawn on.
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

vcErrorCode CommitLayerSelection(vcState* L, vcDisplay* display, vcLayer* layer, int32_t frame, int planeDrawn) {
    const auto* base = static_cast<const vcImagePlacement*>(layer->basePlacement);
    // Drawing into a frame the layer is not showing needs no update on screen. The argument counts
    // from 1 and the field from 0: frame 3 is the shown one when the field is 2.
    if (layer->objectType == OBJTYPE_ANIM && frame > 0 && base->frame != frame - 1) return 0;
    // Filtered copies stem from the pixels before drawing and would bring the old picture back.
    FreeFilterCopies(layer);
    if (planeDrawn) FreeLayerAlphaCaches(layer);
    // A turned or scaled picture is rendered again from the object.
    if (!IsIdentityMatrix(layer->transform.matrix)) return RenderLayerTransform(L, layer, 0);
    // A layer with no transform of its own may still be scaled for the display, and that scaled
    // picture is out of date as well. Only when neither applies is a plain refresh enough.
    if (DisplayScalesLayers(display, GetBGPicState()->currentTarget))
        return RenderLayerTransform(L, layer, LAYERRENDER_DISPLAY);
    RefreshLayer(L, layer, 0);
    return 0;
}

namespace {

vcErrorCode SelectLayerPicture(vcState* L, vcObjectId id, uint32_t, int32_t frame, vcSelectedImage* out) {
    vcLayer* layer = GetLayerByIndex(GetBGPicState()->currentTarget, id.number);
    if (!layer) return ERR_LAYERRANGE;
    // Checked before any copying, so a wrong frame leaves both the layer and the output structure
    // untouched.
    if (vcErrorCode err = CheckLayerSelection(L, layer, frame)) return err;
    *out = {layer};
    // Turns the frame from counting from 1 to counting from 0: frame 3 becomes 2. With no frame
    // given it passes 0, which matters to no kind but anims.
    return CopyLayerToBrush(L, layer, frame > 0 ? frame - 1 : 0, &out->bitmap, &out->mask, &out->alpha, &out->width,
                            &out->height);
}

vcErrorCode LayerPlaneSlots(vcState* L, vcDisplay* display, vcBGPic* target, vcPlaneSlots* s) {
    // Needs a layer to be the target's selected object, as the cast takes for granted.
    auto* layer = static_cast<vcLayer*>(target->selectedObject);
    const int32_t frame = target->selectedFrame > 0 ? int32_t(target->selectedFrame) - 1 : 0;
    GetLayerMaskSlots(L, layer, frame, &s->mask, &s->alpha);
    // Null slots mean that this layer kind or frame offers no planes to draw on.
    if (!s->mask || !s->alpha) return ERR_WRONGUSAGE;
    s->bitmap = display->outputBitMap;
    s->width = target->width;
    s->height = target->height;
    return 0;
}

vcErrorCode CommitLayerPicture(vcState* L, vcDisplay* display, void* object, int32_t frame, int planeDrawn) {
    return CommitLayerSelection(L, display, static_cast<vcLayer*>(object), frame, planeDrawn);
}

}  // namespace

// The order of the three functions must match the fields of the table. Calling this again writes
// the same pointers and changes nothing.
void InstallLayerOutputSource() {
    *GetLayerOutputSource() = {SelectLayerPicture, LayerPlaneSlots, CommitLayerPicture};
}

namespace {
// Installed before main too, wherever this code is linked in.
[[maybe_unused]] const bool kOutputSource = (InstallLayerOutputSource(), true);
}  // namespace
