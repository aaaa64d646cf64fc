/*
 * Carries out script commands that change or read the look of existing layers. The commands for
 * one property pack their arguments into a small style table, which goes through SetLayerStyleCore
 * as a single (layer, table) pair, so they share its checks, dirty areas and redraw. Shadow and
 * border take a direct path instead: they check the arguments, resolve the layer, write its fields
 * and refresh the old and new areas themselves. On that path the old area has to be measured
 * before any field changes.
 */
#include "layers/layer_style_commands.h"

#include <initializer_list>
#include <utility>

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "layers/layer_command_guard.h"
#include "layers/layer_copies.h"
#include "layers/layer_style.h"
#include "layers/layer_style_query.h"
#include "scene/bgpic.h"
#include "scene/layer_area.h"
#include "scene/layer_list.h"

namespace {

// The style table on top applied to the layer of argument 1, as a pair in
// front of the arguments.
int ApplyTable(vcState* L) {
    // With arguments (layer, 45) and the table T on top, the stack becomes layer, T, layer, 45,
    // because SetLayerStyleCore reads its pairs from position 1. The two removals afterwards leave
    // the command's own arguments where they were.
    PushValue(L, 1);
    InsertValue(L, 1);
    InsertValue(L, 2);
    const vcErrorCode err = SetLayerStyleCore(L, 2, 0);
    RemoveValue(L, 1);
    RemoveValue(L, 1);
    return err;
}

// A style table from the command's arguments ({key, argument}; absent
// arguments are left out).
void PushArgumentTable(vcState* L, std::initializer_list<std::pair<const char*, int>> fields) {
    // Taken before the new table is pushed, so that the table can't pass for an argument. With two
    // arguments, a field mapped to index 3 is skipped and the layer keeps its current setting for
    // that key.
    const int top = GetStackTop(L);
    NewTable(L);
    for (const auto& [key, index] : fields) {
        if (index > top) continue;
        PushString(L, key);
        PushValue(L, index);
        SetTableRaw(L, -3);
    }
}

int ApplyArguments(vcState* L, std::initializer_list<std::pair<const char*, int>> fields) {
    PushArgumentTable(L, fields);
    return ApplyTable(L);
}

// A shadow or border switched: the area it covered and the area it covers
// now are shown again.
struct vcExtent {
    int32_t x, y, w, h;
};

vcExtent LayerExtent(vcState* L, vcLayer* layer) {
    vcExtent e;
    GetLayerArea(L, layer, layer->displayPlacement, &e.x, &e.y, &e.w, &e.h);
    return e;
}

void RefreshExtents(vcState* L, vcExtent before, const vcExtent* after) {
    vcRect r{before.x, before.y, before.w, before.h};
    // A null after means the effect was removed or refused, so the old area alone is enough.
    // Otherwise one refresh covers both: (10, 10, 50, 50) and (5, 5, 60, 60) give (5, 5, 60, 60).
    if (after) UnionRect(&r, vcRect{after->x, after->y, after->w, after->h});
    RefreshDisplayRect(L, r.x, r.y, r.w, r.h);
}

}  // namespace

int CmdSetLayerStyle(vcState* L) {
    CheckArgCount(L, 2, -1, 0, 0);
    // The whole stack is handed over as pairs, so many layers can change with one redraw at the
    // end.
    return SetLayerStyleCore(L, GetStackTop(L), 0);
}

int CmdGetLayerStyle(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // While a brush, mask or alpha channel is the output, the layers of the
    // shown picture are read.
    vcBGPic* target = GetCurrentLayerTarget();
    if (!target) return ERR_NOLAYERS;
    const int position = GetLayerArgument(L, 1, target);
    const vcLayer* layer = GetLayerByIndex(target, position);
    // The position isn't checked on its own; a null layer from the lookup is what reports a bad
    // one.
    if (!layer) return ERR_LAYERRANGE;
    PushLayerStyle(L, layer, position);
    return 1;
}

int CmdRotateLayer(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    return ApplyArguments(L, {{"rotate", 2}, {"smoothscale", 3}});
}

int CmdScaleLayer(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    return ApplyArguments(L, {{"width", 2}, {"height", 3}, {"smoothscale", 4}});
}

int CmdTransformLayer(vcState* L) {
    CheckArgCount(L, 5, 6, 0, 0);
    PushArgumentTable(L, {{"smoothscale", 6}});
    PushString(L, "transform");
    NewTable(L);
    for (int i = 0; i < 4; ++i) {
        // Arguments 2 to 5 become entries 0 to 3 of the nested table. They are read by absolute
        // position, so the tables and key already pushed don't shift them.
        PushNumber(L, CheckNumber(L, i + 2));
        SetTableIndexRaw(L, -2, i);
    }
    SetTableRaw(L, -3);
    return ApplyTable(L);
}

