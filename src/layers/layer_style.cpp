#include "layers/layer_style.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "layers/layer_command_guard.h"
#include "layers/layer_copies.h"
#include "layers/layer_globals.h"
#include "layers/layer_position.h"
#include "layers/layer_rebuild.h"
#include "layers/layer_style_scratch.h"
#include "layers/layer_style_text.h"
#include "layers/layer_style_work.h"
#include "layers/layer_transform.h"
#include "media/layer_media.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_index.h"
#include "scene/layer_order.h"
#include "scene/scene_services.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"

namespace {

// Where changed areas collect: the display's own pending list while a
// bgpic is selected for its layers (shown when the selection ends), else
// the library's shared list, which the command redraws at its end.
vcRectList* DirtyList() {
    const vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (display && display->outputKind == OUTPUTKIND_BGPIC && display->pendingRects) return display->pendingRects;
    return &GetLayerGlobals()->sharedRects;
}

void MarkDirty(vcState* L, vcLayer* layer) {
    AddLayerDirtyRect(L, DirtyList(), layer, layer->displayPlacement);
}

vcRect LayerArea(vcState* L, vcLayer* layer) {
    vcRect r;
    GetLayerArea(L, layer, layer->displayPlacement, &r.x, &r.y, &r.w, &r.h);
    return r;
}

// The areas before and after a move: one rectangle when they meet, as the
// merge would make of them.
void MarkMove(const vcRect& before, const vcRect& after) {
    vcRectList* list = DirtyList();
    const int64_t gapX = std::max(int64_t(before.x), int64_t(after.x)) -
                         std::min(int64_t(before.x) + before.w, int64_t(after.x) + after.w);
    const int64_t gapY = std::max(int64_t(before.y), int64_t(after.y)) -
                         std::min(int64_t(before.y) + before.h, int64_t(after.y) + after.h);
    if (gapX <= 0 && gapY <= 0) {
        vcRect united = before;
        UnionRect(&united, after);
        AddRectToList(list, united.x, united.y, united.w, united.h, 1);
        return;
    }
    AddRectToList(list, before.x, before.y, before.w, before.h, 1);
    AddRectToList(list, after.x, after.y, after.w, after.h, 1);
}

bool SameShadow(const vcShadowOptions& a, const vcShadowOptions& b) {
    return a.enabled == b.enabled && a.color == b.color && a.size == b.size && a.direction == b.direction &&
           a.radius == b.radius && a.sigma == b.sigma;
}

bool SameBorder(const vcBorderOptions& a, const vcBorderOptions& b) {
    return a.enabled == b.enabled && a.color == b.color && a.size == b.size;
}

void StartWork(vcStyleWork* w) {
    vcLayer* layer = w->layer;
    const vcLayerPlacement* base = layer->basePlacement;
    // All but the filter slots (WorkFilters).
    constexpr size_t slotsStart = offsetof(vcLayer, filters), slotsEnd = offsetof(vcLayer, realtime);
    static_assert(slotsEnd == slotsStart + sizeof layer->filters);
    auto* to = reinterpret_cast<unsigned char*>(&w->copy);
    const auto* from = reinterpret_cast<const unsigned char*>(layer);
    std::memcpy(to, from, slotsStart);
    std::memcpy(to + slotsEnd, from + slotsEnd, sizeof(vcLayer) - slotsEnd);
    // The working copy is no layer of a list.
    w->copy.indexing = vcLayerIndexing{};
    w->copy.transform.anchorX = layer->anchorX;
    w->copy.transform.anchorY = layer->anchorY;
    w->x = base->x;
    w->y = base->y;
    const int32_t type = layer->objectType;
    if (type == OBJTYPE_BRUSH || type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART || type == OBJTYPE_VIDEO ||
        type == OBJTYPE_ANIM || type == OBJTYPE_TEXTOBJECT)
        w->image = *static_cast<const vcImagePlacement*>(base);
    if (IsShapeKind(type)) w->shape = *static_cast<const vcShapePlacement*>(base);
    StartTextWork(w);
}

// The new position of a layer made again: relative keys add to the current
// one, and so do the offsets around 100000.
int32_t RebuildCoordinate(int32_t value, int32_t current, bool relative) {
    if (relative) return int32_t(int64_t(current) + value);
    if (IsRelativeLayerCoordinate(value)) return int32_t(int64_t(current) + value - LAYERPOS_KEEP);
    return value;
}

// Sizes a script asks for are taken whole (64 bits): a turned or scaled
// picture no bitmap can hold is refused before anything is drawn.
vcErrorCode CheckTransformedSize(const vcDisplayTransform& transform, int32_t width, int32_t height) {
    vcDisplayTransform t = transform;
    ComputeTransformMatrix(&t, t.width, t.height, width, height);
    const double* m = t.matrix;
    const double w = std::fabs(m[0]) * width + std::fabs(m[2]) * height + 2;
    const double h = std::fabs(m[1]) * width + std::fabs(m[3]) * height + 2;
    if (!(w * h * 4 <= double(INT32_MAX))) return ERR_BITMAP;
    return 0;
}

// A scroll running on the layer ends at a place the script gave it.
void NotePlaced(const vcStyleWork* w, const vcLayer* layer) {
    NoteLayerPlaced(layer, w->placedX && !IsRelativeLayerCoordinate(w->x),
                    w->placedY && !IsRelativeLayerCoordinate(w->y));
}

vcErrorCode Rebuild(vcStyleWork* w) {
    vcState* L = w->L;
    vcLayer* layer = w->layer;
    const vcLayerPlacement* base = layer->basePlacement;
    vcBGPic* target = GetBGPicState()->currentTarget;
    const int32_t type = w->copy.objectType;
    if (IsShapeKind(type) || (!IsStyleTextKind(type) && type != OBJTYPE_VECTORPATH)) {
        const bool shape = IsShapeKind(type);
        if (vcErrorCode err = CheckTransformedSize(w->copy.transform, shape ? w->shape.width : w->image.width,
                                                   shape ? w->shape.height : w->image.height))
            return err;
    }
    int32_t x = w->x, y = w->y;
    if (vcErrorCode err = PlaceTextCursor(w, &x, &y)) return err;
    if (!TextCursorPlaced(w)) {
        x = RebuildCoordinate(x, base->x, w->relativeX);
        y = RebuildCoordinate(y, base->y, w->relativeY);
        if (w->copy.objectType == SHAPE_LINE && !w->lineEndsGiven) {
            // The end points move with the line's box.
            const int32_t dx = x - base->x, dy = y - base->y;
            w->shape.x1 += dx, w->shape.x2 += dx;
            w->shape.y1 += dy, w->shape.y2 += dy;
        }
    }
    MarkDirty(L, layer);
    vcLayer* const prev = layer->prev;
    const int32_t position = LayerRank(layer);
    char* name = nullptr;
    if (layer->name && !(name = CopyHostText(layer->name, std::strlen(layer->name)))) return ERR_MEM;

    // The object is shown again, from the working copy, in the layer's place.
    WorkFilters(w);
    // Drawn from the record the layer holds; the new layer keeps the id the
    // object was shown under (below).
    vcLayer shown = w->copy;
    vcDisplayTransform transform = w->copy.transform;
    vcImagePlacement image;
    vcShapePlacement shape;
    vcLayerPlacement* placement = PrepareTextPlacement(w);
    if (IsShapeKind(shown.objectType)) {
        // Pictures stay with the old layer.
        shape = w->shape;
        static_cast<vcLayerPlacement&>(shape) = vcLayerPlacement{};
        shape.width = w->shape.width;
        shape.height = w->shape.height;
        placement = &shape;
    } else if (!placement) {
        image = w->image;
        static_cast<vcLayerPlacement&>(image) = vcLayerPlacement{};
        image.width = w->image.width;
        image.height = w->image.height;
        placement = &image;
    }
    placement->x = x;
    placement->y = y;
    placement->clipRegion = base->clipRegion;
    shown.basePlacement = shown.renderedPlacement = shown.displayPlacement = placement;
    uint32_t flags = LAYERADD_REPLACE | (w->copy.hidden ? uint32_t(LAYERADD_HIDDEN) : 0u) | TextRebuildFlags(w);
    // A video layer keeps its last frame until the next one arrives.
    vcBitMap* frame = nullptr;
    if (shown.objectType == OBJTYPE_VIDEO && base->image && base->image->width > 0) {
        vcBitMap *m = nullptr, *a = nullptr;
        CopyBitMapArea(base->image, nullptr, nullptr, 0, 0, base->image->width, base->image->height, 0, 0, nullptr,
                       nullptr, &frame, &m, &a);
    }
    const vcErrorCode err =
        RenderLayerObject(L, &shown, position, frame, shown.basePlacement, nullptr, &transform, flags);
    if (err) {
        FreeHostMem(name);
        return err;
    }
    vcLayer* made = prev ? prev->next : target->layers.head;
    if (made == layer) {
        // The object drew nothing (an arc of no angle): the layer stays.
        FreeHostMem(name);
        return 0;
    }
    CopyLayerStyle(made, &w->copy);
    made->shownId = w->copy.shownId;
    SetLayerNameText(made, name);
    if (made->objectType == OBJTYPE_VIDEO) GetLayerMediaService()->setLayerVideoLayer(L, made);
    MarkDirty(L, made);
    NotePlaced(w, made);
    return 0;
}

vcErrorCode Commit(vcStyleWork* w) {
    vcState* L = w->L;
    vcLayer* layer = w->layer;
    const vcLayer& c = w->copy;
    // Only the filter keys change the copy's slots.
    const bool slotsDiffer = w->filtersRead && std::memcmp(c.filters, layer->filters, sizeof c.filters) != 0;
    if (slotsDiffer) FreeFilterCopies(layer);
    if (slotsDiffer || !SameShadow(c.shadow, layer->shadow)) {
        FreeLayerAlphaCaches(layer);
        MarkDirty(L, layer);
    }
    const bool borderChanged = slotsDiffer || !SameBorder(c.border, layer->border);
    if (borderChanged) {
        FreeLayerAlphaCaches(layer);
        FreeBorderImages(layer);
        MarkDirty(L, layer);
    }
    if (w->filtersCopied)
        CopyLayerStyle(layer, &c);
    else
        CopyLayerLook(layer, &c);
    // Marking the old area built the border again from the old settings.
    if (borderChanged) {
        FreeLayerAlphaCaches(layer);
        FreeBorderImages(layer);
        MarkDirty(L, layer);
    }
    layer->anchorX = c.anchorX;
    layer->anchorY = c.anchorY;
    layer->transform.smoothScale = c.transform.smoothScale;
    if (w->rebuild) return Rebuild(w);

    vcLayerPlacement* base = layer->basePlacement;
    if (!w->moved && !w->transformed && !w->clip) {
        if (w->redraw) {
            if (w->filtersRead && IsLayerUsedByAsyncDraw(layer)) BroadcastAsyncDrawEvent(1, layer);
            MarkDirty(L, layer);
        }
        return 0;
    }
    if (w->moved) {
        int32_t x = w->x, y = w->y;
        if (!w->relativeX && !IsRelativeLayerCoordinate(x)) x = ResolveSpecialX(x, base->width, 0, c.anchorX);
        if (!w->relativeY && !IsRelativeLayerCoordinate(y)) y = ResolveSpecialY(y, base->height, 0, c.anchorY);
        const vcRect before = LayerArea(L, layer);
        RelocateLayer(L, layer, nullptr, x, y, 1,
                      (w->relativeX ? RELOCATE_XRELATIVE : 0u) | (w->relativeY ? RELOCATE_YRELATIVE : 0u), nullptr);
        if (w->transformed) {
            AddRectToList(DirtyList(), before.x, before.y, before.w, before.h, 1);
        } else {
            MarkMove(before, LayerArea(L, layer));
        }
        NotePlaced(w, layer);
    } else {
        MarkDirty(L, layer);
    }
    // A clip region turned with the layer is turned again.
    const bool transformed =
        w->transformed || (w->clip && base->clipRegion && layer->renderedPlacement != layer->basePlacement);
    if (!transformed) {
        layer->transform = c.transform;
        if (slotsDiffer && IsLayerUsedByAsyncDraw(layer)) BroadcastAsyncDrawEvent(1, layer);
        return 0;
    }
    // An empty picture has nothing to scale or turn: the layer stays empty
    // and keeps the transform it was given.
    if (base->width <= 0 || base->height <= 0) {
        layer->transform = c.transform;
        return 0;
    }
    if (vcErrorCode err = CheckTransformedSize(c.transform, base->width, base->height)) return err;
    const vcDisplayTransform before = layer->transform;
    layer->transform = c.transform;
    ComputeTransformMatrix(&layer->transform, layer->transform.width, layer->transform.height, base->width,
                           base->height);
    if (vcErrorCode err = RenderLayerTransform(L, layer, LAYERRENDER_KEEPSIZE)) {
        layer->transform = before;
        return err;
    }
    MarkDirty(L, layer);
    return 0;
}

// The table's string keys, so that the sixty keys a table may hold cost
// nothing when absent. A metatable could answer any key: then none is
// ruled out.
void ListStyleKeys(vcState* L, int table, vcStyleKeys* k) {
    k->table = GetPointer(L, table);
    k->listed = k->plain = k->reusable = false;
    k->count = 0;
    k->bits = 0;
    k->numberKeys = 0;
    if (GetValueMetaTable(L, table)) {
        SetStackTop(L, -2);
        return;
    }
    bool plain = true;
    PushNil(L);
    while (GetNextEntry(L, table)) {
        const int i = k->count;
        const int valueType = GetValueType(L, -1);
        plain = plain && valueType <= VMT_STRING;
        if (i < int(std::size(k->names))) {
            const char* key = GetValueType(L, -2) == VMT_STRING ? GetString(L, -2) : nullptr;
            k->names[i] = key;
            if (key) {
                k->bits |= StyleKeyBit(key);
                // A key with a NUL inside reads as its first part, which is
                // another key: its value is looked up.
                if (valueType == VMT_NUMBER && GetStringLength(L, -2) == std::strlen(key)) {
                    k->numbers[i] = GetNumber(L, -1);
                    k->numberKeys |= 1u << i;
                }
            }
        }
        ++k->count;
        SetStackTop(L, -2);
    }
    k->listed = k->count <= int(std::size(k->names));
    k->plain = k->listed && plain;
}

// The listed key's index; -1 when the table lacks it, -2 when only the
// table can tell.
int FindStyleKey(const vcStyleWork* w, const char* key) {
    const vcStyleKeys* k = w->keys;
    if (!k->listed) return -2;
    for (int i = 0; i < k->count; ++i)
        if (k->names[i] && k->names[i][0] == key[0] && std::strcmp(k->names[i], key) == 0) return i;
    return -1;
}

// The number the listing kept for the key, if any (the table's value, as
// the lookup would find it); *found is false when the key is absent.
bool ListedNumber(const vcStyleWork* w, const char* key, bool* found, double* out) {
    const int i = FindStyleKey(w, key);
    *found = i != -1;
    if (i < 0 || !((w->keys->numberKeys >> i) & 1)) return false;
    *out = w->keys->numbers[i];
    return true;
}

// A listed plain number converted as the table's reader converts it;
// otherwise that reader on the table.
template <typename T, typename Convert, typename Read>
bool ReadListedOr(vcStyleWork* w, const char* key, T* out, Convert convert, Read read) {
    bool found = false;
    double number = 0;
    if (ListedNumber(w, key, &found, &number)) {
        *out = convert(number);
        return true;
    }
    int present = 0;
    return found && read(w->L, w->table, key, out, &present);
}

// While a layer scrolls: the changed areas, drawn when the scroll ends.
void KeepForScrollEnd(vcBGPic* target, const vcRectList& dirty) {
    for (int32_t i = 0; i < dirty.count; ++i) {
        const int32_t* r = dirty.rects[i];
        if (r[0] == RECT_DEAD) continue;
        const int64_t w = int64_t(r[2]) + 1 - r[0], h = int64_t(r[3]) + 1 - r[1];
        UnionRect(&target->layers.scrollDeferred,
                  {r[0], r[1], int32_t(std::min<int64_t>(w, INT32_MAX)), int32_t(std::min<int64_t>(h, INT32_MAX))});
    }
}

// A layer being removed goes whatever its style says: the call is refused
// before any layer changes. A bad argument is left to the call itself.
vcErrorCode RefuseLayersBeingRemoved(vcState* L, int count, vcBGPic* target) {
    for (int k = 1; k <= count; k += 2) {
        int32_t group = 0;
        do {
            vcLayer* layer = nullptr;
            if (ResolveLayerArgument(L, k, target, &layer, &group, nullptr)) break;
            if (IsLayerBeingRemoved(layer)) return ERR_LOCKEDOBJ;
        } while (group != -1);
    }
    return 0;
}

}  // namespace

