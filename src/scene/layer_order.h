// The order of a picture's layers kept beside its list: a balanced tree in
// list order that turns a position into a layer and back without walking
// the list, and an order number per layer that grows from the back to the
// front, so two layers compare at once.
#pragma once

#include <cstdint>

struct vcLayer;
struct vcLayerList;

// The layer joins the tree after it was linked into the list (its list
// neighbours are set): before `before`, or at the front without one.
void InsertLayerOrder(vcLayerList* list, vcLayer* layer, vcLayer* before);
// The layer leaves the tree before it is unlinked from the list.
void RemoveLayerOrder(vcLayerList* list, vcLayer* layer);
// 1-based position of a layer of the list.
int LayerRank(const vcLayer* layer);
// The layer at the 1-based position, or null.
vcLayer* LayerAtRank(const vcLayerList* list, int position);
