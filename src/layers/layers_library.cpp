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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kLayersCommandDocs[] = {
    {"Undo", "type[, id = 0[, level = 1[, no refresh = 0]]]", "", "1078, 1041", nullptr},
    {"EnableLayers", "", "", "1163, 1229, 1329", nullptr},
    {"DisableLayers", "", "", "1163, 1313, 1329", nullptr},
    {"SwapLayers", "layer1, layer2", "", "1078, 1081, 1369", nullptr},
    {"InsertLayer", "position, type, id, x, y[, hidden = 0]", "", "1078, 1081, 1174", nullptr},
    {"ShowLayer", "layer[, x, y]", "", "1078, 1081, 1369", nullptr},
    {"HideLayer", "layer", "", "1078, 1081, 1369", nullptr},
    {"RemoveLayer", "layer", "", "1078, 1081, 1369", nullptr},
    {"SetLayerTransparency", "layer, level (0 to 255 or a percentage)", "", "1078, 1081, 1369", nullptr},
    {"SetLayerLight", "layer, colour, level", "", "1078, 1081, 1369", nullptr},
    {"SetLayerTint", "layer, colour, level", "", "1078, 1081, 1369", nullptr},
    {"AddMove", "list, action, object[, x = 0, y = 0, extra = 0]", "automatic id when list is Nil", "1078, 1182", nullptr},
    {"ClearMove", "list", "", "1182", nullptr},
    {"DoMove", "list", "", "1078, 1182", nullptr},
    {"FreeLayers", "[keep = 1]", "", "1078", nullptr},
    {"NextFrame", "layer[, x, y, frame = 0]", "", "1078, 1081, 1094, 1369", nullptr},
    {"SetLayerName", "position, name", "", "1078, 1081, 1373", nullptr},
    {"Collision", "mode, ... (#BOX: x1, y1, w1, h1, x2, y2, w2, h2; #BRUSH: id1, x1, y1, id2, x2, y2; #LAYER: layer1, layer2; #LAYER_VS_BOX: layer, x, y, width, height; #SPRITE: sprite1, sprite2 (shown sprites); ...)", "1 when they collide, else 0", "1055, 1078, 1081, 1174, 1220, 1369", nullptr},
    {"DumpLayers", "[placement = 0]", "", "1078", nullptr},
    {"ScaleLayer", "layer, width, height[, smooth = 0]", "", "1078, 1081, 1369", nullptr},
    {"RotateLayer", "layer, angle[, smooth = 0]", "", "1078, 1081, 1369", nullptr},
    {"SetLayerStyle", "layer, table[, layer, table ...]", "", "1078, 1081, 1189, 1369", "x, y, translatex, translatey, width, height, rotate, transparency, hidden, tint, shadow, border, anchorx, anchory, id, frame, text, color, font, fontsize, fontstyle and more by layer kind"},
    {"GetLayerStyle", "layer", "a table of the layer's style (the keys SetLayerStyle takes); width and height are 0 while the layer is not scaled to a size", "1078, 1081, 1369", nullptr},
    {"TransformLayer", "layer, sx, rx, ry, sy[, smooth = 0]", "", "1055, 1078, 1081, 1369", nullptr},
    {"SetLayerAnchor", "layer, anchor x, anchor y (0 to 1)", "", "1055, 1078, 1081, 1369", nullptr},
    {"LayerExists", "name", "1 or 0", "1078", nullptr},
    {"SetLayerZPos", "layer, position", "", "1078, 1081, 1369", nullptr},
    {"TranslateLayer", "layer, dx, dy", "", "1078, 1081, 1369", nullptr},
    {"SelectLayer", "layer[, mode = 0[, frame = 0[, combo = 0]]]", "", "1078, 1081, 1369", nullptr},
    {"CreateLayer", "x, y, width, height[, options]", "", "1055, 1078", "alphachannel, mask, clear, color, frames"},
    {"ModifyLayerFrames", "layer, count[, position = 0]", "", "1078, 1081, 1369", nullptr},
    {"GetLayerAtPos", "x, y", "position and name of the top layer there; 0 and \"\" where there is none", "1078", nullptr},
    {"SetLayerShadow", "layer, on[, colour = $80000000, radius = 5, size = 4, direction = 3, sigma = radius / 3]", "", "1055, 1078, 1081, 1369", nullptr},
    {"SetLayerFilter", "layer, table or 0", "", "1055, 1078, 1081, 1369", nullptr},
    {"SetLayerBorder", "layer, on[, colour = 0, size = 2]", "", "1055, 1078, 1081, 1369", nullptr},
    {"LayerToFront", "layer[, swap = 1]", "", "1078, 1081, 1369", nullptr},
    {"LayerToBack", "layer[, swap = 1]", "", "1078, 1081, 1369", nullptr},
    {"PlayLayer", "layer", "", "1078, 1081, 1369", nullptr},
    {"StopLayer", "layer", "", "1078, 1081, 1369", nullptr},
    {"PauseLayer", "layer", "", "1078, 1081, 1369", nullptr},
    {"ResumeLayer", "layer", "", "1078, 1081, 1369", nullptr},
    {"SeekLayer", "layer, position", "", "1078, 1081, 1369", nullptr},
    {"SetLayerVolume", "layer, volume (0 to 64 or a percentage)", "", "1078, 1081, 1369", nullptr},
    {"RemoveLayers", "", "", "1078", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenLayersLibrary(vcState* L) {
    if (vcErrorCode err = InitLayerGlobals()) return err;
    RegisterLibrary(L, "layers", kLayersCommands, 0);
    return AddLibraryEntry(kLayersCommands, "layers", kLayersCommandDocs);
}
