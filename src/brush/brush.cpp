/*
 * Holds the brushes in one static list, looks them up by id under access flags, and frees them
 * once nothing uses them. A find normally goes through FindBrushById, which answers repeats of the
 * last id quickly and leaves the rest to SearchBrushById, where refusals, locks and the detaching
 * of layers are handled. DeleteBrush either frees a brush or marks it deferred under an automatic
 * id while layers or fills hold it; FreeDeferredBrushes later releases those nobody holds. Scene
 * code reaches brushes through two function tables that a static initialiser fills before they are
 * used.
 */
#include "brush/brush.h"

#include <vector>

#include "brush/brush_create.h"
#include "brush/texture_holders.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "media/codecs/image_source.h"
#include "scene/bgpic.h"
#include "scene/layer_objects.h"
#include "scene/layer_sources.h"
#include "scene/output_selection.h"
#include "scene/shown_object.h"
#include "surface/adapter_bitmap.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

vcBrushState brushState;

// Looks up without the refusals of FindBrushById: kind, hardware and lock are not considered. With
// deferredToo a brush kept for layers matches as well, which RemoveBrush relies on.
vcBrush* FindListed(vcObjectId id, bool deferredToo) {
    return static_cast<vcBrush*>(FindObjectInListIf(&brushState.brushList, id, [&](vcObjectHeader* h) {
        return deferredToo || !static_cast<vcBrush*>(h)->deferredDelete;
    }));
}

// The copy maker of detaching: a plain software copy under a new id.
vcErrorCode DuplicateForLayers(vcState* L, void* object, vcObjectId* newId, void** copy) {
    vcBrush* made = nullptr;
    // Zero for hardware and a null display make the copy a software one, whatever the source is.
    // On failure made stays null, so the caller sees no copy.
    vcErrorCode err = DuplicateBrush(L, static_cast<vcBrush*>(object), newId, 0, 0, nullptr, &made);
    *copy = made;
    return err;
}

// Does not unlink: the brush must be off the list before this call, or the list would keep a
// pointer to freed memory.
void FreeBrushRecord(vcState* L, vcBrush* b) {
    FreeBrushContents(L, b);
    FreeHostMem(b);
}

// The first brush with the id that is usable, or whose kind refuses it.
[[gnu::noinline]] vcErrorCode SearchBrushById(vcState* L, vcObjectId id, vcBrush** out, uint32_t flags) {
    *out = nullptr;
    vcErrorCode refused = 0;
    // A refused candidate also ends the search, with the reason kept in refused, so a vector or
    // hardware brush gives its specific error instead of "not found". A deferred brush is passed
    // over unless FIND_DEFERRED is set, but the kind checks come first.
    auto* b = static_cast<vcBrush*>(FindObjectInListIf(&brushState.brushList, id, [&](vcObjectHeader* h) {
        auto* candidate = static_cast<vcBrush*>(h);
        if ((flags & FIND_NOVECTOR) && candidate->kind == BRUSHKIND_VECTOR) refused = ERR_BRUSHTYPE;
        else if (!(flags & FIND_HARDWARE) && candidate->hardware) refused = ERR_HWBRUSH;
        else return !candidate->deferredDelete || (flags & FIND_DEFERRED);
        return true;
    }));
    // Must come before the test of b, which is non-null here too when the search ended on a
    // refusal.
    if (refused) return refused;
    if (!b) return ObjectNotFound(id, ERR_FINDBRUSH);
    // The lock is tested before detaching, so a locked brush costs no copy and its layers stay as
    // they are.
    if ((flags & FIND_MODIFY) && b->lockCount) return ERR_LOCKEDOBJ;
    if ((flags & FIND_MODIFY) && !(flags & FIND_NODETACH)) {
        void* copy = nullptr;
        if (vcErrorCode err = DetachObjectFromLayers(L, OBJTYPE_BRUSH, id, DuplicateForLayers, b, &copy)) return err;
        // The layers' copy belongs to no script, so it starts out deferred: finds without
        // FIND_DEFERRED pass it over, and FreeDeferredBrushes can release it once no layer shows
        // it.
        if (copy) static_cast<vcBrush*>(copy)->deferredDelete = 1;
    }
    *out = b;
    return 0;
}

}  // namespace

