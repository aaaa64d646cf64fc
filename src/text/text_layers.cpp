#include "text/text_layers.h"

#include "layers/layer_list.h"
#include "platform/memory.h"
#include "text/text_object_find.h"
#include "text/vector/path_layers.h"

namespace {

vcErrorCode TextObjectImage(vcState* L, vcObjectId id, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha,
                            int32_t* width, int32_t* height) {
    vcTextObjectImage found{};
    if (vcErrorCode err = FindTextObjectById(L, id, &found)) return err;
    *image = found.bitmap;
    *mask = found.mask;
    *alpha = found.alpha;
    *width = found.width;
    *height = found.height;
    return 0;
}

vcErrorCode RenderLayer(vcState*, vcLayer*, vcLayerPlacement*, int32_t, vcDisplayTransform*, uint32_t) {
    return ERR_UNSUPPORTEDFEAT;
}

vcErrorCode RenderBorder(vcState* L, vcLayer* layer, vcLayerPlacement* p, uint32_t color, int32_t size, int32_t* x,
                         int32_t* y, int32_t* w, int32_t* h, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha) {
    if (layer->objectType == OBJTYPE_VECTORPATH)
        return RenderPathLayerBorder(L, layer, p, color, size, x, y, w, h, image, mask, alpha);
    return ERR_UNSUPPORTEDFEAT;
}

void FreePlacementData(vcState*, int32_t type, vcLayerPlacement* placement) {
    if (type == OBJTYPE_VECTORPATH) FreePathPlacementData(placement);
}

// Until the text and path engines keep records of their own, a record is
// the placement head alone.
vcLayerPlacement* CopyRecord(const vcLayerPlacement* record) {
    auto* p = static_cast<vcLayerPlacement*>(AllocHostMem(sizeof(vcLayerPlacement), 1));
    if (!p) return nullptr;
    p->x = record->x;
    p->y = record->y;
    p->width = record->width;
    p->height = record->height;
    p->screenX = record->screenX;
    p->screenY = record->screenY;
    p->originX = record->originX;
    p->originY = record->originY;
    p->screenWidth = record->screenWidth;
    p->screenHeight = record->screenHeight;
    return p;
}

void FreeDeferredTextObjects(vcState*) {}

constexpr vcTextLayerService kLeast = {TextObjectImage, RenderLayer,       RenderBorder,         FreePlacementData,
                                       CopyRecord,      CopyPathPlacement, IsPathOutlineOfColor, FreeDeferredTextObjects};
vcTextLayerService service = kLeast;

}  // namespace

vcTextLayerService* GetTextLayerService() { return &service; }

const vcTextLayerService& DefaultTextLayerService() { return kLeast; }
