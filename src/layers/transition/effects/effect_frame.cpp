#include "layers/transition/effects/effect_frame.h"

#include "brush/bgpic.h"
#include "display/bitmap/bitmap.h"
#include "display/display.h"
#include "display/display_routing.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "layers/layer_list.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_draw.h"

vcBitMap* CreateEffectAlpha(vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height) {
    vcBitMap* out = AllocAlphaChannel(width, height, 1, nullptr, 0);
    if (out) InitAlphaFromMask(out, mask, alpha, width, height);
    return out;
}

void BlitEffectFrame(vcTransition* ctx, vcBitMap* frame) {
    vcBGPic* target = GetBGPicState()->currentTarget;
    SafeBlt(ctx->vm, frame, 0, 0, ctx->destBitMap, ctx->x, ctx->y, ctx->width, ctx->height, ctx->width, ctx->height,
            ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, nullptr, nullptr,
            target ? target->clipRegion : nullptr, nullptr);
}

void PresentEffectStep(vcTransition* ctx) {
    if (ctx->layerMode && ctx->layer) {
        if (ctx->replaying) return;
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        PresentLayerArea(ctx, p->transitionImage, 0, 0, p->screenX, p->screenY, p->screenWidth, p->screenHeight,
                         p->screenWidth, p->screenHeight, p->transitionMask, p->transitionAlpha, FXDRAW_NOREGION);
        return;
    }
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (!display) return;
    if (ctx->scaledOutput)
        PresentBitMap(display->compositionBuffer, 0, 0, display, 0, 0, ctx->targetWidth, ctx->targetHeight,
                      PRESENT_SCALE);
    else if (ctx->backBuffer)
        ShowDisplayRect(ctx->vm, ctx->x, ctx->y, display, ctx->x, ctx->y, ctx->width, ctx->height);
}
