/*
 * Finds, names and selects layers on behalf of scripts. The commands check their argument count
 * first, then ask CheckLayerCommand for the picture to work on, and pass its error straight back
 * if there is one. Layers are then found by position, by name or by a point on the display. A
 * command returns an error code, or the number of results it has pushed for the script.
 */
#include "layers/layer_lookup_commands.h"

#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "layers/layer_command_guard.h"
#include "scene/bgpic.h"
#include "scene/layer_area.h"
#include "scene/layer_grid.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_order.h"
#include "scene/output_selection.h"
#include "surface/display.h"

int CmdSetLayerName(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    int32_t position = ToInt32Saturated(CheckNumber(L, 1));
    size_t length;
    const char* name = CheckLString(L, 2, &length);
    // Zero or a negative position means the last layer in the list: with 5 layers, 0 becomes 5. On
    // a picture without layers it stays 0, and a failed lookup ends in ERR_LAYERRANGE.
    if (position <= 0) position = CountLayers(target);
    vcLayer* layer = GetLayerByIndex(target, position);
    if (!layer) return ERR_LAYERRANGE;
    if (vcErrorCode err = RefuseLayerBeingRemoved(layer)) return err;
    // The old name goes before the new one is checked: a refused name
    // leaves the layer nameless.
    SetLayerNameText(layer, nullptr);
    if (length == 0) return 0;
    return AssignLayerName(layer, name);
}

int CmdLayerExists(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    size_t length;
    const char* name = CheckLString(L, 1, &length);
    PushNumber(L, FindLayerByName(target, name) ? 1 : 0);
    return 1;
}

int CmdGetLayerAtPos(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcDisplay* display;
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(&display, &target)) return err;
    double x = CheckNumber(L, 1), y = CheckNumber(L, 2);
    // Script coordinates are those of the picture; layers stand at display
    // scale.
    double fx, fy;
    GetLayerScaleFactors(display, &fx, &fy);
    // With a horizontal scale of 1.5, a script x of 100 becomes 150, which is then compared with
    // the layers' screen rectangles.
    const int32_t px = ToInt32Saturated(x * fx), py = ToInt32Saturated(y * fy);
    // The right and bottom edges are exclusive: a layer at screenX 10 with width 5 holds 10 to 14.
    // The sums are 64-bit so that a far-off layer cannot wrap round.
    auto holds = [&](const vcLayer* l) {
        const vcLayerPlacement* p = l->displayPlacement;
        return int64_t(px) >= p->screenX && int64_t(px) < int64_t(p->screenX) + p->screenWidth &&
               int64_t(py) >= p->screenY && int64_t(py) < int64_t(p->screenY) + p->screenHeight;
    };
    // Front to back; hidden layers are found too. The grid hands out the
    // layers over the point only.
    const vcLayer* hit = nullptr;
    std::vector<vcLayer*> over;
    // When the grid gives no answer, the list is walked from its tail instead, which keeps the
    // same front-to-back order.
    if (CollectLayersOver(L, target, vcRect{px, py, 1, 1}, false, &over)) {
        for (auto l = over.rbegin(); l != over.rend() && !hit; ++l)
            if (holds(*l)) hit = *l;
    } else {
        for (const vcLayer* l = target->layers.tail; l && !hit; l = l->prev)
            if (holds(l)) hit = l;
    }
    // A miss still pushes two results, 0 and an empty name. A nameless layer also gives an empty
    // name, so the position is what tells the two apart.
    PushNumber(L, hit ? LayerRank(hit) : 0);
    PushString(L, hit && hit->name ? hit->name : "");
    return 2;
}

int CmdSelectLayer(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    int32_t position;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, &position)) return err;
    const int32_t mode = OptInteger(L, 2, SELMODE_NORMAL);
    const int32_t frame = OptInteger(L, 3, 0);
    const int32_t combo = OptInteger(L, 4, 0);
    return SelectOutputTarget(L, OBJTYPE_LAYER, {position, nullptr}, OUTPUTKIND_BRUSH, frame, mode, combo);
}
