// The indexes kept beside the layer lists, so that what a command asks of
// the layers costs what it touches and not what the scene holds: the list
// each layer is in, its position (layer_order.h), the layers by name, the
// layers by the object they show, and where they stand (layer_grid.h).
// Layers join and leave a list, and change their name or shown object,
// only through the functions here.
#pragma once

#include <cstdint>
#include <vector>

#include "core/runtime/object_registry.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"

// The layer joins the picture's list before `before` (null: at the front).
void LinkLayer(vcBGPic* bgpic, vcLayer* layer, vcLayer* before);
// The layer leaves the list it is in.
void UnlinkLayer(vcLayer* layer);
// The layer changes its place within its list: before `before`, or at the
// front without one.
void RelinkLayer(vcLayer* layer, vcLayer* before);
// The picture whose list holds the layer, or null.
inline vcBGPic* LayerOwner(const vcLayer* layer);
// Replaces the layer's name with `name` (an owned copy, or null); the old
// one is freed.
void SetLayerNameText(vcLayer* layer, char* name);
// The first layer of the picture named so, without regard to case; null
// when none is.
vcLayer* FindLayerNamed(const vcBGPic* bgpic, const char* name);
// 1 when a layer of the picture has the name as its group name.
int IsGroupNameOfPicture(const vcBGPic* bgpic, const char* name);

// Sets or clears the layer's scrollTransition flag.
void SetLayerScrollTransition(vcLayer* layer, int on);
// 1 when a layer of the picture has its scrollTransition flag set.
inline int HasScrollingLayer(const vcBGPic* bgpic);

// Changes the object the layer shows.
void SetLayerObjectId(vcLayer* layer, vcObjectId id);
// Calls visit(layer) for each layer of any picture that shows the id, in
// no particular order, until it returns true; that layer, or null.
template <typename Visit>
vcLayer* FindLayerShowing(vcObjectId id, Visit&& visit);

// The bit of FreeLayerObjects for the kind of object a layer type shows
// (1 brushes, 2 anims, 4 text objects, 8 bgpics, 16 videos), or 0.
uint32_t DeferredKindBit(int32_t layerType);
// The automatic ids of the objects of the kind (1, 2, 4 or 16) that lost
// the last layer showing them since the last call; the kind's deferred
// objects among them may be freed. False when the index cannot tell: then
// every deferred object of the kind must be looked at.
bool TakeObjectsLeftByLayers(uint32_t kindBit, std::vector<vcObjectId>* ids);

// ---------------------------------------------------------------------------

inline vcBGPic* LayerOwner(const vcLayer* layer) { return layer->indexing.owner; }
inline int HasScrollingLayer(const vcBGPic* bgpic) { return bgpic->layers.scrollCount > 0; }

// The first layer of the chain of layers showing the id (go on with
// indexing.nextSameObject), or null; null and *known false when the index
// cannot tell.
vcLayer* FirstLayerShowing(vcObjectId id, bool* known);

// Calls visit(bgpic, layer) for every layer of every picture, in picture
// and list order, until it returns true.
template <typename Visit>
bool ForEachLayerOfEveryPicture(Visit&& visit) {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next) {
        auto* b = static_cast<vcBGPic*>(h);
        for (vcLayer* l = b->layers.head; l; l = l->next)
            if (visit(b, l)) return true;
    }
    return false;
}

template <typename Visit>
vcLayer* FindLayerShowing(vcObjectId id, Visit&& visit) {
    bool known = true;
    for (vcLayer* l = FirstLayerShowing(id, &known); l; l = l->indexing.nextSameObject)
        if (visit(l)) return l;
    if (known) return nullptr;
    vcLayer* found = nullptr;
    ForEachLayerOfEveryPicture([&](vcBGPic*, vcLayer* l) {
        if (!(l->objectId == id) || !visit(l)) return false;
        found = l;
        return true;
    });
    return found;
}
