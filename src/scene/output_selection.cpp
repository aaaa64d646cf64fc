/*
 * Redirects a display's drawing from the window into an object's pictures or a bgpic's layers, and
 * brings that object up to date afterwards. SelectOutputTarget describes the object in the
 * display's selectionBGPic record and makes it the current target, PrepareOutputTarget creates a
 * missing plane and marks the record modified, and EndOutputSelection commits only a marked
 * record. SelectBGPicLayers works on the bgpic itself: changed areas collect in pendingRects and
 * are redrawn when the selection ends. Bgpics are handled here, other objects through the tables
 * at the top. The display's output fields and the global currentTarget must change together.
 */
#include "scene/output_selection.h"

#include <initializer_list>

#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// At four int32_t each, 1024 rectangles take 16 KB, allocated when a display first needs a list.
constexpr int32_t RECTLIST_CAPACITY = 1024;

// An active double buffer also uses OUTPUTKIND_BRUSH, so callers must tell it apart by
// doubleBufferActive or doubleBufferBGPic.
bool IsPictureOutput(uint32_t kind) {
    return kind == OUTPUTKIND_BRUSH || kind == OUTPUTKIND_MASK || kind == OUTPUTKIND_ALPHA;
}

vcDisplay* CurrentDisplay() { return GetDisplayListState()->currentDisplay; }

// There is one currentTarget for all displays and it goes with the current one, so ending a
// selection on another display must leave it alone.
void SetTargetIfCurrent(vcDisplay* display, vcBGPic* target) {
    if (CurrentDisplay() == display) GetBGPicState()->currentTarget = target;
}

// The combo blend words the blitter reads: set only by a SELMODE_COMBO
// selection, cleared by every other output.
void SetComboMode(int inUse, int32_t combo) {
    vcBitMapOutputState* s = GetBitMapOutputState();
    s->maskAndAlphaInUse = inUse ? 1 : 0;
    s->alphaMode = inUse ? uint32_t(combo) : 0;
}

// A missing select or planeSlots entry makes the operation fail with ERR_WRONGUSAGE, while a
// missing commit entry means there is nothing to commit and counts as success.
vcOutputSource brushOutputs, animOutputs, layerOutputs;

// The table of an object kind, or null.
const vcOutputSource* OutputSourceOf(uint32_t objectKind) {
    switch (objectKind) {
    case OBJTYPE_BRUSH: return &brushOutputs;
    case OBJTYPE_ANIM: return &animOutputs;
    case OBJTYPE_LAYER: return &layerOutputs;
    default: return nullptr;
    }
}

vcErrorCode FindSelectedImage(vcState* L, uint32_t objectKind, vcObjectId id, uint32_t outputKind, int32_t frame,
                              vcSelectedImage* out) {
    if (objectKind == OBJTYPE_BGPIC) {
        vcBGPic* b;
        if (vcErrorCode err = FindBGPicById(L, id, &b, 0)) return err;
        // Vector bgpics and those on any display are refused; a shown one is drawn into through
        // SelectBGPicLayers instead.
        if (b->kind == BGPICKIND_VECTOR) return ERR_BGPICTYPE;
        if (ShownByAnyDisplay(b)) return ERR_SELECTBGPIC2;
        // Cleared as soon as the bgpic is selected, even if nothing is drawn into it later.
        b->fill.pureFill = 0;
        *out = {b, b->baseBitMap, b->baseMask, b->baseAlpha, b->baseWidth, b->baseHeight, 0};
        return 0;
    }
    const vcOutputSource* source = OutputSourceOf(objectKind);
    if (!source || !source->select) return ERR_WRONGUSAGE;
    return source->select(L, id, outputKind, frame, out);
}

// The words where the selected object keeps its mask and alpha channel,
// found the way a modification finds it.
vcErrorCode FindPlaneSlots(vcState* L, vcDisplay* display, vcBGPic* target, vcPlaneSlots* s) {
    // The slots are addresses inside the object, so the caller can replace a plane in place. The
    // record carries the id of the selected object in its own header, which is what the lookup
    // uses here.
    if (target->selectedType == OBJTYPE_BGPIC) {
        vcBGPic* b;
        if (vcErrorCode err = FindBGPicById(L, GetObjectHeaderId(target), &b, FIND_MODIFY)) return err;
        *s = {&b->baseMask, &b->baseAlpha, b->baseBitMap, b->baseWidth, b->baseHeight};
        return 0;
    }
    const vcOutputSource* source = OutputSourceOf(target->selectedType);
    if (!source || !source->planeSlots) return ERR_WRONGUSAGE;
    return source->planeSlots(L, display, target, s);
}

