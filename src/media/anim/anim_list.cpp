/*
 * Owns the list of anims and decides how long each record lives. Lookups by id go through one
 * function, which hides anims the script has freed, refuses changes to a playing one and splits
 * off a copy for layers before a change. Deleting an anim that layers still show only marks it,
 * and a later purge frees it. Frames loaded before a display existed wait as ARGB pixels until
 * they are turned into bitmaps. Layers and output selection reach the anims through function
 * tables filled in during static initialisation.
 */
#include "media/anim/anim_list.h"

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_duplicate.h"
#include "media/anim/anim_frames.h"
#include "media/anim/anim_stream.h"
#include "scene/bgpic.h"
#include "scene/layer_objects.h"
#include "scene/layer_sources.h"
#include "scene/output_selection.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

namespace {

vcAnimState animState;

// The record must be off the list already, since neither step unlinks it.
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
    // An id with a pointer word asks for an automatic id, and the record's own address becomes
    // that id. The rewrite has to come before the header and idPointer are filled from it.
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

// The output stays null until all checks have passed, so a failed detach gives the caller no
// record to change by mistake.
vcErrorCode FindAnimById(vcState* L, vcObjectId id, vcAnim** out, uint32_t flags) {
    *out = nullptr;
    // A deferred anim is passed over unless FIND_DEFERRED is given, so a freed id looks unused to
    // ordinary commands.
    auto* a = static_cast<vcAnim*>(FindObjectInListIf(&animState.animList, id, [&](vcObjectHeader* h) {
        return !static_cast<vcAnim*>(h)->deferredFree || (flags & FIND_DEFERRED);
    }));
    if (!a) return ObjectNotFound(id, ERR_FINDANIM);
    if ((flags & FIND_MODIFY) && a->playCount > 0) return ERR_LOCKEDOBJ;
    if ((flags & FIND_MODIFY) && !(flags & FIND_NODETACH)) {
        // Layers that show the anim keep a private copy of it as it was.
        void* copy = nullptr;
        if (vcErrorCode err = DetachObjectFromLayers(L, OBJTYPE_ANIM, id, DuplicateAnimForLayers, a, &copy))
            return err;
        // The copy exists for the layers alone, so it is marked as freed by the script and
        // PurgeDeferredAnims can collect it later.
        if (copy) static_cast<vcAnim*>(copy)->deferredFree = 1;
    }
    *out = a;
    return 0;
}

vcErrorCode DeleteAnim(vcState* L, vcObjectId id, int report) {
    // Refused before anything changes, because the selection still points at the frame's bitmaps.
    if (IsSelectedOutputObject(OBJTYPE_ANIM, id)) return ERR_MODIFYAANIM;
    vcAnim* a = nullptr;
    // No private copy is needed here: deleting does not alter the pictures, and if layers show
    // them the record itself is kept.
    if (vcErrorCode err = FindAnimById(L, id, &a, FIND_MODIFY | FIND_NODETACH))
        return report || err == ERR_LOCKEDOBJ ? err : 0;
    // The layers now refer to the record by its address, so the record has to take the same id or
    // they would no longer find it.
    if (RepointLayerReferences(OBJTYPE_ANIM, id, a)) {
        // Layers keep showing it; the script's id is free again.
        SetListedObjectId(&animState.animList, a, {0, a});
        a->deferredFree = 1;
        return 0;
    }
    return UnlinkAndFreeAnim(L, id, a);
}

vcErrorCode UnlinkAndFreeAnim(vcState* L, vcObjectId id, vcAnim* record) {
    // The test on the address makes sure that this very record is listed under the id, and not
    // another one with the same id.
    if (!FindObjectInListIf(&animState.animList, id, [&](vcObjectHeader* h) { return h == record; }))
        return ObjectNotFound(id, ERR_FINDANIM);
    UnlinkObjectFromList(&animState.animList, record);
    FreeAnimRecord(L, record);
    return 0;
}

void FreeAnimFrameArrays(vcAnimDecoder* decoder, vcBitMap** bitmaps, vcBitMap** masks, vcBitMap** alphas,
                         uint32_t** pendingFrames, int32_t count) {
    // Pending frames belong to the decoder and are returned to it. Clearing each entry keeps
    // FreeFrameSet from freeing the same pixels again.
    if (decoder && pendingFrames) {
        for (int32_t i = 0; i < count; ++i) {
            FreeAnimDecoderFrame(decoder, pendingFrames[i]);
            pendingFrames[i] = nullptr;
        }
    }
    FreeFrameSet(count, bitmaps, masks, alphas, pendingFrames);
}

void FreeAnimContents(vcState* L, vcAnim* a) {
    FreeHostMem(a->delays);
    a->delays = nullptr;
    FreeHostMem(a->fileName);
    a->fileName = nullptr;
    // This must come before CloseAnimDecoder, as the pending frames are handed back to a decoder
    // that is still open. The pointers are cleared so that the record keeps no stale ones.
    FreeAnimFrameArrays(a->decoder, a->bitmaps, a->masks, a->alphas, a->pendingFrames, a->frameCount);
    a->bitmaps = a->masks = a->alphas = nullptr;
    a->pendingFrames = nullptr;
    CloseAnimDecoder(a->decoder);
    a->decoder = nullptr;
    FreeObjectDataEntries(L, a->dataList);
    a->dataList = nullptr;
}

void PurgeDeferredAnims(vcState* L) {
    // The first test picks the candidates and the second function frees them, unlinking each
    // record before its memory goes.
    SweepObjectsLeftByLayers(
        L, 2, OBJTYPE_ANIM, &animState.animList,
        [](const vcObjectHeader* h) { return static_cast<const vcAnim*>(h)->deferredFree != 0; },
        [](vcState* L, vcObjectHeader* h) {
            UnlinkObjectFromList(&animState.animList, h);
            FreeAnimRecord(L, static_cast<vcAnim*>(h));
        });
}

void FreeAllAnims(vcState* L) {
    // Streams still open are completed, so their files are whole.
    FinishAllAnimStreams();
    while (vcObjectHeader* h = TakeFirstObject(&animState.animList)) FreeAnimRecord(L, static_cast<vcAnim*>(h));
}

// Can be called again after an error: converted frames have a null pending entry and are skipped,
// and the others still have their open decoder.
vcErrorCode RealizeAnimFrames() {
    for (vcObjectHeader* h = animState.animList.head; h; h = h->next) {
        auto* a = static_cast<vcAnim*>(h);
        // A disk anim needs its decoder for as long as it lives, so it must not reach the close
        // below.
        if (a->fromDisk) continue;
        for (int32_t i = 0; a->pendingFrames && i < a->frameCount; ++i) {
            if (!a->pendingFrames[i]) continue;
            // The results go straight into the anim's arrays, so both must already have an entry
            // for each frame.
            if (vcErrorCode err = CreateBitMapsFromARGB(a->pendingFrames[i], a->transparentColour, a->storedWidth,
                                                        a->storedHeight, a->storedWidth, 0, 0, nullptr,
                                                        &a->bitmaps[i], &a->masks[i], nullptr))
                return err;
            FreeAnimDecoderFrame(a->decoder, a->pendingFrames[i]);
            a->pendingFrames[i] = nullptr;
        }
        CloseAnimDecoder(a->decoder);
        a->decoder = nullptr;
    }
    return 0;
}

namespace {

vcErrorCode AnimFramePictures(vcState* L, vcObjectId id, int32_t frame, vcBitMap** image, vcBitMap** mask,
                              vcBitMap** alpha, int32_t* width, int32_t* height, void**) {
    vcAnim* a;
    // Layers may be the last users of an anim, so deferred ones must be found too.
    if (vcErrorCode err = FindAnimById(L, id, &a, FIND_DEFERRED)) return err;
    vcBitMap *b = nullptr, *m = nullptr, *al = nullptr;
    if (vcErrorCode err = GetAnimFrameBitmaps(a, frame, 0, 0, &b, &m, &al)) return err;
    *image = b;
    *mask = m;
    *alpha = al;
    *width = b->width;
    *height = b->height;
    return 0;
}

vcErrorCode SelectAnimFrame(vcState* L, vcObjectId id, uint32_t, int32_t frame, vcSelectedImage* out) {
    vcAnim* a;
    if (vcErrorCode err = FindAnimById(L, id, &a, 0)) return err;
    if (a->fromDisk) return ERR_ANIMDISK;
    // Scripts count frames from 1: frame 3 uses array entry 2, and 0 is refused.
    if (frame < 1 || frame > a->frameCount) return ERR_ANIMFRAME;
    const int32_t f = frame - 1;
    *out = {a, a->bitmaps[f], a->masks ? a->masks[f] : nullptr, a->alphas ? a->alphas[f] : nullptr, a->width,
            a->height, 0};
    return 0;
}

vcErrorCode AnimPlaneSlots(vcState* L, vcDisplay*, vcBGPic* target, vcPlaneSlots* s) {
    vcAnim* a;
    // Drawing into the planes changes the anim, hence FIND_MODIFY: layers that show it get their
    // copy first, and a playing anim is refused.
    if (vcErrorCode err = FindAnimById(L, GetObjectHeaderId(target), &a, FIND_MODIFY)) return err;
    const int32_t f = int32_t(target->selectedFrame) - 1;
    // The slots are addresses inside the mask and alpha arrays, so both arrays must exist. What is
    // written through them changes the anim's own entries.
    if (f < 0 || f >= a->frameCount || !a->masks || !a->alphas) return ERR_ANIMFRAME;
    *s = {&a->masks[f], &a->alphas[f], a->bitmaps[f], a->width, a->height};
    return 0;
}

// Layers show anim frames, and selections draw into them, through these
// from start-up on.
[[maybe_unused]] const bool kSources =
    (*GetAnimLayerSource() = {.pictures = AnimFramePictures,
                              .purgeDeferred = PurgeDeferredAnims,
                              .selectedType = OBJTYPE_ANIM,
                              .findShown = FindShownAnimFrame,
                              .addShownLayer = AddShownAnimLayer},
     *GetAnimOutputSource() = {SelectAnimFrame, AnimPlaneSlots, nullptr}, true);

}  // namespace
