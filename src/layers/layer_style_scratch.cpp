#include "layers/layer_style.h"
#include "layers/layer_style_scratch.h"

#include "platform/memory.h"

namespace {

struct vcStyleScratch {
    void* slots[2];
};
vcStyleScratch scratch;

}  // namespace

void KeepStyleScratch(int slot, void* block) {
    FreeHostMem(scratch.slots[slot]);
    scratch.slots[slot] = block;
}

void FreeLayerStyleScratch() {
    for (void*& slot : scratch.slots) {
        FreeHostMem(slot);
        slot = nullptr;
    }
}