// A bgpic's scaled and current pictures must not keep a plane that the
// base triple just dropped.
void ForgetDroppedPlane(vcBGPic* target, vcBitMap* dropped) {
    // selectedObject is a vcBGPic only for this type, so the cast below depends on this test. The
    // function clears pointers and frees nothing; the caller frees the plane afterwards.
    if (target->selectedType != OBJTYPE_BGPIC || !dropped) return;
    auto* b = static_cast<vcBGPic*>(target->selectedObject);
    for (vcBitMap** p : {&b->scaledMask, &b->scaledAlpha, &b->mask, &b->alpha})
        if (*p == dropped) *p = nullptr;
}

void FreeTriple(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha) {
    if (bitmap) FreeColorBitMap(bitmap);
    if (mask) FreeMask(mask);
    if (alpha) FreeAlphaChannel(alpha);
}

// A triple with a bitmap of its own is made again from the base triple at
// its size; the old one is freed.
vcErrorCode RescaleFromBase(const vcBGPic* b, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha, int32_t width,
                            int32_t height) {
    vcBitMap *bm = nullptr, *m = nullptr, *a = nullptr;
    if (int32_t err = ScaleBitMap(b->baseBitMap, b->baseMask, b->baseAlpha, 0, 0, nullptr, b->baseWidth,
                                  b->baseHeight, width, height, 0, nullptr, &bm, &m, &a))
        return err;
    if (!bm) return ERR_BITMAP;
    // The old pictures are freed only once the new ones exist, so a failed scaling leaves the
    // triple as it was.
    FreeTriple(*bitmap, *mask, *alpha);
    *bitmap = bm;
    *mask = m;
    *alpha = a;
    return 0;
}

// The scaled and current pictures of a bgpic drawn into follow its base.
vcErrorCode CommitBGPic(vcBGPic* b) {
    // Rescaling frees and replaces scaledBitMap, so its old address is kept to recognise a current
    // picture that shared it. With base A and both scaled and current at B, scaled becomes C, and
    // the comparison with B below moves current to C too; otherwise current would point at freed
    // memory.
    vcBitMap* const oldScaled = b->scaledBitMap;
    // A shared bitmap needs no scaling, but its planes may have been created or dropped by the
    // drawing, so they are copied over again.
    if (b->scaledBitMap == b->baseBitMap) {
        b->scaledMask = b->baseMask;
        b->scaledAlpha = b->baseAlpha;
    } else if (b->scaledBitMap) {
        if (vcErrorCode err = RescaleFromBase(b, &b->scaledBitMap, &b->scaledMask, &b->scaledAlpha, b->scaledWidth,
                                              b->scaledHeight))
            return err;
    }
    if (b->bitmap == b->baseBitMap) {
        b->mask = b->baseMask;
        b->alpha = b->baseAlpha;
    } else if (b->bitmap == oldScaled) {
        b->bitmap = b->scaledBitMap;
        b->mask = b->scaledMask;
        b->alpha = b->scaledAlpha;
    } else if (b->bitmap) {
        // A current picture of its own is made from the base, not from the scaled picture, so it
        // is scaled only once.
        return RescaleFromBase(b, &b->bitmap, &b->mask, &b->alpha, b->width, b->height);
    }
    return 0;
}

// What ending a colour, mask or alpha selection commits for its object.
// The record forgets the object, which may go once the selection ended.
vcErrorCode CommitSelection(vcState* L, vcDisplay* display, vcBGPic* target, int planeDrawn) {
    void* object = target->selectedObject;
    target->selectedObject = nullptr;
    if (!target->selectionModified) return 0;
    // Cleared before the commit runs, so a commit that fails is not tried again by a later end of
    // the selection.
    target->selectionModified = 0;
    if (target->selectedType == OBJTYPE_BGPIC) return CommitBGPic(static_cast<vcBGPic*>(object));
    const vcOutputSource* source = OutputSourceOf(target->selectedType);
    return source && source->commit ? source->commit(L, display, object, int32_t(target->selectedFrame), planeDrawn)
                                    : 0;
}

}  // namespace

