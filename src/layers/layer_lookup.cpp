/*
 * Serves layer questions that arise outside the layer list: it picks the picture whose layers are
 * in force, turns a script argument into a layer position, and hands object searches on to the
 * list. Positions start at 1, so 0 means no such layer. Table readers can find layers by name
 * through the hook only after InstallLayerNameLookup has set it.
 */
#include "layers/layer_lookup.h"

#include "brush/bgpic.h"
#include "brush/layer_objects.h"
#include "core/errors/error_state.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/errors.h"
#include "display/display.h"
#include "layers/layer_list.h"

namespace {

int FindLayerOfCurrentTarget(const char* name) { return FindLayerByName(GetBGPicState()->currentTarget, name); }

}  // namespace

vcBGPic* GetCurrentLayerTarget() {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return nullptr;
    const bool offscreen =
        d->outputKind == OUTPUTKIND_BRUSH || d->outputKind == OUTPUTKIND_MASK || d->outputKind == OUTPUTKIND_ALPHA;
    // During off-screen output it is savedLayersOn that decides, not layersOn, which is tested for
    // the other output kinds.
    if (offscreen) return d->savedLayersOn ? d->bgpic : nullptr;
    return d->layersOn ? GetBGPicState()->currentTarget : nullptr;
}

int GetLayerArgument(vcState* L, int argIndex, vcBGPic* bgpic) {
    int type = GetValueType(L, argIndex);
    if (type == VMT_NUMBER) return ToInt32Saturated(GetNumber(L, argIndex));
    if (type == VMT_STRING) {
        const char* name = GetString(L, argIndex);
        if (int position = FindLayerByName(bgpic, name)) return position;
        SetErrorString(name);
        RaiseError(L, ERR_FINDLAYER);
    }
    SetErrorArgIndex(argIndex);
    RaiseError(L, ERR_STRORNUM);
    return 0;
}

vcObjectDataEntry** GetLayerDataList(vcLayer* layer) { return &layer->dataList; }

int IsObjectUsedByLayers(uint32_t type, const void* record) {
    return FindLayerUsingObject(type, vcObjectId{0, const_cast<void*>(record)}, nullptr, nullptr, nullptr);
}

void InstallLayerNameLookup() { GetTableFieldState()->findLayerByName = FindLayerOfCurrentTarget; }
