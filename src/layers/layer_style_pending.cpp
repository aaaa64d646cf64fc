/*
 * Checks whether the current display takes layer work, and holds one dirty rectangle list shared
 * by all callers.
 */
#include "layers/layer_style_pending.h"

#include "display/display.h"
#include "layers/rect_list.h"

namespace {

vcRectList dirtyList;

}  // namespace

vcErrorCode PendingLayerStyleGuard(vcState*) {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    // The output kind is tested before layersOn, so OUTPUTKIND_BRUSH gives 1082 even with layers
    // off.
    if (!d) return ERR_NOLAYERS;
    if (d->outputKind == OUTPUTKIND_BRUSH) return 1082;
    if (d->outputKind == OUTPUTKIND_MASK) return 1147;
    if (d->outputKind == OUTPUTKIND_ALPHA) return 1167;
    if (!d->layersOn) return ERR_NOLAYERS;
    return 0;
}

vcRectList* PendingLayerStyleDirtyList() { return &dirtyList; }
