/*
 * Owns the picture records from creation to release, with their bitmaps, layers, entries and user
 * data. A record has a base, a scaled and a current bitmap triple that may point at the same
 * bitmaps, so freeing and copying compare pointers first. Finding a picture to modify it normally
 * gives the layers that show it a copy of the old state. Deletion removes a record at once only
 * when no display, layer or transition uses it; otherwise the record gives up its number and
 * waits, marked, for FreeDeferredBGPics. The list and the current target are shared state, and
 * removal clears the record from both.
 */
#include "scene/bgpic.h"

#include <algorithm>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/layer_redraw.h"
#include "scene/output_selection.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "surface/bitmap.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"

vcBGPicState* GetBGPicState() {
    static vcBGPicState state;
    return &state;
}

bool ShownByAnyDisplay(const vcBGPic* bgpic) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->bgpic == bgpic) return true;
    return false;
}

// The current display draws into this bgpic off screen: through a brush,
// mask or alpha selection whose pseudo-bgpic selected it, or a bgpic
// selection carrying its id.
bool IsBGPicOutputDevice(vcObjectId id) {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return false;
    if (d->outputKind == OUTPUTKIND_BGPIC) {
        const vcBGPic* target = GetBGPicState()->currentTarget;
        return target && GetObjectHeaderId(target) == id;
    }
    return IsSelectedOutputObject(OBJTYPE_BGPIC, id) != 0;
}

namespace {

void FreeOnce(vcBitMap* bitmap, vcBitMap* keep1, vcBitMap* keep2, void (*freeFn)(vcBitMap*)) {
    if (bitmap && bitmap != keep1 && bitmap != keep2) freeFn(bitmap);
}

}  // namespace

// The work triples, each only where it is not a triple freed elsewhere.
void FreeBGPicWorkBitMaps(vcBGPic* b) {
    // The pointers must stay set until all six calls are done, as later calls compare with them.
    // With base B and scaled and current both S, the scaled call frees S and the current call
    // skips it because it still equals scaledBitMap. The base triple is untouched, but the record
    // has no current bitmap until the caller sets one.
    FreeOnce(b->scaledBitMap, b->baseBitMap, nullptr, FreeColorBitMap);
    FreeOnce(b->scaledMask, b->baseMask, nullptr, FreeMask);
    FreeOnce(b->scaledAlpha, b->baseAlpha, nullptr, FreeAlphaChannel);
    FreeOnce(b->bitmap, b->baseBitMap, b->scaledBitMap, FreeColorBitMap);
    FreeOnce(b->mask, b->baseMask, b->scaledMask, FreeMask);
    FreeOnce(b->alpha, b->baseAlpha, b->scaledAlpha, FreeAlphaChannel);
    b->scaledBitMap = b->scaledMask = b->scaledAlpha = nullptr;
    b->bitmap = b->mask = b->alpha = nullptr;
}

void DropClipRegionBeyond(vcBGPic* b) {
    const vcClipRegion* r = b->clipRegion;
    // The sums are made in 64 bits so that a far region cannot wrap and seem to fit. In a picture
    // 100 wide, a region at x 80 with width 20 ends at 100 and stays; at x 90 it ends at 110 and
    // is dropped.
    if (!r || (int64_t(r->x) + r->width <= b->width && int64_t(r->y) + r->height <= b->height)) return;
    b->clipRegion = nullptr;
    // As SetClipRegion(#NONE) leaves the drawing limits of the target.
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    // The limits belong to the display, not the picture: the active ones while this picture is the
    // target, the saved ones while the display's own picture is set aside by a selection. In other
    // cases they describe another picture and are left alone.
    int32_t* limits = nullptr;
    if (d && GetBGPicState()->currentTarget == b)
        limits = d->drawLimits;
    else if (d && d->bgpic == b && d->drawStateSaved)
        limits = d->savedDrawLimits;
    if (!limits) return;
    ResetDrawLimits(limits, b->width);
}

