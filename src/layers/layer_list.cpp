/*
 * Keeps each bgpic's layers in a doubly linked list and manages them from insertion to release.
 * AddLayer takes over a placement, links the new layer, renders its transform and may then remove
 * the layer it replaces. A layer's base, rendered and display placement pointers can name the same
 * block, so release code has to compare them. GetLayerImage finds the picture to show, and
 * RefreshDisplayRect redraws a changed area at once or queues it. Rectangle lists are filled
 * first, then merged, then redrawn.
 */
#include "layers/layer_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "brush/bgpic.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_layers.h"
#include "brush/output_selection.h"
#include "core/runtime/object_data.h"
#include "core/text/encoding.h"
#include "display/bitmap/bitmap.h"
#include "display/bitmap/clip_region.h"
#include "display/display.h"
#include "display/events/buttons.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/scale_rotate_matrix.h"
#include "layers/layer_redraw.h"
#include "media/anim/anim_list.h"
#include "pixel/effects/copy_bitmap.h"
#include "platform/memory.h"

namespace {

// Each kind of bitmap has its own release function. All three pointers are nulled, so calling this
// again on the same fields does nothing.
void FreeTriple(vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    if (*bitmap) FreeColorBitMap(*bitmap);
    if (*mask) FreeMask(*mask);
    if (*alpha) FreeAlphaChannel(*alpha);
    *bitmap = *mask = *alpha = nullptr;
}

// The layer must be in this bgpic's list: a null neighbour is taken to mean the head or tail, so
// an unlinked layer would wipe both list ends. The memory stays with the caller.
void Unlink(vcBGPic* bgpic, vcLayer* layer) {
    vcLayerList& list = bgpic->layers;
    (layer->prev ? layer->prev->next : list.head) = layer->next;
    (layer->next ? layer->next->prev : list.tail) = layer->prev;
    layer->next = layer->prev = nullptr;
}

// Inserts before `before`, or at the tail without one.
void LinkBefore(vcBGPic* bgpic, vcLayer* layer, vcLayer* before) {
    vcLayerList& list = bgpic->layers;
    // The layer's own links come first because the two statements after them go through
    // layer->prev and overwrite before->prev. Putting N before B in the list A, B sets N.next = B
    // and N.prev = A, then A.next = N and B.prev = N.
    layer->next = before;
    layer->prev = before ? before->prev : list.tail;
    (layer->prev ? layer->prev->next : list.head) = layer;
    (before ? before->prev : list.tail) = layer;
}

// Walks the layers of every bgpic on the global list, so it also finds layers outside the current
// target. Null means that none of them holds the layer.
vcBGPic* ListOf(const vcLayer* layer) {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList; h; h = h->next) {
        auto* b = static_cast<vcBGPic*>(h);
        for (vcLayer* l = b->layers.head; l; l = l->next)
            if (l == layer) return b;
    }
    return nullptr;
}

// Layer names and group names share one case-insensitive namespace within the target. The new text
// replaces the pointer without freeing an old one, so the layer must not have a name yet. A length
// of 255 passes, 256 does not.
vcErrorCode AssignLayerName(vcBGPic* target, vcLayer* layer, const char* name) {
    const size_t length = std::strlen(name);
    if (length > 255) return ERR_NAMETOOLONG;
    for (const vcLayer* l = target->layers.head; l; l = l->next)
        if ((l->name && CompareNoCase(l->name, name) == 0) ||
            (l->groupName[0] && CompareNoCase(l->groupName, name) == 0))
            return ERR_NAMEUSED;
    if (!(layer->name = CopyHostText(name, length))) return ERR_MEM;
    return 0;
}

