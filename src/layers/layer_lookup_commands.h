// Layer commands that name and find layers: SetLayerName, LayerExists and
// GetLayerAtPos.
#pragma once

struct vcState;

int CmdSetLayerName(vcState* L);
int CmdLayerExists(vcState* L);
int CmdGetLayerAtPos(vcState* L);