namespace {

// The work triples and the base triple.
void FreeBGPicBitMaps(vcBGPic* b) {
    FreeBGPicWorkBitMaps(b);
    if (b->baseBitMap) FreeColorBitMap(b->baseBitMap);
    if (b->baseMask) FreeMask(b->baseMask);
    if (b->baseAlpha) FreeAlphaChannel(b->baseAlpha);
    b->baseBitMap = b->baseMask = b->baseAlpha = nullptr;
}

// With purge the layers' deferred objects that no layer shows any more go
// too (which may free further bgpics of the list).
void FreeBGPicContents(vcState* L, vcBGPic* b, int purge) {
    if (auto freeButtons = GetSceneServices()->freeBGPicButtons) freeButtons(L, b);
    FreeDisplayLayers(L, b, purge, 1);
    // Gives back this record's share of the source; a copy made by DuplicateBGPic has taken its
    // own with retain.
    if (b->source && GetImageSourceOps()->release) GetImageSourceOps()->release(b->source);
    b->source = nullptr;
    FreeBGPicBitMaps(b);
    FreeHostMem(b->palette);
    b->palette = nullptr;
    if (b->fill.textureBitMap) FreeColorBitMap(b->fill.textureBitMap);
    b->fill.textureBitMap = nullptr;
    FreeScreenEntries(b);
    FreeObjectDataEntries(L, b->dataList);
    b->dataList = nullptr;
}

void RemoveBGPic(vcState* L, vcBGPic* b) {
    vcBGPicState* s = GetBGPicState();
    // Unlinked before its contents go, because purging the layers' objects can remove further
    // pictures, and a walk of the list must not meet a half-freed record.
    UnlinkObjectFromList(&s->bgpicList, b);
    if (s->currentTarget == b) s->currentTarget = nullptr;
    FreeBGPicContents(L, b, 1);
    FreeHostMem(b);
}

// The copy maker of detaching.
vcErrorCode DuplicateForLayers(vcState* L, void* object, vcObjectId* newId, void** copy) {
    vcBGPic* made = nullptr;
    vcErrorCode err = DuplicateBGPic(L, static_cast<vcBGPic*>(object), newId, &made);
    *copy = made;
    return err;
}

// Copies of a triple at a size; nothing survives a failure.
vcErrorCode CopyTriple(vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h, vcBitMap** outB,
                       vcBitMap** outM, vcBitMap** outA) {
    *outB = *outM = *outA = nullptr;
    // A picture without a colour bitmap, such as one not reloaded yet, copies successfully as
    // three null pointers.
    if (!b) return 0;
    return CopyBitMapArea(b, m, a, 0, 0, w, h, 0, 0, nullptr, nullptr, outB, outM, outA);
}

void FreeTriple(vcBitMap* b, vcBitMap* m, vcBitMap* a) {
    if (b) FreeColorBitMap(b);
    if (m) FreeMask(m);
    if (a) FreeAlphaChannel(a);
}

}  // namespace