// The layer's picture under its transform: a second placement whose own
// picture the display routine renders from the object.
vcErrorCode RenderImageTransform(vcState* L, vcLayer* layer) {
    const auto* base = static_cast<const vcImagePlacement*>(layer->basePlacement);
    auto* rendered = static_cast<vcImagePlacement*>(AllocHostMem(sizeof(vcImagePlacement), 1));
    if (!rendered) return ERR_MEM;
    *static_cast<vcLayerPlacement*>(rendered) = vcLayerPlacement{};
    rendered->clipRegion = base->clipRegion;
    rendered->x = base->x;
    rendered->y = base->y;
    rendered->width = base->width;
    rendered->height = base->height;
    rendered->frame = base->frame;
    // Set before the display call because UpdateLayer stores a finished picture in the display
    // placement; the base placement must keep its untransformed state.
    layer->renderedPlacement = layer->displayPlacement = rendered;
    vcDisplayTransform transform = layer->transform;
    // As UpdateLayer reads such an array, -1 in the third entry asks for the area to be filled in,
    // and a nonzero fifth entry holds back the refresh.
    int32_t area[5] = {0, 0, -1, 0, 1};
    const vcErrorCode err = DisplayImageObject(
        L, layer, 0, area, layer->objectType, &layer->shownId, nullptr, base->frame, base->sourceX, base->sourceY,
        base->x, base->y, base->width, base->height, 0, 0, &transform, nullptr, nullptr, nullptr, nullptr,
        DISPLAYF_RERENDER | DISPLAYF_DEFERRED);
    if (err) {
        // The pointers go back to the base before the block is freed, so the layer never refers to
        // released memory and the caller has only the base left to free.
        layer->renderedPlacement = layer->displayPlacement = layer->basePlacement;
        FreePlacement(L, layer->objectType, rendered);
    }
    return err;
}

// Copies place but not size: width, height and their screen counterparts stay those of the new
// placement.
void KeepPosition(vcLayerPlacement* to, const vcLayerPlacement* from) {
    to->x = from->x;
    to->y = from->y;
    to->screenX = from->screenX;
    to->screenY = from->screenY;
    to->originX = from->originX;
    to->originY = from->originY;
}

// Bits of FreeLayerObjects for the kind a layer showed.
uint32_t DeferredKindBit(int32_t type) {
    switch (type) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: return 1;
    case OBJTYPE_ANIM: return 2;
    case OBJTYPE_TEXTOBJECT: return 4;
    case OBJTYPE_BGPICPART: return 8;
    case OBJTYPE_VIDEO: return 16;
    default: return 0;
    }
}

}  // namespace

// Returns null without memory. AddLayer takes over the result and frees it if adding fails.
vcImagePlacement* NewImagePlacement(int32_t sourceX, int32_t sourceY, int32_t x, int32_t y, int32_t width,
                                    int32_t height) {
    auto* p = static_cast<vcImagePlacement*>(AllocHostMem(sizeof(vcImagePlacement), 1));
    if (!p) return nullptr;
    p->sourceX = sourceX;
    p->sourceY = sourceY;
    p->x = x;
    p->y = y;
    p->width = width;
    p->height = height;
    return p;
}