int IsSelectedOutputObject(uint32_t objectType, vcObjectId id) {
    const vcDisplay* d = CurrentDisplay();
    // Under double buffering the output is the back buffer.
    if (!d || !d->selectionBGPic || !IsPictureOutput(d->outputKind) || d->doubleBufferActive) return 0;
    const vcBGPic* pseudo = d->selectionBGPic;
    // The record stays allocated after a selection ends; CommitSelection clears selectedObject,
    // which is how a finished selection is told from a live one.
    return pseudo->selectedType == objectType && pseudo->selectedObject &&
           GetObjectHeaderId(static_cast<const vcObjectHeader*>(pseudo->selectedObject)) == id;
}

void FreeDisplayOutputRecords(vcDisplay* d) {
    // Whatever still draws through the current target must not find the
    // freed records there.
    vcBGPicState* bgpics = GetBGPicState();
    if (bgpics->currentTarget &&
        (bgpics->currentTarget == d->selectionBGPic || bgpics->currentTarget == d->doubleBufferBGPic))
        bgpics->currentTarget = nullptr;
    // Only the records are freed: the pictures they point at are borrowed from the selected object
    // or the display.
    FreeHostMem(d->selectionBGPic);
    FreeHostMem(d->doubleBufferBGPic);
    d->selectionBGPic = d->doubleBufferBGPic = nullptr;
    // The list's contents have to go before the structure that points at them.
    if (d->pendingRects) FreeRectList(d->pendingRects);
    FreeHostMem(d->pendingRects);
    d->pendingRects = nullptr;
}

// The list is created once and then reused. It is attached to the display only when both
// allocations succeeded, so pendingRects is either null or complete.
vcErrorCode EnsureDisplayRectList(vcDisplay* d, int empty) {
    if (!d->pendingRects) {
        auto* list = static_cast<vcRectList*>(AllocHostMem(sizeof(vcRectList), 1));
        if (!list) return ERR_MEM;
        list->rects = static_cast<int32_t(*)[4]>(AllocHostMem(sizeof(int32_t[4]) * RECTLIST_CAPACITY, 0));
        if (!list->rects) {
            FreeHostMem(list);
            return ERR_MEM;
        }
        list->capacity = RECTLIST_CAPACITY;
        d->pendingRects = list;
    }
    if (empty) {
        // Both are reset together, since either one left from an earlier selection would cause
        // redrawing that the new one did not ask for.
        d->pendingRects->count = 0;
        d->fullRefreshPending = 0;
    }
    return 0;
}

void AddPendingRect(vcDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Once a full refresh is pending it covers any further rectangle, so nothing more is recorded.
    if (width <= 0 || height <= 0 || d->fullRefreshPending) return;
    if (EnsureDisplayRectList(d, 0)) {
        d->fullRefreshPending = 1;
        return;
    }
    // A count that did not grow is taken to mean the rectangle was not stored, and the whole
    // picture is redrawn rather than losing a change.
    const int32_t before = d->pendingRects->count;
    AddRectToList(d->pendingRects, x, y, width, height, 1);
    if (d->pendingRects->count == before) d->fullRefreshPending = 1;
}

