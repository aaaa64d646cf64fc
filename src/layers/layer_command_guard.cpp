/*
 * Turns a layer command's arguments into a checked display, picture and layer. CheckLayerCommand
 * comes first because its target is what the argument readers search; GetChangedLayerArgument then
 * adds a refusal for commands that modify the layer.
 */
#include "layers/layer_command_guard.h"

#include "core/runtime/object_registry.h"
#include "display/display_commands.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/display.h"

vcErrorCode CheckLayerCommand(vcDisplay** display, vcBGPic** target) {
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    switch (d->outputKind) {
    case OUTPUTKIND_BRUSH:
        // The double buffer counts as a selected picture here.
        return d->selectionBGPic && d->selectionBGPic->selectedType == OBJTYPE_ANIM ? ERR_SELECTANIM
                                                                                    : ERR_SELECTBRUSH;
    case OUTPUTKIND_MASK: return ERR_SELECTMASK;
    case OUTPUTKIND_ALPHA: return ERR_SELECTALPHACHANNEL;
    default: break;
    }
    vcBGPic* t = GetBGPicState()->currentTarget;
    if (!d->layersOn || !t) return ERR_NOLAYERS;
    // Both results are written only here, so on an error the caller's variables keep their old
    // values.
    if (display) *display = d;
    if (target) *target = t;
    return 0;
}

vcErrorCode GetLayerCommandArgument(vcState* L, int argIndex, vcBGPic* target, vcLayer** layer, int32_t* position) {
    const int n = GetLayerArgument(L, argIndex, target);
    *layer = GetLayerByIndex(target, n);
    if (!*layer) return ERR_LAYERRANGE;
    if (position) *position = n;
    return 0;
}

vcErrorCode GetChangedLayerArgument(vcState* L, int argIndex, vcBGPic* target, vcLayer** layer, int32_t* position) {
    // The layer and position are already stored when the refusal comes, so only a zero result
    // permits changing the layer.
    if (vcErrorCode err = GetLayerCommandArgument(L, argIndex, target, layer, position)) return err;
    return RefuseLayerBeingRemoved(*layer);
}

vcErrorCode RefuseLayerBeingRemoved(const vcLayer* layer) {
    return layer && IsLayerBeingRemoved(layer) ? ERR_LOCKEDOBJ : 0;
}
