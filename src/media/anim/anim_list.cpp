#include "media/anim/anim_list.h"

#include "brush/bgpic.h"
#include "brush/layer_objects.h"
#include "core/runtime/object_data.h"
#include "display/bitmap/bitmap.h"
#include "layers/layer_list.h"
#include "media/anim/anim_duplicate.h"
#include "pixel/effects/copy_bitmap.h"
#include "platform/memory.h"

namespace {

vcAnimState animState;

void FreeFrameArrays(vcAnim* a) {
    FreeFrameSet(a->frameCount, a->bitmaps, a->masks, a->alphas, a->pendingFrames);
    a->bitmaps = a->masks = a->alphas = nullptr;
    a->pendingFrames = nullptr;
}

void FreeAnimRecord(vcState* L, vcAnim* a) {
    FreeAnimContents(L, a);
    FreeHostMem(a);
}

}  // namespace

vcAnimState* GetAnimState() { return &animState; }

vcErrorCode AllocAnim(vcObjectId* id, int32_t width, int32_t height, uint32_t** pendingFrames, vcBitMap** bitmaps,
                      vcBitMap** masks, vcBitMap** alphas, int32_t frameCount, uint32_t transparentColour,
                      int32_t loadAlpha, int32_t fromDisk, int32_t deinterlace, vcAnim** out) {
    auto* a = static_cast<vcAnim*>(AllocHostMem(sizeof(vcAnim), 1));
    if (!a) return ERR_MEM;
    if (id->pointer) *id = {0, a};
    SetObjectHeaderId(a, OBJTYPE_ANIM, id->number, 0);
    a->idPointer = id->pointer;
    a->width = a->storedWidth = width;
    a->height = a->storedHeight = height;
    a->pendingFrames = pendingFrames;
    a->bitmaps = bitmaps;
    a->masks = masks;
    a->alphas = alphas;
    a->frameCount = frameCount;
    a->transparentColour = transparentColour;
    a->loadAlpha = loadAlpha;
    a->fromDisk = fromDisk;
    a->deinterlace = deinterlace;
    AppendObjectToList(&animState.animList, a);
    if (out) *out = a;
    return 0;
}

vcErrorCode FindAnimById(vcState* L, vcObjectId id, vcAnim** out, uint32_t flags) {
    *out = nullptr;
    for (vcObjectHeader* h = animState.animList; h; h = h->next) {
        auto* a = static_cast<vcAnim*>(h);
        if (GetObjectHeaderId(a) != id || (a->deferredFree && !(flags & FIND_DEFERRED))) continue;
        if ((flags & FIND_MODIFY) && a->playCount > 0) return ERR_LOCKEDOBJ;
        if ((flags & FIND_MODIFY) && !(flags & FIND_NODETACH)) {
            // Layers that show the anim keep a private copy of it as it was.
            void* copy = nullptr;
            if (vcErrorCode err = DetachObjectFromLayers(L, OBJTYPE_ANIM, id, DuplicateAnimForLayers, a, &copy))
                return err;
            if (copy) static_cast<vcAnim*>(copy)->deferredFree = 1;
        }
        *out = a;
        return 0;
    }
    return ObjectNotFound(id, ERR_FINDANIM);
}

vcErrorCode GetAnimFrameBitmaps(vcAnim* anim, int32_t frame, int copy, int, vcBitMap** bitmap, vcBitMap** mask,
                                vcBitMap** alpha) {
    *bitmap = *mask = *alpha = nullptr;
    if (anim->fromDisk || !anim->bitmaps || frame < 0 || frame >= anim->frameCount || !anim->bitmaps[frame])
        return ERR_LOADFRAME;
    vcBitMap* b = anim->bitmaps[frame];
    vcBitMap* m = anim->masks ? anim->masks[frame] : nullptr;
    vcBitMap* a = anim->alphas ? anim->alphas[frame] : nullptr;
    if (!copy) {
        *bitmap = b;
        *mask = m;
        *alpha = a;
        return 0;
    }
    return CopyBitMapArea(b, m, a, 0, 0, anim->width, anim->height, 0, 0, nullptr, nullptr, bitmap, mask, alpha);
}

int32_t GetAnimFrameDelay(const vcAnim* anim, int32_t frame) {
    if (!anim->delays || frame < 0 || frame >= anim->frameCount || anim->delays[frame] == -1) return 0;
    return anim->delays[frame];
}

vcErrorCode AddAnimLayer(vcState* L, const vcObjectId* id, int32_t x, int32_t y, int32_t width, int32_t height,
                         const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* bitmap,
                         vcBitMap* mask, vcBitMap* alpha, int32_t frame, int32_t frameCount, int32_t delay,
                         int32_t insertPos, uint32_t flags, vcLayer** out) {
    vcImagePlacement* placement = NewImagePlacement(0, 0, x, y, width, height);
    if (!placement) {
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        return ERR_MEM;
    }
    placement->frame = frame;
    placement->playback[0] = frameCount;
    placement->playback[1] = delay;
    return AddLayer(L, OBJTYPE_ANIM, id, x, y, width, height, transform, options, bitmap, mask, alpha, placement,
                    insertPos, flags, out);
}

void FreeAnimContents(vcState* L, vcAnim* a) {
    FreeHostMem(a->delays);
    a->delays = nullptr;
    FreeHostMem(a->fileName);
    a->fileName = nullptr;
    FreeFrameArrays(a);
    FreeObjectDataEntries(L, a->dataList);
    a->dataList = nullptr;
}

void PurgeDeferredAnims(vcState* L) {
    for (vcObjectHeader* h = animState.animList; h;) {
        auto* a = static_cast<vcAnim*>(h);
        h = h->next;
        if (!a->deferredFree || FindLayerUsingObject(OBJTYPE_ANIM, GetObjectHeaderId(a), nullptr, nullptr, nullptr))
            continue;
        UnlinkObjectFromList(&animState.animList, a);
        FreeAnimRecord(L, a);
    }
}

void FreeAllAnims(vcState* L) {
    while (vcObjectHeader* h = animState.animList) {
        animState.animList = h->next;
        FreeAnimRecord(L, static_cast<vcAnim*>(h));
    }
}