vcBrushState* GetBrushState() { return &brushState; }

vcErrorCode AddBrush(vcObjectId* id, int32_t kind, int32_t width, int32_t height, int32_t sourceModulo,
                     uint32_t transformed, vcImageSource* source, vcBitMap* bitmap, uint32_t keyColor,
                     vcBitMap* mask, vcBitMap* alpha, const vcObjectId* displayId, vcBrush** out) {
    auto* b = static_cast<vcBrush*>(AllocHostMem(sizeof(vcBrush), 1));
    if (!b) return ERR_MEM;
    // A non-null pointer word asks for an automatic id. The record's own address replaces it,
    // which is unique while the brush lives, and the caller's id is updated. This follows the
    // allocation, so on ERR_MEM the id is unchanged.
    if (id->pointer) *id = {0, b};
    SetObjectHeaderId(b, OBJTYPE_BRUSH, id->number, 0);
    b->idPointer = id->pointer;
    b->kind = kind;
    b->width = width;
    b->height = height;
    b->sourceModulo = sourceModulo;
    b->transformed = transformed;
    b->source = source;
    b->bitmap = bitmap;
    b->keyColor = keyColor;
    b->mask = mask;
    b->alpha = alpha;
    // Stored whether or not the bitmap ended up on the adapter; CreateBrushBitMaps and
    // DuplicateBrush clear it again for software bitmaps.
    if (displayId) b->displayId = *displayId;
    AppendObjectToList(&brushState.brushList, b);
    if (out) *out = b;
    return 0;
}

vcErrorCode FindBrushById(vcState* L, vcObjectId id, vcBrush** out, uint32_t flags) {
    // A layer's draw asks again for the brush found last: it is taken as
    // it is when the flags neither refuse it nor ask to change it. Apart
    // from the full search, which keeps its frame off this path.
    auto* last = static_cast<vcBrush*>(LastFoundWithId(&brushState.brushList, id));
    // FIND_NOVECTOR and FIND_MODIFY always take the full search, since they may refuse the brush
    // or detach it. With FIND_DEFERRED and FIND_HARDWARE both set, as BrushPictures asks, any
    // cached brush passes. A new refusal in SearchBrushById needs its counterpart here.
    if (last && !(flags & (FIND_NOVECTOR | FIND_MODIFY)) && ((flags & FIND_HARDWARE) || !last->hardware) &&
        ((flags & FIND_DEFERRED) || !last->deferredDelete)) {
        *out = last;
        return 0;
    }
    return SearchBrushById(L, id, out, flags);
}

// Checks neither lock nor layers nor output device; DeleteBrush has done so before it calls this.
vcErrorCode RemoveBrush(vcState* L, vcObjectId id) {
    vcBrush* b = FindListed(id, true);
    if (!b) return ObjectNotFound(id, ERR_FINDBRUSH);
    UnlinkObjectFromList(&brushState.brushList, b);
    FreeBrushRecord(L, b);
    return 0;
}

int IsBrushOutputDevice(vcObjectId id) { return IsSelectedOutputObject(OBJTYPE_BRUSH, id); }

vcErrorCode DeleteBrush(vcState* L, vcObjectId id, int strict) {
    if (IsBrushOutputDevice(id)) return ERR_MODIFYABR;
    vcBrush* b;
    // FIND_NODETACH because the layers are to keep this very brush, so no private copy is needed.
    // With these flags the lookup can fail only for a missing or a locked brush; when not strict,
    // a missing one counts as already deleted.
    if (vcErrorCode err = FindBrushById(L, id, &b, FIND_MODIFY | FIND_NODETACH | FIND_HARDWARE))
        return strict || err == ERR_LOCKEDOBJ ? err : 0;
    // Both calls run before the test, so a brush that is shown and also used as a fill has both
    // kinds of reference repointed.
    const int shown = RepointLayerReferences(OBJTYPE_BRUSH, id, b);
    const int textured = RepointTextureHolders(id, b);
    if (shown || textured) {
        // Layers keep showing it or filling with it; the script's number is
        // free again.
        b->deferredDelete = 1;
        // The flag guards the counter: a brush counts once in texturesKept, and
        // FreeDeferredBrushes takes it off once.
        if (textured && !b->textureKept) {
            b->textureKept = 1;
            ++brushState.texturesKept;
        }
        SetListedObjectId(&brushState.brushList, b, {0, b});
        return 0;
    }
    return RemoveBrush(L, id);
}

