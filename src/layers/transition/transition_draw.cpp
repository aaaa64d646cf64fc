/*
 * Draws the pieces of a transition step and brings them to the window. Without layer mode a piece
 * goes through SafeBlt straight to the destination; in layer mode it goes into the layer's
 * transition image, mask and alpha, and the area is then shown by a plain copy or by recomposing
 * the layers. An effect draws its pieces first and calls PresentTransitionStep after them, which
 * shows what the pieces held back. With scaled output, scaledPending records that the composition
 * buffer has content the window lacks, and the frame loop flushes it after the step. While a
 * transition replays steps, the step presents are skipped.
 */
#include "layers/transition/transition_draw.h"

#include <algorithm>

#include "display/display_routing.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "layers/layer_copies.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_registry.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/rect_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/plane_blit.h"

namespace {

vcDisplay* CurrentDisplay() { return GetDisplayListState()->currentDisplay; }
vcBGPic* CurrentTarget() { return GetBGPicState()->currentTarget; }

// Border and shadow follow the progress of the transition.
void FadeLayerDecorations(vcTransition* ctx, vcLayer* layer) {
    if (ctx->noBorderFade) return;
    if (IsAlphaFamilyEffect(ctx->effect)) {
        // Both fades hold the level plus one. The alpha effects take it from the layer's current
        // alpha, so shadow, border and picture fade together.
        layer->shadowFade = layer->borderFade = ctx->layerAlpha + 1;
        return;
    }
    int32_t level = 255;
    // Step 5 of 10 gives 127, stored as 128; reversed it is 128, stored as 129. Without a step
    // count the level stays 255, which also avoids dividing by zero.
    if (ctx->stepCount > 0) level = int32_t(double(ctx->stepIndex) / double(ctx->stepCount) * 255.0);
    if (ctx->reverse) level = 255 - level;
    layer->borderFade = level + 1;
}

}  // namespace

