/*
 * Shows, hides, moves, steps and removes layers of the picture that CheckLayerCommand returns as
 * the target. Commands that accept a group first collect its members, run their refusal checks
 * over the whole set and only then change anything, so a refusal leaves the picture as it was.
 * Changed areas meet either in the rectangle list shared through the layer globals, which is
 * merged and drawn once at the end, or in the display's pending list. Bulk removal works with the
 * display's composition and background buffers instead, where the order of composing and freeing
 * decides which picture remains.
 */
#include "layers/layer_visibility_commands.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/present/present.h"
#include "layers/layer_command_guard.h"
#include "layers/layer_globals.h"
#include "layers/layer_position.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"

namespace {

// Removing a group stops at this many members.
constexpr int MAX_REMOVED_LAYERS = 256;

// Calls visit for each layer the argument selects: one layer, or every
// member of a group in stack order.
template <typename Visit>
vcErrorCode VisitSelectedLayers(vcState* L, int argIndex, vcBGPic* target, Visit visit) {
    // ResolveLayerArgument moves groupIndex on and the loop ends once it is -1, so a single layer
    // makes one pass. An error stops the walk without undoing earlier visits, which is why both
    // callers only collect pointers in visit.
    int32_t groupIndex = 0;
    do {
        vcLayer* layer;
        if (vcErrorCode err = ResolveLayerArgument(L, argIndex, target, &layer, &groupIndex, nullptr)) return err;
        if (vcErrorCode err = visit(layer)) return err;
    } while (groupIndex != -1);
    return 0;
}

// The areas a command changes, collected in the library's shared list for
// one merged redraw; while the display's picture is selected for its layers
// they go to its pending list instead.
class ChangedAreas {
public:
    // Starting a collection empties the shared list, so an instance must be made before the first
    // area is added, and two of them cannot collect at the same time.
    explicit ChangedAreas(const vcDisplay* display) : queued_(display->outputKind == OUTPUTKIND_BGPIC) {
        if (!queued_) list_->count = 0;
    }
    // The list to hand to the layer functions, null when they refresh
    // through the display's pending list.
    vcRectList* List() { return queued_ ? nullptr : list_; }
    void Redraw(vcState* L) {
        if (queued_) return;
        MergeDirtyRects(list_);
        RedrawDirtyRects(L, list_);
        list_->count = 0;
    }

private:
    bool queued_;
    vcRectList* list_ = &GetLayerGlobals()->sharedRects;
};

// ShowLayer and HideLayer: the layers the first argument selects.
int ShowHideCommand(vcState* L, int32_t x, int32_t y, int hide) {
    vcDisplay* display;
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(&display, &target)) return err;
    std::vector<vcLayer*> layers;
    if (vcErrorCode err = VisitSelectedLayers(L, 1, target, [&](vcLayer* layer) -> vcErrorCode {
            layers.push_back(layer);
            return 0;
        }))
        return err;
    // A layer being removed goes whatever the command says: refused, all or
    // nothing, rather than answered as done.
    for (const vcLayer* layer : layers)
        if (IsLayerBeingRemoved(layer)) return ERR_LOCKEDOBJ;
    ShowHideLayers(L, display, target, layers.data(), int(layers.size()), x, y, hide);
    return 0;
}

}  // namespace

void ShowHideLayers(vcState* L, vcDisplay* display, vcBGPic* target, vcLayer* const* layers, int count, int32_t x,
                    int32_t y, int hide) {
    const bool group = !hide && count > 1;
    int32_t dx = 0, dy = 0;
    if (!hide && count == 1) {
        const vcLayer* layer = layers[0];
        // Relative values around LAYERPOS_KEEP pass through untouched for RelocateLayer; others
        // are resolved here with the layer's size and anchor.
        if (!IsRelativeLayerCoordinate(x)) x = ResolveSpecialX(x, layer->basePlacement->width, 0, layer->anchorX);
        if (!IsRelativeLayerCoordinate(y)) y = ResolveSpecialY(y, layer->basePlacement->height, 0, layer->anchorY);
    } else if (group) {
        // The union of the members' pictures, untransformed.
        int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
        // Right and bottom are inclusive, hence the - 1 here and the + 1 below. Members at (10,
        // 20) sized 30x40 and at (50, 10) sized 20x20 give left 10, top 10, right 69 and bottom
        // 59, a union of 60 by 50. The sums are 64-bit so that an origin near the int32_t limit
        // cannot overflow.
        for (int i = 0; i < count; ++i) {
            const vcLayerPlacement* p = layers[i]->basePlacement;
            left = std::min<int64_t>(left, p->originX);
            top = std::min<int64_t>(top, p->originY);
            right = std::max<int64_t>(right, int64_t(p->originX) + p->width - 1);
            bottom = std::max<int64_t>(bottom, int64_t(p->originY) + p->height - 1);
        }
        const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // The result is one offset for all members, which keeps their distances to each other.
        // With left = 10, a position resolved to 100 gives dx = 90, while 100005 is relative to
        // 100000 and gives dx = 5 wherever the union lies.
        dx = clamp32(IsRelativeLayerCoordinate(x) ? int64_t(x) - LAYERPOS_KEEP
                                 : ResolveSpecialX(x, clamp32(right - left + 1), 0, 0) - left);
        dy = clamp32(IsRelativeLayerCoordinate(y) ? int64_t(y) - LAYERPOS_KEEP
                                 : ResolveSpecialY(y, clamp32(bottom - top + 1), 0, 0) - top);
    }
    target->layersChanged = 1;
    // A transition bringing a layer the other way ends first: the script's
    // word wins over the end of its steps.
    for (int i = 0; i < count; ++i) NoteLayerShownOrHidden(layers[i], hide);
    ChangedAreas areas(display);
    for (int i = 0; i < count; ++i) {
        // Set before RelocateLayer, which is called for hiding too, with coordinates that keep the
        // position, so that the layer's area still reaches the list.
        layers[i]->hidden = hide;
        if (group)
            RelocateLayer(L, layers[i], nullptr, dx, dy, 0, RELOCATE_XRELATIVE | RELOCATE_YRELATIVE, areas.List());
        else
            RelocateLayer(L, layers[i], nullptr, x, y, 0, 0, areas.List());
    }
    // Group members are moved by an offset and hidden layers stay in place, so neither is noted as
    // placed; the two flags tell for each axis whether the position was absolute.
    if (!group && !hide)
        for (int i = 0; i < count; ++i)
            NoteLayerPlaced(layers[i], !IsRelativeLayerCoordinate(x), !IsRelativeLayerCoordinate(y));
    areas.Redraw(L);
}

