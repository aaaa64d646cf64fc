// Refresh brackets and the frame wait: inside BeginRefresh/EndRefresh
// nothing is presented until EndRefresh redraws the whole display.
#pragma once

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// The refusal of commands that work on the display while drawing goes to
// an off-screen selection: a brush or anim frame, a mask, an alpha channel
// and, with refuseBGPic, a selected picture. 0 when drawing goes to the
// display.
vcErrorCode CheckOutputSelection(const vcDisplay* display, int refuseBGPic);

int CmdBeginRefresh(vcState* L);
int CmdEndRefresh(vcState* L);
int CmdVWait(vcState* L);