// Takes ownership of the placement and the three bitmaps whatever the outcome, so the caller must
// not free them after an error. The layer goes into the current target, and *out is written only
// on success.
vcErrorCode AddLayer(vcState* L, int32_t objectType, const vcObjectId* id, int32_t x, int32_t y, int32_t width,
                     int32_t height, const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* image,
                     vcBitMap* mask, vcBitMap* alpha, vcLayerPlacement* placement, int32_t insertPos,
                     uint32_t flags, vcLayer** out) {
    // Attached first, so that each failure path releases the bitmaps together with the placement.
    placement->image = image;
    placement->imageMask = mask;
    placement->imageAlpha = alpha;
    vcBGPic* target = GetBGPicState()->currentTarget;
    auto* layer = target ? static_cast<vcLayer*>(AllocHostMem(sizeof(vcLayer), 1)) : nullptr;
    if (!layer) {
        FreePlacement(L, objectType, placement);
        return target ? ERR_MEM : ERR_WRONGUSAGE;
    }
    // Frees the layer without touching the list, so it may run only while the layer is unlinked.
    auto fail = [&](vcErrorCode err) {
        FreePlacement(L, objectType, placement);
        FreeHostMem(layer->name);
        FreeHostMem(layer);
        return err;
    };
    placement->screenX = x;
    placement->screenY = y;
    placement->originX = placement->x;
    placement->originY = placement->y;
    placement->screenWidth = width;
    placement->screenHeight = height;

    if (options) {
        layer->transparency = options->transparency;
        layer->shadow = options->shadow;
        layer->border = options->border;
        std::memcpy(layer->filters, options->filters, sizeof layer->filters);
        layer->realtime = HasRealtimeFilters(layer->filters);
        if (options->hidden) flags |= LAYERADD_HIDDEN;
        if (options->name[0])
            if (vcErrorCode err = AssignLayerName(target, layer, options->name)) return fail(err);
        // A position in the options overrides the parameter. It is limited to one past the end and
        // written back for the caller: with 3 layers, 10 becomes 4, which appends.
        if (options->insertPos > 0) {
            const int32_t count = CountLayers(target);
            insertPos = options->insertPos;
            if (insertPos > count + 1) options->insertPos = insertPos = count + 1;
        }
    } else {
        vcLayerOptions defaults;
        InitLayerOptions(&defaults);
        layer->shadow = defaults.shadow;
        layer->border = defaults.border;
        InitLayerFilters(layer->filters);
    }
    layer->objectType = objectType;
    layer->hidden = (flags & LAYERADD_HIDDEN) ? 1 : 0;
    const vcDisplay* display = GetDisplayListState()->currentDisplay;
    // Set for a visible layer added while its own bgpic is the selected output; UpdateLayer does
    // not refresh the display for such a layer.
    layer->pendingSelect =
        !layer->hidden && display && display->outputKind == OUTPUTKIND_BGPIC && display->bgpic == target;
    // One block serves all three roles until a transform is rendered into a second one.
    layer->basePlacement = layer->renderedPlacement = layer->displayPlacement = placement;
    if (!(flags & LAYERADD_REPLACE)) placement->clipRegion = target->clipRegion;
    target->layersChanged = 1;
    if (transform) layer->transform = *transform;
    else InitDisplayTransform(&layer->transform);
    layer->anchorX = layer->transform.anchorX;
    layer->anchorY = layer->transform.anchorY;
    // The anchor is a fraction of the size and the product is cut to whole pixels: x = 100, width
    // = 51 and an anchor of 0.5 give 100 - 25 = 75. These values replace the unanchored ones set
    // above.
    placement->originX = placement->x - int32_t(width * layer->anchorX);
    placement->screenX = x - int32_t(width * layer->anchorX);
    placement->originY = placement->y - int32_t(height * layer->anchorY);
    placement->screenY = y - int32_t(height * layer->anchorY);
    if (id) layer->objectId = layer->shownId = *id;

    // Insert: -1, 0, other negatives and positions beyond the end append.
    vcLayer* before = insertPos >= 1 ? GetLayerByIndex(target, insertPos) : nullptr;
    // A layer inserted in front of another needs a refresh, while an appended one gets it only for
    // a reason found further down.
    bool needsRefresh = before != nullptr;
    LinkBefore(target, layer, before);

    // A replacement takes over from the layer it went in front of: its user
    // data, clip settings and, when asked, its place and filters. They go
    // back to the old layer when the new one fails.
    vcLayer* old = (flags & LAYERADD_REPLACE) ? layer->next : nullptr;
    if (old) {
        flags |= LAYERADD_QUIET;
        needsRefresh = false;
        layer->noClipTransform = old->noClipTransform;
        layer->dataList = old->dataList;
        // The list must have one owner, because removing the old layer frees whatever list it
        // still holds.
        old->dataList = nullptr;
        placement->clipRegion = old->basePlacement->clipRegion;
    }
    if (!IsIdentityMatrix(layer->transform.matrix)) {
        const vcErrorCode err = IsShapeKind(objectType) ? RenderShapeTransform(L, layer) : RenderImageTransform(L, layer);
        if (err) {
            // The new layer has to leave the list before fail() frees it. The old layer is still
            // linked at this point and, with its data returned, stays usable.
            Unlink(target, layer);
            if (old) {
                old->dataList = layer->dataList;
                layer->dataList = nullptr;
            }
            return fail(err);
        }
        if (!(flags & LAYERADD_QUIET)) needsRefresh = true;
    }
    if (old) {
        // Copied role by role. If the new layer uses one placement for all three, the last copy,
        // from the old display placement, stands.
        if (flags & LAYERADD_KEEPPOSITION) {
            KeepPosition(layer->basePlacement, old->basePlacement);
            KeepPosition(layer->renderedPlacement, old->renderedPlacement);
            KeepPosition(layer->displayPlacement, old->displayPlacement);
        }
        if (flags & LAYERADD_KEEPFILTERS) {
            layer->realtime = old->realtime;
            std::memcpy(layer->filters, old->filters, sizeof layer->filters);
            // A failed filtered copy is made again by the next redraw.
            PrepareFilteredImage(L, layer, layer->displayPlacement, 0);
        }
        // Comes last because the steps above still read the old layer's placements and filters. No
        // refresh is made for the removal.
        RemoveLayerCore(L, old, 1);
    }
    if (!(flags & LAYERADD_REPLACE) && !layer->hidden &&
        (needsRefresh || HasLayerFilters(layer->filters) || layer->transparency || layer->shadow.enabled ||
         layer->border.enabled))
        RefreshLayer(L, layer, 0);
    if (out) *out = layer;
    return 0;
}