vcErrorCode SelectOutputTarget(vcState* L, uint32_t objectKind, vcObjectId id, uint32_t outputKind, int32_t frame,
                               int32_t mode, int32_t combo) {
    vcDisplay* d = CurrentDisplay();
    if (!d) return ERR_WRONGUSAGE;
    vcBGPicState* bgpics = GetBGPicState();
    vcBGPic* pseudo = d->selectionBGPic;
    // Selecting the same object, plane and frame again keeps the selection going without a commit.
    // The record outlives its selection, so outputKind and currentTarget must also show that it is
    // still in use.
    if (d->outputKind == outputKind && pseudo && bgpics->currentTarget == pseudo && pseudo->selectedType == objectKind &&
        int32_t(pseudo->selectedFrame) == frame && GetObjectHeaderId(pseudo) == id)
        return 0;
    // The earlier object is committed before the new lookup. An active double buffer is not a
    // selection to end; it is suspended further down. If one is already suspended, this call
    // brings it back first.
    if (d->outputKind != OUTPUTKIND_DISPLAY && !d->doubleBufferActive)
        if (vcErrorCode err = EndOutputSelection(L, d, 0)) return err;

    vcSelectedImage image;
    // The lookup comes before any output field is changed, so an unknown object leaves the display
    // drawing to the window or back buffer.
    if (vcErrorCode err = FindSelectedImage(L, objectKind, id, outputKind, frame, &image)) return err;
    if (!pseudo) {
        pseudo = static_cast<vcBGPic*>(AllocHostMem(sizeof(vcBGPic), 1));
        if (!pseudo) return ERR_MEM;
        d->selectionBGPic = pseudo;
    }
    // The record borrows the object's pictures. Type, frame and id are kept for the repeat test
    // above and for finding the object again in FindPlaneSlots.
    InitBGPicRecord(pseudo, objectKind, image.object, uint32_t(frame), &id, image.bitmap, image.mask, image.alpha,
                    image.width, image.height, 1);
    bgpics->currentTarget = pseudo;
    // Paired with RestoreDisplayDrawState in EndOutputSelection.
    SaveDisplayDrawState(d, int(outputKind), image.width);

    d->outputIsVideo = image.video;
    d->outputKind = outputKind;
    // The hardware flag is cleared for the time of the selection, so its value is saved for
    // EndOutputSelection to put back.
    if (d->doubleBufferActive) {
        d->doubleBufferSuspended = 1;
        d->savedHardwareDoubleBuffer = d->hardwareDoubleBuffer;
        d->hardwareDoubleBuffer = 0;
        d->doubleBufferActive = 0;
    }
    d->outputBitMap = d->outputMask = d->outputAlpha = nullptr;
    SetComboMode(0, 0);
    switch (outputKind) {
    case OUTPUTKIND_MASK:
        // A video has its mask or alpha output drawn into its bitmap. For other objects the plane
        // may still be null here; PrepareOutputTarget creates it and sets the output again.
        if (image.video) d->outputBitMap = image.bitmap;
        else d->outputMask = image.mask;
        break;
    case OUTPUTKIND_ALPHA:
        if (image.video) d->outputBitMap = image.bitmap;
        else d->outputAlpha = image.alpha;
        break;
    default:
        d->outputBitMap = image.bitmap;
        // Only a combo selection exposes all three planes at once; a plain one leaves the mask and
        // alpha outputs null.
        if (mode == SELMODE_COMBO) {
            SetComboMode(1, combo);
            d->outputMask = image.mask;
            d->outputAlpha = image.alpha;
        }
        break;
    }
    return 0;
}

vcErrorCode SelectBGPicLayers(vcState* L, vcBGPic* bgpic) {
    vcDisplay* d = CurrentDisplay();
    if (!d) return ERR_WRONGUSAGE;
    if (!bgpic) bgpic = d->bgpic;
    if (!bgpic) return ERR_FINDBGPIC;
    vcBGPicState* bgpics = GetBGPicState();
    // Returning here keeps the areas queued so far, which the emptying below would discard.
    if (d->outputKind == OUTPUTKIND_BGPIC && bgpics->currentTarget == bgpic) return 0;
    if (d->outputKind != OUTPUTKIND_DISPLAY && !d->doubleBufferActive)
        if (vcErrorCode err = EndOutputSelection(L, d, 0)) return err;
    if (!d->layersOn) return ERR_NOLAYERS;
    // The display's own picture or one that no display shows is accepted; one shown only elsewhere
    // is refused.
    if (bgpic != d->bgpic && ShownByAnyDisplay(bgpic)) return ERR_SELECTBGPIC;
    if (vcErrorCode err = EnsureDisplayRectList(d, 1)) return err;
    d->outputBitMap = d->outputMask = d->outputAlpha = nullptr;
    SetComboMode(0, 0);
    SaveDisplayDrawState(d, OUTPUTKIND_BGPIC, bgpic->width);
    // The target is the bgpic itself, not the selectionBGPic record, and the output bitmaps stay
    // null.
    bgpics->currentTarget = bgpic;
    d->outputKind = OUTPUTKIND_BGPIC;
    return 0;
}

