// Objects that layers show by reference (type and id): the searches over
// every layer of every bgpic that keep what is on screen stable when a
// script changes or frees such an object.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcClipRegion;
struct vcLayer;
struct vcState;

// Makes a copy of the object under *newId (an automatic id is written
// back) and hands the copy's record out.
using vcCopyMakerFn = vcErrorCode (*)(vcState* L, void* object, vcObjectId* newId, void** copy);

// 1 when a layer (other than skipLayer) shows the object: its type equals
// `type`, or is BRUSHPART for a brush, or (other types) is a layer being
// removed; and its
// id equals. For CLIPREGION, `id.pointer` is the region and a layer
// matches when its base placement clips with it. The first match is
// reported through the optional outputs.
int FindLayerUsingObject(uint32_t type, vcObjectId id, const vcLayer* skipLayer, vcBGPic** bgpic,
                         vcLayer** layer);
// Every matching layer shows {0, newHandle} from now on; 1 when there was
// one. For CLIPREGION nothing changes: 1 when a layer clips with the
// region newHandle.
int RepointLayerReferences(uint32_t type, vcObjectId id, void* newHandle);
// Layers that show the object get a private copy made by copyMaker;
// *copy is it, or null when no layer showed the object.
vcErrorCode DetachObjectFromLayers(vcState* L, uint32_t type, vcObjectId id, vcCopyMakerFn copyMaker,
                                   void* object, void** copy);
// The deferred-deletion sweep of one kind of object (kind bit 1 brushes, 2
// anims, 4 text objects, 16 videos; type its object type): every record
// of the list that deferred(record) flags and no layer shows any more is
// freed by release(L, record). Only the objects that lost their last
// layer since the kind's last sweep are looked at, or every record when
// that is not known.
void SweepObjectsLeftByLayers(vcState* L, uint32_t kindBit, uint32_t type, vcObjectList* list,
                              bool (*deferred)(const vcObjectHeader*), void (*release)(vcState*, vcObjectHeader*));
// The bgpic whose list holds the layer, or null.
vcBGPic* FindBGPicOfLayer(const vcLayer* layer);
// Forgets the region in every placement of every layer.
void ForgetClipRegionInLayers(const vcClipRegion* region);
