/*
 * Builds, changes, reorders and frees the layer records of a background picture, and finds the
 * bitmaps each one shows. AddLayer takes ownership of a placement, links a new record into the
 * current target's list and, for a replacement, moves the old layer's belongings across before
 * removing it. RemoveLayerCore and FreeDisplayLayers run the other way: contents first, then
 * unlinking, then the record, and last the deferred objects that layers were still holding. A
 * layer's three placement words may point to one record, so freeing goes through ForEachPlacement.
 * Bitmaps handed out by the image lookup remain the property of the placement or object they came
 * from.
 */
#include "scene/layer_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/text/encoding.h"
#include "scene/anchored_place.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/bgpic_button.h"
#include "scene/layer_area.h"
#include "scene/layer_grid.h"
#include "scene/layer_index.h"
#include "scene/layer_order.h"
#include "scene/layer_redraw.h"
#include "scene/layer_sources.h"
#include "scene/output_selection.h"
#include "scene/scene_services.h"
#include "scene/shape_placement.h"
#include "surface/bitmap.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/scale_rotate_matrix.h"

namespace {

vcErrorCode RenderTransformed(vcState* L, vcLayer* layer, int32_t mode) {
    // The renderer is an optional service. Without it a layer that needs a transformed copy cannot
    // be made: AddLayer gets ERR_WRONGUSAGE and takes the layer out again.
    auto render = GetSceneServices()->renderLayerTransform;
    return render ? render(L, layer, mode) : ERR_WRONGUSAGE;
}

void DeleteButtonOf(vcState* L, vcBGPic* bgpic, vcLayer* layer) {
    // Without the service nothing happens, so callers need not check for it.
    if (auto deleteButton = GetSceneServices()->deleteButtonOfLayer) deleteButton(L, bgpic, layer);
}

// The button attached to one layer goes to another.
void MoveButtons(vcLayer* from, vcLayer* to) {
    // The link runs both ways, so the button's own layer pointer has to follow. Clearing the
    // source matters when the old layer is removed next: RemoveLayerCore deletes the button of the
    // layer it removes, and the moved one must no longer hang there.
    to->indexing.button = from->indexing.button;
    from->indexing.button = nullptr;
    if (to->indexing.button) to->indexing.button->layer = to;
}

// The display scales the layers of the target: it shows the target, or
// its busy async draw object draws into it.
bool ScalesLayersOf(const vcDisplay* d, const vcBGPic* target) {
    // The second case passes the display's own bgpic, because DisplayScalesLayers refuses a target
    // the display does not show. A null display gives false in both.
    return DisplayScalesLayers(d, target) ||
           (d && QueryAsyncDrawBusy() == reinterpret_cast<intptr_t>(target) && DisplayScalesLayers(d, d->bgpic));
}

// Copies position words only. Sizes, pictures and the clip region stay those of the new placement,
// so a replacement of another size keeps its own size at the old place.
void KeepPosition(vcLayerPlacement* to, const vcLayerPlacement* from) {
    to->x = from->x;
    to->y = from->y;
    to->screenX = from->screenX;
    to->screenY = from->screenY;
    to->originX = from->originX;
    to->originY = from->originY;
}

}  // namespace

void FreePictureTriple(vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    // Each word is tested on its own, as a picture may come with a mask, an alpha channel, both or
    // neither. Clearing them afterwards makes a second call on the same words harmless.
    if (*bitmap) FreeColorBitMap(*bitmap);
    if (*mask) FreeMask(*mask);
    if (*alpha) FreeAlphaChannel(*alpha);
    *bitmap = *mask = *alpha = nullptr;
}

