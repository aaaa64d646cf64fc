// The transitionfx command library: ten commands that show a bgpic, brush,
// text object, bgpic part or layer with an effect, hide, remove or undo a
// layer, clear the screen, or draw a random effect id.
#pragma once

#include "core/errors/error_codes.h"
#include "core/runtime/constants.h"

struct vcState;

extern const vcConstantEntry kTransitionConstants[];

vcErrorCode OpenTransitionLibrary(vcState* L);

int CmdDisplayBrushFX(vcState* L);
int CmdDisplayTextObjectFX(vcState* L);
int CmdDisplayTransitionFX(vcState* L);
int CmdDisplayBGPicPartFX(vcState* L);
int CmdUndoFX(vcState* L);
int CmdShowLayerFX(vcState* L);
int CmdHideLayerFX(vcState* L);
int CmdRemoveLayerFX(vcState* L);
int CmdGetRandomFX(vcState* L);
int CmdClearScreen(vcState* L);