// Records a newly drawn size, position and picture in the display placement, then refreshes the
// old and new areas together. A null image keeps the present picture and changes only the
// geometry.
void UpdateLayer(vcState* L, vcLayer* layer, int32_t area[5], int32_t x, int32_t y, int32_t width, int32_t height,
                 vcBitMap* image, vcBitMap* mask, vcBitMap* alpha, uint32_t) {
    vcLayerPlacement* p = layer->displayPlacement;
    const int32_t oldX = p->screenX, oldY = p->screenY, oldW = p->screenWidth, oldH = p->screenHeight;
    p->screenWidth = width;
    p->screenHeight = height;
    p->screenX = x - int32_t(p->width * layer->anchorX);
    p->screenY = y - int32_t(p->height * layer->anchorY);
    if (image) {
        p->image = image;
        p->imageMask = mask;
        p->imageAlpha = alpha;
    }
    // The filtered copy was made from the earlier picture and size; PrepareFilteredImage builds a
    // new one only when this pointer is null.
    FreeTriple(&p->filteredImage, &p->filteredMask, &p->filteredAlpha);
    if (area[2] == -1) {
        area[0] = p->screenX;
        area[1] = p->screenY;
        area[2] = width;
        area[3] = height;
    }
    if (layer->hidden || layer->pendingSelect || area[4]) return;
    // The larger size plus the shift covers both areas, sometimes with a margin. Going from x =
    // 10, width 50 to x = 30, width 40 gives left = 10 and w = 50 + 20 = 70, although 60 would do.
    // The sums are 64-bit so that extreme coordinates do not overflow.
    const int64_t left = std::min<int64_t>(oldX, p->screenX), top = std::min<int64_t>(oldY, p->screenY);
    const int64_t w = std::max(oldW, width) + std::abs(int64_t(oldX) - p->screenX);
    const int64_t h = std::max(oldH, height) + std::abs(int64_t(oldY) - p->screenY);
    RefreshDisplayRect(L, int32_t(left), int32_t(top), int32_t(std::min<int64_t>(w, INT32_MAX)),
                       int32_t(std::min<int64_t>(h, INT32_MAX)));
}

