// What the frame-composing effects share: the alpha channel a layer-mode
// effect scales each step, the blit of a frame composed off screen, the
// pieces of the whole-picture effects, and the present that ends a step.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcTransition;

// A new 8-bit channel: 255 where the mask is set (0 elsewhere), else a
// copy of alpha, else 255 everywhere. Null when it cannot be allocated.
vcBitMap* CreateEffectAlpha(vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height);
// The width x height frame onto the transition's destination at (x, y).
void BlitEffectFrame(vcTransition* ctx, vcBitMap* frame);
// A piece without mask or alpha (pieceWidth x pieceHeight, read from
// (pieceX, pieceY)) drawn width x height at (x, y) of a whole-picture
// rectangle: onto the output, or in layer mode into the layer's transition
// images, not presented there on a seek, while replaying or with a back
// buffer.
void DrawWholePiece(vcTransition* ctx, vcBitMap* piece, int32_t pieceX, int32_t pieceY, int32_t pieceWidth,
                    int32_t pieceHeight, int32_t x, int32_t y, int32_t width, int32_t height, bool seek);
// After a drawing step: the layer's transition images in layer mode (not
// while replaying), else PresentOutputStep.
void PresentEffectStep(vcTransition* ctx);
// The composition buffer of a scaled output, or the back buffer's
// rectangle, or nothing.
void PresentOutputStep(vcTransition* ctx);
