/*
 * Makes, copies, transforms and frees text objects, which are kept in one list in the library
 * state. An object owns its pictures, its user data and a text record; the record is what lets
 * TransformTextObject lay the text out afresh instead of stretching the old picture. Freeing has
 * two paths: an object no layer uses is deleted at once, while one still shown is marked and left
 * for FreeDeferredTextObjects. New objects enter the list only when they are complete, so a failed
 * call leaves no half-made entry behind.
 */
#include "text/text_object.h"

#include <algorithm>
#include <cmath>

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/vm/args.h"
#include "display/graphics/scaled_size.h"
#include "layers/layer_copies.h"
#include "layers/layer_transform.h"
#include "scene/bgpic.h"
#include "scene/layer_objects.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/scale_rotate_matrix.h"
#include "text/font_cache.h"
#include "text/text_layout.h"

namespace {

vcObjectList* ObjectList() { return &GetTextLibState()->textObjectList; }

void FreeImages(vcTextObject* o) { FreePictureTriple(&o->bitmap, &o->mask, &o->alpha); }

// Accepts null so that error paths can call it whether or not a record was made.
void FreeRecord(vcState* L, vcTextRecord* record) {
    if (record) FreeTextRecord(L, record);
}

// Images, record, user data and the object itself (already unlinked).
void DeleteTextObject(vcState* L, vcTextObject* o) {
    FreeImages(o);
    FreeRecord(L, o->record);
    FreeObjectDataEntries(L, o->dataList);
    FreeHostMem(o);
}

// A zeroed object under the id (automatic: its own address, written back),
// not yet in the list.
vcTextObject* NewTextObject(vcObjectId* id) {
    auto* o = static_cast<vcTextObject*>(AllocHostMem(sizeof(vcTextObject), 1));
    if (!o) return nullptr;
    // A non-null pointer in the id asks for an automatic id; its value is not used, and the
    // object's own address replaces it.
    const bool automatic = id->pointer != nullptr;
    SetObjectHeaderId(o, OBJTYPE_TEXTOBJECT, id->number, automatic);
    if (automatic) *id = GetObjectHeaderId(o);
    InitDisplayTransform(&o->transform);
    return o;
}

}  // namespace

vcErrorCode CreateTextObjectFromRecord(vcState* L, vcObjectId* id, const vcTextRecord* from, vcTextObject** out) {
    vcTextRecord* record = CopyTextRecordBlock(from);
    if (!record) return ERR_MEM;
    vcDisplayTransform transform;
    InitDisplayTransform(&transform);
    // The line breaks of this layout stay with the object, so that a
    // scaled layout breaks after the same words.
    vcTextImage image{};
    // A failing layout frees what it made itself, so only the record copy is left to release here.
    if (vcErrorCode err = LayoutText(L, nullptr, nullptr, record, OBJTYPE_TEXTOBJECT, 0, &transform, nullptr,
                                     LAYOUT_KEEPTABLES, &image)) {
        FreeRecord(L, record);
        return err;
    }
    // The object the id named goes only once the new one can be made.
    vcErrorCode err = id->pointer ? 0 : FreeTextObjectById(L, *id, 0);
    // The lenient call above returns 0 when the id names nothing, but a locked object still gives
    // ERR_LOCKEDOBJ, and then no new object is made.
    vcTextObject* o = err ? nullptr : NewTextObject(id);
    if (!err && !o) err = ERR_MEM;
    if (err) {
        FreePictureTriple(&image.bitmap, &image.mask, &image.alpha);
        FreeRecord(L, record);
        return err;
    }
    o->bitmap = image.bitmap, o->mask = image.mask, o->alpha = image.alpha;
    // The base size stays at this unscaled size for good; TransformTextObject measures every later
    // scaling against it.
    o->width = o->baseWidth = image.width;
    o->height = o->baseHeight = image.height;
    o->xOffset = image.xOffset;
    o->yOffset = image.yOffset;
    record->width = image.width;
    record->height = image.height;
    o->record = record;
    AppendObjectToList(ObjectList(), o);
    if (out) *out = o;
    return 0;
}

vcErrorCode CloneTextObjectForLayers(vcState* L, vcTextObject* from, vcObjectId* newId, vcTextObject** out) {
    *out = nullptr;
    vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
    if (from->bitmap)
        if (int32_t err = CopyBitMapArea(from->bitmap, from->mask, from->alpha, 0, 0, from->width, from->height, 0, 0,
                                         nullptr, nullptr, &b, &m, &a))
            return err;
    vcTextRecord* record = from->record ? CopyTextRecordBlock(from->record) : nullptr;
    vcObjectDataEntry* data = nullptr;
    // An object is made only if there was no record to copy or its copy succeeded; a failed copy
    // leaves o null and ends in the error branch below.
    vcTextObject* o = (!from->record || record) ? NewTextObject(newId) : nullptr;
    if (!o || CopyObjectDataEntries(L, from->dataList, &data)) {
        FreePictureTriple(&b, &m, &a);
        FreeRecord(L, record);
        FreeHostMem(o);
        return ERR_MEM;
    }
    o->bitmap = b, o->mask = m, o->alpha = a;
    o->width = from->width, o->height = from->height;
    o->baseWidth = from->baseWidth, o->baseHeight = from->baseHeight;
    o->xOffset = from->xOffset, o->yOffset = from->yOffset;
    o->record = record;
    // With the transform copied too, a later rotation of the clone keeps the scaling of its
    // source.
    o->transform = from->transform;
    o->dataList = data;
    AppendObjectToList(ObjectList(), o);
    *out = o;
    return 0;
}

