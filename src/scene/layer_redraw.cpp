#include "scene/layer_redraw.h"

#include <algorithm>
#include <vector>

#include "core/runtime/console.h"
#include "scene/bgpic.h"
#include "scene/layer_area.h"
#include "scene/layer_grid.h"
#include "scene/layer_list.h"
#include "scene/layer_sources.h"
#include "scene/output_selection.h"
#include "scene/rect_list.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "scene/shape_placement.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/effects/filter_bitmap.h"

namespace {

// The pictures of the frame a sprite entry shows; null without a sprite
// source.
void SpriteFrame(const vcScreenEntry* e, vcBitMap** frame, vcBitMap** mask, vcBitMap** alpha) {
    if (auto spriteFrame = GetSpriteSource()->frame) spriteFrame(e->sprite, e->frame - 1, frame, mask, alpha);
}

constexpr uint32_t kLayerBlit = SAFEBLT_NOSPRITECHECK | SAFEBLT_NOUPKEEP;

// A plain copy of the rectangle, clipped to both bitmaps.
void CopyArea(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY, int32_t w,
              int32_t h) {
    if (!src || !dst) return;
    vcBlitRect r{srcX, srcY, dstX, dstY, w, h};
    if (ClipBlitRect(&r, src->width, src->height, dst->width, dst->height))
        BltColorBitMap(src, r.srcX, r.srcY, dst, r.dstX, r.dstY, r.width, r.height);
}

vcBitMap* BackgroundOf(const vcDisplay* display, const vcBGPic* bgpic, uint32_t flags) {
    if (flags & REDRAW_UNSCALED) return bgpic->scaledBitMap;
    if (flags & REDRAW_BGPICTURE) return bgpic->bitmap;
    // A display whose buffers are not made yet shows the picture itself.
    if (display && ((flags & REDRAW_BGBUFFER) || display->bgpic == bgpic) && display->backgroundBuffer)
        return display->backgroundBuffer;
    return bgpic->bitmap;
}

// The working rectangle of a layer: the redraw rectangle cut to the
// placement's clip region.
vcRect WorkingRect(const vcRect& area, const vcClipRegion* region) {
    return region ? IntersectRects(area, vcRect{region->x, region->y, region->width, region->height}) : area;
}

bool NonEmpty(const vcRect& r) { return r.w > 0 && r.h > 0; }

void DrawShadow(vcState* L, vcLayer* layer, vcLayerPlacement* p, vcBitMap* dest, const vcRect& work) {
    if (layer->border.enabled && !p->borderImage) {
        int32_t x, y, w, h;
        GetBorderRect(L, layer, p, &x, &y, &w, &h);
    }
    if (!PrepareShadowAlpha(L, layer, p)) return;
    vcRect shadow;
    GetShadowRect(L, layer, p, &shadow.x, &shadow.y, &shadow.w, &shadow.h);
    const vcRect part = IntersectRects(shadow, work);
    if (!NonEmpty(part)) return;
    vcBitMap* alpha = p->shadowAlpha;
    const uint32_t color = layer->shadow.color & 0xFFFFFF;
    const vcClipRegion* region = p->clipRegion;
    if (!region || !region->shape) {
        BltAlphaChannelToBitMapClipped(alpha, part.x - shadow.x, part.y - shadow.y, dest, part.x, part.y, part.w,
                                       part.h, alpha->width, alpha->height, dest->width, dest->height, color, 1,
                                       nullptr, 255, nullptr, 0, nullptr);
        return;
    }
    vcBitMap* fill = AllocColorBitMap(alpha->width, alpha->height, 0, nullptr);
    if (!fill) return;
    RectFillBitMap(fill, 0, 0, alpha->width, alpha->height, color);
    BlitLayerImage(L, fill, part.x - shadow.x, part.y - shadow.y, dest, part.x, part.y, part.w, part.h, alpha->width,
                   alpha->height, dest->width, dest->height, nullptr, alpha, 0, region);
    FreeColorBitMap(fill);
}

void DrawBorder(vcState* L, vcLayer* layer, vcLayerPlacement* p, vcBitMap* dest, const vcRect& work) {
    vcRect border;
    GetBorderRect(L, layer, p, &border.x, &border.y, &border.w, &border.h);
    const vcRect part = IntersectRects(border, work);
    if (!NonEmpty(part) || !p->borderImage) return;
    int32_t opacity = 255 - layer->transparency;
    if (layer->borderFade) opacity = (layer->borderFade - 1) * opacity / 255;
    BlitLayerImage(L, p->borderImage, part.x - border.x, part.y - border.y, dest, part.x, part.y, part.w, part.h,
                   p->borderWidth, p->borderHeight, dest->width, dest->height, p->borderMask, p->borderAlpha,
                   255 - opacity, p->clipRegion);
}

// An outline shape or path drawn in its border's colour: the border
// stands for it.
bool BorderReplacesImage(const vcLayer* layer) {
    if (IsShapeKind(layer->objectType)) {
        const auto* shape = static_cast<const vcShapePlacement*>(layer->basePlacement);
        return shape->style.fillStyle == 0 && shape->color == layer->border.color;
    }
    return layer->objectType == OBJTYPE_VECTORPATH &&
           GetTextLayerService()->isOutlineOfColor(layer, layer->border.color);
}

// What DrawImage blits: the layer's picture, its planes and the source
// and destination rectangles. False when nothing is drawn.
struct vcImageBlit {
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t imageW = 0, imageH = 0, srcX = 0, srcY = 0;
    vcRect part;
};

bool ImageBlitOf(vcState* L, vcLayer* layer, vcLayerPlacement* p, const vcRect& work, vcImageBlit* b) {
    b->part = IntersectRects(vcRect{p->screenX, p->screenY, p->screenWidth, p->screenHeight}, work);
    if (!NonEmpty(b->part)) return false;
    if (GetLayerImage(L, layer, p, 1, 1, -1, &b->image, &b->mask, &b->alpha, &b->imageW, &b->imageH, nullptr) ||
        !b->image)
        return false;
    int64_t sx = int64_t(b->part.x) - p->screenX, sy = int64_t(b->part.y) - p->screenY;
    if (ReadsAtPartOffsets(layer, p, b->image)) {
        sx += static_cast<vcImagePlacement*>(p)->sourceX;
        sy += static_cast<vcImagePlacement*>(p)->sourceY;
    }
    b->srcX = int32_t(sx);
    b->srcY = int32_t(sy);
    return true;
}

void BlitImage(vcState* L, vcLayer* layer, vcLayerPlacement* p, vcBitMap* dest, const vcImageBlit& b) {
    BlitLayerImage(L, b.image, b.srcX, b.srcY, dest, b.part.x, b.part.y, b.part.w, b.part.h, b.imageW, b.imageH,
                   dest->width, dest->height, b.mask, b.alpha, layer->transparency, p->clipRegion);
}

void DrawImage(vcState* L, vcLayer* layer, vcLayerPlacement* p, vcBitMap* dest, const vcRect& work) {
    vcImageBlit b;
    if (ImageBlitOf(L, layer, p, work, &b)) BlitImage(L, layer, p, dest, b);
}

void DrawLayer(vcState* L, vcLayer* layer, vcBitMap* dest, const vcRect& area, uint32_t flags) {
    if (layer->objectType == LAYERTYPE_REMOVING || layer->hidden || layer->pendingSelect) return;
    vcLayerPlacement* p = (flags & REDRAW_UNSCALED) ? layer->renderedPlacement : layer->displayPlacement;
    const vcRect work = WorkingRect(area, p->clipRegion);
    if (!NonEmpty(work)) return;
    if (layer->shadow.enabled) DrawShadow(L, layer, p, dest, work);
    if (layer->border.enabled) {
        DrawBorder(L, layer, p, dest, work);
        if (BorderReplacesImage(layer)) return;
    }
    DrawImage(L, layer, p, dest, work);
}

// The background of the area but the covered part: the rows above and
// below it, and beside it in its rows.
void CopyAround(vcBitMap* background, vcBitMap* dest, const vcRect& area, const vcRect& cover) {
    const vcRect c = IntersectRects(area, cover);
    if (!NonEmpty(c)) {
        CopyArea(background, area.x, area.y, dest, area.x, area.y, area.w, area.h);
        return;
    }
    const int32_t right = area.x + area.w, bottom = area.y + area.h, coverRight = c.x + c.w, coverBottom = c.y + c.h;
    const vcRect parts[4] = {{area.x, area.y, area.w, c.y - area.y},
                             {area.x, c.y, c.x - area.x, c.h},
                             {coverRight, c.y, right - coverRight, c.h},
                             {area.x, coverBottom, area.w, bottom - coverBottom}};
    for (const vcRect& r : parts)
        if (NonEmpty(r)) CopyArea(background, r.x, r.y, dest, r.x, r.y, r.w, r.h);
}

// The background of the area with the bottom layer over it, when that layer
// is a picture drawn through its mask alone: the two go in one pass over
// the rows they share (the layer's blit is a plain masked copy then).
// False when the caller copies the background and draws the layer itself.
bool DrawOverBackground(vcState* L, vcLayer* layer, vcBitMap* dest, vcBitMap* background, const vcRect& area,
                        uint32_t flags) {
    if (layer->objectType == LAYERTYPE_REMOVING || layer->hidden || layer->pendingSelect || layer->shadow.enabled ||
        layer->border.enabled || layer->transparency)
        return false;
    vcLayerPlacement* p = (flags & REDRAW_UNSCALED) ? layer->renderedPlacement : layer->displayPlacement;
    if (p->clipRegion) return false;
    vcImageBlit b;
    const bool drawn = ImageBlitOf(L, layer, p, area, &b);
    vcBlitRect r{b.srcX, b.srcY, b.part.x, b.part.y, b.part.w, b.part.h};
    // The masked copy SafeBlt makes of it, clipped the same way.
    const bool fused = drawn && b.mask && !b.alpha && background && GetDisplayListState()->currentDisplay &&
                       r.srcX >= 0 && r.srcY >= 0 && ClipBlitRect(&r, b.imageW, b.imageH, dest->width, dest->height) &&
                       int64_t(r.dstX) + r.width <= background->width &&
                       int64_t(r.dstY) + r.height <= background->height;
    if (!fused) {
        CopyArea(background, area.x, area.y, dest, area.x, area.y, area.w, area.h);
        if (drawn) BlitImage(L, layer, p, dest, b);
        return true;
    }
    // The background around the picture's rectangle, then under it.
    CopyAround(background, dest, area, vcRect{r.dstX, r.dstY, r.width, r.height});
    BltColorBitMapMaskedOver(b.image, r.srcX, r.srcY, background, r.dstX, r.dstY, dest, r.dstX, r.dstY, r.width,
                             r.height, b.mask);
    return true;
}

// The background (when given) and the visible layers from the back, each
// cut to the rectangle: those the picture's grid finds over it, or
// (unscaled, where the grid does not stand, or without one) every layer.
void DrawLayers(vcState* L, vcBGPic* bgpic, vcBitMap* dest, vcBitMap* background, int32_t x, int32_t y, int32_t w,
                int32_t h, uint32_t flags) {
    const vcRect area{x, y, w, h};
    // The background, with the bottom layer when both go in one pass: true
    // when that layer is drawn already.
    auto drawBackground = [&](vcLayer* bottom) {
        if (!background) return false;
        if (bottom && DrawOverBackground(L, bottom, dest, background, area, flags)) return true;
        CopyArea(background, x, y, dest, x, y, w, h);
        return false;
    };
    std::vector<vcLayer*> over;
    if (!(flags & REDRAW_UNSCALED) && CollectLayersOver(L, bgpic, area, true, &over)) {
        const size_t first = drawBackground(over.empty() ? nullptr : over[0]) ? 1 : 0;
        for (size_t i = first; i < over.size(); ++i) DrawLayer(L, over[i], dest, area, flags);
        return;
    }
    vcLayer* layer = bgpic->layers.head;
    if (drawBackground(layer)) layer = layer->next;
    for (; layer; layer = layer->next) DrawLayer(L, layer, dest, area, flags);
}

// The part of the area an entry draws in; false for an entry the redraw
// skips.
bool EntryPart(const vcScreenEntry* e, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, vcRect* part) {
    const int64_t areaRight = int64_t(x) + w, areaBottom = int64_t(y) + h;
    // Most entries lie elsewhere.
    if (e->x >= areaRight || e->y >= areaBottom || int64_t(e->x) + e->width <= x || int64_t(e->y) + e->height <= y)
        return false;
    if (e->tag == -1 || ((flags & REDRAW_TAGGEDSPRITES) && e->tag == 0)) return false;
    int64_t left = x, top = y, right = areaRight, bottom = areaBottom;
    if (const vcClipRegion* region = e->clipRegion) {
        left = std::max<int64_t>(left, region->x);
        top = std::max<int64_t>(top, region->y);
        right = std::min<int64_t>(right, int64_t(region->x) + region->width);
        bottom = std::min<int64_t>(bottom, int64_t(region->y) + region->height);
    }
    left = std::max<int64_t>(left, e->x);
    top = std::max<int64_t>(top, e->y);
    right = std::min<int64_t>(right, int64_t(e->x) + e->width);
    bottom = std::min<int64_t>(bottom, int64_t(e->y) + e->height);
    if (left >= right || top >= bottom) return false;
    *part = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    return true;
}

// The entries a redraw of the area draws: the run of the list from the
// first to the last of them, and (when asked) the largest part one of them
// covers with an opaque copy of its frame: nothing drawn under it there
// shows.
struct vcEntryRun {
    const vcScreenEntry *first = nullptr, *last = nullptr;
    vcRect cover{0, 0, 0, 0};
};

vcEntryRun FindEntries(const vcBGPic* bgpic, const vcBitMap* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                       uint32_t flags, bool cover) {
    vcEntryRun run;
    // Without a display, or the pseudo display in its place, SafeBlt draws
    // nothing.
    auto pseudoDisplay = GetSceneServices()->pseudoDisplay;
    cover = cover && (GetDisplayListState()->currentDisplay || (pseudoDisplay && pseudoDisplay()));
    const vcBitMap* coverFrame = nullptr;
    int64_t coverPixels = 0;
    for (const vcScreenEntry* e = bgpic->screenEntries; e; e = e->next) {
        vcRect part;
        if (!EntryPart(e, x, y, w, h, flags, &part)) continue;
        if (!run.first) run.first = e;
        run.last = e;
        if (!cover) continue;
        // The blit clips to the destination, and to the region's rectangle
        // as the part does; a shaped region leaves holes.
        part = IntersectRects(part, vcRect{0, 0, dest->width, dest->height});
        if (!e->sprite || (e->clipRegion && e->clipRegion->shape) || !NonEmpty(part) ||
            int64_t(part.w) * part.h <= coverPixels)
            continue;
        vcBitMap *frame = nullptr, *mask = nullptr, *alpha = nullptr;
        SpriteFrame(e, &frame, &mask, &alpha);
        if (!frame || mask || alpha) continue;
        run.cover = part;
        coverFrame = frame;
        coverPixels = int64_t(part.w) * part.h;
    }
    if (coverFrame && !BltColorBitMapWritesAll(coverFrame, dest)) run.cover = {0, 0, 0, 0};
    return run;
}

// The entries of the run in list order: sprite frames through their
// masks, video frames as they are.
void DrawEntries(vcState* L, vcBitMap* dest, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags,
                 const vcEntryRun& run) {
    for (const vcScreenEntry* e = run.first; e; e = e == run.last ? nullptr : e->next) {
        vcRect part;
        if (!EntryPart(e, x, y, w, h, flags, &part)) continue;
        // Only the entries the area touches are looked at further.
        vcBitMap *frame = e->frameBitmap, *mask = nullptr, *alpha = nullptr;
        if (e->sprite) SpriteFrame(e, &frame, &mask, &alpha);
        if (!frame) continue;
        if (e->sprite)
            SceneSafeBlt(L, frame, part.x - e->x, part.y - e->y, dest, part.x, part.y, part.w, part.h, e->width,
                         e->height, dest->width, dest->height,
                         SAFEBLT_NOSPRITECHECK | SAFEBLT_NOUPKEEP | (e->clipRegion ? 0u : uint32_t(SAFEBLT_NOREGION)),
                         mask, alpha, e->clipRegion, nullptr);
        else
            CopyArea(frame, part.x - e->x, part.y - e->y, dest, part.x, part.y, part.w, part.h);
    }
}

// Layers switched off keep their list but are not shown; an output
// selection that switched them off for its own drawing leaves them shown.
bool ShowsLayers(const vcDisplay* display) {
    return !display || (display->drawStateSaved ? display->savedLayersOn : display->layersOn);
}

}  // namespace

