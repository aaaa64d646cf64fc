/*
 * Changes the stacking order of the current target's layers: two layers trade places, one layer
 * moves to a position, or an object is shown as a new layer between the others. Positions are
 * 1-based from the back, so the count of layers is also the position of the front one. The
 * commands that work on existing layers check the argument count, get the target from the guard
 * and resolve their layers against it before they change anything. InsertLayer only reads its
 * arguments and leaves the guard to InsertLayerCore, which takes plain values. After a plain move
 * the target is flagged as changed and the layer refreshed, but only when MoveLayerToPosition
 * returns nonzero.
 */
#include "layers/layer_order_commands.h"

#include "brush/brush.h"
#include "brush/display_object.h"
#include "core/applet/applet_version.h"
#include "core/runtime/object_ids.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "layers/layer_command_guard.h"
#include "media/anim/anim_list.h"
#include "media/video/video_objects.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "scene/special_coords.h"
#include "text/text_layout.h"
#include "text/text_object.h"

namespace {

// LayerToBack and LayerToFront: swapped with the layer at the end, or moved
// there with the others shifting.
int LayerToEnd(vcState* L, bool front) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    int32_t position;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, &position)) return err;
    // Without a second argument the layers are swapped; a 0 asks for the shifting move.
    const int32_t swap = OptInteger(L, 2, 1);
    const int32_t end = front ? CountLayers(target) : 1;
    // In a swap the layer at the end changes its place too, so it has to pass the same test as the
    // named one. Nothing is tested when the named layer is already there.
    if (swap && position != end)
        if (vcErrorCode err = RefuseLayerBeingRemoved(GetLayerByIndex(target, end))) return err;
    // A layer already at the end counts as success: with 5 layers, bringing number 5 to the front
    // returns 0 and changes nothing.
    if (swap) return position == end ? 0 : SwapLayerPositions(L, position, end);
    // For the shifting move the front is written as 0, not as the count the swap uses.
    if (MoveLayerToPosition(layer, front ? 0 : 1)) {
        target->layersChanged = 1;
        RefreshLayer(L, layer, 0);
    }
    return 0;
}

// The brush or anim at (x, y) as a layer at the position (x and y resolved
// against the object's size with the default anchor).
vcErrorCode InsertImageLayer(vcState* L, int32_t position, int32_t type, vcObjectId id, int32_t x, int32_t y,
                             uint32_t flags) {
    vcDisplayTransform transform;
    vcLayerOptions options;
    // The defaults supply the anchor for both kinds of object; an anim is also displayed with this
    // transform, so its position and its drawing agree on the anchor.
    InitDisplayTransform(&transform);
    InitLayerOptions(&options);
    if (type == OBJTYPE_BRUSH) {
        vcBrush* brush;
        if (vcErrorCode err = FindBrushById(L, id, &brush, 0)) return err;
        x = ResolveSpecialX(x, brush->width, 0, transform.anchorX);
        y = ResolveSpecialY(y, brush->height, 0, transform.anchorY);
        return CreateImageLayer(L, OBJTYPE_BRUSH, &id, 0, 0, x, y, brush->width, brush->height, nullptr, nullptr,
                                nullptr, nullptr, nullptr, position, flags, nullptr);
    }
    vcAnim* anim;
    if (vcErrorCode err = FindAnimById(L, id, &anim, 0)) return err;
    x = ResolveSpecialX(x, anim->width, 0, transform.anchorX);
    y = ResolveSpecialY(y, anim->height, 0, transform.anchorY);
    // A brush passes its position as an argument of the creating call, while an anim carries it in
    // the layer options.
    options.insertPos = position;
    return DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .x = x, .y = y, .transform = &transform,
                                  .layerOptions = &options, .flags = flags});
}

}  // namespace

