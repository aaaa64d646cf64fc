/*
 * Carries an effect's finished pixels to where they are seen, either the output bitmap or the
 * images of a layer. An effect first draws, through BlitEffectFrame, DrawWholePiece or its own
 * code, and then ends the step with PresentEffectStep, which falls back to PresentOutputStep
 * outside layer mode. The transition context decides the route through its layer, replay,
 * back-buffer and scaling fields.
 */
#include "layers/transition/effects/effect_frame.h"

#include "display/display_routing.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/display.h"

vcBitMap* CreateEffectAlpha(vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height) {
    // The caller owns the result and releases it with FreeAlphaChannel.
    vcBitMap* out = AllocAlphaChannel(width, height, 1, nullptr, 0);
    if (out) InitAlphaFromMask(out, mask, alpha, width, height);
    return out;
}

void BlitEffectFrame(vcTransition* ctx, vcBitMap* frame) {
    vcBGPic* target = GetBGPicState()->currentTarget;
    // Source and destination sizes are equal, so the frame is not stretched; without a current
    // target no clip region is passed.
    SafeBlt(ctx->vm, frame, 0, 0, ctx->destBitMap, ctx->x, ctx->y, ctx->width, ctx->height, ctx->width, ctx->height,
            ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, nullptr, nullptr,
            target ? target->clipRegion : nullptr, nullptr);
}

void DrawWholePiece(vcTransition* ctx, vcBitMap* piece, int32_t pieceX, int32_t pieceY, int32_t pieceWidth,
                    int32_t pieceHeight, int32_t x, int32_t y, int32_t width, int32_t height, bool seek) {
    if (!ctx->layerMode) {
        vcBGPic* target = GetBGPicState()->currentTarget;
        SafeBlt(ctx->vm, piece, pieceX, pieceY, ctx->destBitMap, x, y, width, height, pieceWidth, pieceHeight,
                ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, nullptr, nullptr,
                target ? target->clipRegion : nullptr, nullptr);
        return;
    }
    // Layer mode needs ctx->layer and its displayPlacement to be set here.
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    const bool quiet = seek || ctx->replaying || ctx->backBuffer;
    // The transition images are the rectangle's size.
    DrawTransitionArea(piece, pieceX, pieceY, p->transitionImage, p->transitionMask, p->transitionAlpha, x, y, width,
                       height, pieceWidth, pieceHeight, ctx->width, ctx->height, nullptr, nullptr, ctx,
                       quiet ? uint32_t(FXDRAW_NOPRESENT) : 0u);
}

void PresentEffectStep(vcTransition* ctx) {
    if (ctx->layerMode && ctx->layer) {
        // Returns instead of falling through, so a replay in layer mode does not present the
        // output either.
        if (ctx->replaying) return;
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        PresentLayerArea(ctx, p->transitionImage, 0, 0, p->screenX, p->screenY, p->screenWidth, p->screenHeight,
                         p->screenWidth, p->screenHeight, p->transitionMask, p->transitionAlpha, FXDRAW_NOREGION);
        return;
    }
    PresentOutputStep(ctx);
}

void PresentOutputStep(vcTransition* ctx) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (!display) return;
    // Scaled output wins over the back buffer when both are set.
    if (ctx->scaledOutput) PresentScaledOutput(ctx);
    else if (ctx->backBuffer)
        ShowDisplayRect(ctx->vm, ctx->x, ctx->y, display, ctx->x, ctx->y, ctx->width, ctx->height);
}
