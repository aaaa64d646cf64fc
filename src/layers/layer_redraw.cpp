/*
 * Composes a rectangle of a picture into a bitmap from back to front: the background, the visible
 * layers, then the screen entries, with flags that leave out stages or choose the background.
 * RedrawDisplayRect cuts a rectangle to the current target, has RedrawLayerArea compose it into
 * the display's composition buffer and presents that part. RedrawLayerArea itself refuses negative
 * corners, so its direct callers must clip first. Picture and destination share coordinates: what
 * stands at (x, y) of the picture lands at (x, y) of the destination.
 */
#include "layers/layer_redraw.h"

#include <algorithm>

#include "brush/bgpic.h"
#include "brush/screen_entry.h"
#include "brush/sprite/sprite.h"
#include "core/runtime/console.h"
#include "display/bitmap/bitmap.h"
#include "display/bitmap/bitmap_blit.h"
#include "display/bitmap/clip_region.h"
#include "display/display.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "layers/layer_list.h"
#include "pixel/effects/filter_bitmap.h"

namespace {

// A plain copy of the rectangle, clipped to both bitmaps.
void CopyArea(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY, int32_t w,
              int32_t h) {
    // A missing bitmap on either side copies nothing, so a picture without a background leaves
    // dest as it was.
    if (!src || !dst) return;
    vcBlitRect r{srcX, srcY, dstX, dstY, w, h};
    if (ClipBlitRect(&r, src->width, src->height, dst->width, dst->height))
        BltColorBitMap(src, r.srcX, r.srcY, dst, r.dstX, r.dstY, r.width, r.height);
}

// The first match wins: the unscaled picture, then the current bitmap if asked for, then the
// display's buffer if asked for or if the display shows this picture.
vcBitMap* BackgroundOf(const vcDisplay* display, const vcBGPic* bgpic, uint32_t flags) {
    if (flags & REDRAW_UNSCALED) return bgpic->scaledBitMap;
    if (flags & REDRAW_BGPICTURE) return bgpic->bitmap;
    // A display whose buffers are not made yet shows the picture itself.
    if (display && ((flags & REDRAW_BGBUFFER) || display->bgpic == bgpic) && display->backgroundBuffer)
        return display->backgroundBuffer;
    return bgpic->bitmap;
}

// The picture mixed into dest by its opacity, or blitted through its planes.
void BlitLayerImage(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dest, int32_t destX,
                    int32_t destY, int32_t w, int32_t h, int32_t srcW, int32_t srcH, vcBitMap* mask, vcBitMap* alpha,
                    int32_t transparency, const vcClipRegion* region) {
    // Transparency 0 is opaque and takes the ordinary blit. Otherwise the mix gets the complement:
    // transparency 55 mixes with 200.
    if (!transparency) {
        SafeBlt(L, src, srcX, srcY, dest, destX, destY, w, h, srcW, srcH, dest->width, dest->height,
                SAFEBLT_NOSPRITECHECK | SAFEBLT_NOUPKEEP, mask, alpha, region, nullptr);
        return;
    }
    vcBlitRect r{srcX, srcY, destX, destY, w, h};
    // MixBitMaps is given no region, so the region has to take effect in the clipping here.
    if (!ClipBlitRect(&r, srcW, srcH, dest->width, dest->height, region, 1)) return;
    MixBitMaps(dest, src, mask, r.dstX, r.dstY, r.srcX, r.srcY, r.width, r.height, 255 - transparency, alpha, srcW,
               srcH);
}

// The visible layers from the back, each cut to the rectangle.
void DrawLayers(vcState* L, vcBGPic* bgpic, vcBitMap* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                uint32_t flags) {
    // The list runs from back to front, so later layers paint over earlier ones.
    for (vcLayer* layer = bgpic->layers.head; layer; layer = layer->next) {
        if (layer->objectType == LAYERTYPE_REMOVING || layer->hidden || layer->pendingSelect) continue;
        // This choice must agree with BackgroundOf and with the bounds in RedrawLayerArea, or
        // layers would be placed in other coordinates than the background.
        vcLayerPlacement* p = (flags & REDRAW_UNSCALED) ? layer->renderedPlacement : layer->displayPlacement;
        // What is drawn is the overlap of the area, the clip region's box and the layer's screen
        // rectangle: an area of 10..110 and a layer at 50 that is 30 wide leave 50..80. The edges
        // are 64-bit so that position plus size cannot overflow.
        int64_t left = x, top = y, right = int64_t(x) + w, bottom = int64_t(y) + h;
        if (const vcClipRegion* region = p->clipRegion) {
            left = std::max<int64_t>(left, region->x);
            top = std::max<int64_t>(top, region->y);
            right = std::min<int64_t>(right, int64_t(region->x) + region->width);
            bottom = std::min<int64_t>(bottom, int64_t(region->y) + region->height);
        }
        left = std::max<int64_t>(left, p->screenX);
        top = std::max<int64_t>(top, p->screenY);
        right = std::min<int64_t>(right, int64_t(p->screenX) + p->screenWidth);
        bottom = std::min<int64_t>(bottom, int64_t(p->screenY) + p->screenHeight);
        if (left >= right || top >= bottom) continue;
        vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
        int32_t imageW = 0, imageH = 0;
        // A layer whose picture cannot be fetched is passed over, and the layers after it are
        // still drawn.
        if (GetLayerImage(L, layer, p, 1, 1, -1, &image, &mask, &alpha, &imageW, &imageH, nullptr) || !image)
            continue;
        // Where the cut begins inside the layer: a layer at screenX 50 cut at 60 is read from
        // column 10.
        int64_t sx = left - p->screenX, sy = top - p->screenY;
        const int32_t type = layer->objectType;
        // These kinds show a section of a larger picture, so the section's corner is added: with
        // sourceX 200, column 10 becomes 210. A filtered copy is read without that offset.
        if (image != p->filteredImage &&
            (type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART || type == OBJTYPE_VIDEO)) {
            sx += static_cast<vcImagePlacement*>(p)->sourceX;
            sy += static_cast<vcImagePlacement*>(p)->sourceY;
        }
        BlitLayerImage(L, image, int32_t(sx), int32_t(sy), dest, int32_t(left), int32_t(top), int32_t(right - left),
                       int32_t(bottom - top), imageW, imageH, mask, alpha, layer->transparency, p->clipRegion);
    }
}

// The entries standing on the picture, in list order: sprite frames
// through their masks, video frames as they are.
void DrawEntries(vcState* L, const vcBGPic* bgpic, vcBitMap* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                 uint32_t flags) {
    for (const vcScreenEntry* e = bgpic->screenEntries; e; e = e->next) {
        // Tag -1 is passed over in every mode; REDRAW_TAGGEDSPRITES also drops the entries with
        // tag 0.
        if (e->tag == -1 || ((flags & REDRAW_TAGGEDSPRITES) && e->tag == 0)) continue;
        vcBitMap *frame = e->frameBitmap, *mask = nullptr, *alpha = nullptr;
        // Entry frames count from 1 and sprite frames from 0, so entry frame 1 asks for sprite
        // frame 0.
        if (e->sprite) GetSpriteFrame(static_cast<const vcSprite*>(e->sprite), e->frame - 1, &frame, &mask, &alpha);
        if (!frame) continue;
        int64_t left = x, top = y, right = int64_t(x) + w, bottom = int64_t(y) + h;
        if (const vcClipRegion* region = e->clipRegion) {
            left = std::max<int64_t>(left, region->x);
            top = std::max<int64_t>(top, region->y);
            right = std::min<int64_t>(right, int64_t(region->x) + region->width);
            bottom = std::min<int64_t>(bottom, int64_t(region->y) + region->height);
        }
        // The same overlap as for layers, here with the entry's own position and size.
        left = std::max<int64_t>(left, e->x);
        top = std::max<int64_t>(top, e->y);
        right = std::min<int64_t>(right, int64_t(e->x) + e->width);
        bottom = std::min<int64_t>(bottom, int64_t(e->y) + e->height);
        if (left >= right || top >= bottom) continue;
        if (e->sprite)
            SafeBlt(L, frame, int32_t(left - e->x), int32_t(top - e->y), dest, int32_t(left), int32_t(top),
                    int32_t(right - left), int32_t(bottom - top), e->width, e->height, dest->width, dest->height,
                    SAFEBLT_NOSPRITECHECK | SAFEBLT_NOUPKEEP | (e->clipRegion ? 0u : uint32_t(SAFEBLT_NOREGION)),
                    mask, alpha, e->clipRegion, nullptr);
        else
            CopyArea(frame, int32_t(left - e->x), int32_t(top - e->y), dest, int32_t(left), int32_t(top),
                     int32_t(right - left), int32_t(bottom - top));
    }
}

}  // namespace

