// Commands of the text style: SetFontStyle, GetFontStyle, SetFontColor,
// GetFontColor.
#pragma once

struct vcState;

int CmdSetFontStyle(vcState* L);
int CmdGetFontStyle(vcState* L);
int CmdSetFontColor(vcState* L);
int CmdGetFontColor(vcState* L);
