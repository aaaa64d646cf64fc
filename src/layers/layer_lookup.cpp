#include "layers/layer_lookup.h"

#include "core/errors/error_state.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/errors.h"

// The record grows with the layer engine; object data is what other
// libraries reach today.
struct vcLayer {
    vcLayer* next;
    vcObjectDataEntry* dataList;
};

vcBGPic* GetCurrentLayerTarget() { return nullptr; }

int GetLayerArgument(vcState* L, int argIndex, vcBGPic*) {
    int type = GetValueType(L, argIndex);
    if (type == VMT_NUMBER) return ToInt32Saturated(GetNumber(L, argIndex));
    if (type == VMT_STRING) {
        // No picture holds layers yet, so no name is found.
        SetErrorString(GetString(L, argIndex));
        RaiseError(L, ERR_FINDLAYER);
    }
    SetErrorArgIndex(argIndex);
    RaiseError(L, ERR_STRORNUM);
    return 0;
}

vcLayer* GetLayerByIndex(vcBGPic*, int) { return nullptr; }

vcObjectDataEntry** GetLayerDataList(vcLayer* layer) { return &layer->dataList; }

void FreeLayerObjects(vcState*, uint32_t) {}

int IsObjectUsedByLayers(uint32_t, const void*) { return 0; }
