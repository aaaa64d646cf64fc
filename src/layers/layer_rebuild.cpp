/*
 * Replaces a layer by a newly rendered one in the same position and carries over its look,
 * filters, shown id and name. RebuildLayerInPlace saves the old layer's values, points the global
 * display and target state at the layer's picture, renders the object, finds the new layer through
 * its neighbour and puts the global state back. After a successful call the old layer pointer is
 * stale, and callers go on with the updated field.
 */
#include "layers/layer_rebuild.h"

#include <cstring>

#include "brush/display_object.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_layers.h"
#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "layers/layer_transform.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_grid.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/layer_order.h"
#include "scene/scene_services.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "text/text_layers.h"

void CopyLayerLook(vcLayer* dst, const vcLayer* src) {
    dst->shadow = src->shadow;
    dst->shadowFade = src->shadowFade;
    dst->hidden = src->hidden;
    dst->transparency = src->transparency;
    dst->border = src->border;
    dst->borderFade = src->borderFade;
    dst->realtime = src->realtime;
    // Runs after the fields are set, so it works from the copied values and not the former ones.
    NoteLayerGeometry(dst);
}

void CopyLayerStyle(vcLayer* dst, const vcLayer* src) {
    std::memcpy(dst->filters, src->filters, sizeof dst->filters);
    CopyLayerLook(dst, src);
}

vcErrorCode RebuildLayerInPlace(vcState* L, vcDisplay* display, vcLayer** layerField, vcBitMap* image) {
    vcLayer* old = *layerField;
    vcBGPic* bgpic = FindBGPicOfLayer(old);
    // Only a video layer takes the picture on.
    if (image && (!bgpic || old->objectType != OBJTYPE_VIDEO)) {
        FreeColorBitMap(image);
        image = nullptr;
    }
    // Nothing global has been changed yet, so this exit needs no restoring.
    if (!bgpic) return ERR_WRONGUSAGE;

    vcDisplayListState* displays = GetDisplayListState();
    vcBGPicState* bgpics = GetBGPicState();
    vcDisplay* const savedDisplay = displays->currentDisplay;
    vcBGPic* const savedTarget = bgpics->currentTarget;
    const uint32_t savedKind = display->outputKind;
    const uint32_t savedLayersOn = display->layersOn;
    // Rendering goes by the current display and target, so both are switched for the call. These
    // four values are put back at the end, on failure too.
    displays->currentDisplay = display;
    display->outputKind = OUTPUTKIND_DISPLAY;
    display->layersOn = 1;
    bgpics->currentTarget = bgpic;

    vcLayer style = *old;  // only its values are read afterwards
    style.indexing = vcLayerIndexing{};
    // Taken before rendering, because the old layer cannot be asked for its neighbour once it is
    // replaced.
    vcLayer* const prev = old->prev;
    const int32_t position = LayerRank(old);
    // A copy, since the renderer gets it by pointer while the layer holding the original is being
    // replaced.
    vcDisplayTransform transform = old->transform;
    char* name = old->name ? CopyHostText(old->name, std::strlen(old->name)) : nullptr;
    const uint32_t flags = LAYERADD_REPLACE | LAYERADD_KEEPPOSITION | LAYERADD_KEEPFILTERS |
                           (old->hidden ? uint32_t(LAYERADD_HIDDEN) : 0u);
    vcErrorCode err = old->name && !name ? ERR_MEM : 0;
    if (err) {
        if (image) FreeColorBitMap(image);
    } else {
        // The video route consumes the picture on every path.
        err = RenderLayerObject(L, old, position, image, old->basePlacement, nullptr, &transform, flags);
    }
    if (!err) {
        // A layer without a predecessor was the first, so its replacement is the new head.
        vcLayer* made = prev ? prev->next : bgpic->layers.head;
        CopyLayerStyle(made, &style);
        made->shownId = style.shownId;
        SetLayerNameText(made, name);
        // The layer holds the name now; clearing the pointer keeps the free below from releasing
        // it.
        name = nullptr;
        if (display->bgpic == bgpic && !QueryAsyncDrawBusy()) RefreshLayer(L, made, 1);
        *layerField = made;
    }
    FreeHostMem(name);
    displays->currentDisplay = savedDisplay;
    display->outputKind = savedKind;
    display->layersOn = savedLayersOn;
    bgpics->currentTarget = savedTarget;
    return err;
}

// Video frames rebuild their layer through the scene.
[[maybe_unused]] const bool kLayerRebuild = (GetLayerOperations()->rebuildInPlace = RebuildLayerInPlace, true);
