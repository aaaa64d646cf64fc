/*
 * Holds the blocks that a style table's borrowed pointers refer to, freeing each when its slot is
 * refilled or cleared.
 */
#include "layers/layer_style_scratch.h"

#include "core/runtime/memory.h"
#include "layers/layer_globals.h"

void KeepStyleScratch(int slot, void* block) {
    void*& kept = GetLayerGlobals()->styleWork[slot];
    FreeHostMem(kept);
    kept = block;
}

void FreeLayerStyleScratch() {
    for (void*& slot : GetLayerGlobals()->styleWork) {
        FreeHostMem(slot);
        slot = nullptr;
    }
}
