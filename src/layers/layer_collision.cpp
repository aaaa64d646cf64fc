#include "layers/layer_collision.h"

#include <algorithm>
#include <vector>

#include "display/bitmap/bitmap.h"
#include "display/bitmap/clip_region.h"

namespace {

// A locked plane and where display pixel (0, 0) falls in it.
struct vcPlaneTest {
    vcBitMapLock lock{};
    bool isMask = false;
    int64_t originX = 0, originY = 0;

    bool Set(int64_t x, int64_t y) const {
        x += originX, y += originY;
        if (x < 0 || y < 0 || x >= lock.width || y >= lock.height) return false;
        const auto* row = static_cast<const uint8_t*>(lock.pixels) + y * lock.rowLength;
        return isMask ? (row[x >> 3] & (0x80 >> (x & 7))) != 0 : row[x] != 0;
    }
};

}  // namespace

int TestImageCollision(int32_t x1, int32_t y1, int32_t w1, int32_t h1, vcBitMap* mask1, vcBitMap* alpha1,
                       int32_t sourceX1, int32_t sourceY1, int32_t x2, int32_t y2, int32_t w2, int32_t h2,
                       vcBitMap* mask2, vcBitMap* alpha2, int32_t sourceX2, int32_t sourceY2,
                       const vcClipRegion* clip1, const vcClipRegion* clip2) {
    const int64_t left = std::max<int64_t>(x1, x2), top = std::max<int64_t>(y1, y2);
    const int64_t right = std::min(int64_t(x1) + w1, int64_t(x2) + w2);
    const int64_t bottom = std::min(int64_t(y1) + h1, int64_t(y2) + h2);
    if (left >= right || top >= bottom) return 0;
    const bool clipShape1 = clip1 && clip1->shape, clipShape2 = clip2 && clip2->shape;
    if (!mask1 && !alpha1 && !mask2 && !alpha2 && !clipShape1 && !clipShape2) return 1;

    std::vector<vcPlaneTest> planes;
    bool locked = true;
    auto add = [&](vcBitMap* plane, bool isMask, int64_t originX, int64_t originY) {
        vcPlaneTest t;
        t.isMask = isMask;
        t.originX = originX;
        t.originY = originY;
        if (!LockBitMapPixels(plane, LOCKBITMAP_READ, &t.lock)) locked = false;
        else planes.push_back(t);
    };
    if (mask1 || alpha1) add(mask1 ? mask1 : alpha1, mask1 != nullptr, int64_t(sourceX1) - x1, int64_t(sourceY1) - y1);
    if (mask2 || alpha2) add(mask2 ? mask2 : alpha2, mask2 != nullptr, int64_t(sourceX2) - x2, int64_t(sourceY2) - y2);
    for (const vcClipRegion* clip : {clip1, clip2})
        if (clip && clip->shape) add(clip->shape, true, -int64_t(clip->x), -int64_t(clip->y));
    int hit = 0;
    // A plane that cannot be read hides nothing.
    for (int64_t y = top; locked && !hit && y < bottom; ++y)
        for (int64_t x = left; x < right; ++x)
            if (std::all_of(planes.begin(), planes.end(), [&](const vcPlaneTest& t) { return t.Set(x, y); })) {
                hit = 1;
                break;
            }
    for (vcPlaneTest& t : planes) UnlockBitMapPixels(&t.lock);
    return locked ? hit : 1;
}