void InitBGPicRecord(vcBGPic* record, uint32_t selectedType, void* selectedObject, uint32_t frame,
                     const vcObjectId* id, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width,
                     int32_t height, int clear) {
    // Clearing drops the pointers in the record without freeing what they own, so a live record
    // must be passed with clear 0, as ReloadBGPics does.
    if (clear) {
        std::memset(static_cast<void*>(record), 0, sizeof *record);
        // A fresh list, where a freed or reused picture's may have been.
        ScreenEntriesChanged();
    }
    record->type = OBJTYPE_BGPIC;
    // Without an id the record keeps the one it has.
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

vcErrorCode AddBGPic(vcObjectId id, uint32_t kind, int32_t width, int32_t height, int32_t rowLength,
                     vcImageSource* source, vcBitMap* bitmap, uint32_t* palette, uint32_t keyColor,
                     vcBitMap* mask, vcBitMap* alpha, const vcBGPicFill* fill, vcBGPic** out) {
    auto* b = static_cast<vcBGPic*>(AllocHostMem(sizeof(vcBGPic), 1));
    if (!b) return ERR_MEM;
    // The automatic id is the record's own address, unique while the record exists, and so it can
    // be made only after the allocation.
    if (id.pointer) id = {0, b};
    InitBGPicRecord(b, 0, nullptr, 0, &id, bitmap, mask, alpha, width, height, 1);
    b->kind = kind;
    b->source = source;
    b->palette = palette;
    b->keyColor = keyColor;
    b->rowLength = rowLength;
    // A shallow copy: textureBitMap is still the caller's pointer, and the record will free it.
    // DuplicateBGPic therefore puts its own texture there afterwards.
    if (fill) b->fill = *fill;
    AppendObjectToList(&GetBGPicState()->bgpicList, b);
    if (out) *out = b;
    return 0;
}

vcErrorCode FindBGPicById(vcState* L, vcObjectId id, vcBGPic** out, uint32_t flags) {
    *out = nullptr;
    // A record marked for deferred deletion is passed over as if it were gone, unless the caller
    // asks for it with FIND_DEFERRED.
    auto* b = static_cast<vcBGPic*>(FindObjectInListIf(&GetBGPicState()->bgpicList, id, [&](vcObjectHeader* h) {
        return !static_cast<vcBGPic*>(h)->deferredDelete || (flags & FIND_DEFERRED);
    }));
    if (!b) return ObjectNotFound(id, ERR_FINDBGPIC);
    if ((flags & FIND_MODIFY) && b->lockCount) return ERR_LOCKEDOBJ;
    // The caller is about to change the picture, so layers showing it are moved to a copy first
    // and keep their look. A failed copy fails the find, and out stays null.
    if ((flags & FIND_MODIFY) && !(flags & FIND_NODETACH)) {
        void* copy = nullptr;
        if (vcErrorCode err = DetachObjectFromLayers(L, OBJTYPE_BGPICPART, id, DuplicateForLayers, b, &copy))
            return err;
        // Only layers refer to the copy. Marked this way, it is removed by FreeDeferredBGPics once
        // they let go, and scripts do not find it.
        if (copy) static_cast<vcBGPic*>(copy)->deferredDelete = 1;
    }
    *out = b;
    return 0;
}

vcErrorCode DeleteBGPic(vcState* L, vcObjectId id, int strict) {
    if (IsBGPicOutputDevice(id)) return ERR_MODIFYABGPIC;
    vcBGPic* b;
    // FIND_MODIFY brings the lock check, while FIND_NODETACH avoids a copy, since the pixels do
    // not change. A locked picture is reported even when strict is 0.
    if (vcErrorCode err = FindBGPicById(L, id, &b, FIND_MODIFY | FIND_NODETACH))
        return strict || err == ERR_LOCKEDOBJ ? err : 0;
    // Must run before the id changes below, while the layers can still be found by the old one;
    // from here on they refer to the record itself.
    const bool usedByLayers = RepointLayerReferences(OBJTYPE_BGPICPART, id, b);
    if (!usedByLayers && !ShownByAnyDisplay(b) && !IsPictureUsedByAsyncDraw(b)) {
        RemoveBGPic(L, b);
        return 0;
    }
    // A shown picture, one layers show or one a running transition draws
    // stays until they let go; the script's number is free again.
    b->deferredDelete = 1;
    // After deleting picture 5 that is still shown, the record is listed as {0, b}, and a new
    // picture can be added as 5 beside it.
    SetListedObjectId(&GetBGPicState()->bgpicList, b, {0, b});
    return 0;
}

void FreeDeferredBGPics(vcState* L) {
    // Removing one record can remove others: start from the head each time.
    for (bool removed = true; removed;) {
        removed = false;
        for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next) {
            auto* b = static_cast<vcBGPic*>(h);
            // The same users that made DeleteBGPic defer. The layers are searched with the
            // record's present id, because the script's number may already name another picture.
            if (!b->deferredDelete || ShownByAnyDisplay(b) || IsPictureUsedByAsyncDraw(b) ||
                FindLayerUsingObject(OBJTYPE_BGPICPART, GetObjectHeaderId(b), nullptr, nullptr, nullptr))
                continue;
            RemoveBGPic(L, b);
            removed = true;
            // The removal may have freed the next record as well as h, so this walk cannot go on.
            // The outer loop ends after a full pass that removes nothing.
            break;
        }
    }
}

