/*
 * Creates, selects and frees clip regions, which are either boxes or shapes copied from a brush's
 * mask. All regions live in one list, and a shape region owns its mask. Creation resolves the
 * position against the render target and cuts off what lies left of or above the origin. Selecting
 * a region stores a plain pointer in the target and sets the display's draw limits. A region that
 * layers still use is only marked deferred when it is freed, and goes once no layer uses it.
 */
#include "display/graphics/clip_regions.h"

#include <cstring>

#include "brush/object_images.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/graphics/graphics_library.h"
#include "scene/bgpic.h"
#include "scene/layer_lookup.h"
#include "scene/layer_objects.h"
#include "scene/scene_services.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/plane_blit.h"

namespace {

constexpr int32_t kTypeShape = 28;
constexpr int32_t kNone = -1;

// Shared by all shape regions; it only grows until FreeShapeMergeBuffer drops it.
vcShapeMergeBuffer shapeMergeBuffer;

vcObjectList* RegionList() { return &GetGraphicsLibState()->clipRegionList; }

void FreeRegionRecord(vcState* L, vcClipRegion* region) {
    if (region->shape) FreeMask(region->shape);
    FreeObjectDataEntries(L, region->dataList);
    FreeHostMem(region);
}

// The size of the current render target (the current display's while
// there is none).
void TargetSize(int32_t* width, int32_t* height) {
    const vcBGPic* target = GetBGPicState()->currentTarget;
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    *width = target ? target->width : d ? d->width : 0;
    *height = target ? target->height : d ? d->height : 0;
}

}  // namespace

vcShapeMergeBuffer* GetShapeMergeBuffer() { return &shapeMergeBuffer; }

vcErrorCode EnsureShapeMergeBuffer(int64_t bytes) {
    if (shapeMergeBuffer.bytes && shapeMergeBuffer.size >= bytes) return 0;
    if (bytes > INT32_MAX) return ERR_MEM;
    // The new block is allocated before the old one is freed, so a failure leaves the old buffer
    // usable. Its contents are not carried over.
    auto* grown = static_cast<uint8_t*>(AllocHostMem(size_t(bytes), 0));
    if (!grown) return ERR_MEM;
    FreeHostMem(shapeMergeBuffer.bytes);
    shapeMergeBuffer.bytes = grown;
    shapeMergeBuffer.size = bytes;
    return 0;
}

void FreeShapeMergeBuffer() {
    FreeHostMem(shapeMergeBuffer.bytes);
    // Resetting the record makes the next EnsureShapeMergeBuffer allocate afresh instead of
    // trusting a freed pointer.
    shapeMergeBuffer = vcShapeMergeBuffer{};
}

vcErrorCode FindClipRegion(vcObjectId id, vcClipRegion** out, uint32_t flags) {
    auto* r = static_cast<vcClipRegion*>(FindObjectInListIf(RegionList(), id, [&](vcObjectHeader* h) {
        // Deferred regions stay in the list but are hidden from lookups unless the caller passes
        // FINDCLIP_DEFERRED.
        return !static_cast<vcClipRegion*>(h)->deferred || (flags & FINDCLIP_DEFERRED);
    }));
    if (!r) return ObjectNotFound(id, ERR_FINDCLIPREGION);
    if ((flags & FINDCLIP_MODIFY) && r->locked) return ERR_LOCKEDOBJ;
    *out = r;
    return 0;
}

void DeleteClipRegion(vcState* L, vcClipRegion* region) {
    UnlinkObjectFromList(RegionList(), region);
    FreeRegionRecord(L, region);
}

vcErrorCode FreeClipRegionById(vcState* L, vcObjectId id, int report) {
    vcClipRegion* region = nullptr;
    // With report 0 a missing region is no error, which lets creation clear an id that may not be
    // in use.
    if (vcErrorCode err = FindClipRegion(id, &region, 0)) return report ? err : 0;
    ReleaseClipRegion(L, region, 1);
    if (IsObjectUsedByLayers(OBJTYPE_CLIPREGION, region)) {
        region->deferred = 1;
        // Gives up the number, so a new region can take it while the layers keep using this
        // record.
        SetListedObjectId(RegionList(), region, {0, region});
        return 0;
    }
    DeleteClipRegion(L, region);
    return 0;
}

void FreeLayerClipRegions(vcState* L) {
    for (vcObjectHeader* h = RegionList()->head; h;) {
        auto* r = static_cast<vcClipRegion*>(h);
        // Step on before the deletion, which frees the record that h pointed to.
        h = h->next;
        if (r->deferred && !IsObjectUsedByLayers(OBJTYPE_CLIPREGION, r)) DeleteClipRegion(L, r);
    }
}

void FreeAllClipRegions(vcState* L) {
    while (vcClipRegion* r = static_cast<vcClipRegion*>(RegionList()->head)) {
        ReleaseClipRegion(L, r, 0);
        // Must precede the deletion, or layers would keep pointers to a freed record.
        ForgetClipRegionInLayers(r);
        DeleteClipRegion(L, r);
    }
}