void RedrawLayerArea(vcState* L, vcDisplay* display, vcBGPic* bgpic, vcBitMap* dest, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t flags) {
    if (width <= 0 || height <= 0) {
        PrintErrorToConsole("ERROR! REDRAW CALLED WITH WIDTH/HEIGHT <= 0\n");
        return;
    }
    if (x < 0 || y < 0) {
        PrintErrorToConsole("ERROR! REDRAW CALLED WITH NEGATIVE X/Y COORDINATES\n");
        return;
    }
    if (!dest) {
        PrintErrorToConsole("ERROR! REDRAW CALLED WITHOUT DSTBM\n");
        return;
    }
    if (!bgpic) return;
    const int32_t boundW = (flags & REDRAW_UNSCALED) ? bgpic->scaledWidth : bgpic->width;
    const int32_t boundH = (flags & REDRAW_UNSCALED) ? bgpic->scaledHeight : bgpic->height;
    width = int32_t(std::min<int64_t>(width, int64_t(boundW) - x));
    height = int32_t(std::min<int64_t>(height, int64_t(boundH) - y));
    if (width <= 0 || height <= 0) return;
    const bool sprites = !(flags & REDRAW_NOSPRITES) || (flags & (REDRAW_SPRITESONLY | REDRAW_TAGGEDSPRITES));
    if (!(flags & (REDRAW_SPRITESONLY | REDRAW_TAGGEDSPRITES))) {
        vcBitMap* background = BackgroundOf(display, bgpic, flags);
        if (flags & REDRAW_BACKGROUNDONLY) {
            CopyArea(background, x, y, dest, x, y, width, height);
            return;
        }
        // Without layers the area is the background with the entries over
        // it, and the background need not go where an entry covers it.
        const bool layers = bgpic->layers.head && ShowsLayers(display);
        if (sprites && !layers) {
            const vcEntryRun run = FindEntries(bgpic, dest, x, y, width, height, flags, background != nullptr);
            if (background) CopyAround(background, dest, vcRect{x, y, width, height}, run.cover);
            DrawEntries(L, dest, x, y, width, height, flags, run);
            return;
        }
        if (layers) DrawLayers(L, bgpic, dest, background, x, y, width, height, flags);
        else if (background) CopyArea(background, x, y, dest, x, y, width, height);
    }
    if (sprites)
        DrawEntries(L, dest, x, y, width, height, flags, FindEntries(bgpic, dest, x, y, width, height, flags, false));
}

