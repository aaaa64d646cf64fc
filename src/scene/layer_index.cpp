/*
 * Keeps each picture's layer list and the lookups beside it in step: layers by name for each list,
 * and one table across all pictures from an object id to the layers that show it. LinkLayer and
 * UnlinkLayer enter a layer and take it out; a change of name or object takes it out under the old
 * value and puts it in under the new one. When the last layer showing an object leaves its chain,
 * the id is noted by kind until TakeObjectsLeftByLayers collects it. With a broken table, lookups
 * walk the list or report that they cannot tell.
 */
#include "scene/layer_index.h"

#include <new>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "scene/layer_grid.h"
#include "scene/layer_order.h"

namespace {

constexpr int kDeferredKinds = 5;

// One instance serves all pictures. byObject has an entry per shown id, not per layer: further
// layers with the same id hang off the first through nextSameObject and prevSameObject.
struct vcLayerIndexState {
    // The first layer of each chain of layers that show one object.
    vcRecordIndex byObject;
    int64_t layerCount = 0;  // in every list
    // Per kind bit (1, 2, 4, 8, 16): objects that lost their last layer.
    std::vector<vcObjectId> left[kDeferredKinds];
    bool leftLost[kDeferredKinds] = {};
};

vcLayerIndexState& LayerIndexState() {
    static vcLayerIndexState state;
    return state;
}

// Different ids may still share a key, so ShownObjectChainHead also compares the objectId of the
// chain's first layer.
uint64_t ShownObjectKey(vcObjectId id) { return MixIndexKey(uint32_t(id.number), uint64_t(uintptr_t(id.pointer))); }

uint64_t LayerNameKey(const char* name) { return MixIndexKey(HashNoCase(name), 0); }

// Bgpics are held by displays and asynchronous draws too: their sweep
// looks at every record, so what their layers leave is not noted (a note
// nobody takes would grow with every layer until the end).
constexpr uint32_t kNotedKinds = 1 | 2 | 4 | 16;

// Takes a single kind bit: 16 gives slot 4, while 8 gives -1 because it is not among the noted
// kinds, as do 0 and combined bits such as 3.
int DeferredKindSlot(uint32_t bit) {
    for (int i = 0; i < kDeferredKinds; ++i)
        if (bit == 1u << i && (bit & kNotedKinds)) return i;
    return -1;
}

// Deferred objects always carry their automatic id, so only those count.
void NoteObjectLeft(int32_t layerType, vcObjectId id) {
    const int slot = DeferredKindSlot(DeferredKindBit(layerType));
    if (slot < 0 || !id.pointer) return;
    vcLayerIndexState& s = LayerIndexState();
    try {
        s.left[slot].push_back(id);
    } catch (const std::bad_alloc&) {
        // The kind's list now lacks an id, so the next take has to answer false or that object
        // would be missed.
        s.leftLost[slot] = true;
    }
}

vcIndexSlot* ShownObjectChainHead(vcObjectId id) {
    return FindIndexEntryIf(&LayerIndexState().byObject, ShownObjectKey(id), [&](const vcIndexSlot* e) {
        return static_cast<const vcLayer*>(e->record)->objectId == id;
    });
}

bool ShowsNoObject(vcObjectId id) { return !id.number && !id.pointer; }

void JoinShownObjectChain(vcLayer* layer) {
    vcLayerIndexState& s = LayerIndexState();
    vcLayerIndexing& li = layer->indexing;
    li.nextSameObject = li.prevSameObject = nullptr;
    if (s.byObject.broken || ShowsNoObject(layer->objectId)) return;
    if (vcIndexSlot* head = ShownObjectChainHead(layer->objectId)) {
        // The new layer goes second, so the table entry can stay as it is: C joining A, B gives A,
        // C, B.
        auto* first = static_cast<vcLayer*>(head->record);
        li.nextSameObject = first->indexing.nextSameObject;
        li.prevSameObject = first;
        if (li.nextSameObject) li.nextSameObject->indexing.prevSameObject = layer;
        first->indexing.nextSameObject = layer;
        return;
    }
    AddIndexEntry(&s.byObject, ShownObjectKey(layer->objectId), layer);
}

void LeaveShownObjectChain(vcLayer* layer) {
    vcLayerIndexState& s = LayerIndexState();
    vcLayerIndexing& li = layer->indexing;
    if (!s.byObject.broken && !ShowsNoObject(layer->objectId)) {
        // Without a previous layer this one heads the chain, and the table entry points at it.
        if (li.prevSameObject) {
            li.prevSameObject->indexing.nextSameObject = li.nextSameObject;
            if (li.nextSameObject) li.nextSameObject->indexing.prevSameObject = li.prevSameObject;
        } else if (li.nextSameObject) {
            // The next layer shows the same id, so the key stays valid and only the record moves
            // on.
            if (vcIndexSlot* head = FindIndexEntry(&s.byObject, ShownObjectKey(layer->objectId), layer))
                head->record = li.nextSameObject;
            li.nextSameObject->indexing.prevSameObject = nullptr;
        } else {
            RemoveIndexEntry(&s.byObject, ShownObjectKey(layer->objectId), layer);
            // Uses the layer's present objectType, which must therefore still describe the object
            // being left.
            NoteObjectLeft(layer->objectType, layer->objectId);
        }
    }
    li.nextSameObject = li.prevSameObject = nullptr;
}

// Name keys follow the encoding's comparison: made afresh when the mode
// changed since.
void EnsureLayerNameKeys(vcLayerList* list) {
    // Adding 1 keeps a mode of 0 apart from the 0 that UnlinkLayer stores for an emptied list.
    const int32_t mode = GetUtf8Mode() + 1;
    if (list->nameMode == mode) return;
    ClearRecordIndex(&list->byName);
    list->nameMode = mode;
    for (vcLayer* l = list->head; l; l = l->next)
        if (l->name) AddIndexEntry(&list->byName, LayerNameKey(l->name), l);
}

void JoinLayerNames(vcLayerList* list, vcLayer* layer) {
    EnsureLayerNameKeys(list);
    if (layer->name) AddIndexEntry(&list->byName, LayerNameKey(layer->name), layer);
}

void LeaveLayerNames(vcLayerList* list, vcLayer* layer) {
    // Renewed before the removal, since a key hashed under another mode than the stored ones could
    // miss the entry.
    EnsureLayerNameKeys(list);
    if (layer->name) RemoveIndexEntry(&list->byName, LayerNameKey(layer->name), layer);
}

// The list runs from the back to the front, so a null `before` appends at the tail.
void LinkIntoLayerList(vcLayerList* list, vcLayer* layer, vcLayer* before) {
    list->rankedLayer = nullptr;
    layer->next = before;
    layer->prev = before ? before->prev : list->tail;
    (layer->prev ? layer->prev->next : list->head) = layer;
    (before ? before->prev : list->tail) = layer;
    InsertLayerOrder(list, layer, before);
}

void UnlinkFromLayerList(vcLayerList* list, vcLayer* layer) {
    list->rankedLayer = nullptr;
    RemoveLayerOrder(list, layer);
    (layer->prev ? layer->prev->next : list->head) = layer->next;
    (layer->next ? layer->next->prev : list->tail) = layer->prev;
    layer->next = layer->prev = nullptr;
}

}  // namespace

