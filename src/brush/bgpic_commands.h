// The bgpic commands that create, copy, convert, free and show parts of
// background pictures, and CreateTexturedBrush that shares their texture
// routine.
#pragma once

struct vcState;

int CmdLoadBGPic(vcState* L);
int CmdCreateBGPic(vcState* L);
int CmdFreeBGPic(vcState* L);
int CmdCopyBGPic(vcState* L);
int CmdBrushToBGPic(vcState* L);
int CmdBGPicToBrush(vcState* L);
int CmdCreateTexturedBGPic(vcState* L);
int CmdCreateTexturedBrush(vcState* L);
int CmdDisplayBGPicPart(vcState* L);
