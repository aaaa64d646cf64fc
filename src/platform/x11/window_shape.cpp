#include "platform/x11/window_shape.h"

#include <cstring>
#include <utility>

#include "display/bitmap/bitmap.h"
#include "platform/memory.h"
#include "platform/x11/lib_slots_x11.h"

namespace {

constexpr int FIRST_CAPACITY = 64;

struct vcRectList {
    XRectangle* rects = nullptr;
    int count = 0;
    int capacity = 0;

    bool Append(int32_t x1, int32_t x2, int32_t y) {
        if (count == capacity && !Grow()) return false;
        rects[count++] = {short(x1), short(y), static_cast<unsigned short>(x2 - x1 + 1), 1};
        return true;
    }
    // Doubles the array (one copy per doubling, never per rectangle).
    bool Grow() {
        size_t bytes = 0;
        const size_t wanted = capacity ? size_t(capacity) * 2 : FIRST_CAPACITY;
        if (wanted > size_t(INT32_MAX) || !CheckedMulSize(wanted, sizeof(XRectangle), &bytes)) return false;
        auto* grown = static_cast<XRectangle*>(AllocHostMem(bytes, 0));
        if (!grown) return false;
        if (count) std::memcpy(grown, rects, size_t(count) * sizeof(XRectangle));
        FreeHostMem(rects);
        rects = grown;
        capacity = int(wanted);
        return true;
    }
};

bool MaskBit(const uint8_t* row, int32_t x) { return row[x >> 3] & (0x80 >> (x & 7)); }

// The first column from x on whose pixel is (set) or is not (clear) set;
// width when there is none. Whole bytes of a mask are skipped at once.
int32_t Find(const uint8_t* row, int isMask, int32_t x, int32_t width, bool set) {
    if (!isMask) {
        while (x < width && (row[x] != 0) != set) ++x;
        return x;
    }
    const uint8_t skip = set ? 0x00 : 0xFF;
    while (x < width) {
        if ((x & 7) == 0 && row[x >> 3] == skip) {
            x += 8;
            continue;
        }
        if (MaskBit(row, x) == set) return x;
        ++x;
    }
    return width;
}

}  // namespace

vcErrorCode BuildShapeRects(const uint8_t* pixels, int64_t rowBytes, int isMask, int32_t width, int32_t height,
                            XRectangle** rects, int* count) {
    *rects = nullptr;
    *count = 0;
    if (width <= 0 || height <= 0) return 0;
    // Rectangles still growing downwards: those that end on the row above,
    // and those of this row, each in column order.
    const size_t openMax = size_t(width) / 2 + 1;
    auto* open = static_cast<int*>(AllocHostMem(openMax * 2 * sizeof(int), 0));
    if (!open) return ERR_MEM;
    int* above = open;
    int* here = open + openMax;
    int aboveCount = 0;
    vcRectList list;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + y * rowBytes;
        int hereCount = 0, a = 0;
        for (int32_t x = Find(row, isMask, 0, width, true); x < width; x = Find(row, isMask, x, width, true)) {
            const int32_t end = Find(row, isMask, x, width, false);
            const int32_t x2 = end - 1;
            while (a < aboveCount && list.rects[above[a]].x < x) ++a;
            if (a < aboveCount && list.rects[above[a]].x == x && list.rects[above[a]].x + list.rects[above[a]].width - 1 == x2) {
                // The same columns as on the row above: one rectangle for both.
                ++list.rects[above[a]].height;
                here[hereCount++] = above[a++];
            } else if (list.Append(x, x2, y)) {
                here[hereCount++] = list.count - 1;
            } else {
                FreeHostMem(list.rects);
                FreeHostMem(open);
                return ERR_MEM;
            }
            x = end;
        }
        std::swap(above, here);
        aboveCount = hereCount;
    }
    FreeHostMem(open);
    *rects = list.rects;
    *count = list.count;
    return 0;
}

vcErrorCode BuildShapeRegion(Display* display, const vcBitMap* plane, int32_t width, int32_t height,
                             XserverRegion* region) {
    const bool isMask = plane->kind == BITMAPKIND_MASK;
    const auto* pixels = reinterpret_cast<const uint8_t*>(
        QueryBitMapAttr(plane, isMask ? BITMAPATTR_MASKPIXELS : BITMAPATTR_ALPHAPIXELS));
    const int64_t rowBytes = QueryBitMapAttr(plane, isMask ? BITMAPATTR_MASKROWBYTES : BITMAPATTR_ALPHAROWBYTES);
    // Never read beyond the plane.
    if (width > plane->width) width = plane->width;
    if (height > plane->height) height = plane->height;
    XRectangle* rects = nullptr;
    int count = 0;
    if (pixels)
        if (vcErrorCode err = BuildShapeRects(pixels, rowBytes, isMask, width, height, &rects, &count)) return err;
    *region = GetXFixesFuncs()->XFixesCreateRegion(display, rects, count);
    FreeHostMem(rects);
    return 0;
}
