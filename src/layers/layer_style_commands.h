// The layer style commands of the layers library.
#pragma once

struct vcState;

int CmdSetLayerStyle(vcState* L);
int CmdGetLayerStyle(vcState* L);
int CmdRotateLayer(vcState* L);
int CmdScaleLayer(vcState* L);
int CmdTransformLayer(vcState* L);
int CmdSetLayerAnchor(vcState* L);
// SetLayerTint and SetLayerLight.
int CmdSetLayerTint(vcState* L);
int CmdSetLayerTransparency(vcState* L);
int CmdSetLayerFilter(vcState* L);
int CmdSetLayerShadow(vcState* L);
int CmdSetLayerBorder(vcState* L);
