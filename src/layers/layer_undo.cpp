/*
 * Takes back a drawn object by finding its layer in the current target and removing it. CmdUndo
 * turns the script arguments into a type, id and level and passes them to UndoLayer, which gets
 * the target again through CheckLayerCommand, searches it with FindLayerToUndo and only then
 * removes the layer.
 */
#include "layers/layer_undo.h"

#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "layers/layer_command_guard.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"

vcLayer* FindLayerToUndo(vcBGPic* target, int32_t type, vcObjectId id, int32_t level) {
    if (!target) return nullptr;
    int32_t matches = 0;
    for (vcLayer* layer = target->layers.tail; layer; layer = layer->prev) {
        if (layer->objectType != type || !(layer->shownId == id)) continue;
        // Counting starts at the tail, so with three matches level 2 picks the middle one; a level
        // of 0 or below finds nothing.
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
    // Checked before the removal, so a refused layer stays as it was.
    if (IsLayerUsedByAsyncDraw(layer)) return ERR_REMADLAYER;
    RemoveLayerCore(L, layer, noRefresh, x, y, width, height, nullptr, 1);
    target->layersChanged = 1;
    return 0;
}

int CmdUndo(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    const int32_t type = ToInt32Saturated(CheckNumber(L, 1));
    const vcObjectId id = GetStackTop(L) >= 2 ? CheckObjectId(L, 2) : vcObjectId{0, nullptr};
    const int32_t level = OptInteger(L, 3, 1);
    const int32_t noRefresh = OptInteger(L, 4, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    target->layersChanged = 1;
    return UndoLayer(L, type, id, level, noRefresh);
}
