#include "scene/layer_objects.h"

#include <initializer_list>

#include "scene/bgpic.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"

namespace {

bool LayerShowsType(const vcLayer* l, uint32_t type) {
    return uint32_t(l->objectType) == type || (type == OBJTYPE_BRUSH && l->objectType == OBJTYPE_BRUSHPART) ||
           (type != OBJTYPE_BRUSH && l->objectType == LAYERTYPE_REMOVING);
}

// Position of the picture in the bgpic list (pictures are few).
int PictureRank(const vcBGPic* bgpic) {
    int n = 0;
    for (const vcObjectHeader* h = GetBGPicState()->bgpicList.head; h && h != bgpic; h = h->next) ++n;
    return n;
}

// a comes before b in bgpic-list order, then list order.
bool ShownEarlier(const vcLayer* a, const vcLayer* b) {
    const vcBGPic* pa = LayerOwner(a);
    const vcBGPic* pb = LayerOwner(b);
    if (pa == pb) return a->indexing.order < b->indexing.order;
    return PictureRank(pa) < PictureRank(pb);
}

}  // namespace

int FindLayerUsingObject(uint32_t type, vcObjectId id, const vcLayer* skipLayer, vcBGPic** bgpic, vcLayer** layer) {
    vcLayer* found = nullptr;
    if (type == OBJTYPE_CLIPREGION) {
        // Regions are not kept by id: every layer is looked at, each of its
        // placements, since a turned or shown one may still clip with the
        // region its base had before a restyle.
        ForEachLayerOfEveryPicture([&](vcBGPic*, vcLayer* l) {
            for (const vcLayerPlacement* p : {l->basePlacement, l->renderedPlacement, l->displayPlacement})
                if (p && p->clipRegion == id.pointer) found = l;
            return found != nullptr;
        });
    } else {
        // Only the first in picture and list order is reported; any will do
        // when nobody asks which.
        const bool first = bgpic || layer;
        FindLayerShowing(id, [&](vcLayer* l) {
            if (l == skipLayer || !LayerShowsType(l, type)) return false;
            if (!found || ShownEarlier(l, found)) found = l;
            return !first;
        });
    }
    if (!found) return 0;
    if (bgpic) *bgpic = LayerOwner(found);
    if (layer) *layer = found;
    return 1;
}

int RepointLayerReferences(uint32_t type, vcObjectId id, void* newHandle) {
    if (type == OBJTYPE_CLIPREGION)
        return FindLayerUsingObject(type, vcObjectId{0, newHandle}, nullptr, nullptr, nullptr);
    // Gathered first: re-pointing moves a layer to another chain.
    std::vector<vcLayer*> shown;
    FindLayerShowing(id, [&](vcLayer* l) {
        if (LayerShowsType(l, type)) shown.push_back(l);
        return false;
    });
    for (vcLayer* l : shown) SetLayerObjectId(l, vcObjectId{0, newHandle});
    return !shown.empty();
}

vcErrorCode DetachObjectFromLayers(vcState* L, uint32_t type, vcObjectId id, vcCopyMakerFn copyMaker,
                                   void* object, void** copy) {
    *copy = nullptr;
    if (!FindLayerUsingObject(type, id, nullptr, nullptr, nullptr)) return 0;
    vcObjectId newId{0, reinterpret_cast<void*>(1)};
    void* made = nullptr;
    if (vcErrorCode err = copyMaker(L, object, &newId, &made)) return err;
    RepointLayerReferences(type, id, made);
    *copy = made;
    return 0;
}

void SweepObjectsLeftByLayers(vcState* L, uint32_t kindBit, uint32_t type, vcObjectList* list,
                              bool (*deferred)(const vcObjectHeader*), void (*release)(vcState*, vcObjectHeader*)) {
    auto unshown = [&](const vcObjectHeader* h) {
        return deferred(h) && !FindLayerUsingObject(type, GetObjectHeaderId(h), nullptr, nullptr, nullptr);
    };
    std::vector<vcObjectId> left;
    if (TakeObjectsLeftByLayers(kindBit, &left)) {
        for (const vcObjectId& id : left)
            if (vcObjectHeader* h = FindObjectInList(list, id); h && unshown(h)) release(L, h);
        return;
    }
    // Freeing one record frees no other of the list.
    for (vcObjectHeader* h = list->head; h;) {
        vcObjectHeader* next = h->next;
        if (unshown(h)) release(L, h);
        h = next;
    }
}

vcBGPic* FindBGPicOfLayer(const vcLayer* layer) { return LayerOwner(layer); }

void ForgetClipRegionInLayers(const vcClipRegion* region) {
    ForEachLayerOfEveryPicture([&](vcBGPic*, vcLayer* l) {
        for (vcLayerPlacement* p : {l->basePlacement, l->renderedPlacement, l->displayPlacement})
            if (p && p->clipRegion == region) p->clipRegion = nullptr;
        return false;
    });
}