// Moves a rectangle with a negative position to the origin and shrinks it to match: x -10 with
// width 50 becomes x 0 with width 40, and the mask loses its first 10 columns. Without a mask only
// the numbers change. If the new mask can't be allocated, nothing has been altered. freeOld says
// whether the replaced mask belongs to the caller to free.
vcErrorCode CropMaskToOrigin(int32_t* x, int32_t* y, int32_t* width, int32_t* height, vcBitMap** mask,
                             int copyAlways, int freeOld) {
    const int32_t dx = *x < 0 ? -*x : 0, dy = *y < 0 ? -*y : 0;
    const int32_t w = *width - dx, h = *height - dy;
    if (*mask && (dx || dy || copyAlways)) {
        vcBitMap* cropped = AllocMask(nullptr, w, h, 1, nullptr, 0);
        if (!cropped) return ERR_ALLOCMASK;
        BltMaskBits(*mask, dx, dy, cropped, 0, 0, w, h, 2, nullptr, 0);
        if (freeOld) FreeMask(*mask);
        *mask = cropped;
    }
    *x += dx;
    *y += dy;
    *width = w;
    *height = h;
    return 0;
}

int CmdCreateClipRegion(vcState* L) {
    CheckArgCount(L, 5, 6, 0, 0);
    const vcObjectId id = CheckNewObjectId(L, 1);
    // An id that carries a pointer asks for an automatic id; there is no older region to replace
    // then.
    const bool automatic = id.pointer != nullptr;
    const int32_t type = ToInt32Saturated(CheckNumber(L, 2));
    if (!automatic) FreeClipRegionById(L, id, 0);
    int32_t x, y, width, height;
    vcBitMap* shape = nullptr;
    if (type == REGION_BOX) {
        CheckArgCount(L, 6, 6, 0, 0);
        x = ToInt32Saturated(CheckNumber(L, 3));
        y = ToInt32Saturated(CheckNumber(L, 4));
        width = ToInt32Saturated(CheckNumber(L, 5));
        height = ToInt32Saturated(CheckNumber(L, 6));
    } else if (type == kTypeShape) {
        vcObjectImage brush;
        if (vcErrorCode err = GetBrushImage(CheckObjectId(L, 3), &brush)) return err;
        if (!brush.mask) return ERR_NOMASKBRUSH;
        x = ToInt32Saturated(CheckNumber(L, 4));
        y = ToInt32Saturated(CheckNumber(L, 5));
        width = brush.width;
        height = brush.height;
        shape = brush.mask;
    } else {
        return ERR_WRONGUSAGE;
    }
    int32_t targetW, targetH;
    TargetSize(&targetW, &targetH);
    x = ResolveSpecialX(x, width, targetW, 0.0);
    y = ResolveSpecialY(y, height, targetH, 0.0);
    // Refuses a region wholly left of or above the origin: x -10 with width 10 would leave nothing
    // after the crop. The sum is 64-bit so that it can't overflow.
    if (int64_t(x) + width <= 0 || int64_t(y) + height <= 0) return ERR_WRONGUSAGE;
    // The region owns its own copy of the brush's mask.
    if (vcErrorCode err = CropMaskToOrigin(&x, &y, &width, &height, &shape, 1, 0)) return err;
    // Only shape regions need the merge buffer, so it is made with the first one. From here on the
    // mask is our own copy and has to be freed on each failure.
    if (shape && !shapeMergeBuffer.bytes && EnsureShapeMergeBuffer(SHAPEMERGE_INITIAL_BYTES)) {
        FreeMask(shape);
        return ERR_MEM;
    }
    auto* region = static_cast<vcClipRegion*>(AllocHostMem(sizeof(vcClipRegion), 1));
    if (!region) {
        if (shape) FreeMask(shape);
        return ERR_MEM;
    }
    SetObjectHeaderId(region, OBJTYPE_CLIPREGION, automatic ? 0 : id.number, automatic ? 1 : 0);
    region->x = x;
    region->y = y;
    region->width = width;
    region->height = height;
    region->shape = shape;
    // Stored once with the region; a box has no mask and keeps 0.
    region->shapeRowBytes = shape ? int32_t(QueryBitMapAttr(shape, BITMAPATTR_MASKROWBYTES)) : 0;
    AppendObjectToList(RegionList(), region);
    return PushNewObjectId(L, region);
}

int CmdSetClipRegion(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (d && (d->outputKind == OUTPUTKIND_MASK || d->outputKind == OUTPUTKIND_ALPHA)) return ERR_WRONGUSAGE;
    const vcObjectId id = CheckObjectId(L, 1);
    vcBGPic* target = GetBGPicState()->currentTarget;
    int32_t targetW, targetH;
    TargetSize(&targetW, &targetH);
    // A plain 0 or -1 turns clipping off and resets the draw limits to the target's width.
    if ((id.number == kNone || id.number == 0) && !id.pointer) {
        if (target) target->clipRegion = nullptr;
        if (d) ResetDrawLimits(d->drawLimits, targetW);
        return 0;
    }
    vcClipRegion* region = nullptr;
    if (vcErrorCode err = FindClipRegion(id, &region, 0)) return err;
    // Only the right and bottom edges are tested, because creation has already moved the region to
    // 0 or beyond. On a target 640 wide, x 600 with width 100 ends at 700 and is refused.
    if (int64_t(region->x) + region->width > targetW || int64_t(region->y) + region->height > targetH)
        return ERR_WRONGCLIPREG;
    if (target) target->clipRegion = region;
    if (d) {
        // The last value is the rightmost column inside the region: x 20 with width 100 gives 20,
        // 0, 20, 119.
        const int32_t limits[4] = {region->x, 0, region->x, region->x + region->width - 1};
        std::memcpy(d->drawLimits, limits, sizeof limits);
    }
    return 0;
}

int CmdFreeClipRegion(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FreeClipRegionById(L, CheckObjectId(L, 1), 1);
}

namespace {
// Layers let go of the clip regions they kept.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->freeLayerClipRegions = FreeLayerClipRegions, true);
}  // namespace