void LinkLayer(vcBGPic* bgpic, vcLayer* layer, vcLayer* before) {
    vcLayerList* list = &bgpic->layers;
    LinkIntoLayerList(list, layer, before);
    layer->indexing.owner = bgpic;
    ++list->count;
    ++LayerIndexState().layerCount;
    // Counted by the group name at this moment; UnlinkLayer tests it again, so code that fills or
    // empties groupName in between must adjust groupCount too.
    if (layer->groupName[0]) ++list->groupCount;
    if (layer->scrollTransition) ++list->scrollCount;
    JoinLayerNames(list, layer);
    JoinShownObjectChain(layer);
    JoinLayerGrid(list, layer);
}

void UnlinkLayer(vcLayer* layer) {
    vcBGPic* bgpic = layer->indexing.owner;
    if (!bgpic) return;
    vcLayerList* list = &bgpic->layers;
    LeaveLayerGrid(list, layer);
    LeaveShownObjectChain(layer);
    // Must come before the layer is unlinked: renewing the keys walks the list, and the layer has
    // to be in it for its entry to be found.
    LeaveLayerNames(list, layer);
    UnlinkFromLayerList(list, layer);
    layer->indexing.owner = nullptr;
    if (layer->groupName[0]) --list->groupCount;
    if (layer->scrollTransition) --list->scrollCount;
    if (--list->count == 0) {
        // An empty list keeps nothing, so a cleared picture record loses nothing.
        FreeLayerGrid(list);
        ClearRecordIndex(&list->byName);
        list->nameMode = 0;
    }
    vcLayerIndexState& s = LayerIndexState();
    // A broken index stays so while any layer is linked, because the chains were not kept up in
    // the meantime.
    if (--s.layerCount == 0 && s.byObject.broken) {
        // With no layer left the index starts whole; what it missed meanwhile
        // is found by walking once.
        ClearRecordIndex(&s.byObject);
        for (bool& lost : s.leftLost) lost = true;
    }
}

