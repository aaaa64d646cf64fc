/*
 * Holds three tables of function pointers through which scene code reaches operations implemented
 * elsewhere. The getters hand out the tables themselves, so whatever is written through them takes
 * effect for the next call. The wrappers below look up their entry on each call and forward the
 * arguments unchanged, with a fallback for an entry that is null.
 */
#include "scene/scene_services.h"

namespace {
vcSceneServices services;
vcImageSourceOps imageSources;
vcLayerOperations layerOperations;
}  // namespace

vcSceneServices* GetSceneServices() { return &services; }

// No wrapper here covers this table, so its users call the entries directly and get no null check
// from this code.
vcImageSourceOps* GetImageSourceOps() { return &imageSources; }

vcLayerOperations* GetLayerOperations() { return &layerOperations; }

void RelocateSceneLayer(vcState* L, vcLayer* layer, int32_t* unionRect, int32_t x, int32_t y, int noRefresh,
                        uint32_t flags, vcRectList* rectList) {
    // Without an entry nothing happens and the caller is not told; unionRect and rectList are then
    // left as they were.
    if (layerOperations.relocate) layerOperations.relocate(L, layer, unionRect, x, y, noRefresh, flags, rectList);
}

vcErrorCode SetSceneLayerPosAndFrame(vcState* L, vcLayer* layer, int32_t x, int32_t y, int32_t frame, int noRedraw) {
    // ERR_WRONGUSAGE reports the absent entry, so the caller can tell that the layer was not
    // changed.
    return layerOperations.setPosAndFrame ? layerOperations.setPosAndFrame(L, layer, x, y, frame, noRedraw)
                                          : ERR_WRONGUSAGE;
}

vcErrorCode RebuildSceneLayers(vcState* L, vcDisplay* display, vcBGPic* bgpic) {
    return layerOperations.rebuildDisplayLayers ? layerOperations.rebuildDisplayLayers(L, display, bgpic)
                                                : ERR_WRONGUSAGE;
}

int HitTestSceneLayer(vcState* L, vcLayer* layer, int32_t x, int32_t y, int exact) {
    // The fallback is 0 rather than an error code, because callers read the result as hit or no
    // hit.
    return layerOperations.hitTestPoint ? layerOperations.hitTestPoint(L, layer, x, y, exact) : 0;
}

int GetSceneLayerAttribute(vcState* L, vcBGPic* bgpic, vcLayer* layer, int position, int32_t attribute) {
    // The fallback error shares the plain int result with whatever the entry returns.
    return layerOperations.attribute ? layerOperations.attribute(L, bgpic, layer, position, attribute)
                                     : ERR_WRONGUSAGE;
}

vcErrorCode SetSceneBGPicBitMaps(vcState* L, vcDisplay* display, vcBGPic* bgpic, int reinitBuffers) {
    return layerOperations.setBGPicBitMaps ? layerOperations.setBGPicBitMaps(L, display, bgpic, reinitBuffers)
                                           : ERR_WRONGUSAGE;
}

// The layer goes in by the address of the caller's pointer, which lets the entry replace it; use
// that pointer afterwards, not an older copy.
vcErrorCode RebuildSceneLayerInPlace(vcState* L, vcDisplay* display, vcLayer** layer, vcBitMap* image) {
    return layerOperations.rebuildInPlace ? layerOperations.rebuildInPlace(L, display, layer, image)
                                          : ERR_WRONGUSAGE;
}

void ScenePresentBitMap(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                        int32_t width, int32_t height, uint32_t flags) {
    // With no presenter set the call draws nothing and reports nothing.
    if (services.presentBitMap) services.presentBitMap(bitmap, srcX, srcY, display, dstX, dstY, width, height, flags);
}

void SceneSafeBlt(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                  int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, uint32_t flags,
                  vcBitMap* mask, vcBitMap* alpha, const vcClipRegion* clipRegion,
                  const vcHardwareBlitInfo* transform) {
    if (services.safeBlt)
        services.safeBlt(L, src, srcX, srcY, dst, dstX, dstY, w, h, srcW, srcH, dstW, dstH, flags, mask, alpha,
                         clipRegion, transform);
}