// Unlinks and frees the layer, so no pointer to it may be used afterwards. With noRefresh the
// display keeps showing the old contents until something else redraws the area.
void RemoveLayerCore(vcState* L, vcLayer* layer, int noRefresh) {
    vcBGPic* bgpic = ListOf(layer);
    const int32_t type = layer->objectType;
    if (!noRefresh) {
        // While this type is set, GetLayerImage gives no picture for the layer. The real type must
        // be back before FreeLayerContents, which needs it to release data specific to the kind.
        layer->objectType = LAYERTYPE_REMOVING;
        RefreshLayer(L, layer, 0);
        layer->objectType = type;
    }
    FreeLayerContents(L, layer);
    if (bgpic) {
        DeleteButtonOfLayer(L, bgpic, layer);
        Unlink(bgpic, layer);
    }
    FreeHostMem(layer);
    // Uses the type saved at the start, since the layer itself is already freed.
    if (uint32_t bit = DeferredKindBit(type)) FreeLayerObjects(L, bit);
}

void FreeDisplayLayers(vcState* L, vcBGPic* bgpic, int freeDeferred, int deleteButtons) {
    // Unlink moves the head on, so taking the head each time ends with an empty list.
    while (vcLayer* layer = bgpic->layers.head) {
        if (deleteButtons) DeleteButtonOfLayer(L, bgpic, layer);
        if (layer->objectType != LAYERTYPE_REMOVING) FreeLayerContents(L, layer);
        Unlink(bgpic, layer);
        FreeHostMem(layer);
    }
    // 31 is 1 + 2 + 4 + 8 + 16, all the bits DeferredKindBit can return, so one call after the
    // loop replaces one per layer.
    if (freeDeferred) FreeLayerObjects(L, 31);
}

// Empties the layer but leaves it linked and allocated. The comparisons free a block shared by
// several placement pointers just once, and the pointers are cleared afterwards.
void FreeLayerContents(vcState* L, vcLayer* layer) {
    vcLayerPlacement* base = layer->basePlacement;
    vcLayerPlacement* rendered = layer->renderedPlacement;
    vcLayerPlacement* shown = layer->displayPlacement;
    if (base) FreePlacement(L, layer->objectType, base);
    if (rendered && rendered != base) FreePlacement(L, layer->objectType, rendered);
    if (shown && shown != base && shown != rendered) FreePlacement(L, layer->objectType, shown);
    layer->basePlacement = layer->renderedPlacement = layer->displayPlacement = nullptr;
    FreeHostMem(layer->name);
    layer->name = nullptr;
    FreeObjectDataEntries(L, layer->dataList);
    layer->dataList = nullptr;
}

// The type must be the one the placement was made for, as it decides which further data is
// released. Null is accepted.
void FreePlacement(vcState* L, int32_t objectType, vcLayerPlacement* placement) {
    if (!placement) return;
    FreePlacementContents(L, placement);
    // Shape placements own their polygon's vertices; text and path
    // placements will own further blocks.
    FreeShapePlacementData(objectType, placement);
    FreeHostMem(placement);
}

void FreePlacementContents(vcState*, vcLayerPlacement* p) {
    FreeTriple(&p->image, &p->imageMask, &p->imageAlpha);
    FreeTriple(&p->transitionImage, &p->transitionMask, &p->transitionAlpha);
    FreeTriple(&p->filteredImage, &p->filteredMask, &p->filteredAlpha);
    FreeTriple(&p->borderImage, &p->borderMask, &p->borderAlpha);
    if (p->shadowAlpha) FreeAlphaChannel(p->shadowAlpha);
    p->shadowAlpha = nullptr;
    // A layer owns only transformed copies of clip regions; the target's
    // own region stays with the graphics library.
    p->clipRegion = nullptr;
}

