#include "text/text_layers.h"

#include "layers/layer_list.h"
#include "platform/memory.h"
#include "text/text_object_find.h"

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

vcErrorCode RenderBorder(vcState*, vcLayer*, vcLayerPlacement*, uint32_t, int32_t, int32_t*, int32_t*, int32_t*,
                         int32_t*, vcBitMap**, vcBitMap**, vcBitMap**) {
    return ERR_UNSUPPORTEDFEAT;
}

void FreePlacementData(vcState*, int32_t, vcLayerPlacement*) {}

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

int IsOutlineOfColor(const vcLayer*, uint32_t) { return 0; }

void FreeDeferredTextObjects(vcState*) {}

constexpr vcTextLayerService kLeast = {TextObjectImage, RenderLayer,     RenderBorder,     FreePlacementData,
                                       CopyRecord,      CopyRecord,      IsOutlineOfColor, FreeDeferredTextObjects};
vcTextLayerService service = kLeast;

}  // namespace

vcTextLayerService* GetTextLayerService() { return &service; }

const vcTextLayerService& DefaultTextLayerService() { return kLeast; }
