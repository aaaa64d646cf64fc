// Layer commands that change the stacking order: SwapLayers, LayerToBack,
// LayerToFront, SetLayerZPos and InsertLayer.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcLayer;
struct vcState;

// Shows the object (BRUSH, ANIM, TEXTOBJECT, VIDEO) as a new layer at the
// 1-based position (0 or beyond the end: the front) at (x, y), hidden when
// asked, refreshed unless hidden or noRefresh; *out (when given) gets the
// layer. 0, ERR_INVINSERT, ERR_WRONGUSAGE (another type), ERR_OLDAPPLET,
// ERR_LAYERRANGE or the error of finding or showing the object.
vcErrorCode InsertLayerCore(vcState* L, int32_t position, int32_t type, vcObjectId id, int32_t x, int32_t y,
                            int noRefresh, int hidden, vcLayer** out);

int CmdSwapLayers(vcState* L);
int CmdInsertLayer(vcState* L);
int CmdSetLayerZPos(vcState* L);
int CmdLayerToFront(vcState* L);
int CmdLayerToBack(vcState* L);