// Caller mistakes are reported on the console, while an area beyond the picture is dropped
// quietly. Once the checks are passed the area lies within the picture, and the stages can use it
// without clipping it to the picture again.
void RedrawLayerArea(vcState* L, vcDisplay* display, vcBGPic* bgpic, vcBitMap* dest, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t flags) {
    if (width <= 0 || height <= 0) {
        PrintToConsole("ERROR! REDRAW CALLED WITH WIDTH/HEIGHT <= 0\n");
        return;
    }
    if (x < 0 || y < 0) {
        PrintToConsole("ERROR! REDRAW CALLED WITH NEGATIVE X/Y COORDINATES\n");
        return;
    }
    if (!dest) {
        PrintToConsole("ERROR! REDRAW CALLED WITHOUT DSTBM\n");
        return;
    }
    if (!bgpic) return;
    const int32_t boundW = (flags & REDRAW_UNSCALED) ? bgpic->scaledWidth : bgpic->width;
    const int32_t boundH = (flags & REDRAW_UNSCALED) ? bgpic->scaledHeight : bgpic->height;
    // Cuts the far edges: x 600 with width 100 on a picture 640 wide leaves 40, while x 700 gives
    // -60 and ends at the test below.
    width = int32_t(std::min<int64_t>(width, int64_t(boundW) - x));
    height = int32_t(std::min<int64_t>(height, int64_t(boundH) - y));
    if (width <= 0 || height <= 0) return;
    // Both sprite modes draw onto what dest already holds, so background and layers are left out.
    if (!(flags & (REDRAW_SPRITESONLY | REDRAW_TAGGEDSPRITES))) {
        CopyArea(BackgroundOf(display, bgpic, flags), x, y, dest, x, y, width, height);
        // Ends the whole call, so the entries are skipped along with the layers.
        if (flags & REDRAW_BACKGROUNDONLY) return;
        DrawLayers(L, bgpic, dest, x, y, width, height, flags);
    }
    // The two sprite modes override REDRAW_NOSPRITES when both are given.
    const bool sprites = !(flags & REDRAW_NOSPRITES) || (flags & (REDRAW_SPRITESONLY | REDRAW_TAGGEDSPRITES));
    if (sprites) DrawEntries(L, bgpic, dest, x, y, width, height, flags);
}

void RedrawDisplayRect(vcState* L, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    const vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display || !target) return;
    // Tested before clipping, so that an area wholly outside never reaches RedrawLayerArea with a
    // size below 1 and sets off its console message.
    if (int64_t(x) + width < 1 || int64_t(y) + height < 1 || x >= target->width || y >= target->height) return;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    // The width is measured again from the clipped corner: x -20 with width 50 ends at 30, so left
    // is 0 and 30 pixels remain.
    width = int32_t(std::min<int64_t>(int64_t(x) + width, target->width) - left);
    height = int32_t(std::min<int64_t>(int64_t(y) + height, target->height) - top);
    vcBitMap* composition = display->compositionBuffer;
    if (!composition) return;
    RedrawLayerArea(L, display, display->bgpic, composition, left, top, width, height, flags);
    // Scaling is requested only if it is switched on and both scale sizes are set.
    const uint32_t scale = display->autoScale && display->scaleWidth && display->scaleHeight ? uint32_t(PRESENT_SCALE) : 0u;
    PresentBitMap(composition, left, top, display, left, top, width, height, scale);
}
