// Shorthands for effects that draw pieces of the new picture at their own
// place (source offset = destination offset).
#pragma once

#include "layers/transition/transition.h"
#include "layers/transition/transition_draw.h"

inline void DrawNewTile(vcTransition* ctx, int32_t x, int32_t y, int32_t w, int32_t h) {
    DrawNewPiece(ctx, x, y, w, h, x, y);
}

// count whole rows (rows) or whole columns from first on.
inline void DrawNewLines(vcTransition* ctx, bool rows, int32_t first, int32_t count) {
    if (rows) DrawNewTile(ctx, 0, first, ctx->width, count);
    else DrawNewTile(ctx, first, 0, count, ctx->height);
}

inline void DrawWholeNewPicture(vcTransition* ctx) { DrawNewTile(ctx, 0, 0, ctx->width, ctx->height); }