// Each of the bits 1, 2 and 8 triggers its own purge, while the layer clip regions are freed on
// every call, whatever the bits.
void FreeLayerObjects(vcState* L, uint32_t kindBits) {
    if (kindBits & 1) FreeDeferredBrushes(L);
    if (kindBits & 2) PurgeDeferredAnims(L);
    if (kindBits & 8) FreeDeferredBGPics(L);
    FreeLayerClipRegions(L);
}

// Counts from 1 at the head: position 3 takes two steps. Positions below 1 or past the end give
// null, which AddLayer relies on to append.
vcLayer* GetLayerByIndex(vcBGPic* bgpic, int position) {
    if (!bgpic || position < 1) return nullptr;
    vcLayer* l = bgpic->layers.head;
    for (int i = 1; l && i < position; ++i) l = l->next;
    return l;
}

int CountLayers(const vcBGPic* bgpic) {
    int n = 0;
    if (bgpic)
        for (const vcLayer* l = bgpic->layers.head; l; l = l->next) ++n;
    return n;
}

// Searches the current target only, so a layer of another bgpic gives -1 even though ListOf would
// find it.
int GetLayerPosition(const vcLayer* layer) {
    const vcBGPic* target = GetBGPicState()->currentTarget;
    int n = 1;
    if (target)
        for (const vcLayer* l = target->layers.head; l; l = l->next, ++n)
            if (l == layer) return n;
    return -1;
}

// Positions start at 1, which leaves 0 free to mean no match. Group names are not searched,
// although AssignLayerName counts them as taken.
int FindLayerByName(const vcBGPic* bgpic, const char* name) {
    int n = 1;
    if (bgpic)
        for (const vcLayer* l = bgpic->layers.head; l; l = l->next, ++n)
            if (l->name && CompareNoCase(l->name, name) == 0) return n;
    return 0;
}

// Finds the picture to show, in order of preference: transition, filtered copy, the placement's
// own picture, then the object behind the layer. The bitmaps remain the property of the placement
// or object, so the caller must not free them. The size is the screen size for placement pictures
// but the full object size in the last case.
vcErrorCode GetLayerImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int useFilters,
                          int useTransition, int32_t frame, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha,
                          int32_t* width, int32_t* height, void** extra) {
    if (extra) *extra = nullptr;
    if (layer->objectType == LAYERTYPE_REMOVING) return ERR_WRONGUSAGE;
    // The result is ignored on purpose of the fallback: without a filtered copy, the choices below
    // still find the unfiltered picture.
    if (useFilters) PrepareFilteredImage(L, layer, placement, useTransition);
    auto give = [&](vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h) {
        *image = b;
        *mask = m;
        *alpha = a;
        *width = w;
        *height = h;
        return vcErrorCode(0);
    };
    // A running transition normally hides the filtered copy; only a layer with real-time filters
    // shows the filtered copy instead.
    if (useTransition && placement->transitionImage && !(useFilters && placement->filteredImage && layer->realtime))
        return give(placement->transitionImage, placement->transitionMask, placement->transitionAlpha,
                    placement->screenWidth, placement->screenHeight);
    if (useFilters && placement->filteredImage)
        return give(placement->filteredImage, placement->filteredMask, placement->filteredAlpha,
                    placement->screenWidth, placement->screenHeight);
    if (placement->image)
        return give(placement->image, placement->imageMask, placement->imageAlpha, placement->screenWidth,
                    placement->screenHeight);
    switch (layer->objectType) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: {
        vcBrush* b;
        if (vcErrorCode err = FindBrushById(L, layer->objectId, &b, FIND_DEFERRED | FIND_HARDWARE)) return err;
        if (extra) *extra = b->source;
        return give(b->bitmap, b->mask, b->alpha, b->width, b->height);
    }
    case OBJTYPE_ANIM: {
        vcAnim* a;
        if (vcErrorCode err = FindAnimById(L, layer->objectId, &a, FIND_DEFERRED)) return err;
        vcBitMap *b = nullptr, *m = nullptr, *al = nullptr;
        // A frame of -1 stands for the frame stored in the placement.
        if (vcErrorCode err = GetAnimFrameBitmaps(
                a, frame == -1 ? static_cast<vcImagePlacement*>(placement)->frame : frame, 0, 0, &b, &m, &al))
            return err;
        return give(b, m, al, b->width, b->height);
    }
    case OBJTYPE_BGPICPART: {
        vcBGPic* b;
        if (vcErrorCode err = FindBGPicById(L, layer->objectId, &b, FIND_DEFERRED)) return err;
        return give(b->scaledBitMap, b->scaledMask, b->scaledAlpha, b->scaledWidth, b->scaledHeight);
    }
    default: return ERR_WRONGUSAGE;
    }
}

