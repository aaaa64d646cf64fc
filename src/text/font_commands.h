// Commands of font selection and text measuring: SetFont, OpenFont,
// UseFont, CloseFont, AddFontPath, TextWidth, TextHeight, TextExtent.
#pragma once

struct vcState;

int CmdSetFont(vcState* L);
int CmdOpenFont(vcState* L);
int CmdUseFont(vcState* L);
int CmdCloseFont(vcState* L);
int CmdAddFontPath(vcState* L);
int CmdTextWidth(vcState* L);
int CmdTextHeight(vcState* L);
int CmdTextExtent(vcState* L);
