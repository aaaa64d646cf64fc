#include "layers/layers_library.h"

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "layers/layer_collision.h"
#include "layers/layer_globals.h"
#include "layers/layer_lookup_commands.h"
#include "layers/layer_mode_commands.h"
#include "layers/layer_move_list.h"
#include "layers/layer_order_commands.h"
#include "layers/layer_playback_commands.h"
#include "layers/layer_style_commands.h"
#include "layers/layer_undo.h"
#include "layers/layer_visibility_commands.h"

namespace {

// The commands in the library's table order.
const vcCommandEntry kLayersCommands[] = {
    {"Undo", CmdUndo},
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
    {"AddMove", CmdAddMove},
    {"ClearMove", CmdClearMove},
    {"DoMove", CmdDoMove},
    {"FreeLayers", CmdFreeLayers},
    {"NextFrame", CmdNextFrame},
    {"SetLayerName", CmdSetLayerName},
    {"Collision", CmdCollision},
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
    {"ModifyLayerFrames", CmdModifyLayerFrames},
    {"GetLayerAtPos", CmdGetLayerAtPos},
    {"SetLayerShadow", CmdSetLayerShadow},
    {"SetLayerFilter", CmdSetLayerFilter},
    {"SetLayerBorder", CmdSetLayerBorder},
    {"LayerToFront", CmdLayerToFront},
    {"LayerToBack", CmdLayerToBack},
    {"PlayLayer", CmdPlayLayer},
    {"StopLayer", CmdStopLayer},
    {"PauseLayer", CmdPauseLayer},
    {"ResumeLayer", CmdResumeLayer},
    {"SeekLayer", CmdSeekLayer},
    {"SetLayerVolume", CmdSetLayerVolume},
    {"RemoveLayers", CmdRemoveLayers},
    {nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenLayersLibrary(vcState* L) {
    if (vcErrorCode err = InitLayerGlobals()) return err;
    RegisterLibrary(L, "layers", kLayersCommands, 0);
    return AddLibraryEntry(kLayersCommands, "layers");
}
