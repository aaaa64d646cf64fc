// Handlers of the icon commands.
#pragma once

// Each handler reads its arguments from the VM stack and creates, changes, saves or frees an icon.
struct vcState;

int CmdCreateIcon(vcState* L);
int CmdLoadIcon(vcState* L);
int CmdSaveIcon(vcState* L);
int CmdFreeIcon(vcState* L);
int CmdAddIconImage(vcState* L);
int CmdRemoveIconImage(vcState* L);
int CmdSetStandardIconImage(vcState* L);
