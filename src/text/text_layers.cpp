/*
 * Fills the scene's table of text callbacks, so that the scene reaches text objects, text records
 * and vector paths through function pointers. Callbacks that serve several kinds of layer pick the
 * path or the text code by object type. The table is copied into place during static
 * initialisation and can be copied again by InstallTextLayerSource.
 */
#include "text/text_layers.h"

#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/vector/path_layers.h"

namespace {

// Lends the object's own bitmaps, without copying; on an error the outputs are left untouched.
vcErrorCode TextObjectImage(vcState* L, vcObjectId id, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha,
                            int32_t* width, int32_t* height) {
    vcTextObject* o = nullptr;
    if (vcErrorCode err = FindTextObjectById(L, id, &o, FIND_DEFERRED)) return err;
    *image = o->bitmap;
    *mask = o->mask;
    *alpha = o->alpha;
    *width = o->width;
    *height = o->height;
    return 0;
}

vcErrorCode RenderBorder(vcState* L, vcLayer* layer, vcLayerPlacement* p, uint32_t color, int32_t size, int32_t* x,
                         int32_t* y, int32_t* w, int32_t* h, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha) {
    if (layer->objectType == OBJTYPE_VECTORPATH)
        return RenderPathLayerBorder(L, layer, p, color, size, x, y, w, h, image, mask, alpha);
    return RenderTextLayerToBitMaps(L, layer, p, color, size, x, y, w, h, image, mask, alpha);
}

// The type has to match the placement's real class, since it alone decides the cast. Other types
// are left alone.
void FreePlacementData(vcState*, int32_t type, vcLayerPlacement* placement) {
    if (type == OBJTYPE_VECTORPATH) FreePathPlacementData(placement);
    if (type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT) FreeTextRecordContents(static_cast<vcTextRecord*>(placement));
}

vcLayerPlacement* CopyTextRecord(const vcLayerPlacement* record) {
    return CopyTextRecordBlock(static_cast<const vcTextRecord*>(record));
}

// Entries are matched by position, so their order must follow the struct's fields. Being
// constexpr, the table is ready before dynamic initialisers such as kRegistered run.
constexpr vcTextLayerService kService = {TextObjectImage,   RenderTextLayerObject, RenderBorder,
                                         FreePlacementData, CopyTextRecord,        CopyPathPlacement,
                                         IsPathOutlineOfColor, FreeDeferredTextObjects};
}  // namespace

void InstallTextLayerSource() { *GetTextLayerService() = kService; }

namespace {
// Installed before main too, wherever this code is linked in.
[[maybe_unused]] const bool kRegistered = (InstallTextLayerSource(), true);
}  // namespace

const vcTextLayerService& DefaultTextLayerService() { return kService; }
