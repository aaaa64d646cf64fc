// What the event and graphics libraries ask of single layers: whether a
// point of the display lies on a drawn layer (layer buttons), and the
// layer answers of GetAttribute.
#pragma once

#include <cstdint>

struct vcBGPic;
struct vcLayer;
struct vcState;

// 1 when the display-pixel point lies on the drawn layer: inside its
// screen rectangle (half-open) and its clip region; with exact, only where
// its current picture has a visible pixel (mask bit set, alpha above 0).
int HitTestLayerPoint(vcState* L, vcLayer* layer, int32_t x, int32_t y, int exact);
// GetAttribute of the layer at that position: the number of values pushed,
// or ERR_UNKNOWNATTR, ERR_BADLAYERTYPE, ERR_NOANMLAYER, ERR_NOTXTLAYER.
int GetLayerAttribute(vcState* L, vcBGPic* bgpic, vcLayer* layer, int position, int32_t attribute);