vcErrorCode RemoveAllLayers(vcState* L, int keep) {
    vcDisplay* display;
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(&display, &target)) return err;
    // The whole stack is checked before the first layer is freed, so a refusal changes nothing.
    for (const vcLayer* l = target->layers.head; l; l = l->next)
        if (IsLayerUsedByAsyncDraw(l)) return ERR_REMADLAYER;
    const bool selected = display->outputKind == OUTPUTKIND_BGPIC;
    const bool shown = target == display->bgpic;
    if (selected && !shown && keep) return ERR_WRONGUSAGE;
    target->layersChanged = 1;
    vcBitMap* composed = display->compositionBuffer;
    vcBitMap* background = display->backgroundBuffer;
    const int32_t w = target->width, h = target->height;
    // What this draws depends on when it runs: before the layers are freed the background takes
    // them in, afterwards it becomes the picture without them. The copy covers the smaller of the
    // two buffers in each direction and is skipped when either is null.
    auto composeIntoBackground = [&] {
        RedrawLayerArea(L, display, target, composed, 0, 0, w, h, REDRAW_NOSPRITES);
        if (composed && background)
            BltColorBitMap(composed, 0, 0, background, 0, 0, std::min(composed->width, background->width),
                           std::min(composed->height, background->height));
    };
    if (shown && keep) {
        // The picture the layers formed becomes the background; nothing
        // changes on screen.
        composeIntoBackground();
        FreeDisplayLayers(L, target, 1, 1);
        return 0;
    }
    FreeDisplayLayers(L, target, 1, 1);
    // A display with its picture selected is not presented to directly; if that picture is the
    // shown one, its whole area is queued for redraw, otherwise nothing needs drawing.
    if (!selected) {
        composeIntoBackground();
        if (background) PresentBitMap(background, 0, 0, display, 0, 0, w, h, PRESENT_SCALE);
    } else if (shown) {
        AddDirtyRect(0, 0, w, h);
    }
    return 0;
}

int CmdShowLayer(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    // Omitted coordinates become LAYERPOS_KEEP, so the layer appears where it already stands.
    return ShowHideCommand(L, ToInt32Saturated(OptNumber(L, 2, LAYERPOS_KEEP)),
                           ToInt32Saturated(OptNumber(L, 3, LAYERPOS_KEEP)), 0);
}

int CmdHideLayer(vcState* L) {
    // A second argument is accepted and ignored.
    CheckArgCount(L, 1, 2, 0, 0);
    return ShowHideCommand(L, LAYERPOS_KEEP, LAYERPOS_KEEP, 1);
}

int CmdTranslateLayer(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, nullptr)) return err;
    const int32_t dx = ToInt32Saturated(CheckNumber(L, 2));
    const int32_t dy = ToInt32Saturated(CheckNumber(L, 3));
    RelocateLayer(L, layer, nullptr, dx, dy, 0, RELOCATE_XRELATIVE | RELOCATE_YRELATIVE, nullptr);
    return 0;
}

int CmdNextFrame(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, nullptr)) return err;
    const int32_t x = ToInt32Saturated(OptNumber(L, 2, LAYERPOS_KEEP));
    const int32_t y = ToInt32Saturated(OptNumber(L, 3, LAYERPOS_KEEP));
    const int32_t frame = OptInteger(L, 4, 0);
    // Tested before SetLayerPosAndFrame, so a layer of another kind is not moved either.
    if (layer->objectType != OBJTYPE_ANIM) return ERR_NOANMLAYER;
    return SetLayerPosAndFrame(L, layer, x, y, frame, 0);
}

int CmdRemoveLayer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcDisplay* display;
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(&display, &target)) return err;
    vcLayer* removed[MAX_REMOVED_LAYERS];
    int count = 0;
    vcErrorCode err = VisitSelectedLayers(L, 1, target, [&](vcLayer* layer) -> vcErrorCode {
        // The 257th member ends the command here, before a single layer has been removed.
        if (count == MAX_REMOVED_LAYERS) return ERR_INTERNAL;
        removed[count++] = layer;
        return 0;
    });
    if (err) return err;
    // All or nothing: no member goes while an async draw uses one.
    for (int i = 0; i < count; ++i)
        if (IsLayerUsedByAsyncDraw(removed[i])) return ERR_REMADLAYER;
    ChangedAreas areas(display);
    for (int i = 0; i < count; ++i)
        RemoveLayerCore(L, removed[i], 0, nullptr, nullptr, nullptr, nullptr, areas.List(), 1);
    areas.Redraw(L);
    target->layersChanged = 1;
    return 0;
}

int CmdRemoveLayers(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return RemoveAllLayers(L, 0);
}

int CmdFreeLayers(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    return RemoveAllLayers(L, OptInteger(L, 1, 1));
}