// Clips the piece once, then updates visibility (mask or alpha) and colours with the clipped
// rectangle. The present at the end gets the unclipped values, because PresentLayerArea clips
// again against the target. ctx may be null; then there are no async copies and no present.
void DrawTransitionArea(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dstImage, vcBitMap* dstMask,
                        vcBitMap* dstAlpha, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                        int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, vcBitMap* srcMask,
                        vcBitMap* srcAlpha, vcTransition* ctx, uint32_t flags) {
    // A negative source draws nothing at all, so callers trim it first, as DrawNewPiece does with
    // ClipPieceToPicture.
    if (srcX < 0 || srcY < 0) return;
    vcBlitRect r{srcX, srcY, dstX, dstY, width, height};
    if (!ClipBlitRect(&r, srcWidth, srcHeight, dstWidth, dstHeight) || r.width <= 0 || r.height <= 0) return;
    const bool async = ctx && !(flags & FXDRAW_NOASYNC);
    // Hiding touches only mask or alpha; the colours stay in the image.
    if (flags & FXDRAW_HIDE) {
        const bool visible = flags & FXDRAW_VISIBLE;
        if (dstAlpha) {
            // Alpha and mask run opposite ways: visible is 255 in the alpha channel but 0 in the
            // mask.
            FillAlphaRect(dstAlpha, r.dstX, r.dstY, r.width, r.height, visible ? 255 : 0);
            if (async && ctx->asyncAlpha)
                FillAlphaRect(ctx->asyncAlpha, r.dstX, r.dstY, r.width, r.height, visible ? 255 : 0);
        } else if (dstMask) {
            FillMaskRect(dstMask, r.dstX, r.dstY, r.width, r.height, visible ? 0 : 1);
            if (async && ctx->asyncMask) FillMaskRect(ctx->asyncMask, r.dstX, r.dstY, r.width, r.height, visible ? 0 : 1);
        }
    } else {
        if (srcMask) {
            if (dstMask)
                BltMaskBits(srcMask, r.srcX, r.srcY, dstMask, r.dstX, r.dstY, r.width, r.height,
                            (flags & FXDRAW_MASKOR) ? 0 : 2, nullptr, 0);
            // The async mask marks the whole rectangle as touched, whatever the shape of the
            // source's own mask.
            if (async && ctx->asyncMask) FillMaskRect(ctx->asyncMask, r.dstX, r.dstY, r.width, r.height, 0);
        } else if (srcAlpha) {
            if (dstAlpha)
                BltAlphaChannelClipped(srcAlpha, r.srcX, r.srcY, dstAlpha, r.dstX, r.dstY, r.width, r.height,
                                       srcWidth, srcHeight, dstWidth, dstHeight, (flags & FXDRAW_MASKOR) ? 1 : 0,
                                       255);
            if (async && ctx->asyncAlpha) FillAlphaRect(ctx->asyncAlpha, r.dstX, r.dstY, r.width, r.height, 255);
        } else if (dstMask) {
            // The picture has no transparency of its own, so the rectangle is opened completely in
            // the layer's mask.
            FillMaskRect(dstMask, r.dstX, r.dstY, r.width, r.height, 0);
        }
        // With FXDRAW_THROUGH, colours are copied through the source's mask or alpha. Otherwise
        // the whole rectangle is copied, and the visibility set above decides what shows.
        if ((flags & FXDRAW_THROUGH) && srcMask)
            BltColorBitMapMasked(src, r.srcX, r.srcY, dstImage, r.dstX, r.dstY, r.width, r.height, srcMask);
        else if ((flags & FXDRAW_THROUGH) && srcAlpha)
            BltColorBitMapAlpha(src, r.srcX, r.srcY, dstImage, r.dstX, r.dstY, r.width, r.height, srcAlpha);
        else
            BltColorBitMap(src, r.srcX, r.srcY, dstImage, r.dstX, r.dstY, r.width, r.height);
    }
    // dstX and dstY are offsets inside the layer; adding the transition's position turns them into
    // target coordinates.
    if (!(flags & FXDRAW_NOPRESENT) && ctx && ctx->layer)
        PresentLayerArea(ctx, src, srcX, srcY, dstX + ctx->x, dstY + ctx->y, width, height, srcWidth, srcHeight,
                         srcMask, srcAlpha, flags);
}

// Shows part of a changing layer in one of two ways. A plain, uncovered layer is copied directly
// from src; anything else is recomposed from the display's bgpic and its layers, and src is not
// read.
void PresentLayerArea(vcTransition* ctx, vcBitMap* src, int32_t srcX, int32_t srcY, int32_t screenX,
                      int32_t screenY, int32_t width, int32_t height, int32_t srcWidth, int32_t srcHeight,
                      vcBitMap* srcMask, vcBitMap* srcAlpha, uint32_t flags) {
    vcDisplay* display = CurrentDisplay();
    vcBGPic* target = CurrentTarget();
    vcLayer* layer = ctx->layer;
    if (!display || !target || !layer) return;
    vcLayerPlacement* placement = layer->displayPlacement;
    const bool decorated = layer->shadow.enabled || layer->border.enabled || layer->realtime;
    if (decorated) {
        // Shadow, border and realtime layers can change outside the piece, so the rectangle grows
        // to the whole layer area. The source origin and size are reset to match, or the clipping
        // below would cut the larger rectangle.
        GetLayerArea(ctx->vm, layer, placement, &screenX, &screenY, &width, &height);
        srcX = srcY = 0;
        srcWidth = width;
        srcHeight = height;
        if (layer->shadow.enabled) FreeLayerAlphaCaches(layer);
        // Has to come before the redraw below, which composes the layer with the fades set here.
        FadeLayerDecorations(ctx, layer);
        if (layer->realtime) FreeFilterCopies(layer);
    }
    const vcClipRegion* region = placement ? placement->clipRegion : nullptr;
    vcBlitRect r{srcX, srcY, screenX, screenY, width, height};
    if (!ClipBlitRect(&r, srcWidth, srcHeight, target->width, target->height, region, 1)) return;
    if (r.width <= 0 || r.height <= 0) return;
    // Each condition rules out a case where a raw copy would be wrong: a hidden piece, a shaped
    // region, transparency, decorations, or another layer on top.
    const bool plain = !(flags & FXDRAW_HIDE) && !(region && region->shape) && !srcMask && !srcAlpha &&
                       !layer->transparency && !decorated && IsLayerUncovered(target, layer);
    // A scaled output shows the whole composition buffer once per step.
    if (plain) {
        // Many pieces can be drawn in one step, so they collect in the composition buffer and the
        // window is scaled once.
        if (ctx->scaledOutput) {
            BltColorBitMap(src, r.srcX, r.srcY, display->compositionBuffer, r.dstX, r.dstY, r.width, r.height);
            ctx->scaledPending = 1;
        } else {
            PresentBitMap(src, r.srcX, r.srcY, display, r.dstX, r.dstY, r.width, r.height, 0);
        }
        return;
    }
    RedrawLayerArea(ctx->vm, display, display->bgpic, display->compositionBuffer, r.dstX, r.dstY, r.width, r.height,
                    0);
    // FXDRAW_NOREGION, which PresentTransitionStep passes, skips this delay and goes on to the
    // output at once.
    if (ctx->scaledOutput && !(flags & FXDRAW_NOREGION)) {
        ctx->scaledPending = 1;
        return;
    }
    SafeBlt(ctx->vm, display->compositionBuffer, r.dstX, r.dstY, display->outputBitMap, r.dstX, r.dstY, r.width,
            r.height, target->width, target->height, target->width, target->height,
            SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, nullptr, nullptr, nullptr, nullptr);
}

