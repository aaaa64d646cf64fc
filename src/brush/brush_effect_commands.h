// Commands that change the colours of a brush in place through the image
// effect drivers (colour models, filters, convolutions, blends, mirroring).
// Each follows the brush frame: argument checks, the active-brush test, the
// lookup for modification (vector 1388, hardware 1497), then the driver.
#pragma once

struct vcState;

int CmdQuantizeBrush(vcState* L);
int CmdOilPaintBrush(vcState* L);
int CmdWaterRippleBrush(vcState* L);
int CmdBrushToMonochrome(vcState* L);
int CmdPixelateBrush(vcState* L);
int CmdSwirlBrush(vcState* L);
int CmdCharcoalBrush(vcState* L);
int CmdSepiaToneBrush(vcState* L);
int CmdModulateBrush(vcState* L);
int CmdContrastBrush(vcState* L);
int CmdGammaBrush(vcState* L);
int CmdSolarizeBrush(vcState* L);
int CmdSharpenBrush(vcState* L);
int CmdEdgeBrush(vcState* L);
int CmdEmbossBrush(vcState* L);
int CmdBlurBrush(vcState* L);
int CmdBrushToGray(vcState* L);
int CmdInvertBrush(vcState* L);
int CmdTintBrush(vcState* L);
int CmdMixBrush(vcState* L);
int CmdFlipBrush(vcState* L);