void FreeAllBGPics(vcState* L) {
    vcBGPicState* s = GetBGPicState();
    while (vcObjectHeader* h = TakeFirstObject(&s->bgpicList)) {
        auto* b = static_cast<vcBGPic*>(h);
        // Purging is left out, as this loop empties the whole list anyway.
        FreeBGPicContents(L, b, 0);
        FreeHostMem(b);
    }
    s->currentTarget = nullptr;
}

vcErrorCode DuplicateBGPic(vcState* L, const vcBGPic* src, vcObjectId* newId, vcBGPic** out) {
    uint32_t* palette = nullptr;
    if (src->palette) {
        if (!(palette = static_cast<uint32_t*>(AllocHostMem(256 * sizeof(uint32_t), 0)))) return ERR_MEM;
        std::memcpy(palette, src->palette, 256 * sizeof(uint32_t));
    }
    // Every copy is made before the new record exists, so a failure has only these locals to free
    // and the list never holds a half-filled picture.
    vcBitMap *base[3] = {}, *scaled[3] = {}, *current[3] = {};
    vcBitMap* texture = nullptr;
    vcObjectDataEntry* data = nullptr;
    auto fail = [&](vcErrorCode err) {
        FreeHostMem(palette);
        FreeTriple(base[0], base[1], base[2]);
        FreeTriple(scaled[0], scaled[1], scaled[2]);
        FreeTriple(current[0], current[1], current[2]);
        if (texture) FreeColorBitMap(texture);
        FreeObjectDataEntries(L, data);
        return err;
    };
    // The colour bitmaps tell which triples are separate. With base A and scaled and current both
    // B, ownScaled is true and ownCurrent false: A and B are copied once each, and the new current
    // triple points at the copy of B.
    const bool ownScaled = src->scaledBitMap != src->baseBitMap;
    const bool ownCurrent = src->bitmap != src->baseBitMap && src->bitmap != src->scaledBitMap;
    vcErrorCode err = CopyTriple(src->baseBitMap, src->baseMask, src->baseAlpha, src->baseWidth, src->baseHeight,
                                 &base[0], &base[1], &base[2]);
    if (!err && ownScaled)
        err = CopyTriple(src->scaledBitMap, src->scaledMask, src->scaledAlpha, src->scaledWidth, src->scaledHeight,
                         &scaled[0], &scaled[1], &scaled[2]);
    if (!err && ownCurrent)
        err = CopyTriple(src->bitmap, src->mask, src->alpha, src->width, src->height, &current[0], &current[1],
                         &current[2]);
    if (!err && src->fill.type == FILLTEXTURE && src->fill.textureBitMap)
        err = CopyBitMapArea(src->fill.textureBitMap, nullptr, nullptr, 0, 0, src->fill.textureWidth,
                             src->fill.textureHeight, 0, 0, nullptr, nullptr, &texture, nullptr, nullptr);
    if (!err) err = CopyObjectDataEntries(L, src->dataList, &data);
    if (err) return fail(err);
    vcBGPic* b = nullptr;
    // The new record starts with the base copies in all three triples; separate scaled and current
    // ones replace them below. If this fails nothing was taken over, so fail can still free
    // everything.
    if ((err = AddBGPic(*newId, src->kind, src->baseWidth, src->baseHeight, src->baseWidth, src->source, base[0],
                        palette, src->keyColor, base[1], base[2], &src->fill, &b)))
        return fail(err);
    *newId = GetObjectHeaderId(b);
    b->dataList = data;
    b->loader = src->loader;
    // Both records now use one source and each will release it, so the copy needs its own share.
    // It is taken only after AddBGPic succeeded, as fail does not give one back.
    if (b->source && GetImageSourceOps()->retain) GetImageSourceOps()->retain(b->source);
    // Replaces the source's texture pointer that came with the fill. Otherwise both records would
    // free the same bitmap.
    b->fill.textureBitMap = texture;
    if (ownScaled) {
        b->scaledBitMap = scaled[0];
        b->scaledMask = scaled[1];
        b->scaledAlpha = scaled[2];
        b->scaledWidth = src->scaledWidth;
        b->scaledHeight = src->scaledHeight;
        if (!ownCurrent) {
            b->bitmap = scaled[0];
            b->mask = scaled[1];
            b->alpha = scaled[2];
            b->width = src->scaledWidth;
            b->height = src->scaledHeight;
        }
    }
    if (ownCurrent) {
        b->bitmap = current[0];
        b->mask = current[1];
        b->alpha = current[2];
        b->width = src->width;
        b->height = src->height;
    }
    if (out) *out = b;
    return 0;
}

