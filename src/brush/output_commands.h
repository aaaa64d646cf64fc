// Script commands that choose where drawing goes: the selection commands
// of the brush and bgpic libraries and the double-buffer commands.
#pragma once

struct vcState;

// SelectBrush(id[, mode[, combo]])
int CmdSelectBrush(vcState* L);
// SelectMask(id[, type[, frame]]) and SelectAlphaChannel(id[, type[, frame]]);
// type 4 (an anim) needs the frame.
int CmdSelectMask(vcState* L);
int CmdSelectAlphaChannel(vcState* L);
// SelectBGPic(id[, mode[, combo]]); mode SELMODE_LAYERS (default) with a
// nil id selects the current display's bgpic.
int CmdSelectBGPic(vcState* L);
// EndSelect()
int CmdEndSelect(vcState* L);
// BeginDoubleBuffer([hardware]), Flip([sync]), EndDoubleBuffer()
int CmdBeginDoubleBuffer(vcState* L);
int CmdFlip(vcState* L);
int CmdEndDoubleBuffer(vcState* L);
