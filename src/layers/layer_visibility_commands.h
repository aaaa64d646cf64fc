// Layer commands that show, hide, move, step and remove layers: ShowLayer,
// HideLayer, TranslateLayer, NextFrame, RemoveLayer, RemoveLayers and
// FreeLayers. ShowLayer, HideLayer and RemoveLayer also take the name of a
// group and work on all its members, redrawing their areas at once.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcDisplay;
struct vcLayer;
struct vcState;

// Hides the layers of the target (x = y = 100000: where they are) or shows
// them at (x, y): one layer placed by its anchor, several (a group) moved
// together so that the top-left corner of their union goes there. A
// coordinate within 4999 of 100000 moves by its difference instead. Their
// areas are redrawn merged, or queued while the picture is selected for
// its layers.
void ShowHideLayers(vcState* L, vcDisplay* display, vcBGPic* target, vcLayer* const* layers, int count, int32_t x,
                    int32_t y, int hide);
// Every layer of the target goes; with keep the picture they formed stays
// as the display's background (the shown picture only), else the display
// shows the picture without them.
vcErrorCode RemoveAllLayers(vcState* L, int keep);

int CmdShowLayer(vcState* L);
int CmdHideLayer(vcState* L);
int CmdTranslateLayer(vcState* L);
int CmdNextFrame(vcState* L);
int CmdRemoveLayer(vcState* L);
int CmdRemoveLayers(vcState* L);
int CmdFreeLayers(vcState* L);