vcImagePlacement* NewImagePlacement(int32_t sourceX, int32_t sourceY, int32_t x, int32_t y, int32_t width,
                                    int32_t height) {
    // Frame and playback words are not set here and stay zero from the allocation; for an anim
    // layer that means its first frame.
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

vcErrorCode AddLayer(vcState* L, int32_t objectType, const vcObjectId* id, int32_t x, int32_t y, int32_t width,
                     int32_t height, const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* image,
                     vcBitMap* mask, vcBitMap* alpha, vcLayerPlacement* placement, int32_t insertPos,
                     uint32_t flags, vcLayer** out) {
    // The pictures go into the placement before anything can fail, so that freeing the placement
    // on an early exit frees them too.
    placement->image = image;
    placement->imageMask = mask;
    placement->imageAlpha = alpha;
    vcBGPic* target = GetBGPicState()->currentTarget;
    // A missing target also leaves the layer null, so both failures share one exit that frees the
    // placement; the target then decides which error is returned.
    auto* layer = target ? static_cast<vcLayer*>(AllocHostMem(sizeof(vcLayer), 1)) : nullptr;
    if (!layer) {
        FreePlacement(L, objectType, placement);
        return target ? ERR_MEM : ERR_WRONGUSAGE;
    }
    // For failures before the layer is linked. The name is freed directly because
    // FreeLayerContents is not used here; once the layer is in the list, undo has to be used
    // instead.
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
        // Hidden can come from the options or the caller's flags; merging them here leaves one
        // test below.
        if (options->hidden) flags |= LAYERADD_HIDDEN;
        // Named before it is linked, so a refused name needs no unlinking.
        if (options->name[0])
            if (vcErrorCode err = AssignLayerName(layer, options->name)) return fail(err);
        // A position in the options overrides the argument. It is cut to one past the end and
        // written back, so the caller learns the real position: with 3 layers, 9 becomes 4, no
        // layer is found at 4, and the new one is appended as the fourth.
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
    // Set for a visible layer added to a bgpic that is itself the current output. UpdateLayer
    // treats such a layer as not on screen and skips its refresh.
    layer->pendingSelect =
        !layer->hidden && display && display->outputKind == OUTPUTKIND_BGPIC && display->bgpic == target;
    // All three words start on the same record; rendering a transform may give the layer separate
    // ones. Code that frees or visits them must allow for both cases.
    layer->basePlacement = layer->renderedPlacement = layer->displayPlacement = placement;
    // The region is borrowed from the target. A replacement skips this, as it takes over the
    // region of the old layer further down.
    if (!(flags & LAYERADD_REPLACE)) placement->clipRegion = target->clipRegion;
    target->layersChanged = 1;
    if (transform) layer->transform = *transform;
    else InitDisplayTransform(&layer->transform);
    // The anchors must be set before the edges below are worked out from them. The placement's x
    // and y stay as asked for, while the origin and screen words receive the resulting edges.
    layer->anchorX = layer->transform.anchorX;
    layer->anchorY = layer->transform.anchorY;
    placement->originX = AnchoredEdge(placement->x, width, layer->anchorX);
    placement->screenX = AnchoredEdge(x, width, layer->anchorX);
    placement->originY = AnchoredEdge(placement->y, height, layer->anchorY);
    placement->screenY = AnchoredEdge(y, height, layer->anchorY);
    if (id) layer->objectId = layer->shownId = *id;

    // Insert: -1, 0, other negatives and positions beyond the end append.
    vcLayer* before = insertPos >= 1 ? GetLayerByIndex(target, insertPos) : nullptr;
    // A layer put behind others cannot simply be drawn on top of the picture, so the layers over
    // it must be composed again.
    bool needsRefresh = before != nullptr;
    LinkLayer(target, layer, before);

    // A replacement takes over from the layer it went in front of: its
    // buttons, user data, clip settings and, when asked, its place and
    // filters. They go back to the old layer when the new one fails.
    vcLayer* old = (flags & LAYERADD_REPLACE) ? layer->next : nullptr;
    // The caller names the layer to replace by its position: inserted at 3, the new layer becomes
    // the third and the old one the fourth, which is layer->next. If the new layer was appended
    // there is no next one, and nothing is taken over.
    if (old) {
        flags |= LAYERADD_QUIET;
        needsRefresh = false;
        MoveButtons(old, layer);
        layer->noClipTransform = old->noClipTransform;
        layer->dataList = old->dataList;
        // The data list has one owner at a time. Left on both layers, it would be freed with the
        // old one while the new one still used it.
        old->dataList = nullptr;
        placement->clipRegion = old->basePlacement->clipRegion;
    }
    // For failures after linking. It gives back what was taken from the old layer before fail
    // frees the placement, since the clip region may be a transformed copy that
    // FreePlacementContents would free.
    auto undo = [&](vcErrorCode err) {
        UnlinkLayer(layer);
        if (old) {
            MoveButtons(layer, old);
            old->dataList = layer->dataList;
            layer->dataList = nullptr;
            // The region stays the old layer's.
            placement->clipRegion = nullptr;
        }
        return fail(err);
    };
    // A rotated or scaled layer is rendered from its matrix; the display-scaled copy in the other
    // branch is made only for an identity matrix.
    if (!IsIdentityMatrix(layer->transform.matrix)) {
        if (vcErrorCode err = RenderTransformed(L, layer, LAYERRENDER_KEEPSIZE)) return undo(err);
        flags &= ~uint32_t(LAYERADD_SCALECOPY);
        if (!(flags & LAYERADD_QUIET)) needsRefresh = true;
    } else if ((flags & LAYERADD_SCALECOPY) && ScalesLayersOf(display, target)) {
        // The modes add up as bits: display copy and no previous picture give 1 + 4 = 5, and a
        // quiet add also keeps the changed area from being refreshed, giving 7.
        const int32_t mode = LAYERRENDER_DISPLAY | LAYERRENDER_NOPREVIOUS |
                             ((flags & LAYERADD_QUIET) ? LAYERRENDER_KEEPSIZE : 0);
        if (vcErrorCode err = RenderTransformed(L, layer, mode)) return undo(err);
    }
    if (old) {
        if (flags & LAYERADD_KEEPPOSITION) {
            // While the new layer's words still share one placement, these three calls write the
            // same record in turn and the old display position is the one that remains.
            KeepPosition(layer->basePlacement, old->basePlacement);
            KeepPosition(layer->renderedPlacement, old->renderedPlacement);
            KeepPosition(layer->displayPlacement, old->displayPlacement);
            NoteLayerGeometry(layer);
        }
        if (flags & LAYERADD_KEEPFILTERS) {
            layer->realtime = old->realtime;
            std::memcpy(layer->filters, old->filters, sizeof layer->filters);
            // A failed filtered copy is made again by the next redraw.
            PrepareFilteredImage(L, layer, layer->displayPlacement, 0);
        }
        // The last step that can fail. It has to come before the old layer is removed, because
        // undo hands the belongings back to that layer.
        if (vcErrorCode err = BroadcastAsyncDrawEvent(0, old)) return undo(err);
        // The new layer keeps the region it took over.
        old->basePlacement->clipRegion = nullptr;
        // Runs without a refresh and without stopping the video, so playback goes on and is
        // pointed at the new layer next.
        RemoveLayerCore(L, old, 1);
        // The player of a video draws into the layer that took its place.
        if (layer->objectType == OBJTYPE_VIDEO) GetLayerMediaService()->setLayerVideoLayer(L, layer);
    }
    // A plain layer appended at the front needs no refresh from here. One is made when it lies
    // behind others, was transformed without the quiet flag, or has filters, transparency, a
    // shadow or a border. Replacements and hidden layers are left out.
    if (!(flags & LAYERADD_REPLACE) && !layer->hidden &&
        (needsRefresh || HasLayerFilters(layer->filters) || layer->transparency || layer->shadow.enabled ||
         layer->border.enabled))
        RefreshLayer(L, layer, 0);
    if (out) *out = layer;
    return 0;
}

void UpdateLayer(vcState* L, vcLayer* layer, int32_t area[5], int32_t x, int32_t y, int32_t width, int32_t height,
                 vcBitMap* image, vcBitMap* mask, vcBitMap* alpha, uint32_t flags) {
    vcLayerPlacement* p = layer->displayPlacement;
    // A nonzero fifth area word suppresses the refresh, as do a hidden layer and a pending select.
    // The data is updated in every case.
    const bool shows = !layer->hidden && !layer->pendingSelect && !area[4];
    vcRect before{};
    // The old rectangle must be measured before any field changes, or the place the layer leaves
    // would not be redrawn.
    if (shows) GetLayerArea(L, layer, p, &before.x, &before.y, &before.w, &before.h);
    p->screenWidth = width;
    p->screenHeight = height;
    NoteLayerGeometry(layer);
    // A line is not placed by its anchor; it takes x and y as they are, and with bit 64 in the
    // flags it keeps its position.
    if (layer->objectType != SHAPE_LINE) {
        p->screenX = AnchoredEdge(x, p->width, layer->anchorX);
        p->screenY = AnchoredEdge(y, p->height, layer->anchorY);
    } else if (!(flags & 64)) {
        p->screenX = x;
        p->screenY = y;
    }
    // A null image keeps the current pictures, and a mask or alpha passed along with it is then
    // ignored.
    if (image) {
        p->image = image;
        p->imageMask = mask;
        p->imageAlpha = alpha;
    }
    // A width of -1 asks for the new rectangle: the first four words are overwritten for the
    // caller, while the fifth keeps its meaning as input.
    if (area[2] == -1) {
        area[0] = p->screenX;
        area[1] = p->screenY;
        area[2] = width;
        area[3] = height;
    }
    // While an async draw uses the layer, its cached pictures are not freed here; the draw is only
    // told of the change.
    if (IsLayerUsedByAsyncDraw(layer)) {
        BroadcastAsyncDrawEvent(1, layer);
    } else {
        // These copies were made from the former picture. PrepareFilteredImage makes a new
        // filtered copy only while the word is null, so a stale one would go on being shown.
        FreePictureTriple(&p->filteredImage, &p->filteredMask, &p->filteredAlpha);
        // Border and shadow follow the new picture at the next redraw.
        FreePictureTriple(&p->borderImage, &p->borderMask, &p->borderAlpha);
        p->borderOffsetX = p->borderOffsetY = p->borderWidth = p->borderHeight = 0;
        if (p->shadowAlpha) FreeAlphaChannel(p->shadowAlpha);
        p->shadowAlpha = nullptr;
        if (p->transitionImage) {
            // Remembered first because freeing the triple clears the words. The transition picture
            // is made anew at the new size, with a mask and alpha only if it had them; if the
            // colour bitmap cannot be allocated, all three stay null.
            const bool hadMask = p->transitionMask, hadAlpha = p->transitionAlpha;
            FreePictureTriple(&p->transitionImage, &p->transitionMask, &p->transitionAlpha);
            p->transitionImage = AllocColorBitMap(width, height, 0, nullptr);
            if (p->transitionImage && hadMask) p->transitionMask = AllocMask(p->transitionImage, width, height, 1, nullptr, 0);
            if (p->transitionImage && hadAlpha) p->transitionAlpha = AllocAlphaChannel(width, height, 1, nullptr, 0);
        }
    }
    if (!shows) return;
    vcRect after;
    GetLayerArea(L, layer, p, &after.x, &after.y, &after.w, &after.h);
    // From the one to the other, whichever way it went.
    const int64_t left = std::min(before.x, after.x), top = std::min(before.y, after.y);
    // The larger width plus the distance moved covers both rectangles. From x 10, width 50 to x
    // 30, width 40 this gives 50 + 20 = 70, so 10 to 80 is redrawn, where 10 to 70 was the least
    // needed. The sums are 64-bit so that far-off positions cannot overflow before the cut to
    // INT32_MAX.
    const int64_t w = std::max(before.w, after.w) + std::abs(int64_t(before.x) - after.x);
    const int64_t h = std::max(before.h, after.h) + std::abs(int64_t(before.y) - after.y);
    RefreshDisplayRect(L, int32_t(left), int32_t(top), int32_t(std::min<int64_t>(w, INT32_MAX)),
                       int32_t(std::min<int64_t>(h, INT32_MAX)));
}

void RemoveLayerCore(vcState* L, vcLayer* layer, int noRefresh, int32_t* areaX, int32_t* areaY, int32_t* areaW,
                     int32_t* areaH, vcRectList* rectList, int stopVideo) {
    vcBGPic* bgpic = LayerOwner(layer);
    const int32_t type = layer->objectType;
    int32_t x = 0, y = 0, w = 0, h = 0;
    // Measured while the placements still exist. The work is skipped when nobody wants the area
    // and no refresh follows.
    if (areaX || !noRefresh) GetLayerArea(L, layer, layer->displayPlacement, &x, &y, &w, &h);
    // Only areaX is tested, so a caller that passes it must pass the other three as well.
    if (areaX) *areaX = x, *areaY = y, *areaW = w, *areaH = h;
    if (!noRefresh) {
        // Still in the list, but skipped by the redraw.
        layer->objectType = LAYERTYPE_REMOVING;
        // With a list the redraw is left to the caller, who can gather several areas; without one
        // it happens at once, while the layer's type makes the redraw skip it.
        if (rectList) AddRectToList(rectList, x, y, w, h, 1);
        else RefreshDisplayRect(L, x, y, w, h);
        // The real type must be back before FreeLayerContents runs, since FreePlacement chooses by
        // it which extra data to free.
        layer->objectType = type;
    }
    if (stopVideo && type == OBJTYPE_VIDEO) GetLayerMediaService()->stopLayerVideo(L, layer);
    if (bgpic) DeleteButtonOf(L, bgpic, layer);
    // Read now, as freeing the contents clears the placement words.
    const bool clipped = layer->basePlacement && layer->basePlacement->clipRegion;
    FreeLayerContents(L, layer);
    UnlinkLayer(layer);
    FreeHostMem(layer);
    // Has to follow the unlinking: an object kept only for this layer can go once no list shows
    // it. The type was saved at the start because the record is already freed.
    if (uint32_t bit = DeferredKindBit(type)) FreeLayerObjects(L, bit);
    // Shapes and paths may have been the last to fill with a freed brush.
    else if (IsShapeKind(type) || type == OBJTYPE_VECTORPATH) FreeLayerObjects(L, 1);
    // A region the script freed goes with the last layer clipped by it.
    if (clipped)
        if (auto freeRegions = GetSceneServices()->freeLayerClipRegions) freeRegions(L);
}

void FreeDisplayLayers(vcState* L, vcBGPic* bgpic, int freeDeferred, int deleteButtons) {
    // All go: no layer needs to leave the grid on its own.
    FreeLayerGrid(&bgpic->layers);
    // Unlinking the head brings up the next layer, so the loop ends with an empty list.
    while (vcLayer* layer = bgpic->layers.head) {
        if (layer->objectType != LAYERTYPE_REMOVING) {
            FreeLayerContents(L, layer);
            if (layer->objectType == OBJTYPE_VIDEO) GetLayerMediaService()->stopLayerVideo(L, layer);
        }
        if (deleteButtons) DeleteButtonOf(L, bgpic, layer);
        UnlinkLayer(layer);
        FreeHostMem(layer);
    }
    // 31 is 1 + 2 + 4 + 8 + 16, all five kinds FreeLayerObjects knows. It runs after the loop so
    // that none of these layers still holds an object.
    if (freeDeferred) FreeLayerObjects(L, 31);
}

void FreeLayerContents(vcState* L, vcLayer* layer) {
    // Visits each distinct placement once, so a record shared by two or three words is not freed
    // twice. The layer itself stays linked and allocated; both callers unlink and free it
    // afterwards.
    ForEachPlacement(layer, [&](vcLayerPlacement* p) { FreePlacement(L, layer->objectType, p); });
    layer->basePlacement = layer->renderedPlacement = layer->displayPlacement = nullptr;
    SetLayerNameText(layer, nullptr);
    FreeObjectDataEntries(L, layer->dataList);
    layer->dataList = nullptr;
}

// The object type must be the one the placement was made for, because it decides which extra data
// is released. Pictures and extra data go before the record that points to them.
void FreePlacement(vcState* L, int32_t objectType, vcLayerPlacement* placement) {
    if (!placement) return;
    FreePlacementContents(L, placement);
    // Shape placements own their polygon's vertices, text and path
    // placements their lines and items.
    if (auto freeShape = GetShapeLayerSource()->freePlacementData) freeShape(objectType, placement);
    if (objectType == OBJTYPE_TEXTOUT || objectType == OBJTYPE_PRINT || objectType == OBJTYPE_VECTORPATH)
        GetTextLayerService()->freePlacementData(L, objectType, placement);
    FreeHostMem(placement);
}

void FreePlacementContents(vcState*, vcLayerPlacement* p) {
    FreePictureTriple(&p->image, &p->imageMask, &p->imageAlpha);
    FreePictureTriple(&p->transitionImage, &p->transitionMask, &p->transitionAlpha);
    FreePictureTriple(&p->filteredImage, &p->filteredMask, &p->filteredAlpha);
    FreePictureTriple(&p->borderImage, &p->borderMask, &p->borderAlpha);
    if (p->shadowAlpha) FreeAlphaChannel(p->shadowAlpha);
    p->shadowAlpha = nullptr;
    // A layer owns only transformed copies of clip regions; the target's
    // own region stays with the graphics library.
    if (p->clipRegion && p->clipRegion->transformed)
        if (auto freeRegion = GetSceneServices()->freeClipRegionRecord) freeRegion(p->clipRegion);
    p->clipRegion = nullptr;
}

namespace {

// A source may have no deferred objects to purge and leave this entry null.
void PurgeDeferred(const vcImageLayerSource* source, vcState* L) {
    if (source->purgeDeferred) source->purgeDeferred(L);
}

}  // namespace

// The bits select brushes (1), anims (2), text objects (4), bgpics (8) and videos (16); they can
// be combined. Clip regions are looked at on every call, whatever the bits.
void FreeLayerObjects(vcState* L, uint32_t kindBits) {
    if (kindBits & 1) PurgeDeferred(GetBrushLayerSource(), L);
    if (kindBits & 2) PurgeDeferred(GetAnimLayerSource(), L);
    if (kindBits & 4) GetTextLayerService()->freeDeferredTextObjects(L);
    if (kindBits & 8) FreeDeferredBGPics(L);
    if (kindBits & 16) GetLayerMediaService()->purgeDeferredVideos(L);
    if (auto freeRegions = GetSceneServices()->freeLayerClipRegions) freeRegions(L);
}

vcLayer* GetLayerByIndex(vcBGPic* bgpic, int position) { return bgpic ? LayerAtRank(&bgpic->layers, position) : nullptr; }

int CountLayers(const vcBGPic* bgpic) { return bgpic ? bgpic->layers.count : 0; }

// A layer of any other picture gives -1, so a caller working on the current target can test for a
// position below 1 to reject it.
int GetLayerPosition(const vcLayer* layer) {
    const vcBGPic* target = GetBGPicState()->currentTarget;
    return target && LayerOwner(layer) == target ? LayerRank(layer) : -1;
}

// Not found is 0 here, not -1 as in GetLayerPosition; positions start at 1, so both stay clear of
// real ones.
int FindLayerByName(const vcBGPic* bgpic, const char* name) {
    const vcLayer* layer = FindLayerNamed(bgpic, name);
    return layer ? LayerRank(layer) : 0;
}

namespace {

vcErrorCode SourcePictures(const vcImageLayerSource* source, vcState* L, vcObjectId id, int32_t frame,
                           vcBitMap** image, vcBitMap** mask, vcBitMap** alpha, int32_t* width, int32_t* height,
                           void** extra) {
    if (!source->pictures) return ERR_WRONGUSAGE;
    // Gives the source a place to write its extra word when the caller does not want it.
    void* ignored = nullptr;
    return source->pictures(L, id, frame, image, mask, alpha, width, height, extra ? extra : &ignored);
}

// Both entries below: inlined into each, with their constants.
[[gnu::always_inline]] inline vcErrorCode LayerImageOf(vcState* L, vcLayer* layer, vcLayerPlacement* placement,
                                                       int useFilters, int useTransition, int32_t frame,
                                                       vcBitMap** image, vcBitMap** mask, vcBitMap** alpha,
                                                       int32_t* width, int32_t* height, void** extra) {
    if (extra) *extra = nullptr;
    if (layer->objectType == LAYERTYPE_REMOVING) return ERR_WRONGUSAGE;
    // The result is not checked: if the filtered copy cannot be made, the lookup goes on and gives
    // the unfiltered picture. The order below is transition picture, filtered copy, own picture,
    // object's bitmaps; a filtered copy goes ahead of the transition only when the layer's filters
    // are realtime.
    if (useFilters) PrepareFilteredImage(L, layer, placement, useTransition);
    auto give = [&](vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h) {
        *image = b;
        *mask = m;
        *alpha = a;
        *width = w;
        *height = h;
        return vcErrorCode(0);
    };
    // The transition's own size: a restyle may have changed the screen size
    // before the transition follows it.
    if (useTransition && placement->transitionImage && !(useFilters && placement->filteredImage && layer->realtime))
        return give(placement->transitionImage, placement->transitionMask, placement->transitionAlpha,
                    placement->transitionImage->width, placement->transitionImage->height);
    if (useFilters && placement->filteredImage)
        return give(placement->filteredImage, placement->filteredMask, placement->filteredAlpha,
                    placement->screenWidth, placement->screenHeight);
    if (placement->image) {
        // The screen size is given, not the bitmap's own, except for the base placement of a video
        // with a source offset: its caller reads at that offset inside the whole frame and needs
        // the video's full size.
        int32_t w = placement->screenWidth, h = placement->screenHeight;
        // A video frame shown in part keeps the video's size.
        const auto* part = static_cast<const vcImagePlacement*>(placement);
        const vcImageLayerSource* videos = GetVideoLayerSource();
        int32_t videoW = 0, videoH = 0;
        if (layer->objectType == OBJTYPE_VIDEO && placement == layer->basePlacement && (part->sourceX || part->sourceY) &&
            videos->size && !videos->size(layer->objectId, &videoW, &videoH))
            w = videoW, h = videoH;
        return give(placement->image, placement->imageMask, placement->imageAlpha, w, h);
    }
    // Reached when the placement has no picture of its own. The bitmaps come from the object, so
    // they are borrowed and show its present state.
    switch (layer->objectType) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART:
        return SourcePictures(GetBrushLayerSource(), L, layer->objectId, 0, image, mask, alpha, width, height, extra);
    case OBJTYPE_ANIM:
        return SourcePictures(GetAnimLayerSource(), L, layer->objectId,
                              frame == -1 ? static_cast<vcImagePlacement*>(placement)->frame : frame, image, mask,
                              alpha, width, height, nullptr);
    case OBJTYPE_BGPICPART: {
        vcBGPic* b;
        // The caller receives the scaled bitmaps of the whole bgpic; the part's offset has to be
        // applied when they are read.
        if (vcErrorCode err = FindBGPicById(L, layer->objectId, &b, FIND_DEFERRED)) return err;
        return give(b->scaledBitMap, b->scaledMask, b->scaledAlpha, b->scaledWidth, b->scaledHeight);
    }
    case OBJTYPE_TEXTOBJECT:
        return GetTextLayerService()->getTextObjectImage(L, layer->objectId, image, mask, alpha, width, height);
    default: return ERR_WRONGUSAGE;
    }
}

}  // namespace

