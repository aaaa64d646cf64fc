#include "layers/layers_library.h"

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "layers/layer_globals.h"
#include "layers/layer_lookup_commands.h"
#include "layers/layer_mode_commands.h"
#include "layers/layer_order_commands.h"
#include "layers/layer_style_commands.h"
#include "layers/layer_visibility_commands.h"

namespace {

// The commands in the library's table order; the others join as they are
// built.
const vcCommandEntry kLayersCommands[] = {
    {"EnableLayers", CmdEnableLayers},
    {"DisableLayers", CmdDisableLayers},
    {"SwapLayers", CmdSwapLayers},
    {"InsertLayer", CmdInsertLayer},
    {"ShowLayer", CmdShowLayer},
    {"HideLayer", CmdHideLayer},
    {"RemoveLayer", CmdRemoveLayer},
    {"SetLayerTransparency", CmdSetLayerTransparency},
    {"SetLayerLight", CmdSetLayerTint},
    {"SetLayerTint", CmdSetLayerTint},
    {"FreeLayers", CmdFreeLayers},
    {"NextFrame", CmdNextFrame},
    {"SetLayerName", CmdSetLayerName},
    {"DumpLayers", CmdDumpLayers},
    {"ScaleLayer", CmdScaleLayer},
    {"RotateLayer", CmdRotateLayer},
    {"SetLayerStyle", CmdSetLayerStyle},
    {"GetLayerStyle", CmdGetLayerStyle},
    {"TransformLayer", CmdTransformLayer},
    {"SetLayerAnchor", CmdSetLayerAnchor},
    {"LayerExists", CmdLayerExists},
    {"SetLayerZPos", CmdSetLayerZPos},
    {"TranslateLayer", CmdTranslateLayer},
    {"SelectLayer", CmdSelectLayer},
    {"CreateLayer", CmdCreateLayer},
    {"GetLayerAtPos", CmdGetLayerAtPos},
    {"SetLayerShadow", CmdSetLayerShadow},
    {"SetLayerFilter", CmdSetLayerFilter},
    {"SetLayerBorder", CmdSetLayerBorder},
    {"LayerToFront", CmdLayerToFront},
    {"LayerToBack", CmdLayerToBack},
    {"RemoveLayers", CmdRemoveLayers},
    {nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenLayersLibrary(vcState* L) {
    if (vcErrorCode err = InitLayerGlobals()) return err;
    RegisterLibrary(L, "layers", kLayersCommands, 0);
    return AddLibraryEntry(kLayersCommands, "layers");
}
