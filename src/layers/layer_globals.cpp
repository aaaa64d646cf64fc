#include "layers/layer_globals.h"

#include <initializer_list>

#include "core/runtime/memory.h"

namespace {

vcLayerGlobals layerGlobals;

}  // namespace

vcLayerGlobals* GetLayerGlobals() { return &layerGlobals; }

vcErrorCode InitLayerGlobals() {
    vcLayerGlobals* g = &layerGlobals;
    if (vcErrorCode err = RegisterObjectList(&g->moveLists)) return err;
    // Opened again without a shutdown between (tests): the list is kept.
    if (g->sharedRects.rects) {
        g->sharedRects.count = 0;
        return 0;
    }
    for (int32_t capacity : {1024, 1000}) {
        g->sharedRects.rects = static_cast<int32_t(*)[4]>(AllocHostMem(sizeof(int32_t[4]) * size_t(capacity), 0));
        if (g->sharedRects.rects) {
            g->sharedRects.capacity = capacity;
            return 0;
        }
    }
    return ERR_MEM;
}

void FreeLayerGlobals(vcState*) {
    vcLayerGlobals* g = &layerGlobals;
    // A move list is one block: its entries name objects and layers but
    // own nothing.
    while (vcObjectHeader* m = TakeFirstObject(&g->moveLists)) FreeHostMem(m);
    for (void*& w : g->styleWork) {
        FreeHostMem(w);
        w = nullptr;
    }
    FreeHostMem(g->sharedRects.rects);
    g->sharedRects = {};
}