vcErrorCode PrepareOutputTarget(vcState* L) {
    vcDisplay* d = CurrentDisplay();
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!d || !target) return ERR_WRONGUSAGE;
    // The back buffer is not a script object, so it has no plane slots to look up and nothing to
    // commit.
    if (target == d->doubleBufferBGPic) return 0;
    vcPlaneSlots s;
    if (vcErrorCode err = FindPlaneSlots(L, d, target, &s)) return err;
    if (d->outputKind == OUTPUTKIND_MASK) {
        if (d->outputIsVideo) {
            PrepareVideoBitMap(d->outputBitMap);
        } else {
            // A plane is created at the first drawing, not at selection, so selecting and
            // deselecting leaves the object unchanged. A new mask starts as all zeros.
            if (!*s.mask) {
                vcBitMap* mask = AllocMask(s.bitmap, s.width, s.height, 0, nullptr, 0);
                if (!mask) return ERR_ALLOCMASK;
                FillMaskRect(mask, 0, 0, s.width, s.height, 0);
                *s.mask = mask;
            }
            // The display and all three levels of the record must name the same mask, since it may
            // just have been created.
            d->outputMask = target->mask = target->scaledMask = target->baseMask = *s.mask;
            // An object has a mask or an alpha channel, never both.
            if (vcBitMap* dropped = *s.alpha) {
                *s.alpha = nullptr;
                // The order matters: the slot is cleared, a bgpic's other references are dropped,
                // and only then is the channel freed, so no pointer to it is left in the object.
                ForgetDroppedPlane(target, dropped);
                FreeAlphaChannel(dropped);
            }
            target->alpha = target->scaledAlpha = target->baseAlpha = nullptr;
        }
    } else if (d->outputKind == OUTPUTKIND_ALPHA) {
        if (d->outputIsVideo) {
            PrepareVideoBitMap(d->outputBitMap);
        } else {
            if (!*s.alpha) {
                vcBitMap* alpha = AllocAlphaChannel(s.width, s.height, 0, nullptr, 0);
                if (!alpha) return ERR_ALLOCALPHA;
                // A new alpha channel starts at 255, fully opaque.
                FillAlphaRect(alpha, 0, 0, s.width, s.height, 255);
                *s.alpha = alpha;
            }
            d->outputAlpha = target->alpha = target->scaledAlpha = target->baseAlpha = *s.alpha;
            // The mirror case: drawing into the alpha channel removes the mask, in the same order
            // of clearing before freeing.
            if (vcBitMap* dropped = *s.mask) {
                *s.mask = nullptr;
                ForgetDroppedPlane(target, dropped);
                FreeMask(dropped);
            }
            target->mask = target->scaledMask = target->baseMask = nullptr;
        }
    }
    // Set last, so after a failed allocation the next drawing call tries the preparation again and
    // the end of the selection commits nothing.
    target->selectionModified = 1;
    return 0;
}

vcErrorCode PrepareOutputForDrawing(vcState* L) {
    const vcDisplay* d = CurrentDisplay();
    const vcBGPic* target = GetBGPicState()->currentTarget;
    // Does its work once per selection: after the first success selectionModified is set and later
    // calls return at once. The window and bgpic layers need no preparation and give 0, not an
    // error.
    if (!d || !target || !IsPictureOutput(d->outputKind) || target->selectionModified) return 0;
    if (target == d->doubleBufferBGPic) return 0;
    return PrepareOutputTarget(L);
}