// Does nothing when no filter is on or a copy already exists, so whoever changes the filters or
// the picture must free the old copy first. It calls GetLayerImage with useFilters 0, which keeps
// the two functions from calling each other endlessly.
vcErrorCode PrepareFilteredImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int useTransition) {
    if (!HasLayerFilters(layer->filters) || placement->filteredImage) return 0;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    if (vcErrorCode err = GetLayerImage(L, layer, placement, 0, useTransition, -1, &image, &mask, &alpha, &w, &h,
                                        nullptr))
        return err;
    int32_t sx = 0, sy = 0;
    const int32_t type = layer->objectType;
    // Without a picture of its own, such a placement shows a section of a larger object, so
    // copying starts at its source offset. A part taken from (16, 8) is read from there, while a
    // placement's own picture starts at (0, 0).
    if (!placement->image && (type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART || type == OBJTYPE_VIDEO)) {
        sx = static_cast<vcImagePlacement*>(placement)->sourceX;
        sy = static_cast<vcImagePlacement*>(placement)->sourceY;
    }
    if (int32_t err = CopyBitMapArea(image, mask, alpha, sx, sy, placement->screenWidth, placement->screenHeight, 0,
                                     0, nullptr, nullptr, &placement->filteredImage, &placement->filteredMask,
                                     &placement->filteredAlpha))
        return err;
    // Runs on the fresh copy, so the brush, anim or bgpic behind the layer keeps its pixels. The
    // last argument, 0, lets all enabled slots run, not just the real-time ones.
    ApplyLayerFilters(layer->filters, placement->filteredImage, placement->filteredMask, placement->filteredAlpha,
                      placement->screenWidth, placement->screenHeight, 0);
    return 0;
}

void GetLayerArea(vcState*, vcLayer*, vcLayerPlacement* p, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    // Shadows and borders come with the layer styles.
    *x = p->screenX;
    *y = p->screenY;
    *w = p->screenWidth;
    *h = p->screenHeight;
}

// A direct call skips hidden layers. Otherwise the area is refreshed even for a hidden layer,
// which lets a removal repaint the place it leaves.
void RefreshLayer(vcState* L, vcLayer* layer, int direct) {
    if (direct && layer->hidden) return;
    int32_t x, y, w, h;
    GetLayerArea(L, layer, layer->displayPlacement, &x, &y, &w, &h);
    RefreshDisplayRect(L, x, y, w, h);
}

// Redraws at once when the display is the output and queues the area when a bgpic is. With another
// output kind, or no display, nothing happens.
void RefreshDisplayRect(vcState* L, int32_t x, int32_t y, int32_t width, int32_t height) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    if (!display) return;
    if (display->outputKind == OUTPUTKIND_DISPLAY) RedrawDisplayRect(L, x, y, width, height, 0);
    // A bgpic selected for its layers draws the queued areas at its end.
    else if (display->outputKind == OUTPUTKIND_BGPIC) AddPendingRect(display, x, y, width, height);
}