void RedrawDisplayRect(vcState* L, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    const vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display || !target) return;
    // An empty area (an empty layer's) has nothing to redraw.
    if (width <= 0 || height <= 0) return;
    if (int64_t(x) + width < 1 || int64_t(y) + height < 1 || x >= target->width || y >= target->height) return;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    width = int32_t(std::min<int64_t>(int64_t(x) + width, target->width) - left);
    height = int32_t(std::min<int64_t>(int64_t(y) + height, target->height) - top);
    vcBitMap* composition = display->compositionBuffer;
    if (!composition) return;
    RedrawLayerArea(L, display, display->bgpic, composition, left, top, width, height, flags);
    const uint32_t scale = display->autoScale && display->scaleWidth && display->scaleHeight ? uint32_t(PRESENT_SCALE) : 0u;
    ScenePresentBitMap(composition, left, top, display, left, top, width, height, scale);
}

void RedrawDisplayRectOn(vcState* L, vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height) {
    vcDisplayListState* displays = GetDisplayListState();
    vcBGPicState* pictures = GetBGPicState();
    vcDisplay* const savedDisplay = displays->currentDisplay;
    vcBGPic* const savedTarget = pictures->currentTarget;
    displays->currentDisplay = display;
    pictures->currentTarget = display->bgpic;
    RedrawDisplayRect(L, x, y, width, height, 0);
    displays->currentDisplay = savedDisplay;
    pictures->currentTarget = savedTarget;
}

