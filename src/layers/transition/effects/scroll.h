// What the engine asks of a running SCROLL.
#pragma once

struct vcLayer;
struct vcTransition;

// The layer the scroll moves was replaced: it moves the replacement on.
void SetScrollLayer(vcTransition* ctx, vcLayer* layer);
// The script put the layer at a place on x, y or both: the scroll ends
// there (a hidden layer rests there) instead of where it was set up to.
void NoteScrollLayerPlaced(vcTransition* ctx, int placedX, int placedY);