// Releases what the brush owns but leaves the record itself allocated and linked. The image source
// only loses this brush's reference. Clearing the pointers afterwards keeps the record from
// referring to freed bitmaps.
void FreeBrushContents(vcState* L, vcBrush* b) {
    if (!b) return;
    // A vector brush's parts belong to its image source, which copies may share.
    b->vectorParts = nullptr;
    if (b->source) ReleaseImageSource(b->source);
    if (b->bitmap) FreeColorBitMap(b->bitmap);
    if (b->mask) FreeMask(b->mask);
    if (b->alpha) FreeAlphaChannel(b->alpha);
    FreeHostMem(b->savedPixels);
    FreeObjectDataEntries(L, b->dataList);
    b->source = nullptr;
    b->bitmap = b->mask = b->alpha = nullptr;
    b->savedPixels = nullptr;
    b->dataList = nullptr;
}

void FreeAllBrushes(vcState* L) {
    // Reset as a whole, because the loop frees records without counting down for the kept ones.
    brushState.texturesKept = 0;
    while (vcObjectHeader* h = TakeFirstObject(&brushState.brushList)) FreeBrushRecord(L, static_cast<vcBrush*>(h));
}

void FreeDeferredBrushes(vcState* L) {
    auto release = [](vcState* L, vcObjectHeader* h) {
        auto* b = static_cast<vcBrush*>(h);
        // Read before the record is freed, and kept in step with the flag so that the early return
        // below stays correct.
        if (b->textureKept) --brushState.texturesKept;
        UnlinkObjectFromList(&brushState.brushList, h);
        FreeBrushRecord(L, b);
    };
    // A brush may go when the script has freed it and no fill uses it. Whether a layer still shows
    // it is not tested here.
    auto unheld = [](const vcObjectHeader* h) {
        const auto* b = static_cast<const vcBrush*>(h);
        return b->deferredDelete != 0 && (!b->textureKept || !IsBrushTextureHeld(b));
    };
    SweepObjectsLeftByLayers(L, 1, OBJTYPE_BRUSH, &brushState.brushList, unheld, release);
    // Fills give no note when they let go: while any brush stays for them,
    // every kept one is looked at.
    if (!brushState.texturesKept) return;
    // The successor is read first, since release may free the current record.
    for (vcObjectHeader* h = brushState.brushList.head; h;) {
        vcObjectHeader* next = h->next;
        // This pass starts from the brush list and not from layers, so it must ask itself whether
        // a layer still shows the brush: one can be fill and layer image at once.
        if (static_cast<const vcBrush*>(h)->textureKept && unheld(h) &&
            !FindLayerUsingObject(OBJTYPE_BRUSH, GetObjectHeaderId(h), nullptr, nullptr, nullptr))
            release(L, h);
        h = next;
    }
}

void ClearBrushHardwareIfSoftware(vcBrush* b, const vcBitMap* newBitMap) {
    // Compares with the bitmap the brush still has, so call this before the new one is stored. A
    // null newBitMap counts as software.
    if (b->bitmap && IsAdapterVideoBitMap(b->bitmap) && !(newBitMap && IsAdapterVideoBitMap(newBitMap))) {
        b->hardware = b->hardwareExtras = 0;
        b->displayId = {};
        b->display = nullptr;
    }
}

