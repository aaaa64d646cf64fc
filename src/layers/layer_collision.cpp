#include "layers/layer_collision.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "brush/brush.h"
#include "brush/sprite/screen_sprites.h"
#include "brush/sprite/sprite.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/display_commands.h"
#include "layers/layer_command_guard.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/screen_entry.h"
#include "surface/bitmap.h"
#include "surface/clip_region.h"
#include "surface/display.h"

namespace {

// A locked plane: a mask (one bit a pixel, most significant first) or an
// alpha channel, and where display pixel (0, 0) falls in it.
struct vcPlaneTest {
    vcBitMapLock lock{};
    bool isMask = false;
    int64_t originX = 0, originY = 0;
};

// Sixteen bytes at once, for the compiler's vector registers.
using vcWide = uint64_t __attribute__((vector_size(16)));
vcWide Load128(const uint8_t* p) {
    vcWide v;
    std::memcpy(&v, p, 16);
    return v;
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The plane's bits for display pixels left .. left + span - 1 of the row,
// packed most significant bit first from the first byte: straight from the
// mask row when it starts at a byte, else built in scratch.
const uint8_t* RowBits(const vcPlaneTest& t, int64_t y, int64_t left, int64_t span, uint8_t* scratch) {
    const auto* row = static_cast<const uint8_t*>(t.lock.pixels) + (y + t.originY) * t.lock.rowLength;
    const int64_t first = left + t.originX;
    const int64_t bytes = (span + 7) >> 3;
    if (t.isMask) {
        const int shift = int(first & 7);
        const uint8_t* src = row + (first >> 3);
        if (shift == 0) return src;
        // Each byte takes its high bits from one source byte and its low
        // bits from the next; the last source byte may lie past the span.
        const int64_t lastByte = (first + span - 1) >> 3;
        for (int64_t i = 0; i < bytes; ++i) {
            const uint8_t hi = src[i];
            const uint8_t lo = (first >> 3) + i + 1 <= lastByte ? src[i + 1] : 0;
            scratch[i] = uint8_t((hi << shift) | (lo >> (8 - shift)));
        }
        return scratch;
    }
    const uint8_t* src = row + first;
    std::memset(scratch, 0, size_t(bytes));
    for (int64_t i = 0; i < span; ++i)
        if (src[i]) scratch[i >> 3] |= uint8_t(0x80 >> (i & 7));
    return scratch;
}

// 1 when a bit is set in both masks over `height` rows of `span` bits
// (from the first bit of each row pointer on): sixteen bytes at a time, the
// result looked at every few rows.
int AnyInTwoMasks(const uint8_t* a, int64_t strideA, const uint8_t* b, int64_t strideB, int64_t height,
                  int64_t span) {
    const int64_t full = span >> 3, blocks = full >> 4;
    // Rows that follow each other without a gap in both planes are one
    // run, looked at every kilobyte.
    if (!(span & 7) && strideA == full && strideB == full) {
        const int64_t bytes = full * height, runBlocks = bytes >> 4;
        vcWide wide = {0, 0};
        for (int64_t start = 0; start < runBlocks; start += 64) {
            const int64_t end = std::min(runBlocks, start + 64);
            int64_t v = start;
            for (; v + 1 < end; v += 2)
                wide |= (Load128(a + 16 * v) & Load128(b + 16 * v)) |
                        (Load128(a + 16 * v + 16) & Load128(b + 16 * v + 16));
            if (v < end) wide |= Load128(a + 16 * v) & Load128(b + 16 * v);
            if (wide[0] | wide[1]) return 1;
        }
        uint8_t any = 0;
        for (int64_t i = runBlocks * 16; i < bytes; ++i) any |= uint8_t(a[i] & b[i]);
        return any != 0;
    }
    const auto tailMask = uint8_t(0xFF00 >> (span & 7));
    vcWide wide = {0, 0};
    uint64_t any = 0;
    for (int64_t y = 0; y < height; ++y, a += strideA, b += strideB) {
        int64_t v = 0;
        for (; v + 1 < blocks; v += 2)
            wide |= (Load128(a + 16 * v) & Load128(b + 16 * v)) | (Load128(a + 16 * v + 16) & Load128(b + 16 * v + 16));
        if (v < blocks) wide |= Load128(a + 16 * v) & Load128(b + 16 * v);
        for (int64_t i = blocks * 16; i < full; ++i) any |= uint64_t(a[i] & b[i]);
        if (tailMask) any |= uint64_t(a[full] & b[full] & tailMask);
        if ((y & 15) == 15 && (any | wide[0] | wide[1])) return 1;
    }
    return (any | wide[0] | wide[1]) != 0;
}

// The same for one to four masks.
int AnyInMasks(const uint8_t* rows[4], const int64_t strides[4], int count, int64_t height, int64_t span) {
    const int64_t full = span >> 3;
    const auto tailMask = uint8_t(0xFF00 >> (span & 7));
    for (int64_t y = 0; y < height; ++y) {
        uint8_t any = 0;
        for (int64_t i = 0; i < full; ++i) {
            uint8_t v = 0xFF;
            for (int p = 0; p < count; ++p) v &= rows[p][i];
            any |= v;
        }
        if (tailMask) {
            uint8_t v = tailMask;
            for (int p = 0; p < count; ++p) v &= rows[p][full];
            any |= v;
        }
        if (any) return 1;
        for (int p = 0; p < count; ++p) rows[p] += strides[p];
    }
    return 0;
}

}  // namespace

int TestImageCollision(int32_t x1, int32_t y1, int32_t w1, int32_t h1, vcBitMap* mask1, vcBitMap* alpha1,
                       int32_t sourceX1, int32_t sourceY1, int32_t x2, int32_t y2, int32_t w2, int32_t h2,
                       vcBitMap* mask2, vcBitMap* alpha2, int32_t sourceX2, int32_t sourceY2,
                       const vcClipRegion* clip1, const vcClipRegion* clip2) {
    int64_t left = std::max<int64_t>(x1, x2), top = std::max<int64_t>(y1, y2);
    int64_t right = std::min(int64_t(x1) + w1, int64_t(x2) + w2);
    int64_t bottom = std::min(int64_t(y1) + h1, int64_t(y2) + h2);
    if (left >= right || top >= bottom) return 0;
    const bool clipShape1 = clip1 && clip1->shape, clipShape2 = clip2 && clip2->shape;
    if (!mask1 && !alpha1 && !mask2 && !alpha2 && !clipShape1 && !clipShape2) return 1;

    vcPlaneTest planes[4];
    int count = 0;
    bool locked = true;
    auto add = [&](vcBitMap* plane, bool isMask, int64_t originX, int64_t originY) {
        vcPlaneTest& t = planes[count];
        t.isMask = isMask;
        t.originX = originX;
        t.originY = originY;
        if (!LockBitMapPixels(plane, LOCKBITMAP_READ, &t.lock)) locked = false;
        else ++count;
    };
    if (mask1 || alpha1) add(mask1 ? mask1 : alpha1, mask1 != nullptr, int64_t(sourceX1) - x1, int64_t(sourceY1) - y1);
    if (mask2 || alpha2) add(mask2 ? mask2 : alpha2, mask2 != nullptr, int64_t(sourceX2) - x2, int64_t(sourceY2) - y2);
    for (const vcClipRegion* clip : {clip1, clip2})
        if (clip && clip->shape) add(clip->shape, true, -int64_t(clip->x), -int64_t(clip->y));
    auto unlock = [&] {
        for (int i = 0; i < count; ++i) UnlockBitMapPixels(&planes[i].lock);
    };
    // A plane that cannot be read hides nothing.
    if (!locked) {
        unlock();
        return 1;
    }
    // Outside a plane nothing is set: the scan keeps to where every plane
    // has pixels.
    for (int i = 0; i < count; ++i) {
        const vcPlaneTest& t = planes[i];
        left = std::max(left, -t.originX);
        top = std::max(top, -t.originY);
        right = std::min(right, t.lock.width - t.originX);
        bottom = std::min(bottom, t.lock.height - t.originY);
    }
    int hit = 0;
    bool aligned = true;
    for (int i = 0; i < count; ++i) aligned = aligned && planes[i].isMask && ((left + planes[i].originX) & 7) == 0;
    if (left < right && top < bottom && aligned) {
        // Masks that all start at a byte: their rows ANDed in place.
        const int64_t span = right - left;
        const uint8_t* rows[4];
        int64_t strides[4];
        for (int i = 0; i < count; ++i) {
            strides[i] = planes[i].lock.rowLength;
            rows[i] = static_cast<const uint8_t*>(planes[i].lock.pixels) + (top + planes[i].originY) * strides[i] +
                      ((left + planes[i].originX) >> 3);
        }
        hit = count == 2 ? AnyInTwoMasks(rows[0], strides[0], rows[1], strides[1], bottom - top, span)
                         : AnyInMasks(rows, strides, count, bottom - top, span);
    } else if (left < right && top < bottom) {
        const int64_t span = right - left, bytes = (span + 7) >> 3;
        // Scratch rows, padded so that whole words can be read at the end.
        std::vector<uint8_t> scratch(size_t(count) * size_t(bytes + 8), 0);
        const uint8_t* rows[4];
        const int64_t words = bytes >> 3;
        const int tailBits = int(span - (words << 6));
        for (int64_t y = top; !hit && y < bottom; ++y) {
            for (int i = 0; i < count; ++i)
                rows[i] = RowBits(planes[i], y, left, span, scratch.data() + size_t(i) * size_t(bytes + 8));
            for (int64_t w = 0; w < words && !hit; ++w) {
                uint64_t v = ~uint64_t(0);
                for (int i = 0; i < count; ++i) v &= Load64(rows[i] + (w << 3));
                hit = v != 0;
            }
            // The last bits, byte by byte, cut to the span.
            for (int64_t b = words << 3, bit = 0; !hit && bit < tailBits; ++b, bit += 8) {
                uint8_t v = 0xFF;
                if (tailBits - bit < 8) v = uint8_t(0xFF << (8 - (tailBits - bit)));
                for (int i = 0; i < count; ++i) v &= rows[i][b];
                hit = v != 0;
            }
        }
    }
    unlock();
    return hit;
}

namespace {

// One side of a collision test: a rectangle on the display and the planes
// that say which of its pixels are set.
struct vcCollider {
    int32_t x = 0, y = 0, width = 0, height = 0;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    int32_t sourceX = 0, sourceY = 0;
    const vcClipRegion* clip = nullptr;
};

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

vcCollider BoxArgs(vcState* L, int index) {
    vcCollider c;
    c.x = IntArg(L, index);
    c.y = IntArg(L, index + 1);
    c.width = IntArg(L, index + 2);
    c.height = IntArg(L, index + 3);
    return c;
}

vcErrorCode BrushArgs(vcState* L, int index, vcCollider* c) {
    vcBrush* brush;
    if (vcErrorCode err = FindBrushById(L, CheckObjectId(L, index), &brush, FIND_HARDWARE)) return err;
    c->x = IntArg(L, index + 1);
    c->y = IntArg(L, index + 2);
    c->width = brush->width;
    c->height = brush->height;
    c->mask = brush->mask;
    c->alpha = brush->alpha;
    return 0;
}

vcErrorCode SpriteArg(vcState* L, int index, vcCollider* c) {
    vcScreenEntry* entry;
    if (vcErrorCode err = FindSpriteOnScreen(CheckObjectId(L, index), &entry, nullptr)) return err;
    c->x = entry->x;
    c->y = entry->y;
    c->width = entry->width;
    c->height = entry->height;
    GetSpriteFrame(static_cast<const vcSprite*>(entry->sprite), entry->frame - 1, nullptr, &c->mask, &c->alpha);
    return 0;
}

// A layer as last drawn: the screen rectangle of its placement (cut to its
// clip region, whose shape then takes part) and its picture's planes.
vcErrorCode LayerCollider(vcState* L, vcLayer* layer, vcCollider* c) {
    vcLayerPlacement* p = layer->displayPlacement;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    if (vcErrorCode err = GetLayerImage(L, layer, p, 1, 1, -1, &image, &mask, &alpha, &w, &h, nullptr)) return err;
    c->x = p->screenX;
    c->y = p->screenY;
    c->width = p->screenWidth;
    c->height = p->screenHeight;
    c->mask = mask;
    c->alpha = alpha;
    if (ReadsAtPartOffsets(layer, p, image)) {
        c->sourceX = static_cast<vcImagePlacement*>(p)->sourceX;
        c->sourceY = static_cast<vcImagePlacement*>(p)->sourceY;
    }
    if (const vcClipRegion* clip = p->clipRegion) {
        vcRect r = IntersectRects({c->x, c->y, c->width, c->height}, {clip->x, clip->y, clip->width, clip->height});
        c->sourceX += r.x - c->x;
        c->sourceY += r.y - c->y;
        c->x = r.x;
        c->y = r.y;
        c->width = r.w;
        c->height = r.h;
        c->clip = clip;
    }
    return 0;
}

vcErrorCode LayerArg(vcState* L, int index, vcBGPic* target, vcCollider* c) {
    vcLayer* layer;
    if (vcErrorCode err = GetLayerCommandArgument(L, index, target, &layer, nullptr)) return err;
    return LayerCollider(L, layer, c);
}

int Collide(const vcCollider& a, const vcCollider& b) {
    return TestImageCollision(a.x, a.y, a.width, a.height, a.mask, a.alpha, a.sourceX, a.sourceY, b.x, b.y, b.width,
                              b.height, b.mask, b.alpha, b.sourceX, b.sourceY, a.clip, b.clip);
}

vcErrorCode LayerTarget(vcDisplay** display, vcBGPic** target) {
    if (vcErrorCode err = GetCurrentDisplay(display)) return err;
    *target = GetCurrentLayerTarget();
    return *target ? 0 : ERR_NOLAYERS;
}

}  // namespace

vcErrorCode TestLayerCollision(vcState* L, vcLayer* first, vcLayer* second, int* hit) {
    vcCollider a, b;
    if (vcErrorCode err = LayerCollider(L, first, &a)) return err;
    if (vcErrorCode err = LayerCollider(L, second, &b)) return err;
    *hit = Collide(a, b);
    return 0;
}

int CmdCollision(vcState* L) {
    CheckArgCount(L, 3, 0, 0, 0);
    const int32_t mode = IntArg(L, 1);
    vcCollider a, b;
    vcErrorCode err = 0;
    switch (mode) {
    case 14: {  // BOX
        a = BoxArgs(L, 2);
        b = BoxArgs(L, 6);
        PushNumber(L, b.y < int64_t(a.y) + a.height && a.y < int64_t(b.y) + b.height &&
                              b.x < int64_t(a.x) + a.width && a.x < int64_t(b.x) + b.width
                          ? 1
                          : 0);
        return 1;
    }
    case OBJTYPE_BRUSH:
        if (!(err = BrushArgs(L, 2, &a))) err = BrushArgs(L, 5, &b);
        break;
    case 46:  // BRUSH_VS_BOX
        err = BrushArgs(L, 2, &a);
        b = BoxArgs(L, 5);
        break;
    case OBJTYPE_LAYER:
    case 47: {  // LAYER_VS_BOX
        vcDisplay* display;
        vcBGPic* target;
        if ((err = LayerTarget(&display, &target))) break;
        if ((err = LayerArg(L, 2, target, &a))) break;
        if (mode == OBJTYPE_LAYER) {
            err = LayerArg(L, 3, target, &b);
            break;
        }
        // The box is in picture coordinates; layers stand at display scale.
        double fx, fy;
        GetLayerScaleFactors(display, &fx, &fy);
        b = BoxArgs(L, 3);
        b.x = ToInt32Saturated(b.x * fx);
        b.width = ToInt32Saturated(b.width * fx);
        b.y = ToInt32Saturated(b.y * fy);
        b.height = ToInt32Saturated(b.height * fy);
        break;
    }
    case OBJTYPE_SPRITE:
        if (!(err = SpriteArg(L, 2, &a))) err = SpriteArg(L, 3, &b);
        break;
    case 48:  // SPRITE_VS_BOX
        err = SpriteArg(L, 2, &a);
        if (!err) b = BoxArgs(L, 3);
        break;
    case 58:  // SPRITE_VS_BRUSH
        if (!(err = SpriteArg(L, 2, &a))) err = BrushArgs(L, 3, &b);
        break;
    default: return ERR_WRONGUSAGE;
    }
    if (err) return err;
    PushNumber(L, Collide(a, b));
    return 1;
}
