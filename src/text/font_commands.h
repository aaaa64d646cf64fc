// Commands of font selection and text measuring: SetFont, OpenFont,
// UseFont, CloseFont, AddFontPath, TextWidth, TextHeight, TextExtent,
// GetKerningPair, FreeGlyphCache, GetAvailableFonts.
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
int CmdGetKerningPair(vcState* L);
int CmdFreeGlyphCache(vcState* L);
int CmdGetAvailableFonts(vcState* L);