// Fills a rectangle on whichever surface the transition draws to. In layer mode x and y are
// relative to the layer, and the screen position is added only for the present.
void FillTransitionRect(vcTransition* ctx, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                        uint32_t flags) {
    vcDisplay* display = CurrentDisplay();
    if (ctx->layerMode && ctx->layer) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        RectFillBitMap(p->transitionImage, x, y, width, height, colour);
        if (!(flags & FXDRAW_NOPRESENT))
            PresentLayerArea(ctx, p->transitionImage, x, y, p->screenX + x, p->screenY + y, width, height,
                             p->screenWidth, p->screenHeight, p->transitionMask, p->transitionAlpha, 0);
        return;
    }
    vcBitMap* dest = ctx->destBitMap;
    // The scaled composition buffer comes first unless a video dump is on, then the back buffer,
    // then destBitMap. If that is null, the display itself is filled.
    if (display && ctx->scaledOutput && !ctx->videoDumpOn) dest = display->compositionBuffer;
    else if (display && ctx->backBuffer) dest = display->backgroundBuffer;
    if (dest) RectFillBitMap(dest, x, y, width, height, colour);
    else if (display) FillDisplayRect(display, x, y, width, height, colour);
}

void BltColorBitMapClipped(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                           int32_t width, int32_t height, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                           int32_t dstHeight) {
    // Cutting the source moves the destination by the same amount: srcX -5, dstX 10, width 20
    // become 0, 15, 15.
    if (srcX < 0) {
        dstX -= srcX;
        width += srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        dstY -= srcY;
        height += srcY;
        srcY = 0;
    }
    if (width < 0 || height < 0) return;
    // The destination is trimmed second. That only raises the source position, so it cannot turn
    // negative again.
    if (dstX < 0) {
        srcX -= dstX;
        width += dstX;
        dstX = 0;
    }
    if (dstY < 0) {
        srcY -= dstY;
        height += dstY;
        dstY = 0;
    }
    // These cuts can push a size below zero for a piece wholly outside, which is why the size is
    // tested again before the blit.
    if (srcX + width > srcWidth) width = srcWidth - srcX;
    if (srcY + height > srcHeight) height = srcHeight - srcY;
    if (dstX + width > dstWidth) width = dstWidth - dstX;
    if (dstY + height > dstHeight) height = dstHeight - dstY;
    if (width > 0 && height > 0) BltColorBitMap(src, srcX, srcY, dst, dstX, dstY, width, height);
}

