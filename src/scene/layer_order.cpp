#include "scene/layer_order.h"

#include "scene/bgpic.h"
#include "scene/layer_list.h"

namespace {

// Order numbers leave room for 2^32 - 1 insertions between two layers
// before the list is numbered afresh.
constexpr uint64_t kLayerOrderGap = uint64_t(1) << 32;

uint32_t LayerTreeSize(const vcLayer* l) { return l ? l->indexing.size : 0; }

void UpdateLayerTreeSize(vcLayer* l) {
    l->indexing.size = 1 + LayerTreeSize(l->indexing.left) + LayerTreeSize(l->indexing.right);
}

// Random priorities keep the tree balanced whatever order layers come in;
// a fixed seed keeps runs alike.
uint32_t NextLayerTreePriority() {
    static uint32_t state = 0x9E3779B9u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// x takes its parent's place in the tree; the list order stays.
void RotateLayerUp(vcLayerList* list, vcLayer* x) {
    vcLayerIndexing& xi = x->indexing;
    vcLayer* p = xi.parent;
    vcLayerIndexing& pi = p->indexing;
    vcLayer* g = pi.parent;
    if (pi.left == x) {
        pi.left = xi.right;
        if (xi.right) xi.right->indexing.parent = p;
        xi.right = p;
    } else {
        pi.right = xi.left;
        if (xi.left) xi.left->indexing.parent = p;
        xi.left = p;
    }
    pi.parent = x;
    xi.parent = g;
    if (!g) list->root = x;
    else if (g->indexing.left == p) g->indexing.left = x;
    else g->indexing.right = x;
    UpdateLayerTreeSize(p);
    UpdateLayerTreeSize(x);
}

void NumberLayersAfresh(vcLayerList* list) {
    uint64_t order = 0;
    for (vcLayer* l = list->head; l; l = l->next) l->indexing.order = order += kLayerOrderGap;
}

// An order number between the layer's list neighbours.
void GiveLayerOrderNumber(vcLayerList* list, vcLayer* layer) {
    const vcLayer* prev = layer->prev;
    const vcLayer* next = layer->next;
    const uint64_t low = prev ? prev->indexing.order : 0;
    if (!next) {
        if (low <= UINT64_MAX - kLayerOrderGap) {
            layer->indexing.order = low + kLayerOrderGap;
            return;
        }
    } else if (next->indexing.order - low >= 2) {
        layer->indexing.order = low + (next->indexing.order - low) / 2;
        return;
    }
    NumberLayersAfresh(list);
}

}  // namespace

void InsertLayerOrder(vcLayerList* list, vcLayer* layer, vcLayer* before) {
    vcLayerIndexing& li = layer->indexing;
    li.left = li.right = nullptr;
    li.size = 1;
    li.priority = NextLayerTreePriority();
    vcLayer* parent = nullptr;
    if (before && !before->indexing.left) {
        before->indexing.left = layer;
        parent = before;
    } else if (layer->prev) {
        // The layer before it in the list ends the left part of `before`
        // (or the whole tree): nothing lies to its right.
        parent = layer->prev;
        parent->indexing.right = layer;
    } else {
        list->root = layer;
    }
    li.parent = parent;
    for (vcLayer* a = parent; a; a = a->indexing.parent) ++a->indexing.size;
    while (li.parent && li.parent->indexing.priority > li.priority) RotateLayerUp(list, layer);
    GiveLayerOrderNumber(list, layer);
}

void RemoveLayerOrder(vcLayerList* list, vcLayer* layer) {
    vcLayerIndexing& li = layer->indexing;
    // Down until one side is empty, then its other side takes its place.
    while (li.left && li.right)
        RotateLayerUp(list, li.left->indexing.priority < li.right->indexing.priority ? li.left : li.right);
    vcLayer* child = li.left ? li.left : li.right;
    vcLayer* parent = li.parent;
    if (child) child->indexing.parent = parent;
    if (!parent) list->root = child;
    else if (parent->indexing.left == layer) parent->indexing.left = child;
    else parent->indexing.right = child;
    for (vcLayer* a = parent; a; a = a->indexing.parent) --a->indexing.size;
    li.left = li.right = li.parent = nullptr;
    li.size = 0;
}

int LayerRank(const vcLayer* layer) {
    int rank = int(LayerTreeSize(layer->indexing.left)) + 1;
    for (const vcLayer* x = layer; x->indexing.parent; x = x->indexing.parent) {
        const vcLayer* p = x->indexing.parent;
        if (p->indexing.right == x) rank += int(LayerTreeSize(p->indexing.left)) + 1;
    }
    return rank;
}

vcLayer* LayerAtRank(const vcLayerList* list, int position) {
    if (position < 1) return nullptr;
    // The same layer or the next one in the list needs no walk down the tree.
    if (vcLayer* last = list->rankedLayer; last && last->indexing.owner && &last->indexing.owner->layers == list) {
        vcLayer* found = nullptr;
        if (position == list->rankedPosition) found = last;
        else if (position - 1 == list->rankedPosition) found = last->next;
        if (found) {
            list->rankedLayer = found;
            list->rankedPosition = position;
            return found;
        }
    }
    uint32_t k = uint32_t(position);
    for (vcLayer* x = list->root; x;) {
        const uint32_t leftSize = LayerTreeSize(x->indexing.left);
        if (k <= leftSize) {
            x = x->indexing.left;
        } else if (k == leftSize + 1) {
            list->rankedLayer = x;
            list->rankedPosition = position;
            return x;
        } else {
            k -= leftSize + 1;
            x = x->indexing.right;
        }
    }
    return nullptr;
}
