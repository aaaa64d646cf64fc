// Handlers of the display commands that create, open, resize, change,
// close and free displays.
#pragma once

struct vcState;

int CmdCreateDisplay(vcState* L);
int CmdFreeDisplay(vcState* L);
int CmdOpenDisplay(vcState* L);
int CmdCloseDisplay(vcState* L);
int CmdChangeDisplaySize(vcState* L);
int CmdSetDisplayAttributes(vcState* L);
int CmdChangeDisplayMode(vcState* L);