vcErrorCode CreateBrushBitMaps(vcObjectId* id, int32_t width, int32_t height, uint32_t color, int wantMask,
                               int wantAlpha, int clear, int noFill, int hardware, int smoothScale,
                               vcDisplay* display, vcBrush** out) {
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    uint32_t key = NOTRANSPARENCY;
    // Without an adapter that offers video bitmaps the request quietly becomes a software brush.
    if (hardware && (DisplayAdapterFlags() & DISPLAYADAPTER_VIDEOBITMAPS)) {
        // Multiplied in 64 bits: 65536 by 65536 is 2^32, which would wrap to 0 in 32 bits.
        const int64_t count = int64_t(width) * height;
        std::vector<uint32_t> pixels;
        // At most 2^29 pixels, which is 2 GiB of ARGB data. Larger sizes skip the adapter and
        // leave bitmap null for the fallback test below.
        if (count > 0 && count <= (int64_t(1) << 29)) {
            // Colour 0xFF0000 becomes 0xFFFF0000 when visible and 0x00FF0000 when clear. noFill
            // has no effect on this path.
            pixels.assign(size_t(count), (color & 0xFFFFFF) | (clear ? 0u : 0xFF000000u));
            vcVideoBitMapRequest request{};
            request.argb = pixels.data();
            request.display = display;
            uint32_t flags = BITMAPALLOC_VIDEO | (wantMask || wantAlpha ? BITMAPALLOC_TRANSPARENT : 0u) |
                             (smoothScale ? BITMAPALLOC_SMOOTH : 0u);
            bitmap = AllocColorBitMap(width, height, flags, &request);
        }
        // A failed video allocation is an error only when an adapter is present and does not allow
        // the software fallback.
        if (!bitmap && HasDisplayAdapter() && !(DisplayAdapterFlags() & DISPLAYADAPTER_SOFTVIDEOFALLBACK))
            return ERR_BITMAP;
    }
    if (!bitmap) {
        if (!(bitmap = AllocColorBitMap(width, height, 0, nullptr))) return ERR_BITMAP;
        if (!noFill) RectFillBitMap(bitmap, 0, 0, width, height, color & 0xFFFFFF);
        if (wantMask) {
            if (!(mask = AllocMask(bitmap, width, height, 1, nullptr, 0))) {
                FreeColorBitMap(bitmap);
                return ERR_ALLOCMASK;
            }
            key = BRUSHKEY_CREATED;
            if (!clear) FillMaskRect(mask, 0, 0, width, height, 0);
        } else if (wantAlpha) {
            if (!(alpha = AllocAlphaChannel(width, height, 1, nullptr, 0))) {
                FreeColorBitMap(bitmap);
                return ERR_ALLOCALPHA;
            }
            if (!clear) FillAlphaRect(alpha, 0, 0, width, height, 255);
        }
    }
    const vcObjectId displayId = display ? GetObjectHeaderId(display) : vcObjectId{};
    vcBrush* b = nullptr;
    // AddBrush takes the bitmaps over only on success, so the error path still has to free them.
    if (vcErrorCode err = AddBrush(id, BRUSHKIND_BITMAP, width, height, width, 0, nullptr, bitmap, key, mask, alpha,
                                   &displayId, &b)) {
        FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        return err;
    }
    // Asks the bitmap rather than the hardware argument, because the request may have fallen back
    // to software.
    if (IsAdapterVideoBitMap(bitmap)) {
        b->hardware = 1;
        b->display = display;
        // A video bitmap made here has no separate mask or alpha plane, so these bits record which
        // one was asked for.
        b->hardwareExtras = (wantMask ? BRUSHHW_MASK : 0u) | (wantAlpha ? BRUSHHW_ALPHA : 0u);
    } else {
        b->displayId = {};
    }
    if (out) *out = b;
    return 0;
}

