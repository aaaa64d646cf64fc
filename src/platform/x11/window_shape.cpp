#include "platform/x11/window_shape.h"

#include <bit>
#include <cstring>

#include "display/bitmap/bitmap.h"
#include "platform/memory.h"
#include "platform/x11/lib_slots_x11.h"

namespace {

constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, HIGH = 0x8080808080808080ull;

// Eight bytes of a row from `byte` on, bytes past its end as zeros, in
// little-endian order (the first byte lowest).
uint64_t LoadBytes(const uint8_t* row, int64_t byte, int64_t rowBytes) {
    uint64_t v = 0;
    if (byte + 8 <= rowBytes) {
        std::memcpy(&v, row + byte, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    for (int i = 0; i < 8 && byte + i < rowBytes; ++i) v |= uint64_t(row[byte + i]) << (8 * i);
    return v;
}

// 64 pixels of a row as bits, pixel first + k in bit k; pixels at or past
// width clear. first is a multiple of 8. A mask's bits come most
// significant first in each byte; an alpha channel gives one bit per
// nonzero byte.
uint64_t PixelWord(const uint8_t* row, int64_t rowBytes, int isMask, int32_t first, int32_t width) {
    uint64_t bits;
    if (isMask) {
        bits = LoadBytes(row, first >> 3, rowBytes);
        // Each byte's bits reversed.
        bits = ((bits >> 1) & 0x5555555555555555ull) | ((bits & 0x5555555555555555ull) << 1);
        bits = ((bits >> 2) & 0x3333333333333333ull) | ((bits & 0x3333333333333333ull) << 2);
        bits = ((bits >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((bits & 0x0F0F0F0F0F0F0F0Full) << 4);
    } else {
        bits = 0;
        for (int part = 0; part < 8; ++part) {
            const uint64_t v = LoadBytes(row, int64_t(first) + part * 8, rowBytes);
            // One bit per nonzero byte (bit 8i), gathered so that byte i
            // becomes bit i of the top byte (the products never meet).
            const uint64_t nonzero = ((((v & LOW7) + LOW7) | v) & HIGH) >> 7;
            bits |= ((nonzero * 0x0102040810204080ull) >> 56) << (part * 8);
        }
    }
    const int32_t valid = width - first;
    if (valid < 64) bits &= valid > 0 ? (uint64_t(1) << valid) - 1 : 0;
    return bits;
}

// Bits set in v (without the library call a plain build makes of it).
int CountBits(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((v * 0x0101010101010101ull) >> 56);
}

// Calls run(x1, x2) for each maximal run of set pixels of the row, in
// column order, found as the edges of whole words of pixels: each run's
// end pairs with the earliest start not paired yet, and at most one start
// (of a run going on) waits for the next word.
template <typename Run>
void ForEachRun(const uint64_t* words, int32_t wordCount, Run run) {
    uint64_t before = 0;  // the pixel left of the word, in bit 0
    int32_t waiting = -1;
    for (int32_t w = 0; w < wordCount; ++w) {
        const uint64_t bits = words[w], next = w + 1 < wordCount ? words[w + 1] : 0;
        uint64_t first = bits & ~((bits << 1) | before);
        uint64_t end = bits & ~((bits >> 1) | (next << 63));
        if (waiting >= 0 && end) {
            run(waiting, w * 64 + std::countr_zero(end));
            end &= end - 1;
            waiting = -1;
        }
        for (; end; end &= end - 1, first &= first - 1)
            run(w * 64 + std::countr_zero(first), w * 64 + std::countr_zero(end));
        if (first) waiting = w * 64 + std::countr_zero(first);
        before = bits >> 63;
    }
}

// The last run that started at a column: the row after it (0: none yet),
// its last column and its rectangle.
struct vcRunStart {
    int32_t rowAfter, x2, rect;
};

}  // namespace

vcErrorCode BuildShapeRects(const uint8_t* pixels, int64_t rowBytes, int isMask, int32_t width, int32_t height,
                            XRectangle** rects, int* count) {
    *rects = nullptr;
    *count = 0;
    if (width <= 0 || height <= 0) return 0;
    // The plane as bit words (PixelWord), counting its runs on the way.
    const int32_t wordCount = (width + 63) / 64;
    size_t bytes = 0;
    if (!CheckedMulSize(size_t(wordCount) * sizeof(uint64_t), size_t(height), &bytes)) return ERR_MEM;
    auto* words = static_cast<uint64_t*>(AllocHostMem(bytes, 0));
    if (!words) return ERR_MEM;
    int64_t runs = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + y * rowBytes;
        uint64_t* out = words + int64_t(y) * wordCount;
        uint64_t before = 0;
        for (int32_t w = 0; w < wordCount; ++w) {
            const uint64_t bits = PixelWord(row, rowBytes, isMask, w * 64, width);
            out[w] = bits;
            runs += CountBits(bits & ~((bits << 1) | before));
            before = bits >> 63;
        }
    }
    // Every run is a rectangle at most: one array of that size; and by
    // first column the last run that started there.
    XRectangle* list = nullptr;
    void* scratch = nullptr;
    if (runs <= INT32_MAX && CheckedMulSize(size_t(runs), sizeof(XRectangle), &bytes) && runs > 0) {
        list = static_cast<XRectangle*>(AllocHostMem(bytes, 0));
        scratch = list ? AllocHostMem(size_t(width) * sizeof(vcRunStart), 1) : nullptr;
    }
    if (runs > 0 && !scratch) {
        FreeHostMem(list);
        FreeHostMem(words);
        return ERR_MEM;
    }
    auto* last = static_cast<vcRunStart*>(scratch);
    int made = 0;
    for (int32_t y = 0; runs > 0 && y < height; ++y) {
        ForEachRun(words + int64_t(y) * wordCount, wordCount, [&](int32_t x1, int32_t x2) {
            // The same columns as on the row above make one rectangle for
            // both; else a new one. Without a branch: which one it is
            // cannot be guessed.
            vcRunStart& at = last[x1];
            const int joined = (y > 0) & (at.rowAfter == y) & (at.x2 == x2);
            list[made] = {short(x1), short(y), static_cast<unsigned short>(x2 - x1 + 1), 1};
            list[at.rect].height = static_cast<unsigned short>(list[at.rect].height + joined);
            at.rect = joined ? at.rect : made;
            made += 1 - joined;
            at.x2 = x2;
            at.rowAfter = y + 1;
        });
    }
    FreeHostMem(scratch);
    FreeHostMem(words);
    *rects = list;
    *count = made;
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
