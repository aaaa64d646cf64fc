/*
 * Copies a rectangle of a picture along one of two paths chosen by layerMode, a direct blit or a
 * draw into the layer's images; whole rows or columns are first turned into such a rectangle.
 */
#include "layers/transition/effects/whole_picture.h"

#include <algorithm>

#include "display/graphics/safe_blt.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"

void DrawPicturePiece(vcTransition* ctx, vcBitMap* picture, int32_t sx, int32_t sy, int32_t w, int32_t h,
                      int32_t dx, int32_t dy, bool quiet) {
    // The clip gets pointers, so both paths below use the values it leaves.
    if (!picture || !ClipPieceToPicture(&sx, &sy, &w, &h, &dx, &dy)) return;
    if (!ctx->layerMode) {
        vcBGPic* target = GetBGPicState()->currentTarget;
        SafeBlt(ctx->vm, picture, sx, sy, ctx->destBitMap, dx, dy, w, h, ctx->width, ctx->height, ctx->targetWidth,
                ctx->targetHeight, ctx->bltFlags, nullptr, nullptr, target ? target->clipRegion : nullptr, nullptr);
        return;
    }
    if (!ctx->layer) return;
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    // Cut to the layer's area first: a piece presents what it covers, and
    // nothing of it may show beside a layer smaller than the display.
    if (dx < 0) {
        // With dx -10, sx 0 and w 100, this leaves sx 10, w 90 and dx 0, so the remaining pixels
        // keep their place.
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    w = std::min({w, p->screenWidth - dx, ctx->width - sx});
    h = std::min({h, p->screenHeight - dy, ctx->height - sy});
    // A piece wholly outside the layer ends here: dx -50 with w 40 gives w -10.
    if (w <= 0 || h <= 0) return;
    DrawTransitionArea(picture, sx, sy, p->transitionImage, p->transitionMask, p->transitionAlpha, dx, dy, w, h,
                       ctx->width, ctx->height, p->screenWidth, p->screenHeight, nullptr, nullptr, ctx,
                       quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u);
}

void DrawPictureLines(vcTransition* ctx, vcBitMap* picture, bool rows, int32_t from, int32_t count, int32_t at,
                      bool quiet) {
    // Rows 5 to 7 (from 5, count 3) with at 20 land on rows 20 to 22.
    if (rows) DrawPicturePiece(ctx, picture, 0, from, ctx->width, count, 0, at, quiet);
    else DrawPicturePiece(ctx, picture, from, 0, count, ctx->height, at, 0, quiet);
}
