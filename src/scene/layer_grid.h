// Where the layers of a picture stand: a grid of cells over the picture,
// each holding the layers whose area (screen rectangle with shadow and
// border, in display coordinates) reaches into it, so that a redraw, a
// hit test or a cover test looks only at the layers over its rectangle.
// Cells are found by clamping, so layers beyond the picture's edges are
// filed at the edge and found by any rectangle that meets them.
//
// A layer whose area may have changed is only noted; it is measured again
// by the next query that needs areas. Short lists go without a grid.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/rect_list.h"

struct vcBGPic;
struct vcLayer;
struct vcLayerList;
struct vcState;

// The layer moved, changed size, placement, shadow or border.
void NoteLayerGeometry(vcLayer* layer);
// A layer joins or leaves its picture's list (layer_index.cpp).
void JoinLayerGrid(vcLayerList* list, vcLayer* layer);
void LeaveLayerGrid(vcLayerList* list, vcLayer* layer);
void FreeLayerGrid(vcLayerList* list);

// The layers of the picture that may reach into the rectangle (display
// coordinates), from the back to the front, into *out. With `areas` every
// noted layer is measured first (GetLayerArea, which may build border
// pictures, as a redraw does) and the layers are found by their full
// areas; without, noted layers are handed out unmeasured, for callers
// that test screen rectangles. False when the picture has no grid (a
// short list, or memory ran out): the caller walks the list then.
bool CollectLayersOver(vcState* L, vcBGPic* bgpic, const vcRect& rect, bool areas, std::vector<vcLayer*>* out);
