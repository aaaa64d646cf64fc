// Changing existing layers through one engine. A style table names only the
// properties to change; the engine applies each table to a working copy of
// its layer and commits it: composition changes (transparency, filters,
// shadow, border, hidden) are stored and their area marked dirty, position
// and transform changes move or re-render the layer, content changes make
// the layer again at its place in the stack. The changed areas are redrawn
// once at the end.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcLayer;
struct vcState;
struct vcStyleKeys;

// Bits of the object kinds whose private copies are freed after a command
// (FreeLayerObjects).
enum : uint32_t {
    STYLEFREE_BRUSH = 1,
    STYLEFREE_ANIM = 2,
    STYLEFREE_TEXTOBJECT = 4,
    STYLEFREE_BGPIC = 8,
};

// The pairs (layer, table) on stack positions 1 .. count, applied in turn;
// then, unless noRedraw, the changed areas are redrawn once (while a layer
// of the picture scrolls, when the last scroll ends). The first error
// ends the command: earlier pairs and group members keep their changes. A
// layer argument is a position, a name or a group name.
vcErrorCode SetLayerStyleCore(vcState* L, int count, int noRedraw);
// One layer: the style table at tableIndex. byGroup: the layer was named
// through its group, so the keys of its content are not read. *freeKinds
// gains the STYLEFREE_* bit of an object kind whose "id" was replaced. 0 or
// an error; only "clipregion", "nocliptransform" and "z" act before the
// table was read whole. keys carries the table's listed keys from one
// layer to the next of the same call.
vcErrorCode ApplyLayerStyle(vcState* L, vcLayer* layer, int tableIndex, int byGroup, uint32_t* freeKinds,
                            vcStyleKeys* keys);
// The layer's scroll has ended: its scrollTransition flag is cleared, and
// once no layer of its picture scrolls, what SetLayerStyle left undrawn
// meanwhile is drawn.
void EndLayerScroll(vcState* L, vcLayer* layer);
