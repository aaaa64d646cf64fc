// Buttons: areas of a background picture that react to the mouse, a
// rectangle or the area of a layer, each with up to eight handlers of its
// own. They belong to the picture (newest first, so newer buttons lie on
// top) and react while a display shows it. The dispatcher sends their
// events: presses and releases in its queue stage, hovering in its last
// pass.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/bgpic_button.h"

struct vcBGPic;
struct vcDisplay;
struct vcEventMessage;
struct vcEventRecord;
struct vcLayer;
struct vcState;

int CmdMakeButton(vcState* L);
int CmdDeleteButton(vcState* L);
int CmdEnableButton(vcState* L);
int CmdDisableButton(vcState* L);
int CmdDumpButtons(vcState* L);

// 1 when the button takes part in hit tests and events: enabled, and a
// rectangle or a layer that is shown (or whileHidden).
int IsButtonParticipating(const vcBGPicButton* button);
// Links a made button at the head of the picture's list (newer buttons lie
// on top) and, for a layer button, to its layer.
void LinkButton(vcBGPic* bgpic, vcBGPicButton* button);
// 1 when the window position lies on the button, with the display's
// borders and scale.
int HitTestButton(vcState* L, const vcDisplay* display, int32_t x, int32_t y, vcBGPicButton* button);
// Unlinks and frees one button with its references; the dispatcher's
// cursors let go of it.
void FreeButton(vcState* L, vcBGPic* bgpic, vcBGPicButton* button);
// Frees every button of a picture (the picture goes).
void FreeBGPicButtons(vcState* L, vcBGPic* bgpic);
// The layer goes: its button in that picture goes too.
void DeleteButtonOfLayer(vcState* L, vcBGPic* bgpic, vcLayer* layer);
// Clears the held flags of every button of the picture.
void ClearButtonHeldFlags(vcBGPic* bgpic);

// Stage B of a mouse press or release of the queue (types 1, 2, 16): 1
// with msg prepared when a button took it and has the handler; 0 when it
// was consumed without a call or no button took it.
int PrepareButtonPressMessage(vcState* L, const vcEventRecord* event, vcEventMessage* msg);
// The hover pass, from the start or resumed: 1 with msg prepared for an
// OnMouseOver or OnMouseOut call, 0 when every moved display is done.
int PrepareButtonHoverMessage(vcState* L, bool resume, vcEventMessage* msg);
// The button keys of a message table (kind 1) on the table at the top.
void SetButtonMessageFields(vcState* L, const vcEventMessage* msg);