vcErrorCode EndOutputSelection(vcState* L, vcDisplay* d, int noRedraw) {
    vcBGPic* pseudo = d->selectionBGPic;
    // Read before the output fields are overwritten, because it decides below which kind of ending
    // applies.
    const uint32_t oldKind = d->outputKind;
    const bool planeDrawn = oldKind == OUTPUTKIND_MASK || oldKind == OUTPUTKIND_ALPHA;
    SetComboMode(0, 0);
    if (d->doubleBufferSuspended) {
        // What was drawn is committed before the double buffer returns, or
        // a bgpic's scaled pictures would keep planes the drawing replaced.
        const vcErrorCode err = pseudo && IsPictureOutput(oldKind) ? CommitSelection(L, d, pseudo, planeDrawn) : 0;
        d->doubleBufferActive = 1;
        d->hardwareDoubleBuffer = d->savedHardwareDoubleBuffer;
        d->doubleBufferSuspended = d->savedHardwareDoubleBuffer = 0;
        SetTargetIfCurrent(d, d->doubleBufferBGPic);
        d->outputBitMap = d->backBuffer;
        d->outputMask = d->outputAlpha = nullptr;
        d->outputIsVideo = 0;
        // The back buffer is treated as a brush output with no mask or alpha.
        d->outputKind = OUTPUTKIND_BRUSH;
        RestoreDisplayDrawState(d);
        // A commit error is reported only after the double buffer is fully back, so a failure
        // never leaves the selection half ended.
        return err;
    }
    vcBGPic* oldTarget = CurrentDisplay() == d ? GetBGPicState()->currentTarget : nullptr;
    // The window becomes the output before anything is redrawn or committed, since refreshes reach
    // it at once only in that state.
    d->outputKind = OUTPUTKIND_DISPLAY;
    d->outputBitMap = d->outputMask = d->outputAlpha = nullptr;
    d->outputIsVideo = 0;

    // Only the display's own picture has areas to redraw. A bgpic that was selected without being
    // shown takes the common path at the end.
    if (oldKind == OUTPUTKIND_BGPIC && oldTarget && oldTarget == d->bgpic) {
        for (vcLayer* layer = d->bgpic->layers.head; layer; layer = layer->next) layer->pendingSelect = 0;
        RestoreDisplayDrawState(d);
        if (!noRedraw && d->pendingRects) {
            // The full refresh outranks the list, which stopped recording when the flag was set.
            if (d->fullRefreshPending) {
                RedrawDisplayRect(L, 0, 0, d->bgpic->width, d->bgpic->height, 0);
            } else {
                MergeDirtyRects(d->pendingRects);
                RedrawDirtyRects(L, d->pendingRects);
            }
        }
        // Emptied even when noRedraw is set, so the queued areas are dropped and do not turn up in
        // the next selection.
        if (d->pendingRects) d->pendingRects->count = 0;
        d->fullRefreshPending = 0;
        return 0;
    }
    // A layer drawn into is refreshed on the display's own picture.
    SetTargetIfCurrent(d, d->bgpic);
    vcErrorCode err = 0;
    // A bgpic selection has no record to commit. For the others the draw state is restored even
    // when the commit fails.
    if (IsPictureOutput(oldKind) && pseudo) err = CommitSelection(L, d, pseudo, planeDrawn);
    RestoreDisplayDrawState(d);
    return err;
}

// With saved null the output is only reset to the window. The current target, combo words and
// double buffer state are not covered.
void SaveOutputTarget(vcDisplay* d, vcSavedOutput* saved) {
    if (saved) *saved = {d->outputBitMap, d->outputMask, d->outputAlpha, d->outputKind, d->outputIsVideo};
    d->outputBitMap = d->outputMask = d->outputAlpha = nullptr;
    d->outputKind = OUTPUTKIND_DISPLAY;
    d->outputIsVideo = 0;
}

// saved must come from SaveOutputTarget. It holds plain pointers, so the pictures must still exist
// when they are put back.
void RestoreOutputTarget(vcDisplay* d, const vcSavedOutput* saved) {
    d->outputBitMap = saved->bitmap;
    d->outputMask = saved->mask;
    d->outputAlpha = saved->alpha;
    d->outputKind = saved->kind;
    d->outputIsVideo = saved->video;
}

// These are the tables OutputSourceOf reads, so an entry set through them is used by the next
// lookup.
vcOutputSource* GetBrushOutputSource() { return &brushOutputs; }
vcOutputSource* GetAnimOutputSource() { return &animOutputs; }
vcOutputSource* GetLayerOutputSource() { return &layerOutputs; }
