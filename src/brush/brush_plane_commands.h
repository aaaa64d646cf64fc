// Commands over a brush's mask and alpha channel, and the one that turns a
// vector brush into a plain bitmap brush.
#pragma once

struct vcState;

// IsBrushEmpty(id) pushes 1 when no pixel is visible.
int CmdIsBrushEmpty(vcState* L);
int CmdReduceAlphaChannel(vcState* L);
// ChangeBrushTransparency(id, #MASK / #ALPHACHANNEL / #NONE).
int CmdChangeBrushTransparency(vcState* L);
int CmdInvertAlphaChannel(vcState* L);
int CmdInvertMask(vcState* L);
int CmdDeleteMask(vcState* L);
int CmdDeleteAlphaChannel(vcState* L);
// SetBrushTransparency(id, colour): a mask from the colour key, or none for -1.
int CmdSetBrushTransparency(vcState* L);
int CmdRasterizeBrush(vcState* L);