int CountAllLayers() {
    int n = 0;
    // Pictures waiting for deferred deletion are still listed, so their layers count too.
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next) n += CountLayers(static_cast<vcBGPic*>(h));
    return n;
}

namespace {

// Entries of the bgpic that clip with the region lose it; the area they
// cover is redrawn on every display that shows the bgpic.
void ReleaseClipRegionOfEntries(vcState* L, vcBGPic* bgpic, const vcClipRegion* region, int redraw) {
    // The box starts inside out, so the first entry within this range sets all four edges. The far
    // edges are inclusive: entries at x 10 with width 20 and x 50 with width 5 give x1 10 and x2
    // 54, and 54 - 10 + 1 redraws 45 columns.
    int64_t x1 = 10000, y1 = 10000, x2 = -10000, y2 = -10000;
    bool changed = false;
    for (vcScreenEntry* e = bgpic->screenEntries; e; e = e->next) {
        if (e->clipRegion != region) continue;
        e->clipRegion = nullptr;
        x1 = std::min<int64_t>(x1, e->x);
        y1 = std::min<int64_t>(y1, e->y);
        x2 = std::max<int64_t>(x2, int64_t(e->x) + e->width - 1);
        y2 = std::max<int64_t>(y2, int64_t(e->y) + e->height - 1);
        changed = true;
    }
    // One redraw of the joint box follows the loop, when every entry has let go, so none is drawn
    // with the old region.
    if (!changed || !redraw) return;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->bgpic == bgpic)
            RedrawDisplayRectOn(L, d, int32_t(x1), int32_t(y1), int32_t(x2 - x1 + 1), int32_t(y2 - y1 + 1));
}

void ReleaseClipRegionOfTarget(vcBGPic* target, const vcClipRegion* region) {
    if (target && target->clipRegion == region) target->clipRegion = nullptr;
}

}  // namespace

void ReleaseClipRegion(vcState* L, const vcClipRegion* region, int redraw) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        ReleaseClipRegionOfTarget(d->selectionBGPic, region);
        ReleaseClipRegionOfTarget(d->doubleBufferBGPic, region);
        ReleaseClipRegionOfTarget(d->bgpic, region);
        // An entry released here no longer matches in the list walk below, so its area is not
        // redrawn a second time.
        if (d->bgpic) ReleaseClipRegionOfEntries(L, d->bgpic, region, redraw);
    }
    ReleaseClipRegionOfTarget(GetBGPicState()->currentTarget, region);
    // Reaches the pictures no display shows. Their entries let go as well, but no display matches
    // and nothing is redrawn.
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next) {
        auto* bgpic = static_cast<vcBGPic*>(h);
        ReleaseClipRegionOfTarget(bgpic, region);
        ReleaseClipRegionOfEntries(L, bgpic, region, redraw);
    }
}
