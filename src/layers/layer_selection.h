// A layer's picture as an output device (SelectLayer): the layer is given
// pictures of its own to draw into, and is refreshed when the drawing ends.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplay;
struct vcLayer;
struct vcState;

// The frame checks of a layer selection (frame 1-based, 0 none):
// ERR_NOANMLAYER, ERR_ANIMDISK, ERR_ANIMFRAME, ERR_MISSINGPARAMTR for an
// anim layer without a frame.
vcErrorCode CheckLayerSelection(vcState* L, vcLayer* layer, int32_t frame);
// Makes the object the layer shows the layer's own (a private copy when
// the script or another layer still uses it) and hands out its pictures
// for the 0-based frame. Text, text-output, shape and path layers become
// brush layers of their picture first (the brush goes with the layer).
// ERR_RENDERADLAYER, ERR_VIDEOLAYER, ERR_WRONGUSAGE (other kinds) or the
// error of the copy or render; the layer is unchanged then.
vcErrorCode CopyLayerToBrush(vcState* L, vcLayer* layer, int32_t frame, vcBitMap** bitmap, vcBitMap** mask,
                             vcBitMap** alpha, int32_t* width, int32_t* height);
// The words where the layer's source keeps its mask and alpha channel for
// the 0-based frame; both null for other kinds.
void GetLayerMaskSlots(vcState* L, vcLayer* layer, int32_t frame, vcBitMap*** maskSlot, vcBitMap*** alphaSlot);
// After drawing into the layer's picture: its cached pictures are dropped
// and its area refreshed, unless an anim layer shows another frame.
vcErrorCode CommitLayerSelection(vcState* L, vcDisplay* display, vcLayer* layer, int32_t frame, int planeDrawn);
// Lets selections draw into layer pictures (at start-up).
void InstallLayerOutputSource();