vcErrorCode GetLayerImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int useFilters,
                          int useTransition, int32_t frame, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha,
                          int32_t* width, int32_t* height, void** extra) {
    return LayerImageOf(L, layer, placement, useFilters, useTransition, frame, image, mask, alpha, width, height,
                        extra);
}

vcErrorCode GetShownLayerImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, vcShownImage* out) {
    return LayerImageOf(L, layer, placement, 1, 1, -1, &out->image, &out->mask, &out->alpha, &out->width,
                        &out->height, nullptr);
}

// Called by PrepareFilteredImage while the filtered copy is null and the layer has filters. It
// looks the picture up with filters off, which also keeps the lookup from calling back into here.
vcErrorCode MakeFilteredImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int useTransition) {
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    if (vcErrorCode err = GetLayerImage(L, layer, placement, 0, useTransition, -1, &image, &mask, &alpha, &w, &h,
                                        nullptr))
        return err;
    // The offsets stay 0 for a layer's own picture or a transition picture, which begin at the
    // part. A brush part at 32, 16 without a picture of its own is copied from 32, 16 of the brush
    // to 0, 0 of the copy, so later reads of the copy must not add the offsets again.
    int32_t sx = 0, sy = 0;
    // Not ReadsAtPartOffsets: the filtered copy is still null here, and a
    // part without a colour plane reads its mask and alpha at its offsets.
    if (!placement->image && image != placement->transitionImage && IsPartKind(layer->objectType)) {
        sx = static_cast<vcImagePlacement*>(placement)->sourceX;
        sy = static_cast<vcImagePlacement*>(placement)->sourceY;
    }
    if (int32_t err = CopyBitMapArea(image, mask, alpha, sx, sy, placement->screenWidth, placement->screenHeight, 0,
                                     0, nullptr, nullptr, &placement->filteredImage, &placement->filteredMask,
                                     &placement->filteredAlpha))
        return err;
    // Filters change the pixels in place, so they work on the copy; the source may belong to an
    // object other layers show too.
    ApplyLayerFilters(layer->filters, placement->filteredImage, placement->filteredMask, placement->filteredAlpha,
                      placement->screenWidth, placement->screenHeight, 0);
    return 0;
}