void BlitLayerImage(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dest, int32_t destX,
                    int32_t destY, int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t destW, int32_t destH,
                    vcBitMap* mask, vcBitMap* alpha, int32_t transparency, const vcClipRegion* region) {
    if (!transparency) {
        SceneSafeBlt(L, src, srcX, srcY, dest, destX, destY, w, h, srcW, srcH, destW, destH, kLayerBlit, mask, alpha,
                     region, nullptr);
        return;
    }
    vcBlitRect r{srcX, srcY, destX, destY, w, h};
    if (!ClipBlitRect(&r, srcW, srcH, destW, destH, region, 1)) return;
    const int32_t level = 255 - transparency;
    vcBitMap* work = region && region->shape ? AllocColorBitMap(r.width, r.height, 0, nullptr) : nullptr;
    if (region && region->shape && !work) {
        // Without room to mix, the picture is drawn as it is.
        SceneSafeBlt(L, src, srcX, srcY, dest, destX, destY, w, h, srcW, srcH, destW, destH, kLayerBlit, mask, alpha,
                     region, nullptr);
        return;
    }
    if (!work) {
        MixBitMaps(dest, src, mask, r.dstX, r.dstY, r.srcX, r.srcY, r.width, r.height, level, alpha, srcW, srcH);
        return;
    }
    // Mixed apart, then written back through the region's shape.
    CopyArea(dest, r.dstX, r.dstY, work, 0, 0, r.width, r.height);
    MixBitMaps(work, src, mask, 0, 0, r.srcX, r.srcY, r.width, r.height, level, alpha, srcW, srcH);
    SceneSafeBlt(L, work, 0, 0, dest, r.dstX, r.dstY, r.width, r.height, r.width, r.height, destW, destH, kLayerBlit,
                 nullptr, nullptr, region, nullptr);
    FreeColorBitMap(work);
}