void SetGateEdgesForStep(vcTransition* ctx, int32_t extent, int32_t n) {
    auto* gate = static_cast<vcGateEdges*>(ctx->state);
    if (!gate) return;
    // An extent of 101 starts at upper 51 and lower 50; after 2 steps of speed 10 they are 31 and
    // 70. The edges are worked out from n alone, so any step can be set directly.
    gate->upper = extent / 2 + (extent % 2 != 0 ? 1 : 0);
    gate->lower = extent - gate->upper;
    gate->lower += n * ctx->speed;
    gate->upper -= n * ctx->speed;
}

bool CaptureTargetArea(vcTransition* ctx, vcBitMap* dst, int32_t x, int32_t y, int32_t width, int32_t height) {
    vcDisplay* display = CurrentDisplay();
    vcBGPic* target = CurrentTarget();
    if (!display || !target || !dst) return false;
    // The part of the rectangle inside the target, and where it lands in dst.
    int32_t cx = x, cy = y, cw = width, ch = height, ox = 0, oy = 0;
    // With x -10 and width 50, the target part starts at 0 with width 40 and lands at 10 in dst.
    if (cx < 0) {
        ox = -cx;
        cw += cx;
        cx = 0;
    }
    if (cy < 0) {
        oy = -cy;
        ch += cy;
        cy = 0;
    }
    if (cx + cw > target->width) cw = target->width - cx;
    if (cy + ch > target->height) ch = target->height - cy;
    // No overlap counts as success and leaves dst unwritten, so a caller that needs defined pixels
    // fills it beforehand.
    if (cw <= 0 || ch <= 0) return true;
    // A dst that holds the whole target from its corner takes the picture
    // directly; otherwise it is composed at the target's size first.
    if (x == 0 && y == 0 && dst->width >= target->width && dst->height >= target->height) {
        RedrawLayerArea(ctx->vm, display, display->bgpic, dst, 0, 0, cw, ch, REDRAW_NOSPRITES);
        return true;
    }
    // The layers are drawn at target coordinates, so the temporary has the target's full size.
    // Only the clipped part is drawn and copied; the rest is never read.
    vcBitMap* whole = AllocColorBitMap(target->width, target->height, 0, nullptr);
    if (!whole) return false;
    RedrawLayerArea(ctx->vm, display, display->bgpic, whole, cx, cy, cw, ch, REDRAW_NOSPRITES);
    BltColorBitMap(whole, cx, cy, dst, ox, oy, cw, ch);
    FreeColorBitMap(whole);
    return true;
}

namespace {

// Past the target by more than any shadow or border reaches, so nothing of
// the picture shows there either.
constexpr int64_t kOffTargetMargin = 1 << 14;

// For a target 640 wide, anything beyond 17024 becomes 17024; a picture 100 wide stops at -16484
// on the other side. The sums are 64-bit because size and position may lie near the int32 limits.
int32_t NearerOffTarget(int32_t position, int32_t size, int32_t targetSize) {
    const int64_t after = int64_t(std::max(targetSize, 0)) + kOffTargetMargin;
    const int64_t before = -kOffTargetMargin - std::max(size, 0);
    if (position > after) return int32_t(after);
    if (position < before) return int32_t(std::max<int64_t>(before, INT32_MIN));
    return position;
}

}  // namespace

void KeepFarPictureInRange(vcTransition* ctx, int32_t targetWidth, int32_t targetHeight) {
    // A picture that touches the target keeps its exact position.
    if (RectsOverlapWH({ctx->x, ctx->y, ctx->width, ctx->height}, {0, 0, targetWidth, targetHeight})) return;
    ctx->x = NearerOffTarget(ctx->x, ctx->width, targetWidth);
    ctx->y = NearerOffTarget(ctx->y, ctx->height, targetHeight);
}