// The position is normalised before anything is created, because the same number serves twice: to
// place the new layer and then to find it again.
vcErrorCode InsertLayerCore(vcState* L, int32_t position, int32_t type, vcObjectId id, int32_t x, int32_t y,
                            int noRefresh, int hidden, vcLayer** out) {
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    if (position < 0) return ERR_INVINSERT;
    const int32_t count = CountLayers(target);
    // With 3 layers, 0 and 9 both become 4, the place after the last one; 4 itself stays as it is.
    if (position == 0 || position > count + 1) position = count + 1;
    const uint32_t flags = LAYERADD_SCALECOPY | LAYERADD_QUIET | (hidden ? LAYERADD_HIDDEN : 0u);
    vcErrorCode err = 0;
    switch (type) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_ANIM: err = InsertImageLayer(L, position, type, id, x, y, flags); break;
    case OBJTYPE_TEXTOBJECT: {
        vcTextObject* text = nullptr;
        // The break leaves the switch with err set, and the test after the switch returns it.
        if ((err = FindTextObjectById(L, id, &text))) break;
        x = ResolveSpecialX(x, text->width, 0, 0);
        y = ResolveSpecialY(y, text->height, 0, 0);
        // The layer's own size comes from the text's record when it has one. The text's width,
        // height and offsets are passed separately, so the text can sit inside a larger area.
        const int32_t w = text->record ? text->record->width : text->width;
        const int32_t h = text->record ? text->record->height : text->height;
        err = CreateTextObjectLayer(L, id, x, y, w, h, x + text->xOffset, y + text->yOffset, text->width,
                                    text->height, nullptr, nullptr, position, flags);
        break;
    }
    case OBJTYPE_VIDEO: {
        if (!CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
        err = DrawVideoFrame(L, id, x, y, 0, position, 0, flags);
        break;
    }
    default: return ERR_WRONGUSAGE;
    }
    if (err) return err;
    // The creating calls return just an error code, so the layer is looked up at the position it
    // was given.
    vcLayer* layer = GetLayerByIndex(target, position);
    if (!layer) return ERR_LAYERRANGE;
    if (!hidden && !noRefresh) RefreshLayer(L, layer, 0);
    if (out) *out = layer;
    return 0;
}

int CmdSwapLayers(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    const int first = GetLayerArgument(L, 1, target);
    const int second = GetLayerArgument(L, 2, target);
    if (first == second) return ERR_WRONGUSAGE;
    // Both layers are tested before either moves, so a refusal of the second leaves the order
    // untouched.
    for (const int position : {first, second})
        if (vcErrorCode err = RefuseLayerBeingRemoved(GetLayerByIndex(target, position))) return err;
    return SwapLayerPositions(L, first, second);
}

// The arguments are read before InsertLayerCore runs the guard. A visible layer is refreshed at
// once, since noRefresh is passed as 0.
int CmdInsertLayer(vcState* L) {
    CheckArgCount(L, 5, 6, 0, 0);
    const int32_t position = ToInt32Saturated(CheckNumber(L, 1));
    const int32_t type = ToInt32Saturated(CheckNumber(L, 2));
    const vcObjectId id = CheckObjectId(L, 3);
    const int32_t x = ToInt32Saturated(CheckNumber(L, 4));
    const int32_t y = ToInt32Saturated(CheckNumber(L, 5));
    const int32_t hidden = OptInteger(L, 6, 0);
    return InsertLayerCore(L, position, type, id, x, y, 0, hidden, nullptr);
}

int CmdSetLayerZPos(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    int32_t position;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, &position)) return err;
    const int z = GetLayerArgument(L, 2, target);
    // Naming the layer's present position is an error here, whereas a swap in LayerToEnd accepts
    // it. A z of 0 passes this test and goes on as the value LayerToEnd uses for the front.
    if (z == position || z < 0) return ERR_WRONGUSAGE;
    if (MoveLayerToPosition(layer, z)) {
        target->layersChanged = 1;
        RefreshLayer(L, layer, 0);
    }
    return 0;
}

int CmdLayerToFront(vcState* L) { return LayerToEnd(L, true); }

int CmdLayerToBack(vcState* L) { return LayerToEnd(L, false); }
