#include "scene/scene_services.h"

namespace {
vcSceneServices services;
vcImageSourceOps imageSources;
}  // namespace

vcSceneServices* GetSceneServices() { return &services; }

vcImageSourceOps* GetImageSourceOps() { return &imageSources; }

void ScenePresentBitMap(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                        int32_t width, int32_t height, uint32_t flags) {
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
