#include "media/anim/anim_frame_set.h"

#include "media/anim/anim_list.h"
#include "display/bitmap/effects/copy_bitmap.h"
#include "platform/memory.h"

vcAnimFrameSet::~vcAnimFrameSet() {
    FreeAnimFrameArrays(decoder, bitmaps, masks, alphas, pending, n);
    FreeHostMem(delays);
}

vcErrorCode vcAnimFrameSet::Alloc(int32_t count, bool withDelays) {
    n = count;
    const size_t entries = size_t(count > 0 ? count : 1);
    bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
    masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
    alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
    pending = static_cast<uint32_t**>(AllocHostMem(sizeof(uint32_t*) * entries, 1));
    if (withDelays) delays = static_cast<int32_t*>(AllocHostMem(sizeof(int32_t) * entries, 0));
    return bitmaps && masks && alphas && pending && (delays || !withDelays) ? 0 : ERR_MEM;
}

void vcAnimFrameSet::Release() {
    bitmaps = masks = alphas = nullptr;
    pending = nullptr;
    delays = nullptr;
}

vcErrorCode vcAnimFrameSet::CopyFrame(int32_t k, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x,
                                      int32_t y, int32_t w, int32_t h) {
    if (!bitmap) return 0;
    return CopyBitMapArea(bitmap, mask, alpha, x, y, w, h, 0, 0, nullptr, nullptr, &bitmaps[k], &masks[k],
                          &alphas[k]);
}
