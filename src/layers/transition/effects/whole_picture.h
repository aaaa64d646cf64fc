// Pieces of whole pictures (the new or the old one) at absolute target
// positions, drawn without mask and alpha: the families that move whole
// pictures across the target (gates, slide, card).
#pragma once

#include <cstdint>

#include "layers/transition/transition.h"

// The piece (sx, sy, w, h) of picture at (dx, dy): onto the output, or in
// layer mode into the layer's transition images, which present the piece
// unless quiet.
void DrawPicturePiece(vcTransition* ctx, vcBitMap* picture, int32_t sx, int32_t sy, int32_t w, int32_t h,
                      int32_t dx, int32_t dy, bool quiet);
// count lines of picture from line `from` at line `at`: whole rows, or
// whole columns.
void DrawPictureLines(vcTransition* ctx, vcBitMap* picture, bool rows, int32_t from, int32_t count, int32_t at,
                      bool quiet);
// Layer-mode pieces that must not present themselves: a seek, a replay, or
// steps drawn into the background buffer.
inline bool QuietPieces(const vcTransition* ctx) { return ctx->phase == 2 || ctx->replaying || ctx->backBuffer; }
