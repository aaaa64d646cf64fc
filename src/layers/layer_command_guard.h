// The check every layer command makes before it reads its layer
// arguments: drawing must go to the display itself or to a bgpic's layers,
// and the display's layers must be on.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcDisplay;
struct vcLayer;
struct vcState;

// 0 with the current display and the picture whose layers the command works
// on (each out pointer may be null). Else, in this order: ERR_SELECTANIM or
// ERR_SELECTBRUSH while an anim frame or another colour picture (a brush, a
// layer, a bgpic, the double buffer) is the output, ERR_SELECTMASK,
// ERR_SELECTALPHACHANNEL, ERR_NOLAYERS while the display's layers are off;
// ERR_FINDDISPLAY without a current display.
vcErrorCode CheckLayerCommand(vcDisplay** display, vcBGPic** target);
// The layer a command argument names (a 1-based position or a layer's
// name, see GetLayerArgument): 0 with the layer and, when asked, its
// position, or ERR_LAYERRANGE. A name no layer has, or another type,
// raises.
vcErrorCode GetLayerCommandArgument(vcState* L, int argIndex, vcBGPic* target, vcLayer** layer, int32_t* position);
// GetLayerCommandArgument for a command that changes the layer: one an
// asynchronous removal is taking goes whatever the command says, so the
// command answers ERR_LOCKEDOBJ and changes nothing.
vcErrorCode GetChangedLayerArgument(vcState* L, int argIndex, vcBGPic* target, vcLayer** layer, int32_t* position);
// ERR_LOCKEDOBJ for a layer an asynchronous removal is taking, else 0.
vcErrorCode RefuseLayerBeingRemoved(const vcLayer* layer);
