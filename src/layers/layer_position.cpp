/*
 * Moves layers and works out which part of the display has to be redrawn for it. RelocateLayer
 * resolves the requested coordinates, has MovePlacement shift the base, rendered and display
 * placements in turn, and then adds the touched area to a union rectangle or a list, or refreshes
 * it directly. RecordMoveArea stores a layer's area in a move list entry instead.
 * SetLayerPosAndFrame takes another path and passes position and frame as a style table to
 * SetLayerStyleCore. Sums of coordinates are made in 64 bits and clamped when stored, so extreme
 * values don't wrap around.
 */
#include "layers/layer_position.h"

#include <algorithm>

#include "brush/draw/shape_job.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "layers/layer_move_list.h"
#include "layers/layer_style.h"
#include "scene/anchored_place.h"
#include "scene/bgpic.h"
#include "scene/layer_grid.h"
#include "scene/layer_list.h"
#include "scene/scene_services.h"
#include "surface/display.h"

namespace {

// A relative value is added to the current one. Otherwise a value in the relative range counts as
// an offset from LAYERPOS_KEEP: two above it turns 100 into 102. With place set that range has no
// special meaning and the value is taken literally.
int32_t NewCoordinate(int32_t value, int32_t current, bool relative, bool place) {
    if (relative) return Clamp32(int64_t(current) + value);
    if (!place && IsRelativeLayerCoordinate(value)) return Clamp32(int64_t(current) + (value - LAYERPOS_KEEP));
    return value;
}

// Right and bottom are exclusive: x 10 with width 20 gives right 30.
struct Box {
    int64_t left, top, right, bottom;
};

// An empty box is not ignored: uniting {0,0,0,0} with {50,50,60,60} gives {0,0,60,60}. Callers
// therefore have to leave empty boxes out.
Box Unite(const Box& a, const Box& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Box LayerAreaBox(vcState* L, vcLayer* layer) {
    int32_t x, y, w, h;
    GetLayerArea(L, layer, layer->displayPlacement, &x, &y, &w, &h);
    return {x, y, int64_t(x) + w, int64_t(y) + h};
}

// The clamp comes before the cast because converting a double outside the int32 range is
// undefined. Fractions are cut toward zero, so 7.5 becomes 7.
int32_t ScaledCoordinate(int32_t v, double factor) {
    return int32_t(std::clamp(v * factor, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// Shifts one placement so that its anchor point lies at (x, y). The anchor is worked out from the
// base placement's size, even for a rendered or scaled placement of another size.
void MovePlacement(vcLayer* layer, vcLayerPlacement* p, int32_t x, int32_t y) {
    const int32_t baseW = layer->basePlacement ? layer->basePlacement->width : p->width;
    const int32_t baseH = layer->basePlacement ? layer->basePlacement->height : p->height;
    // The distance is taken before p->x and p->y are overwritten; the end points of a line need it
    // below.
    const int64_t dx = int64_t(x) - p->x, dy = int64_t(y) - p->y;
    const int32_t originX = AnchoredEdge(x, baseW, layer->anchorX);
    const int32_t originY = AnchoredEdge(y, baseH, layer->anchorY);
    // The picture keeps its distance from the origin: with origin 100 and screenX 90, a new origin
    // of 150 gives 140. This has to come before the old origin is replaced.
    p->screenX = Clamp32(int64_t(originX) - (int64_t(p->originX) - p->screenX));
    p->screenY = Clamp32(int64_t(originY) - (int64_t(p->originY) - p->screenY));
    p->originX = originX;
    p->originY = originY;
    p->x = x;
    p->y = y;
    NoteLayerGeometry(layer);
    if (layer->objectType == SHAPE_LINE) {
        auto* line = static_cast<vcShapePlacement*>(p);
        line->x1 = Clamp32(line->x1 + dx);
        line->y1 = Clamp32(line->y1 + dy);
        line->x2 = Clamp32(line->x2 + dx);
        line->y2 = Clamp32(line->y2 + dy);
    }
}

// unionRect holds x, y, width and height and is both read and written. It takes precedence over
// rectList; with neither, the display is refreshed at once.
void RelocateLayer(vcState* L, vcLayer* layer, int32_t* unionRect, int32_t x, int32_t y, int noRefresh,
                   uint32_t flags, vcRectList* rectList) {
    vcLayerPlacement* base = layer->basePlacement;
    vcLayerPlacement* shown = layer->displayPlacement;
    const bool styled = layer->shadow.enabled || layer->border.enabled;
    Box area;
    const bool place = flags & RELOCATE_PLACE;
    // Keeping both coordinates moves nothing, but the layer's present area is still reported for
    // refreshing.
    if (x == LAYERPOS_KEEP && y == LAYERPOS_KEEP && !place) {
        area = LayerAreaBox(L, layer);
    } else {
        // Without shadow or border the area is the picture's own.
        const Box oldArea = styled ? LayerAreaBox(L, layer) : Box{};
        // MovePlacement overwrites these when the shown placement is the base or rendered one, so
        // the old position is saved first.
        const int32_t oldX = shown->screenX, oldY = shown->screenY;
        const int32_t nx = NewCoordinate(x, base->x, flags & RELOCATE_XRELATIVE, place);
        const int32_t ny = NewCoordinate(y, base->y, flags & RELOCATE_YRELATIVE, place);
        const int32_t wasX = base->originX, wasY = base->originY;
        MovePlacement(layer, base, nx, ny);
        if (layer->renderedPlacement != base) MovePlacement(layer, layer->renderedPlacement, nx, ny);
        // A display-scaled copy of a layer that stays put stays as it was
        // rendered: placed again from the rendered picture, a scaled turn
        // could round a pixel apart from what the window shows.
        const bool stays = base->originX == wasX && base->originY == wasY;
        if (shown != base && shown != layer->renderedPlacement && !stays) {
            // A display-scaled copy sits where the rendered picture sits, scaled.
            MovePlacement(layer, shown, nx, ny);
            double fx, fy;
            GetLayerScaleFactors(GetDisplayListState()->currentDisplay, &fx, &fy);
            shown->screenX = ScaledCoordinate(layer->renderedPlacement->screenX, fx);
            shown->screenY = ScaledCoordinate(layer->renderedPlacement->screenY, fy);
            // The screen position was written after MovePlacement had noted the geometry, so it is
            // noted again.
            NoteLayerGeometry(layer);
        }
        // The area spans the old and the new place, which share one size: moving from 10 to 30
        // with width 20 covers 10 to 50.
        const int64_t left = std::min(oldX, shown->screenX), top = std::min(oldY, shown->screenY);
        area = {left, top, int64_t(std::max(oldX, shown->screenX)) + shown->screenWidth,
                int64_t(std::max(oldY, shown->screenY)) + shown->screenHeight};
        // Shadow and border can reach beyond the picture, so the full areas from before and after
        // the move are added.
        if (styled) area = Unite(Unite(area, oldArea), LayerAreaBox(L, layer));
    }
    // The placements have already moved by now; noRefresh only drops the report of the area.
    if (noRefresh) return;
    const int32_t ax = Clamp32(area.left), ay = Clamp32(area.top);
    const int32_t aw = Clamp32(area.right - area.left), ah = Clamp32(area.bottom - area.top);
    if (unionRect) {
        Box united{ax, ay, int64_t(ax) + aw, int64_t(ay) + ah};
        // A width or height of 0 marks a union that is still empty. Taking it in would stretch the
        // area to its unused corner.
        if (unionRect[2] > 0 && unionRect[3] > 0)
            united = Unite(united, {unionRect[0], unionRect[1], int64_t(unionRect[0]) + unionRect[2],
                                    int64_t(unionRect[1]) + unionRect[3]});
        unionRect[0] = Clamp32(united.left);
        unionRect[1] = Clamp32(united.top);
        unionRect[2] = Clamp32(united.right - united.left);
        unionRect[3] = Clamp32(united.bottom - united.top);
    } else if (rectList) {
        AddRectToList(rectList, ax, ay, aw, ah, 1);
    } else {
        RefreshDisplayRect(L, ax, ay, aw, ah);
    }
}

vcErrorCode SetLayerPosAndFrame(vcState* L, vcLayer* layer, int32_t x, int32_t y, int32_t frame, int noRedraw) {
    // The engine finds the layer by its name, else by its position.
    if (layer->name) PushString(L, layer->name);
    else PushNumber(L, GetLayerPosition(layer));
    // The layer's name or number goes to stack index 1 and the table to index 2, where
    // SetLayerStyleCore is told to find it. The caller's own values move up by two.
    InsertValue(L, 1);
    NewTable(L);
    SetTableFieldInt(L, "x", x);
    SetTableFieldInt(L, "y", y);
    SetTableFieldInt(L, "frame", frame);
    InsertValue(L, 2);
    const vcErrorCode err = SetLayerStyleCore(L, 2, noRedraw);
    // The second removal also uses index 1, since the table has slid down into it; afterwards the
    // caller's values are back at their old indexes.
    RemoveValue(L, 1);
    RemoveValue(L, 1);
    return err;
}

void RecordMoveArea(vcState* L, vcLayer* layer, vcMoveList* list, int32_t index) {
    vcMoveEntry* e = &list->entries[index];
    int32_t x, y, w, h;
    GetLayerArea(L, layer, layer->displayPlacement, &x, &y, &w, &h);
    const vcBGPic* target = GetBGPicState()->currentTarget;
    // The layer must overlap the picture by at least one pixel: x -20 with width 20 ends at 0 and
    // doesn't count. The entry then keeps the rectangle it had.
    if (target && int64_t(x) + w > 0 && x < target->width && int64_t(y) + h > 0 && y < target->height) {
        e->hasRect = 1;
        e->x1 = x;
        e->y1 = y;
        // The corners are inclusive, hence the minus 1: x 10 with width 20 gives x2 29.
        e->x2 = Clamp32(int64_t(x) + w - 1);
        e->y2 = Clamp32(int64_t(y) + h - 1);
    }
    // The entry counts as done even when its layer lies off the picture, so a rectangle kept from
    // before still takes part in merging.
    e->done = 1;
}

namespace {
// The brush and media code move layers and show anim frames in them
// through these from start-up on.
[[maybe_unused]] const bool kLayerOperations = (GetLayerOperations()->relocate = RelocateLayer,
                                                GetLayerOperations()->setPosAndFrame = SetLayerPosAndFrame, true);
}  // namespace
