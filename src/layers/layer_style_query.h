// The description GetLayerStyle gives of a layer.
#pragma once

struct vcLayer;
struct vcState;

// Pushes a new table describing the layer at its 1-based position.
void PushLayerStyle(vcState* L, const vcLayer* layer, int position);
