// Drawing routines of the transition effects: copying a rectangle of the
// new picture into a layer's transition images, showing a rectangle of a
// layer a transition changes, fills, a clipped plain blit, the gate edges
// and capturing what the output shows. Also the two drawing paths and the
// present of the step protocol that every effect shares.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcTransition;

void DrawTransitionArea(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dstImage, vcBitMap* dstMask,
                        vcBitMap* dstAlpha, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                        int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, vcBitMap* srcMask,
                        vcBitMap* srcAlpha, vcTransition* ctx, uint32_t flags);
void PresentLayerArea(vcTransition* ctx, vcBitMap* src, int32_t srcX, int32_t srcY, int32_t screenX,
                      int32_t screenY, int32_t width, int32_t height, int32_t srcWidth, int32_t srcHeight,
                      vcBitMap* srcMask, vcBitMap* srcAlpha, uint32_t flags);
void FillTransitionRect(vcTransition* ctx, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                        uint32_t flags);
void BltColorBitMapClipped(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                           int32_t width, int32_t height, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                           int32_t dstHeight);
// The state of an opening gate: the band between its edges is open.
struct vcGateEdges {
    int32_t lower, upper;
};
// The edges of a gate opening from the centre after n steps, into the
// vcGateEdges state: upper = ceil(extent / 2) - n * speed, lower =
// trunc(extent / 2) + n * speed.
void SetGateEdgesForStep(vcTransition* ctx, int32_t extent, int32_t n);
// What the current target shows (the bgpic with its layers) under the
// rectangle, into dst (a negative x or y shifts the copy inside dst). false
// when nothing could be drawn.
bool CaptureTargetArea(vcTransition* ctx, vcBitMap* dst, int32_t x, int32_t y, int32_t width, int32_t height);

// A picture wholly off its target shows nowhere; one far off it is moved
// nearer, still off the target, so the effects' offsets from its position
// cannot overflow and a scroll does not travel the range.
void KeepFarPictureInRange(vcTransition* ctx, int32_t targetWidth, int32_t targetHeight);

// A piece reaching left of or above its picture keeps its inner part;
// false when nothing of it is left.
bool ClipPieceToPicture(int32_t* sx, int32_t* sy, int32_t* w, int32_t* h, int32_t* dx, int32_t* dy);
// The step protocol's drawing of the piece (sx, sy, w, h) of the new
// picture to the offset (dx, dy) of the transition rectangle: SafeBlt onto
// the output, or into the layer's transition images in layer mode.
void DrawNewPiece(vcTransition* ctx, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy);
// Clears the layer's hidden and pendingSelect words (a layer being shown
// becomes visible with the first step).
void MakeTransitionLayerVisible(vcTransition* ctx);
// The present after a step (nothing while replaying).
void PresentTransitionStep(vcTransition* ctx);
// The scaled output's composition buffer shown whole on the window.
void PresentScaledOutput(vcTransition* ctx);
// After a step of any effect: what a scaled output took into its
// composition buffer and the step did not show reaches the window.
void PresentPendingScaledStep(vcTransition* ctx);
