/*
 * Lays a rectangle of the new picture over the old one through a shape mask and an alpha channel,
 * and builds such an alpha channel from a picture's own alpha and a mask. In layer mode the
 * drawing goes to the layer's transition images; otherwise old and new are joined in a work bitmap
 * and reach the output in one blit. With neither mask nor alpha the work bitmap is skipped. No
 * state is kept between calls.
 */
#include "layers/transition/effects/mask_composite.h"

#include "display/graphics/safe_blt.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"

void CompositeThroughWorkBitMap(vcBitMap* src, int32_t sx, int32_t sy, vcBitMap* dst, int32_t dx, int32_t dy,
                                int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t tgtW, int32_t tgtH,
                                uint32_t bltFlags, uint32_t layerFlags, vcBitMap* oldPicture, vcBitMap* mask,
                                vcBitMap* workBitMap, vcBitMap* alpha, vcTransition* ctx) {
    if (ctx->layerMode) {
        if (!ctx->layer) return;
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        uint32_t flags = layerFlags;
        if (ctx->replaying || ctx->backBuffer) flags |= FXDRAW_NOPRESENT;
        // dx and dy count from the output's origin, while the layer images start at the
        // transition's corner: with ctx->x = 100, a dx of 130 becomes 30.
        DrawTransitionArea(src, sx, sy, p->transitionImage, p->transitionMask, p->transitionAlpha, dx - ctx->x,
                           dy - ctx->y, w, h, srcW, srcH, p->screenWidth, p->screenHeight, mask, alpha, ctx, flags);
        return;
    }
    vcBGPic* target = GetBGPicState()->currentTarget;
    const vcClipRegion* region = target ? target->clipRegion : nullptr;
    if (!mask && !alpha) {
        // Nothing of the old picture shows through: the new one goes alone.
        SafeBlt(ctx->vm, src, sx, sy, dst, dx, dy, w, h, srcW, srcH, tgtW, tgtH, bltFlags, nullptr, nullptr, region,
                nullptr);
        return;
    }
    // Old and new meet in the work bitmap first, so the screen never shows
    // the old picture alone between the two layers of a step.
    const uint32_t plain = SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK;
    // The unmasked copy overwrites the whole w x h area, so nothing of an earlier rectangle
    // survives in the work bitmap. The old picture shares srcW x srcH with the new one.
    SafeBlt(ctx->vm, oldPicture, sx, sy, workBitMap, 0, 0, w, h, srcW, srcH, w, h, plain, nullptr, nullptr, nullptr,
            nullptr);
    SafeBlt(ctx->vm, src, sx, sy, workBitMap, 0, 0, w, h, srcW, srcH, w, h, plain, mask, alpha, nullptr, nullptr);
    // The clip region and bltFlags apply to this last blit alone, as it is the one that reaches
    // the target.
    SafeBlt(ctx->vm, workBitMap, 0, 0, dst, dx, dy, w, h, w, h, tgtW, tgtH, bltFlags, nullptr, nullptr, region,
            nullptr);
}

void CopyAlphaThroughMask(vcBitMap* mask, vcBitMap* dstAlpha, vcBitMap* srcAlpha, int32_t width, int32_t height,
                          int32_t invert) {
    if (width <= 0 || height <= 0 || !mask || !dstAlpha || !srcAlpha) return;
    auto* bits = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS));
    auto* out = reinterpret_cast<uint8_t*>(QueryBitMapAttr(dstAlpha, BITMAPATTR_ALPHAPIXELS));
    auto* in = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(srcAlpha, BITMAPATTR_ALPHAPIXELS));
    if (!bits || !out || !in) return;
    const intptr_t maskRow = QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES);
    const intptr_t outRow = QueryBitMapAttr(dstAlpha, BITMAPATTR_ALPHAROWBYTES);
    const intptr_t inRow = QueryBitMapAttr(srcAlpha, BITMAPATTR_ALPHAROWBYTES);
    // Nonzero invert flips the test below, so alpha is kept where the mask bit is clear.
    const bool keepWhereSet = invert == 0;
    for (int32_t y = 0; y < height; ++y, bits += maskRow, out += outRow, in += inRow)
        for (int32_t x = 0; x < width; ++x) {
            // Mask pixels are packed eight to a byte, leftmost in the high bit: x = 10 reads byte
            // 1 shifted right by 5.
            const bool set = (bits[x >> 3] >> (7 - (x & 7))) & 1;
            out[x] = set == keepWhereSet ? in[x] : 0;
        }
}