// An explicit matrix is taken as it is, and the sizes, scale and rotation then have no influence.
void ComputeTransformMatrix(vcDisplayTransform* t, int32_t width, int32_t height, int32_t objWidth,
                            int32_t objHeight) {
    if (t->isExplicit) {
        std::memcpy(t->matrix, t->explicitMatrix, sizeof t->matrix);
        return;
    }
    InitScaleRotateMatrix(t->matrix, width, height, objWidth, objHeight, t->scaleX, t->scaleY, t->rotate);
}

// Stores inclusive corners rather than a size: x = 10 with width 5 becomes 10 to 14. A full list
// drops the rectangle unless grow is set and the larger block can be allocated.
void AddRectToList(vcRectList* list, int32_t x, int32_t y, int32_t width, int32_t height, int grow) {
    if (list->count >= list->capacity) {
        if (!grow) return;
        const int64_t capacity = int64_t(list->capacity) + 1024;
        auto* rects = static_cast<int32_t(*)[4]>(AllocHostMem(size_t(capacity) * sizeof *list->rects, 0));
        if (!rects) return;
        // The old array is released only after its entries are copied. An empty list may have no
        // array at all, so it skips the copy.
        if (list->count) std::memcpy(rects, list->rects, size_t(list->count) * sizeof *list->rects);
        FreeHostMem(list->rects);
        list->rects = rects;
        list->capacity = int32_t(capacity);
    }
    int32_t* r = list->rects[list->count++];
    r[0] = x;
    r[1] = y;
    r[2] = int32_t(std::min<int64_t>(int64_t(x) + width - 1, INT32_MAX));
    r[3] = int32_t(std::min<int64_t>(int64_t(y) + height - 1, INT32_MAX));
}

// Joins rectangles that overlap or lie side by side into their bounding box, which may cover
// ground neither had. Absorbed entries are marked with RECT_DEAD in their left edge and stay in
// the list, so count does not change and readers must skip them.
void MergeDirtyRects(vcRectList* list) {
    const int32_t n = list->count;
    for (int32_t i = 0; i < n; ++i) {
        int32_t* a = list->rects[i];
        if (a[0] == RECT_DEAD) continue;
        // Starts at 0 rather than i + 1, so a later rectangle can still absorb an earlier one that
        // has grown since the two were compared.
        for (int32_t j = 0; j < n; ++j) {
            int32_t* b = list->rects[j];
            if (j == i || b[0] == RECT_DEAD) continue;
            const bool overlap = b[1] <= a[3] && a[1] <= b[3] && b[0] <= a[2] && a[0] <= b[2];
            // A difference of 1 between inclusive edges means no gap: 0 to 9 and 10 to 19 on the
            // same rows give 10 - 9 = 1 and merge into 0 to 19. Rectangles meeting only at a
            // corner count as well.
            const bool touch = int64_t(b[0]) - a[2] <= 1 && int64_t(a[0]) - b[2] <= 1 &&
                               int64_t(b[1]) - a[3] <= 1 && int64_t(a[1]) - b[3] <= 1;
            if (!overlap && !touch) continue;
            a[0] = std::min(a[0], b[0]);
            a[1] = std::min(a[1], b[1]);
            a[2] = std::max(a[2], b[2]);
            a[3] = std::max(a[3], b[3]);
            b[0] = RECT_DEAD;
        }
    }
}

// Turns inclusive corners back into sizes: 10 to 14 gives 14 + 1 - 10 = 5. The list is left as it
// was, so the caller must reset count before collecting again.
void RedrawDirtyRects(vcState* L, vcRectList* list) {
    for (int32_t i = 0; i < list->count; ++i) {
        const int32_t* r = list->rects[i];
        if (r[0] == RECT_DEAD) continue;
        RedrawDisplayRect(L, r[0], r[1], int32_t(int64_t(r[2]) + 1 - r[0]), int32_t(int64_t(r[3]) + 1 - r[1]), 0);
    }
}

// Leaves an empty list without an array, which AddRectToList can fill again when called with grow.
void FreeRectList(vcRectList* list) {
    FreeHostMem(list->rects);
    *list = vcRectList{};
}
