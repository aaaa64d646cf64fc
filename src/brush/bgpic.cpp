/*
 * Keeps the background pictures in one linked list and governs their lifetime. A record holds
 * three triples of colour bitmap, mask and alpha channel (base, scaled and current) that may share
 * pointers, so the freeing helpers compare before they free. AddBGPic links a new record,
 * FindBGPicById finds it by id, and DeleteBGPic removes it or, while a display shows it, only
 * marks it. InitBGPicRecord points all three triples at the same bitmaps, which
 * ReplaceBGPicBitMaps uses to change the picture of a live record.
 */
#include "brush/bgpic.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/object_data.h"
#include "display/bitmap/bitmap.h"
#include "display/display.h"
#include "platform/memory.h"

vcBGPicState* GetBGPicState() {
    static vcBGPicState state;
    return &state;
}

namespace {

bool ShownByAnyDisplay(const vcBGPic* bgpic) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->bgpic == bgpic) return true;
    return false;
}

// The current display draws into this bgpic off screen: through a brush,
// mask or alpha selection whose pseudo-bgpic selected it, or a bgpic
// selection carrying its id.
bool IsSelectedOutput(vcObjectId id) {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d || !d->selectionBGPic) return false;
    const vcBGPic* pseudo = d->selectionBGPic;
    switch (d->outputKind) {
    case OUTPUTKIND_BRUSH:
    case OUTPUTKIND_MASK:
    case OUTPUTKIND_ALPHA:
        return pseudo->selectedType == OBJTYPE_BGPIC && pseudo->selectedObject &&
               GetObjectHeaderId(static_cast<const vcBGPic*>(pseudo->selectedObject)) == id;
    case OUTPUTKIND_BGPIC: return GetObjectHeaderId(pseudo) == id;
    default: return false;
    }
}

// keep1 and keep2 are the pointers that another step frees; a bitmap equal to either is left to
// that step.
void FreeOnce(vcBitMap* bitmap, vcBitMap* keep1, vcBitMap* keep2, void (*freeFn)(vcBitMap*)) {
    if (bitmap && bitmap != keep1 && bitmap != keep2) freeFn(bitmap);
}

// The work triples, each only where it is not a triple freed elsewhere.
void FreeBGPicWorkBitMaps(vcBGPic* b) {
    FreeOnce(b->scaledBitMap, b->baseBitMap, nullptr, FreeColorBitMap);
    FreeOnce(b->scaledMask, b->baseMask, nullptr, FreeMask);
    FreeOnce(b->scaledAlpha, b->baseAlpha, nullptr, FreeAlphaChannel);
    FreeOnce(b->bitmap, b->baseBitMap, b->scaledBitMap, FreeColorBitMap);
    FreeOnce(b->mask, b->baseMask, b->scaledMask, FreeMask);
    FreeOnce(b->alpha, b->baseAlpha, b->scaledAlpha, FreeAlphaChannel);
    b->scaledBitMap = b->scaledMask = b->scaledAlpha = nullptr;
    b->bitmap = b->mask = b->alpha = nullptr;
}

// The work triples and the base triple.
void FreeBGPicBitMaps(vcBGPic* b) {
    // Has to run before the base triple goes, because it recognises shared bitmaps by the base
    // pointers.
    FreeBGPicWorkBitMaps(b);
    if (b->baseBitMap) FreeColorBitMap(b->baseBitMap);
    if (b->baseMask) FreeMask(b->baseMask);
    if (b->baseAlpha) FreeAlphaChannel(b->baseAlpha);
    b->baseBitMap = b->baseMask = b->baseAlpha = nullptr;
}

// Frees what the record holds but not the record or its list link; both callers take care of
// those.
void FreeBGPicContents(vcState* L, vcBGPic* b) {
    FreeBGPicBitMaps(b);
    FreeHostMem(b->palette);
    b->palette = nullptr;
    if (b->fill.textureBitMap) FreeColorBitMap(b->fill.textureBitMap);
    b->fill.textureBitMap = nullptr;
    FreeObjectDataEntries(L, b->dataList);
    b->dataList = nullptr;
}

void RemoveBGPic(vcState* L, vcBGPic* b) {
    vcBGPicState* s = GetBGPicState();
    UnlinkObjectFromList(&s->bgpicList, b);
    // MakeTextured reads the target's size, so it must not be left pointing at a freed record.
    if (s->currentTarget == b) s->currentTarget = nullptr;
    FreeBGPicContents(L, b);
    FreeHostMem(b);
}

}  // namespace

