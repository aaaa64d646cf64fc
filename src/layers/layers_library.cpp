/*
 * Makes the layer commands available to scripts. A constant table pairs each script name with the
 * function that carries it out and with help text on its arguments, its result and, for some
 * commands, the option keys it takes. OpenLayersLibrary prepares the layer globals and then
 * registers the table under the name "layers". The functions themselves come from the included
 * layer modules, and some of them, such as the show, hide and remove commands, collect changed
 * areas in those globals, so the globals have to exist before a script can reach a command.
 */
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
const vcCommandRow kLayersCommands[] = {
    {"Undo", CmdUndo, "type[, id = 0[, level = 1[, no refresh = 0]]]", "", "1078, 1041", nullptr},
    {"EnableLayers", CmdEnableLayers, "", "", "1163, 1229, 1329", nullptr},
    {"DisableLayers", CmdDisableLayers, "", "", "1163, 1313, 1329", nullptr},
    {"SwapLayers", CmdSwapLayers, "layer1, layer2", "", "1078, 1081, 1369", nullptr},
    {"InsertLayer", CmdInsertLayer, "position, type, id, x, y[, hidden = 0]", "", "1078, 1081, 1174", nullptr},
    {"ShowLayer", CmdShowLayer, "layer[, x, y]", "", "1078, 1081, 1369", nullptr},
    {"HideLayer", CmdHideLayer, "layer", "", "1078, 1081, 1369", nullptr},
    {"RemoveLayer", CmdRemoveLayer, "layer", "", "1078, 1081, 1369", nullptr},
    {"SetLayerTransparency", CmdSetLayerTransparency, "layer, level (0 to 255 or a percentage)", "", "1078, 1081, 1369", nullptr},
    {"SetLayerLight", CmdSetLayerTint, "layer, colour, level", "", "1078, 1081, 1369", nullptr},
    {"SetLayerTint", CmdSetLayerTint, "layer, colour, level", "", "1078, 1081, 1369", nullptr},
    {"AddMove", CmdAddMove, "list, action, object[, x = 0, y = 0, extra = 0]", "automatic id when list is Nil", "1078, 1182", nullptr},
    {"ClearMove", CmdClearMove, "list", "", "1182", nullptr},
    {"DoMove", CmdDoMove, "list", "", "1078, 1182", nullptr},
    {"FreeLayers", CmdFreeLayers, "[keep = 1]", "", "1078", nullptr},
    {"NextFrame", CmdNextFrame, "layer[, x, y, frame = 0]", "", "1078, 1081, 1094, 1369", nullptr},
    {"SetLayerName", CmdSetLayerName, "position, name", "", "1078, 1081, 1373", nullptr},
    {"Collision", CmdCollision, "mode, ... (#BOX: x1, y1, w1, h1, x2, y2, w2, h2; #BRUSH: id1, x1, y1, id2, x2, y2; #LAYER: layer1, layer2; #LAYER_VS_BOX: layer, x, y, width, height; #SPRITE: sprite1, sprite2 (shown sprites); ...)", "1 when they collide, else 0", "1055, 1078, 1081, 1174, 1220, 1369", nullptr},
    {"DumpLayers", CmdDumpLayers, "[placement = 0]", "", "1078", nullptr},
    {"ScaleLayer", CmdScaleLayer, "layer, width, height[, smooth = 0]", "", "1078, 1081, 1369", nullptr},
    {"RotateLayer", CmdRotateLayer, "layer, angle[, smooth = 0]", "", "1078, 1081, 1369", nullptr},
    {"SetLayerStyle", CmdSetLayerStyle, "layer, table[, layer, table ...]", "", "1078, 1081, 1189, 1369, 1522", "x, y, translatex, translatey, width, height, rotate, transparency, hidden, tint, shadow, border, anchorx, anchory, id, frame, text, color, font, fontsize, fontstyle and more by layer kind"},
    {"GetLayerStyle", CmdGetLayerStyle, "layer", "a table of the layer's style (the keys SetLayerStyle takes); width and height are 0 while the layer is not scaled to a size", "1078, 1081, 1369", nullptr},
    {"TransformLayer", CmdTransformLayer, "layer, sx, rx, ry, sy[, smooth = 0]", "", "1055, 1078, 1081, 1369", nullptr},
    {"SetLayerAnchor", CmdSetLayerAnchor, "layer, anchor x, anchor y (0 to 1)", "", "1055, 1078, 1081, 1369", nullptr},
    {"LayerExists", CmdLayerExists, "name", "1 or 0", "1078", nullptr},
    {"SetLayerZPos", CmdSetLayerZPos, "layer, position", "", "1078, 1081, 1369", nullptr},
    {"TranslateLayer", CmdTranslateLayer, "layer, dx, dy", "", "1078, 1081, 1369", nullptr},
    {"SelectLayer", CmdSelectLayer, "layer[, mode = 0[, frame = 0[, combo = 0]]]", "", "1078, 1081, 1369", nullptr},
    {"CreateLayer", CmdCreateLayer, "x, y, width, height[, options]", "", "1055, 1078", "alphachannel, mask, clear, color, frames"},
    {"ModifyLayerFrames", CmdModifyLayerFrames, "layer, count[, position = 0]", "", "1078, 1081, 1369", nullptr},
    {"GetLayerAtPos", CmdGetLayerAtPos, "x, y", "position and name of the top layer there; 0 and \"\" where there is none", "1078", nullptr},
    {"SetLayerShadow", CmdSetLayerShadow, "layer, on[, colour = $80000000, radius = 5, size = 4, direction = 3, sigma = radius / 3]", "", "1055, 1078, 1081, 1369, 1564", nullptr},
    {"SetLayerFilter", CmdSetLayerFilter, "layer, table or 0", "", "1055, 1078, 1081, 1369", nullptr},
    {"SetLayerBorder", CmdSetLayerBorder, "layer, on[, colour = 0, size = 2]", "", "1055, 1078, 1081, 1369, 1522", nullptr},
    {"LayerToFront", CmdLayerToFront, "layer[, swap = 1]", "", "1078, 1081, 1369", nullptr},
    {"LayerToBack", CmdLayerToBack, "layer[, swap = 1]", "", "1078, 1081, 1369", nullptr},
    {"PlayLayer", CmdPlayLayer, "layer", "", "1078, 1081, 1369, 1500, 1501", nullptr},
    {"StopLayer", CmdStopLayer, "layer", "", "1078, 1081, 1369", nullptr},
    {"PauseLayer", CmdPauseLayer, "layer", "", "1078, 1081, 1369", nullptr},
    {"ResumeLayer", CmdResumeLayer, "layer", "", "1078, 1081, 1369", nullptr},
    {"SeekLayer", CmdSeekLayer, "layer, position", "", "1078, 1081, 1369", nullptr},
    {"SetLayerVolume", CmdSetLayerVolume, "layer, volume (0 to 64 or a percentage)", "", "1078, 1081, 1369", nullptr},
    {"RemoveLayers", CmdRemoveLayers, "", "", "1078", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Returns 0 or the first error of its two steps. A new command needs a row ahead of the all-null
// one that closes the table, and its function declared in one of the included headers. The
// argument texts only describe: the defaults they quote, such as level = 1 for Undo or keep = 1
// for FreeLayers, are set inside the command functions, so a changed default has to be changed in
// both places. Two names may share a function, as SetLayerLight and SetLayerTint do.
vcErrorCode OpenLayersLibrary(vcState* L) {
    // This has to come first: ShowLayer, HideLayer and RemoveLayer take the address of the shared
    // rectangle list from these globals as soon as they start collecting areas. When the setup
    // fails, the error is returned with no command registered, so no script can call one without
    // its globals.
    if (vcErrorCode err = InitLayerGlobals()) return err;
    // The table is passed without a count, so its closing null row marks the end and must stay
    // last. It has static storage, so its rows and texts remain valid after this call returns.
    return OpenCommandTable(L, "layers", kLayersCommands);
}
