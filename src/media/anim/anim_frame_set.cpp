/*
 * Keeps the frame arrays of an anim in step while it is being made. Alloc or Grow provides the
 * entries, CopyFrame fills them one at a time, and Release gives the arrays away; without Release
 * the destructor frees them along with n entries.
 */
#include "media/anim/anim_frame_set.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "media/anim/anim_list.h"
#include "surface/effects/copy_bitmap.h"

vcAnimFrameSet::~vcAnimFrameSet() {
    FreeAnimFrameArrays(decoder, bitmaps, masks, alphas, pending, n);
    FreeHostMem(delays);
}

vcErrorCode vcAnimFrameSet::Alloc(int32_t count, bool withDelays) {
    n = count;
    // An anim with no frames still gets one entry, so a null array can mean just a failed
    // allocation.
    const size_t entries = size_t(count > 0 ? count : 1);
    capacity = int32_t(entries);
    bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
    masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
    alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
    pending = static_cast<uint32_t**>(AllocHostMem(sizeof(uint32_t*) * entries, 1));
    if (withDelays) delays = static_cast<int32_t*>(AllocHostMem(sizeof(int32_t) * entries, 0));
    return bitmaps && masks && alphas && pending && (delays || !withDelays) ? 0 : ERR_MEM;
}

namespace {

// A copy of the first `used` entries in a zeroed array of `entries`.
template <typename T>
bool GrowArray(T*& array, size_t used, size_t entries) {
    auto* grown = static_cast<T*>(AllocHostMem(sizeof(T) * entries, 1));
    // The old array is untouched on failure and still belongs to the set.
    if (!grown) return false;
    if (array) std::memcpy(grown, array, sizeof(T) * used);
    FreeHostMem(array);
    array = grown;
    return true;
}

}  // namespace

vcErrorCode vcAnimFrameSet::Grow(int32_t count) {
    if (count > capacity) {
        // Doubling keeps repeated growth cheap: capacity 4 with count 5 gives 8, with count 20
        // gives 20. It is done in 64 bits because twice a large capacity overflows int32_t.
        const int64_t doubled = int64_t(capacity) * 2;
        const size_t entries = size_t(doubled > count ? (doubled < INT32_MAX ? doubled : INT32_MAX) : count);
        const size_t used = size_t(capacity);
        if (!GrowArray(bitmaps, used, entries) || !GrowArray(masks, used, entries) ||
            !GrowArray(alphas, used, entries) || !GrowArray(pending, used, entries))
            return ERR_MEM;
        // Raised after all four arrays have grown. If one fails, those already grown are merely
        // longer than capacity says.
        capacity = int32_t(entries);
    }
    n = count;
    return 0;
}

void vcAnimFrameSet::Release() {
    bitmaps = masks = alphas = nullptr;
    pending = nullptr;
    delays = nullptr;
    capacity = 0;
}

vcErrorCode vcAnimFrameSet::CopyFrame(int32_t k, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x,
                                      int32_t y, int32_t w, int32_t h) {
    // Entry k keeps its nulls, and a mask or alpha without a bitmap is ignored.
    if (!bitmap) return 0;
    return CopyBitMapArea(bitmap, mask, alpha, x, y, w, h, 0, 0, nullptr, nullptr, &bitmaps[k], &masks[k],
                          &alphas[k]);
}