int CmdSetLayerAnchor(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    return ApplyArguments(L, {{"anchorx", 2}, {"anchory", 3}});
}

int CmdSetLayerTint(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    return ApplyArguments(L, {{"tintcolor", 2}, {"tint", 3}});
}

int CmdSetLayerTransparency(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    return ApplyArguments(L, {{"transparency", 2}});
}

int CmdSetLayerFilter(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    if (GetValueType(L, 2) == VMT_TABLE) return ApplyArguments(L, {{"filters", 2}});
    // Without a table only 0 is accepted, meaning that all filters go. The argument is then
    // overwritten with 1, as it becomes the value of the "clearfilters" switch.
    if (CheckNumber(L, 2) != 0) return ERR_WRONGUSAGE;
    PushNumber(L, 1);
    ReplaceValue(L, 2);
    return ApplyArguments(L, {{"clearfilters", 2}});
}

int CmdSetLayerShadow(vcState* L) {
    CheckArgCount(L, 2, 7, 0, 0);
    vcShadowOptions shadow;
    shadow.enabled = OptInteger(L, 2, 0);
    shadow.color = ToUInt32Saturated(OptNumber(L, 3, double(0x80000000u)));
    shadow.radius = OptNumber(L, 4, 5);
    shadow.size = OptInteger(L, 5, 4);
    shadow.direction = OptInteger(L, 6, 3);
    // The default follows the radius given: radius 6 gives sigma 2.
    shadow.sigma = OptNumber(L, 7, shadow.radius / 3);
    // The negated comparisons also turn down NaN, which a plain "radius < 1" would let through.
    if (shadow.size < 0 || !(shadow.radius >= 1) || !(shadow.sigma > 0)) return ERR_WRONGUSAGE;
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, nullptr)) return err;
    if (!shadow.enabled && !layer->shadow.enabled) return 0;
    target->layersChanged = 1;
    const vcExtent before = LayerExtent(L, layer);
    FreeLayerAlphaCaches(layer);
    if (!shadow.enabled) {
        layer->shadow.enabled = 0;
        RefreshExtents(L, before, nullptr);
        return 0;
    }
    // Any nonzero argument is stored as 1, because SameShadow compares the enabled values
    // themselves and would see 1 and 5 as different shadows.
    shadow.enabled = 1;
    const vcShadowOptions was = layer->shadow;
    layer->shadow = shadow;
    const vcExtent after = LayerExtent(L, layer);
    // A shadow whose picture cannot be made is refused; the layer keeps
    // the one it had.
    if (!PrepareShadowAlpha(L, layer, layer->displayPlacement)) {
        layer->shadow = was;
        FreeLayerAlphaCaches(layer);
        RefreshExtents(L, before, nullptr);
        return ERR_ALLOCALPHA;
    }
    RefreshExtents(L, before, &after);
    return 0;
}

int CmdSetLayerBorder(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    const int32_t on = OptInteger(L, 2, 0);
    const uint32_t colour = ToUInt32Saturated(OptNumber(L, 3, 0));
    const int32_t size = OptInteger(L, 4, 2);
    // Checked even when the border is being switched off, so a size of 0 is an error there too.
    if (size < 1) return ERR_WRONGUSAGE;
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, nullptr)) return err;
    if (!on && !layer->border.enabled) return 0;
    // A border whose picture cannot be made is refused, the layer as it
    // was; one that can is the shown placement's from here on.
    vcLayerPlacement* shown = layer->displayPlacement;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (on)
        if (vcErrorCode err = BuildBorderImage(L, layer, shown, colour, size, &x, &y, &w, &h, &image, &mask, &alpha))
            return err;
    target->layersChanged = 1;
    const vcExtent before = LayerExtent(L, layer);
    // The old pictures are released before the new pointers are stored in the same placement; in
    // the reverse order the new border would be freed.
    FreeBorderImages(layer);
    FreeLayerAlphaCaches(layer);
    if (!on) {
        layer->border.enabled = 0;
        RefreshExtents(L, before, nullptr);
        return 0;
    }
    shown->borderImage = image, shown->borderMask = mask, shown->borderAlpha = alpha;
    shown->borderOffsetX = x, shown->borderOffsetY = y, shown->borderWidth = w, shown->borderHeight = h;
    layer->border = vcBorderOptions{1, colour, size};
    // Measured only once the new offsets, size and options are in place, so that it describes the
    // new border.
    const vcExtent after = LayerExtent(L, layer);
    RefreshExtents(L, before, &after);
    return 0;
}
