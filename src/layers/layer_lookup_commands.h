// Layer commands that name, find and select layers: SetLayerName,
// LayerExists, GetLayerAtPos and SelectLayer (a layer's picture as the
// output of drawing commands until EndSelect).
#pragma once

struct vcState;

int CmdSetLayerName(vcState* L);
int CmdLayerExists(vcState* L);
int CmdGetLayerAtPos(vcState* L);
int CmdSelectLayer(vcState* L);
