#include "layers/layer_undo.h"

#include "brush/bgpic.h"
#include "display/graphics/async_draw.h"
#include "layers/layer_command_guard.h"
#include "layers/layer_list.h"

vcLayer* FindLayerToUndo(vcBGPic* target, int32_t type, vcObjectId id, int32_t level) {
    if (!target) return nullptr;
    int32_t matches = 0;
    for (vcLayer* layer = target->layers.tail; layer; layer = layer->prev) {
        if (layer->objectType != type || !(layer->shownId == id)) continue;
        if (++matches == level) return layer;
    }
    return nullptr;
}

vcErrorCode UndoLayer(vcState* L, int32_t type, vcObjectId id, int32_t level, int noRefresh, int32_t* x, int32_t* y,
                      int32_t* width, int32_t* height) {
    vcBGPic* target = nullptr;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer = FindLayerToUndo(target, type, id, level);
    if (!layer) return 0;
    if (IsLayerUsedByAsyncDraw(layer)) return ERR_REMADLAYER;
    RemoveLayerCore(L, layer, noRefresh, x, y, width, height, nullptr, 1);
    target->layersChanged = 1;
    return 0;
}