// Shifts the destination along with the cut: sx -4, w 10, dx 20 become 0, 6, 24. Only the left and
// top edges are handled here; right and bottom are left to the blits.
bool ClipPieceToPicture(int32_t* sx, int32_t* sy, int32_t* w, int32_t* h, int32_t* dx, int32_t* dy) {
    // The blits draw nothing from a negative source position.
    if (*sx < 0) {
        *w += *sx;
        *dx -= *sx;
        *sx = 0;
    }
    if (*sy < 0) {
        *h += *sy;
        *dy -= *sy;
        *sy = 0;
    }
    return *w > 0 && *h > 0;
}

void DrawNewPiece(vcTransition* ctx, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    if (!ClipPieceToPicture(&sx, &sy, &w, &h, &dx, &dy)) return;
    if (!ctx->layerMode) {
        vcBGPic* target = CurrentTarget();
        SafeBlt(ctx->vm, ctx->newImage, sx, sy, ctx->destBitMap, ctx->x + dx, ctx->y + dy, w, h, ctx->width,
                ctx->height, ctx->targetWidth, ctx->targetHeight, ctx->bltFlags, ctx->newMask, ctx->newAlpha,
                target ? target->clipRegion : nullptr, nullptr);
        return;
    }
    vcLayerPlacement* p = ctx->layer->displayPlacement;
    // In reverse the same piece is hidden in the layer, so a leaving layer vanishes where an
    // arriving one would appear.
    uint32_t flags = ctx->reverse ? uint32_t(FXDRAW_HIDE) : 0u;
    // In these cases single pieces are not shown; PresentTransitionStep presents the whole layer
    // after the step, or nothing while replaying.
    if (ctx->replaying || ctx->layerRedrawNeeded || ctx->backBuffer) flags |= FXDRAW_NOPRESENT;
    DrawTransitionArea(ctx->newImage, sx, sy, p->transitionImage, p->transitionMask, p->transitionAlpha, dx, dy, w,
                       h, ctx->width, ctx->height, ctx->width, ctx->height, ctx->newMask, ctx->newAlpha, ctx, flags);
}

void MakeTransitionLayerVisible(vcTransition* ctx) {
    if (!ctx->layer) return;
    ctx->layer->hidden = 0;
    ctx->layer->pendingSelect = 0;
}

void PresentTransitionStep(vcTransition* ctx) {
    if (ctx->replaying) return;
    vcDisplay* display = CurrentDisplay();
    if (!display) return;
    // Takes up the presents DrawNewPiece held back, with one redraw of the whole layer area.
    if (ctx->layer && (ctx->layerRedrawNeeded || (ctx->backBuffer && ctx->layerMode))) {
        vcLayerPlacement* p = ctx->layer->displayPlacement;
        PresentLayerArea(ctx, p->transitionImage, 0, 0, p->screenX, p->screenY, p->screenWidth, p->screenHeight,
                         p->screenWidth, p->screenHeight, p->transitionMask, p->transitionAlpha, FXDRAW_NOREGION);
    } else if (ctx->scaledOutput) {
        PresentScaledOutput(ctx);
    } else if (ctx->backBuffer) {
        // Outside layer mode the back buffer holds the finished step, and only the transition's
        // rectangle is shown from it.
        ShowDisplayRect(ctx->vm, ctx->x, ctx->y, display, ctx->x, ctx->y, ctx->width, ctx->height);
    }
}

void PresentScaledOutput(vcTransition* ctx) {
    vcDisplay* display = CurrentDisplay();
    if (display && display->compositionBuffer)
        PresentBitMap(display->compositionBuffer, 0, 0, display, 0, 0, ctx->targetWidth, ctx->targetHeight,
                      PRESENT_SCALE);
    // Cleared here, so that PresentPendingScaledStep does not show the same step a second time.
    ctx->scaledPending = 0;
}

void PresentPendingScaledStep(vcTransition* ctx) {
    if (ctx->scaledPending && !ctx->replaying) PresentScaledOutput(ctx);
}