// The layer must be in a list, and `before` must be another layer of that same list. Names, object
// chain, counts and grid do not depend on the position and stay untouched.
void RelinkLayer(vcLayer* layer, vcLayer* before) {
    vcLayerList* list = &layer->indexing.owner->layers;
    UnlinkFromLayerList(list, layer);
    LinkIntoLayerList(list, layer, before);
}

void SetLayerNameText(vcLayer* layer, char* name) {
    vcBGPic* owner = layer->indexing.owner;
    // The old name is needed to find its entry, so this comes before the text is freed.
    if (owner) LeaveLayerNames(&owner->layers, layer);
    FreeHostMem(layer->name);
    layer->name = name;
    if (owner && name) AddIndexEntry(&owner->layers.byName, LayerNameKey(name), layer);
}

vcLayer* FindLayerNamed(const vcBGPic* bgpic, const char* name) {
    if (!bgpic) return nullptr;
    auto* list = const_cast<vcLayerList*>(&bgpic->layers);
    EnsureLayerNameKeys(list);
    if (list->byName.broken) {
        for (vcLayer* l = list->head; l; l = l->next)
            if (l->name && CompareNoCase(l->name, name) == 0) return l;
        return nullptr;
    }
    // Names are unique in a list; should two match, the first counts.
    vcLayer* found = nullptr;
    // The callback returns false even on a match, so that every entry under the key is seen and
    // the lowest order wins.
    FindIndexEntryIf(&list->byName, LayerNameKey(name), [&](const vcIndexSlot* e) {
        auto* l = static_cast<vcLayer*>(e->record);
        if (CompareNoCase(l->name, name) == 0 && (!found || l->indexing.order < found->indexing.order)) found = l;
        return false;
    });
    return found;
}

int IsGroupNameOfPicture(const vcBGPic* bgpic, const char* name) {
    if (!bgpic || !bgpic->layers.groupCount) return 0;
    for (const vcLayer* l = bgpic->layers.head; l; l = l->next)
        if (l->groupName[0] && CompareNoCase(l->groupName, name) == 0) return 1;
    return 0;
}

void SetLayerScrollTransition(vcLayer* layer, int on) {
    // Both values are brought to 0 or 1, so the count moves by their difference: setting a flag
    // that is already set adds 0.
    const int32_t was = layer->scrollTransition ? 1 : 0;
    layer->scrollTransition = on ? 1 : 0;
    if (vcBGPic* owner = layer->indexing.owner) owner->layers.scrollCount += layer->scrollTransition - was;
}

// Leaving and rejoining also happens when the id is unchanged; a sole layer then notes its object
// as left although it still shows it.
void SetLayerObjectId(vcLayer* layer, vcObjectId id) {
    if (layer->indexing.owner) LeaveShownObjectChain(layer);
    layer->objectId = id;
    if (layer->indexing.owner) JoinShownObjectChain(layer);
}

vcLayer* FirstLayerShowing(vcObjectId id, bool* known) {
    *known = !LayerIndexState().byObject.broken;
    // An empty id is never chained, so null is a certain answer here and *known stays true.
    if (!*known || ShowsNoObject(id)) return nullptr;
    const vcIndexSlot* head = ShownObjectChainHead(id);
    return head ? static_cast<vcLayer*>(head->record) : nullptr;
}

uint32_t DeferredKindBit(int32_t layerType) {
    switch (layerType) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: return 1;
    case OBJTYPE_ANIM: return 2;
    case OBJTYPE_TEXTOBJECT: return 4;
    case OBJTYPE_BGPICPART: return 8;
    case OBJTYPE_VIDEO: return 16;
    default: return 0;
    }
}

// Nothing withdraws a note when a layer shows the object again, so the ids may repeat or belong to
// objects that are back in use.
bool TakeObjectsLeftByLayers(uint32_t kindBit, std::vector<vcObjectId>* ids) {
    ids->clear();
    const int slot = DeferredKindSlot(kindBit);
    if (slot < 0) return false;
    vcLayerIndexState& s = LayerIndexState();
    const bool known = !s.leftLost[slot] && !s.byObject.broken;
    // Can be cleared even while byObject is broken: that alone keeps the answer false, and
    // UnlinkLayer sets every flag when it resets the index.
    s.leftLost[slot] = false;
    if (known) ids->swap(s.left[slot]);
    // After a loss the partial notes are dropped, as the caller then looks at every deferred
    // object of the kind anyway.
    s.left[slot].clear();
    return known;
}