bool StyleHasListed(const vcStyleWork* w, const char* key) { return FindStyleKey(w, key) != -1; }

bool ReadStyleInt(vcStyleWork* w, const char* key, int32_t* out) {
    return ReadListedOr(w, key, out, ToInt32Saturated, GetTableFieldInt);
}

bool ReadStyleUInt(vcStyleWork* w, const char* key, uint32_t* out) {
    return ReadListedOr(w, key, out, ToUInt32Saturated, GetTableFieldUInt);
}

bool ReadStyleNumber(vcStyleWork* w, const char* key, double* out) {
    return ReadListedOr(w, key, out, [](double n) { return n; }, GetTableFieldNumber);
}

bool ReadStyleObjectId(vcStyleWork* w, const char* key, vcObjectId* out) {
    return ReadListedOr(w, key, out, [](double n) { return vcObjectId{ToInt32Saturated(n), nullptr}; },
                        GetTableFieldObjectId);
}

bool ReadStylePercent(vcStyleWork* w, const char* key, double reference, int allowAbove100, double* out,
                      int* fraction) {
    int present = 0;
    return StyleHasListed(w, key) &&
           GetTableFieldPercentNum(w->L, w->table, key, reference, allowAbove100, out, fraction, &present);
}

vcErrorCode ApplyLayerStyle(vcState* L, vcLayer* layer, int tableIndex, int byGroup, uint32_t* freeKinds,
                            vcStyleKeys* keys) {
    if (!keys->reusable || keys->table != GetPointer(L, tableIndex)) ListStyleKeys(L, tableIndex, keys);
    keys->reusable = false;
    vcStyleWork w;
    w.L = L;
    w.layer = layer;
    w.table = tableIndex;
    w.byGroup = byGroup;
    w.freeKinds = freeKinds;
    w.keys = keys;
    // "hidden" is the word of ShowLayer and HideLayer: a transition bringing
    // the layer the other way ends first, and the copy is taken after it.
    int32_t hidden = 0;
    if (StyleInt(&w, "hidden", &hidden)) NoteLayerShownOrHidden(layer, hidden);
    StartWork(&w);
    if (!byGroup)
        if (vcErrorCode err = ReadStyleKindKeys(&w)) return err;
    if (vcErrorCode err = ReadStyleCommonKeys(&w)) return err;
    const vcErrorCode err = Commit(&w);
    keys->reusable = keys->plain && !err && !w.rebuild;
    return err;
}