// With clear 0 only the fields set here change, so fill, palette, source and layers survive, and a
// null id keeps the old one. The three triples end up sharing the same pointers and the three
// sizes are equal.
void InitBGPicRecord(vcBGPic* record, uint32_t selectedType, void* selectedObject, uint32_t frame,
                     const vcObjectId* id, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width,
                     int32_t height, int clear) {
    if (clear) {
        std::memset(static_cast<void*>(record), 0, sizeof *record);
        // The zeroed layer list still needs its tail pointer to refer to the list itself.
        record->layers.tailPred = &record->layers;
    }
    record->type = OBJTYPE_BGPIC;
    if (id) {
        record->idNumber = id->number;
        record->idPointer = id->pointer;
    }
    record->bitmap = record->scaledBitMap = record->baseBitMap = bitmap;
    record->mask = record->scaledMask = record->baseMask = mask;
    record->alpha = record->scaledAlpha = record->baseAlpha = alpha;
    record->width = record->scaledWidth = record->baseWidth = width;
    record->height = record->scaledHeight = record->baseHeight = height;
    record->selectedType = selectedType;
    record->selectedObject = selectedObject;
    record->selectedFrame = frame;
    record->selectionModified = 0;
}

// The old bitmaps are freed first, so none of the new ones may be among them. The current
// selection is passed back in to keep it, though selectionModified is reset.
void ReplaceBGPicBitMaps(vcBGPic* b, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width,
                         int32_t height) {
    FreeBGPicBitMaps(b);
    InitBGPicRecord(b, b->selectedType, b->selectedObject, b->selectedFrame, nullptr, bitmap, mask, alpha, width,
                    height, 0);
    b->rowLength = width;
}

// On success the record holds the bitmaps, palette and source. On ERR_MEM nothing has been taken
// and the caller still has to free them. The fill is copied, including its texture bitmap pointer.
vcErrorCode AddBGPic(vcObjectId id, uint32_t kind, int32_t width, int32_t height, int32_t rowLength,
                     vcImageSource* source, vcBitMap* bitmap, uint32_t* palette, uint32_t keyColor,
                     vcBitMap* mask, vcBitMap* alpha, const vcBGPicFill* fill, vcBGPic** out) {
    auto* b = static_cast<vcBGPic*>(AllocHostMem(sizeof(vcBGPic), 1));
    if (!b) return ERR_MEM;
    // A non-null pointer asks for an automatic id. The record's own address replaces it, which no
    // other live record can share.
    if (id.pointer) id = {0, b};
    InitBGPicRecord(b, 0, nullptr, 0, &id, bitmap, mask, alpha, width, height, 1);
    b->kind = kind;
    b->source = source;
    b->palette = palette;
    b->keyColor = keyColor;
    b->rowLength = rowLength;
    if (fill) b->fill = *fill;
    AppendObjectToList(&GetBGPicState()->bgpicList, b);
    if (out) *out = b;
    return 0;
}

vcErrorCode FindBGPicById(vcState*, vcObjectId id, vcBGPic** out, uint32_t flags) {
    *out = nullptr;
    for (vcObjectHeader* h = GetBGPicState()->bgpicList; h; h = h->next) {
        auto* b = static_cast<vcBGPic*>(h);
        if (GetObjectHeaderId(b) != id) continue;
        if (b->deferredDelete && !(flags & FIND_DEFERRED)) continue;
        // A locked picture is reported as such and not as missing, so DeleteBGPic can tell the two
        // apart.
        if ((flags & FIND_MODIFY) && b->lockCount) return ERR_LOCKEDOBJ;
        *out = b;
        return 0;
    }
    return ObjectNotFound(id, ERR_FINDBGPIC);
}

// With strict 0 a missing picture counts as deleted, which lets commands clear a number before
// they reuse it. A locked picture fails either way.
vcErrorCode DeleteBGPic(vcState* L, vcObjectId id, int strict) {
    if (IsSelectedOutput(id)) return ERR_MODIFYABGPIC;
    vcBGPic* b;
    if (vcErrorCode err = FindBGPicById(L, id, &b, FIND_MODIFY | FIND_NODETACH))
        return strict || err == ERR_LOCKEDOBJ ? err : 0;
    if (!ShownByAnyDisplay(b)) {
        RemoveBGPic(L, b);
        return 0;
    }
    // A shown picture stays until its display lets go; the script's number
    // is free again.
    b->deferredDelete = 1;
    // The id becomes the record's own address, as for an automatic id: picture 5 turns into {0,
    // b}, and a new picture 5 can be added beside it.
    b->idNumber = 0;
    b->idPointer = b;
    return 0;
}

void FreeAllBGPics(vcState* L) {
    vcBGPicState* s = GetBGPicState();
    while (s->bgpicList) {
        auto* b = static_cast<vcBGPic*>(s->bgpicList);
        // The list head moves on before the record is freed, since next lives inside it. Neither
        // locks nor displays are consulted here.
        s->bgpicList = b->next;
        FreeBGPicContents(L, b);
        FreeHostMem(b);
    }
    s->currentTarget = nullptr;
}
