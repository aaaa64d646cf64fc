// Moving a layer: its placements to a new anchor point, the area the move
// touches refreshed (or handed to the caller), and the entry internal
// callers use to set a layer's position and anim frame in one go.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/layer_list.h"  // LAYERPOS_KEEP

struct vcLayer;
struct vcLayerPlacement;
struct vcMoveList;
struct vcRectList;
struct vcState;

// RelocateLayer flags.
enum : uint32_t {
    RELOCATE_XRELATIVE = 0x1,  // the coordinate is added to the current one
    RELOCATE_YRELATIVE = 0x2,
    // Both are places, also in the range of relative coordinates: where a
    // layer the script put far off goes back to.
    RELOCATE_PLACE = 0x4,
};

// The placement's anchor point to (x, y); its origin and screen position
// follow, a line layer's end points too.
void MovePlacement(vcLayer* layer, vcLayerPlacement* placement, int32_t x, int32_t y);
// Moves the layer: x = y = LAYERPOS_KEEP refreshes its present area only;
// a value in 95001..104999 is relative to the current position (neither
// under RELOCATE_PLACE). The area from the old to the new place goes,
// unless noRefresh, into unionRect {x, y, width, height} (width 0: empty)
// when given, else into rectList when given, else to the window.
void RelocateLayer(vcState* L, vcLayer* layer, int32_t* unionRect, int32_t x, int32_t y, int noRefresh,
                   uint32_t flags, vcRectList* rectList);
// The layer at (x, y) (LAYERPOS_KEEP: unchanged) showing anim frame
// `frame` (1-based; 0 the next, wrapping; -1 the last; anim layers only),
// through the style engine; the changed areas are redrawn unless noRedraw
// (the caller redraws). A frame change makes the layer record anew:
// callers look the layer up again by position. 0 or an error of the engine
// (ERR_ANIMFRAME, the layer-command checks, making the layer again).
vcErrorCode SetLayerPosAndFrame(vcState* L, vcLayer* layer, int32_t x, int32_t y, int32_t frame, int noRedraw);
// A move-list entry's refresh rectangle becomes the layer's area (with
// shadow and border) when that lies at least partly on the picture; the
// entry counts as done either way.
void RecordMoveArea(vcState* L, vcLayer* layer, vcMoveList* list, int32_t index);