void EndLayerScroll(vcState* L, vcLayer* layer) {
    SetLayerScrollTransition(layer, 0);
    vcBGPic* owner = LayerOwner(layer);
    if (!owner || HasScrollingLayer(owner)) return;
    const vcRect kept = owner->layers.scrollDeferred;
    owner->layers.scrollDeferred = vcRect{};
    if (kept.w > 0 && kept.h > 0 && owner == GetBGPicState()->currentTarget)
        RefreshDisplayRect(L, kept.x, kept.y, kept.w, kept.h);
}

vcErrorCode SetLayerStyleCore(vcState* L, int count, int noRedraw) {
    vcDisplay* display;
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(&display, &target)) return err;
    if (HasAsyncDrawOnDisplay(display))
        if (vcErrorCode err = RefuseLayersBeingRemoved(L, count, target)) return err;
    FreeLayerStyleScratch();
    vcRectList* dirty = &GetLayerGlobals()->sharedRects;
    dirty->count = 0;
    uint32_t freeKinds = 0;
    vcErrorCode err = 0;
    vcStyleKeys keys;
    for (int k = 1; k <= count && !err; k += 2) {
        CheckTable(L, k + 1);
        int32_t group = 0;
        do {
            vcLayer* layer = nullptr;
            int byGroup = 0;
            if ((err = ResolveLayerArgument(L, k, target, &layer, &group, &byGroup))) break;
            err = ApplyLayerStyle(L, layer, k + 1, byGroup, &freeKinds, &keys);
        } while (!err && group != -1);
    }
    if (!noRedraw && display->outputKind != OUTPUTKIND_BGPIC) {
        MergeDirtyRects(dirty);
        // A scroll draws the picture frame by frame; what changed is drawn
        // once it ends.
        if (HasScrollingLayer(target)) KeepForScrollEnd(target, *dirty);
        else RedrawDirtyRects(L, dirty);
    }
    if (freeKinds) FreeLayerObjects(L, freeKinds);
    // A freed region that a restyled layer no longer clips with may be used
    // by none now.
    if (auto freeRegions = GetSceneServices()->freeLayerClipRegions) freeRegions(L);
    target->layersChanged = 1;
    return err;
}