vcErrorCode SwapLayerPositions(vcState* L, int32_t posA, int32_t posB) {
    vcBGPic* target = GetBGPicState()->currentTarget;
    vcLayer* a = GetLayerByIndex(target, posA);
    vcLayer* b = GetLayerByIndex(target, posB);
    if (!a || !b) return ERR_LAYERRANGE;
    if (a == b) return 0;
    // With a in front: b takes a's place, then a takes b's old one.
    if (posA > posB) std::swap(a, b);
    // Taken before anything moves. With A, X, B the first relink gives B, A, X and the second puts
    // A at the end: B, X, A. For neighbours A, B, C the first gives B, A, C and the second leaves
    // A before C.
    vcLayer* afterB = b->next;
    RelinkLayer(b, a);
    RelinkLayer(a, afterB);
    target->layersChanged = 1;
    vcRect areaA, areaB;
    GetLayerArea(L, a, a->displayPlacement, &areaA.x, &areaA.y, &areaA.w, &areaA.h);
    GetLayerArea(L, b, b->displayPlacement, &areaB.x, &areaB.y, &areaB.w, &areaB.h);
    // A layer on screen changes its place among the layers between the two
    // even when the other one is off screen.
    const vcRect bounds{0, 0, target->width, target->height};
    const bool aShown = RectsOverlapWH(areaA, bounds), bShown = RectsOverlapWH(areaB, bounds);
    // The order has changed all the same; only the redraw is left out.
    if (!aShown && !bShown) return 0;
    vcRect area = aShown ? areaA : areaB;
    if (aShown && bShown) UnionRect(&area, areaB);
    RefreshDisplayRect(L, area.x, area.y, area.w, area.h);
    return 0;
}

int MoveLayerToPosition(vcLayer* layer, int32_t position) {
    vcBGPic* target = GetBGPicState()->currentTarget;
    const int current = GetLayerPosition(layer);
    // Also covers a layer that is not in the current target's list, which is left where it is and
    // reported as not moved.
    if (current < 1) return 0;
    const int count = CountLayers(target);
    if (position <= 0 || position > count) position = count;
    if (position == current) return 0;
    // Moving 2 to 4 among five layers links it before the fifth, and it ends as the fourth once
    // its old place closes up. Moving 4 to 2 links it before the second. At the front at->next is
    // null, which makes it the last. No refresh is asked for here.
    vcLayer* at = GetLayerByIndex(target, position);
    // Towards the front it goes after the layer now at the position,
    // towards the back before it.
    RelinkLayer(layer, position > current ? at->next : at);
    return 1;
}

int DisplayScalesLayers(const vcDisplay* d, const vcBGPic* target) {
    // One ratio other than 1 is enough, so 1.0 by 1.5 counts as scaled. Null arguments and a
    // display without a scale size give 0.
    return d && d->layerScale && d->scaleWidth && d->scaleHeight && target && d->bgpic == target &&
           (d->scaleRatioX != 1.0 || d->scaleRatioY != 1.0);
}
