// The event library's commands that read input directly: mouse buttons and
// position of the current display, joysticks, and the message-port and
// on-screen-keyboard commands this platform has no service for.
#pragma once

struct vcState;

int CmdIsLeftMouse(vcState* L);
int CmdIsRightMouse(vcState* L);
int CmdIsMidMouse(vcState* L);
int CmdMouseX(vcState* L);
int CmdMouseY(vcState* L);
int CmdCountJoysticks(vcState* L);
int CmdJoyDir(vcState* L);
int CmdJoyFire(vcState* L);
int CmdCreatePort(vcState* L);
int CmdSendMessage(vcState* L);
int CmdShowKeyboard(vcState* L);
int CmdHideKeyboard(vcState* L);
