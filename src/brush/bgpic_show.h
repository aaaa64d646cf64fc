// Showing a background picture on the current display and scaling
// background pictures.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcBitMap;
struct vcDisplay;
struct vcState;

// Both DISPLAY_NOTGIVEN, unless argument index is the last one and a table:
// its "x" and "y" fields, scaled by the display's coordinate scale.
void ReadDisplayXYOptions(vcState* L, int index, const vcDisplay* display, int32_t* x, int32_t* y);
// The current display shows the bgpic of the id (the display attribute
// worker switches the scene), its window at (x, y). 0 or an error.
vcErrorCode ChangeDisplayBGPic(vcState* L, vcObjectId id, int32_t x, int32_t y);
// The same as the first half of a transition: the window keeps showing the
// old scene (presented at the new picture's size) while the display now
// owns the new bgpic. *newPicture is the new scene with its layers,
// *oldPicture the old one at the new size; both belong to the caller.
// 0, ERR_BITMAP or an error of the switch.
vcErrorCode ChangeDisplayBGPicForTransition(vcState* L, vcObjectId id, int32_t x, int32_t y, vcBitMap** newPicture,
                                            vcBitMap** oldPicture);
// The full picture of the shown bgpic with its layers and sprites: the
// background buffer when it has neither, else the composition buffer.
vcBitMap* RenderBGPicLayers(vcState* L, vcDisplay* display, vcBGPic* bgpic);
// DisplayBGPic(id[, {x, y}]).
int CmdDisplayBGPic(vcState* L);
// A new picture of the bgpic at the size, always made from the base one:
// scaled (smooth: bilinear), or rendered anew from its image source or
// fill. 0 or the error of making it.
vcErrorCode ScaleBGPicImage(vcState* L, const vcBGPic* bgpic, int32_t width, int32_t height, int32_t smooth,
                            vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha);
// The bgpic at a new scaled (and current) size; KEEPASPRAT takes the other
// side's ratio. Nothing changes on an error.
vcErrorCode ResizeBGPic(vcState* L, vcBGPic* bgpic, int32_t width, int32_t height, int32_t smooth);
// ScaleBGPic(id, width, height[, smooth]).
int CmdScaleBGPic(vcState* L);
// The bgpic's current picture becomes its scaled one again (one fitted to a
// layer-scaled window is freed); SetBGPicBitMaps does this and more.
void ResetBGPicBitMaps(vcBGPic* bgpic);
// Layer scaling: the bgpic's current picture rendered at the display's
// scaled size, the scale factors set; with initBuffers the display's
// buffers follow.
vcErrorCode FitBGPicToDisplay(vcState* L, vcDisplay* display, vcBGPic* bgpic, int initBuffers);
// The display's scale factors for the bgpic; under autoscale a
// transparent picture's mask or alpha channel scaled to the window.
vcErrorCode UpdateDisplayScale(vcState* L, vcDisplay* display, vcBGPic* bgpic, vcBitMap** scaledMask,
                               vcBitMap** scaledAlpha);