vcErrorCode FreeTextObjectById(vcState* L, vcObjectId id, int strict) {
    vcTextObject* o = nullptr;
    if (vcErrorCode err = FindTextObjectById(L, id, &o, FIND_MODIFY | FIND_NODETACH))
        return strict || err == ERR_LOCKEDOBJ ? err : 0;
    if (RepointLayerReferences(OBJTYPE_TEXTOBJECT, id, o)) {
        // Layers keep showing it; the script's id is free again.
        o->deferredDelete = 1;
        // The object now goes by its own address, so if it was number 7, a new object 7 can be
        // created while layers still show this one.
        SetListedObjectId(ObjectList(), o, {0, o});
        return 0;
    }
    // Unlinking must come first, because deletion frees the memory that holds the list links.
    UnlinkObjectFromList(ObjectList(), o);
    DeleteTextObject(L, o);
    return 0;
}

void FreeDeferredTextObjects(vcState* L) {
    SweepObjectsLeftByLayers(
        L, 4, OBJTYPE_TEXTOBJECT, ObjectList(),
        [](const vcObjectHeader* h) { return static_cast<const vcTextObject*>(h)->deferredDelete != 0; },
        [](vcState* L, vcObjectHeader* h) {
            UnlinkObjectFromList(ObjectList(), h);
            DeleteTextObject(L, static_cast<vcTextObject*>(h));
        });
}

// Empties the whole list, including objects marked for deferred deletion, without asking whether
// layers still refer to them.
void FreeAllTextObjects(vcState* L) {
    while (vcObjectHeader* h = TakeFirstObject(ObjectList())) DeleteTextObject(L, static_cast<vcTextObject*>(h));
}

vcErrorCode TransformTextObject(vcState* L, vcObjectId id, int rotate) {
    vcTextObject* o = nullptr;
    if (vcErrorCode err = FindTextObjectById(L, id, &o, FIND_MODIFY)) return err;
    // Changes are made to a copy, so an error on the way out leaves the object with its old
    // transform and pictures.
    vcDisplayTransform t = o->transform;
    if (rotate) {
        const double angle = CheckNumber(L, 2);
        if (!std::isfinite(angle)) return ERR_WRONGUSAGE;
        // The angle replaces the earlier one rather than adding to it. The remainder keeps its
        // sign: 450 becomes 90 and -450 becomes -90.
        t.rotate = std::fmod(angle, 360.0);
    } else {
        // Sizes refer to the base size, not the present one: with a base width of 200, asking for
        // 50% twice gives 100 both times.
        int32_t width = ToInt32Saturated(CheckPercentArg(L, 2, o->baseWidth, 1, nullptr));
        int32_t height = ToInt32Saturated(CheckPercentArg(L, 3, o->baseHeight, 1, nullptr));
        if (vcErrorCode err = ComputeScaledSize(o->baseWidth, o->baseHeight, &width, &height)) return err;
        t.width = width;
        t.height = height;
    }
    InitScaleRotateMatrix(t.matrix, t.width, t.height, o->baseWidth, o->baseHeight, t.scaleX, t.scaleY, t.rotate);
    t.generalMatrix = 0;
    t.rotationScaleX = t.rotationScaleY = 1.0;
    DecomposeTransform(&t);
    // LayoutText takes a pointer it may write through, so it gets its own copy and t is stored as
    // computed here.
    vcDisplayTransform work = t;
    vcTextImage image{};
    if (vcErrorCode err = LayoutText(L, nullptr, nullptr, o->record, OBJTYPE_TEXTOBJECT, 0, &work, nullptr,
                                     LAYOUT_RELAYOUT | LAYOUT_NOUPDATE, &image))
        return err;
    // The old pictures go only now that the new ones exist.
    FreeImages(o);
    o->bitmap = image.bitmap, o->mask = image.mask, o->alpha = image.alpha;
    o->width = image.width;
    o->height = image.height;
    const bool turned = std::fmod(t.rotate, 360.0) != 0;
    // The layout's offsets are kept only for upright text; at 90 degrees both become 0, while a
    // full turn of 360 counts as upright.
    o->xOffset = turned ? 0 : image.xOffset;
    o->yOffset = turned ? 0 : image.yOffset;
    o->transform = t;
    return 0;
}
