/*
 * Finds and rewrites the references that layers hold to objects and clip regions. One walk over
 * the layers of the listed bgpics carries all of it: a visitor returns true to stop at a hit, or
 * false to reach the remaining layers. Detaching an object builds on the others: it looks for a
 * user, has a copy made and then points the matching layers at the copy.
 */
#include "brush/layer_objects.h"

#include <initializer_list>

#include "brush/bgpic.h"
#include "layers/layer_list.h"

namespace {

// A brush is also found through its brush-part layers. For other types a LAYERTYPE_REMOVING layer
// matches by id alone, whatever type was asked for.
bool Matches(const vcLayer* l, uint32_t type, vcObjectId id) {
    const bool typeMatches = uint32_t(l->objectType) == type ||
                             (type == OBJTYPE_BRUSH && l->objectType == OBJTYPE_BRUSHPART) ||
                             (type != OBJTYPE_BRUSH && l->objectType == LAYERTYPE_REMOVING);
    return typeMatches && l->objectId == id;
}

// Calls visit(bgpic, layer) for every layer of every bgpic until it
// returns true.
template <typename Visit>
bool ForEachLayer(Visit visit) {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList; h; h = h->next) {
        auto* b = static_cast<vcBGPic*>(h);
        for (vcLayer* l = b->layers.head; l; l = l->next)
            if (visit(b, l)) return true;
    }
    return false;
}

}  // namespace

// Clip regions are compared by pointer with the base placement, and skipLayer has no effect on
// them. Without a hit the out pointers stay untouched.
int FindLayerUsingObject(uint32_t type, vcObjectId id, const vcLayer* skipLayer, vcBGPic** bgpic, vcLayer** layer) {
    return ForEachLayer([&](vcBGPic* b, vcLayer* l) {
        const bool match = type == OBJTYPE_CLIPREGION
                               ? l->basePlacement && l->basePlacement->clipRegion == id.pointer
                               : l != skipLayer && Matches(l, type, id);
        if (!match) return false;
        if (bgpic) *bgpic = b;
        if (layer) *layer = l;
        return true;
    });
}

int RepointLayerReferences(uint32_t type, vcObjectId id, void* newHandle) {
    if (type == OBJTYPE_CLIPREGION)
        return FindLayerUsingObject(type, vcObjectId{0, newHandle}, nullptr, nullptr, nullptr);
    bool any = false;
    ForEachLayer([&](vcBGPic*, vcLayer* l) {
        if (Matches(l, type, id)) {
            l->objectId = vcObjectId{0, newHandle};
            any = true;
        }
        return false;
    });
    return any;
}

vcErrorCode DetachObjectFromLayers(vcState* L, uint32_t type, vcObjectId id, vcCopyMakerFn copyMaker,
                                   void* object, void** copy) {
    *copy = nullptr;
    // No copy is made for an unused object; *copy is then null with result 0. If the copy fails,
    // the layers keep their old reference.
    if (!FindLayerUsingObject(type, id, nullptr, nullptr, nullptr)) return 0;
    vcObjectId newId{0, reinterpret_cast<void*>(1)};
    void* made = nullptr;
    if (vcErrorCode err = copyMaker(L, object, &newId, &made)) return err;
    RepointLayerReferences(type, id, made);
    *copy = made;
    return 0;
}

// The layer pointer is only compared, not followed, so one that is in no list gives null.
vcBGPic* FindBGPicOfLayer(const vcLayer* layer) {
    vcBGPic* found = nullptr;
    ForEachLayer([&](vcBGPic* b, vcLayer* l) {
        if (l != layer) return false;
        found = b;
        return true;
    });
    return found;
}

void ForgetClipRegionInLayers(const vcClipRegion* region) {
    ForEachLayer([&](vcBGPic*, vcLayer* l) {
        for (vcLayerPlacement* p : {l->basePlacement, l->renderedPlacement, l->displayPlacement})
            if (p && p->clipRegion == region) p->clipRegion = nullptr;
        return false;
    });
}