void RefreshDisplayRect(vcState* L, int32_t x, int32_t y, int32_t width, int32_t height) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (!display) return;
    if (display->outputKind == OUTPUTKIND_DISPLAY) RedrawDisplayRect(L, x, y, width, height, 0);
    // A bgpic selected for its layers draws the queued areas at its end.
    else if (display->outputKind == OUTPUTKIND_BGPIC) AddPendingRect(display, x, y, width, height);
}

void RefreshLayer(vcState* L, vcLayer* layer, int direct) {
    vcLayerPlacement* p = layer->displayPlacement;
    if (!direct) {
        vcRect whole;
        GetLayerArea(L, layer, p, &whole.x, &whole.y, &whole.w, &whole.h);
        RefreshDisplayRect(L, whole.x, whole.y, whole.w, whole.h);
        return;
    }
    if (layer->hidden) return;
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display || !target) return;
    // Kept apart from the area above, whose address is taken: this one
    // stays in registers.
    vcRect area = {p->screenX, p->screenY, p->screenWidth, p->screenHeight};
    const vcClipRegion* region = p->clipRegion;
    if (region) area = IntersectRects(area, vcRect{region->x, region->y, region->width, region->height});
    if (!ClipRect(&area, vcRect{0, 0, target->width, target->height})) return;
    // Sprites and videos stand on top of every layer.
    const bool fast = display->outputKind == OUTPUTKIND_DISPLAY && display->bgpic == target &&
                      !(region && region->shape) && !target->screenEntries;
    vcShownImage shown;
    if (!fast || GetShownLayerImage(L, layer, p, &shown) || !shown.image || shown.alpha || layer->transparency ||
        !IsLayerUncovered(target, layer)) {
        RefreshDisplayRect(L, area.x, area.y, area.w, area.h);
        return;
    }
    vcBitMap *image = shown.image, *mask = shown.mask;
    int64_t sx = int64_t(area.x) - p->screenX, sy = int64_t(area.y) - p->screenY;
    if (image != p->image && ReadsAtPartOffsets(layer, p, image)) {
        sx += static_cast<vcImagePlacement*>(p)->sourceX;
        sy += static_cast<vcImagePlacement*>(p)->sourceY;
    }
    const bool autoScaled = display->autoScale && display->scaleWidth && display->scaleHeight;
    if (!mask && !autoScaled) {
        // Nothing covers it and nothing shows through: straight to the window.
        ScenePresentBitMap(image, int32_t(sx), int32_t(sy), display, area.x, area.y, area.w, area.h, 0);
        return;
    }
    vcBitMap* composition = display->compositionBuffer;
    if (!composition) return;
    SceneSafeBlt(L, image, int32_t(sx), int32_t(sy), composition, area.x, area.y, area.w, area.h, shown.width,
                 shown.height, composition->width, composition->height, kLayerBlit, mask, nullptr, nullptr, nullptr);
    ScenePresentBitMap(composition, area.x, area.y, display, area.x, area.y, area.w, area.h,
                       autoScaled ? uint32_t(PRESENT_SCALE) : 0u);
}