namespace {

vcErrorCode BrushPictures(vcState* L, vcObjectId id, int32_t, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha,
                          int32_t* width, int32_t* height, void** extra) {
    vcBrush* b;
    // FIND_DEFERRED, since a layer may still show a brush the script has freed.
    if (vcErrorCode err = FindBrushById(L, id, &b, FIND_DEFERRED | FIND_HARDWARE)) return err;
    *image = b->bitmap;
    *mask = b->mask;
    *alpha = b->alpha;
    *width = b->width;
    *height = b->height;
    *extra = b->source;
    return 0;
}

// The display routine's step: the brush, found also as a hardware brush
// when the output is one; a whole brush is shown at its size.
vcErrorCode FindShownBrush(vcState* L, vcShownObject* s) {
    const vcDisplay* display = s->display;
    uint32_t flags = s->findFlags;
    if (display && display->doubleBufferActive && (display->doubleBufferHardware || display->hardwareDoubleBuffer))
        flags |= FIND_HARDWARE;
    if (display && display->outputBitMap && IsAdapterVideoBitMap(display->outputBitMap)) flags |= FIND_HARDWARE;
    vcBrush* brush = nullptr;
    if (vcErrorCode err = FindBrushById(L, s->id, &brush, flags)) return err;
    // A hardware brush can be shown only on the display it belongs to; one without a recorded
    // display passes.
    if (brush->hardware && brush->display && brush->display != display) return ERR_INCOMPATBRUSH;
    s->image.Lend(brush->bitmap, brush->mask, brush->alpha);
    s->objW = brush->width;
    s->objH = brush->height;
    s->matrixMode = brush->kind;
    s->source = brush->source;
    s->owner = brush->display;
    s->hardware = brush->hardware != 0;
    // Only a brush shown as itself gets its size set here. For other object types that draw from a
    // brush, width and height are left alone and vector brushes are refused.
    if (s->objectType == OBJTYPE_BRUSH) {
        if (brush->kind == BRUSHKIND_VECTOR && brush->transformed && s->layersOn) return ERR_TFVBRUSH;
        s->width = s->wantW = s->objW;
        s->height = s->wantH = s->objH;
    } else if (brush->kind == BRUSHKIND_VECTOR) {
        return ERR_BRUSHTYPE;
    }
    return 0;
}

vcErrorCode SelectBrush(vcState* L, vcObjectId id, uint32_t outputKind, int32_t, vcSelectedImage* out) {
    vcBrush* b;
    if (vcErrorCode err = FindBrushById(L, id, &b, FIND_NOVECTOR | FIND_HARDWARE)) return err;
    if (b->hardware) {
        // The adapter must report bit 64 for OUTPUTKIND_BRUSH and bit 128 for the other output
        // kinds.
        const uint32_t need = outputKind == OUTPUTKIND_BRUSH ? 64u : 128u;
        if (!(QueryAdapterCaps(need) & need)) return ERR_HWBRUSH;
    }
    *out = {b,        b->bitmap, b->mask, b->alpha,
            b->width, b->height, uint32_t(b->bitmap && IsAdapterVideoBitMap(b->bitmap))};
    return 0;
}

// Hands out the addresses of the record's mask and alpha fields, so writing through them changes
// the brush itself; they are valid only while the record lives. FIND_MODIFY therefore detaches
// showing layers first and refuses a locked brush.
vcErrorCode BrushPlaneSlots(vcState* L, vcDisplay* display, vcBGPic* target, vcPlaneSlots* s) {
    vcBrush* b;
    const uint32_t flags = FIND_MODIFY | (display->outputIsVideo ? FIND_HARDWARE : 0u);
    if (vcErrorCode err = FindBrushById(L, GetObjectHeaderId(target), &b, flags)) return err;
    *s = {&b->mask, &b->alpha, b->bitmap, b->width, b->height};
    return 0;
}

// Layers show brushes, and selections draw into them, through these from
// start-up on.
[[maybe_unused]] const bool kSources =
    (*GetBrushLayerSource() = {.pictures = BrushPictures,
                               .purgeDeferred = FreeDeferredBrushes,
                               .selectedType = OBJTYPE_BRUSH,
                               .findShown = FindShownBrush},
     *GetBrushOutputSource() = {SelectBrush, BrushPlaneSlots, nullptr}, true);

}  // namespace
