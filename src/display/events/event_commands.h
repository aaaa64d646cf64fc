// Event library commands: handlers, timers, keys, the queue and the quit
// settings. Handlers read their arguments and call the cores.
#pragma once

struct vcState;

int CmdInstallEventHandler(vcState* L);
int CmdSetInterval(vcState* L);
int CmdSetTimeout(vcState* L);
int CmdClearInterval(vcState* L);
int CmdClearTimeout(vcState* L);
int CmdChangeInterval(vcState* L);
int CmdIsKeyDown(vcState* L);
int CmdResetKeyStates(vcState* L);
int CmdSetEventTimeout(vcState* L);
int CmdFreeEventCache(vcState* L);
int CmdBreakEventHandler(vcState* L);
int CmdCtrlCQuit(vcState* L);
int CmdLeftMouseQuit(vcState* L);
int CmdEscapeQuit(vcState* L);
