// What the frame-composing effects share: the alpha channel a layer-mode
// effect scales each step, the blit of a frame composed off screen, and
// the present that ends a step.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcTransition;

// A new 8-bit channel: 255 where the mask is set (0 elsewhere), else a
// copy of alpha, else 255 everywhere. Null when it cannot be allocated.
vcBitMap* CreateEffectAlpha(vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height);
// The width x height frame onto the transition's destination at (x, y).
void BlitEffectFrame(vcTransition* ctx, vcBitMap* frame);
// After a drawing step: the layer's transition images in layer mode (not
// while replaying), else the composition buffer of a scaled output or the
// back buffer's rectangle.
void PresentEffectStep(vcTransition* ctx);
