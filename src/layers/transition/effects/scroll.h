// What the engine asks of a running SCROLL.
#pragma once

struct vcLayer;
struct vcTransition;

// The layer the scroll moves was replaced: it moves the replacement on.
void SetScrollLayer(vcTransition* ctx, vcLayer* layer);
