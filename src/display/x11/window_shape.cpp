#include "display/x11/window_shape.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/runtime/memory.h"
#include "platform/x11/lib_slots_x11.h"
#include "surface/bitmap.h"

namespace {

constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, HIGH = 0x8080808080808080ull;

// Eight bytes of a row from `byte` on, bytes past its end as zeros, in
// little-endian order (the first byte lowest).
[[gnu::always_inline]] inline uint64_t LoadBytes(const uint8_t* row, int64_t byte, int64_t rowBytes) {
    uint64_t v = 0;
    if (byte + 8 <= rowBytes) {
        std::memcpy(&v, row + byte, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return v;
    }
    for (int i = 0; i < 8 && byte + i < rowBytes; ++i) v |= uint64_t(row[byte + i]) << (8 * i);
    return v;
}

// The bits of the columns before width of the word from column first.
[[gnu::always_inline]] inline uint64_t KeepColumns(uint64_t bits, int32_t first, int32_t width) {
    const int32_t valid = width - first;
    if (valid < 64) bits &= valid > 0 ? (uint64_t(1) << valid) - 1 : 0;
    return bits;
}

// 64 pixels of a row as bits, pixel first + k in bit k; pixels at or past
// width clear. first is a multiple of 8. A mask's bits come most
// significant first in each byte; an alpha channel gives one bit per
// nonzero byte.
[[gnu::always_inline]] inline uint64_t PixelWord(const uint8_t* row, int64_t rowBytes, int isMask, int32_t first,
                                                 int32_t width) {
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
    return KeepColumns(bits, first, width);
}

// Where the rectangles are also built for processors with bit-count
// instructions, and whether that build reverses mask bytes with byte
// shuffles (clang has no shuffle by variable indices).
#if defined(__x86_64__) && defined(__GNUC__)
#define VC_SHAPE_BIT_BUILD 1
#if !defined(__clang__)
#define VC_SHAPE_SHUFFLES 1
#endif
#endif

#ifdef VC_SHAPE_SHUFFLES
// Sixteen mask bytes with each byte's bits reversed, as two words in
// PixelWord's order; the byte shuffles of a processor that has them.
using vcMaskBytes = uint8_t __attribute__((vector_size(16)));
[[gnu::always_inline]] inline void ReversedMaskWords(const uint8_t* bytes, uint64_t* words) {
    vcMaskBytes v;
    std::memcpy(&v, bytes, sizeof v);
    // A byte's low four bits reversed make its high four, and so on.
    const vcMaskBytes lowToHigh = {0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0,
                                   0x10, 0x90, 0x50, 0xD0, 0x30, 0xB0, 0x70, 0xF0};
    const vcMaskBytes highToLow = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};
    const vcMaskBytes reversed = __builtin_shuffle(lowToHigh, v & 0x0F) | __builtin_shuffle(highToLow, v >> 4);
    std::memcpy(words, &reversed, sizeof reversed);
}
#endif

// Bits set in v (without the library call a plain build makes of it).
[[gnu::always_inline]] inline int CountBits(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((v * 0x0101010101010101ull) >> 56);
}

// Writes the columns where a row's pixels change (set after clear, or
// clear after set) in order, and after them the row's end when its last
// pixel is set; their number, twice the row's runs. Run i spans columns
// edges[2i] to edges[2i + 1] - 1. Four columns of a word are written
// without asking how many it has, so edges needs three spare entries.
[[gnu::always_inline]] inline int32_t RowEdges(const uint64_t* words, int32_t wordCount, int32_t* edges) {
    int32_t n = 0;
    uint64_t before = 0;  // the pixel left of the word, in bit 0
    for (int32_t w = 0; w < wordCount; ++w) {
        const uint64_t bits = words[w];
        uint64_t edge = bits ^ ((bits << 1) | before);
        before = bits >> 63;
        if (!edge) continue;
        const int32_t base = w * 64;
        int32_t* out = edges + n;
        n += CountBits(edge);
        for (int k = 0; k < 4; ++k, edge &= edge - 1) {
            out[k] = base + std::countr_zero(edge);
            // Hidden from the optimiser, which would otherwise branch out
            // when the word's last edge is written.
            asm("" : "+r"(edge));
        }
        for (int k = 4; edge; ++k, edge &= edge - 1) out[k] = base + std::countr_zero(edge);
    }
    if (before) edges[n++] = wordCount * 64;
    return n;
}

static_assert(sizeof(XRectangle) == sizeof(uint64_t));

// A rectangle as its eight bytes, so that it is written at once. Built
// from whole words where the field order allows: copying the fields in
// one at a time chains every rectangle to the one before.
[[gnu::always_inline]] inline uint64_t PackRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if constexpr (std::endian::native == std::endian::little && offsetof(XRectangle, x) == 0 &&
                  offsetof(XRectangle, y) == 2 && offsetof(XRectangle, width) == 4 &&
                  offsetof(XRectangle, height) == 6)
        return uint64_t(uint16_t(x)) | uint64_t(uint16_t(y)) << 16 | uint64_t(uint16_t(width)) << 32 |
               uint64_t(uint16_t(height)) << 48;
    const XRectangle r{short(x), short(y), static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    return bits;
}

// BuildShapeRects for width, height > 0; built twice below, with the
// byte shuffles (wide) and without.
template <bool Wide>
[[gnu::always_inline]] inline vcErrorCode BuildRects(const uint8_t* pixels, int64_t rowBytes, int isMask,
                                                     int32_t width, int32_t height, XRectangle** rects, int* count) {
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
        const auto take = [&](uint64_t bits, int32_t w) {
            out[w] = bits;
            runs += CountBits(bits & ~((bits << 1) | before));
            before = bits >> 63;
        };
        int32_t w = 0;
#ifdef VC_SHAPE_SHUFFLES
        if constexpr (Wide && std::endian::native == std::endian::little)
            for (; isMask && w + 1 < wordCount && int64_t(w) * 8 + 16 <= rowBytes; w += 2) {
                uint64_t pair[2];
                ReversedMaskWords(row + int64_t(w) * 8, pair);
                take(KeepColumns(pair[0], w * 64, width), w);
                take(KeepColumns(pair[1], w * 64 + 64, width), w + 1);
            }
#endif
        for (; w < wordCount; ++w) take(PixelWord(row, rowBytes, isMask, w * 64, width), w);
    }
    // Every run is a rectangle at most: one array of that size; and the
    // edges of one row (RowEdges).
    XRectangle* list = nullptr;
    void* scratch = nullptr;
    if (runs <= INT32_MAX && CheckedMulSize(size_t(runs), sizeof(XRectangle), &bytes) && runs > 0) {
        list = static_cast<XRectangle*>(AllocHostMem(bytes, 0));
        scratch = list ? AllocHostMem((size_t(wordCount) * 64 + 4) * sizeof(int32_t), 0) : nullptr;
    }
    if (runs > 0 && !scratch) {
        FreeHostMem(list);
        FreeHostMem(words);
        return ERR_MEM;
    }
    auto* edges = static_cast<int32_t*>(scratch);
    int made = 0;
    // The rectangles of the band the last row with runs opened, and how
    // many rows it spans: a row equal to the one above only makes it
    // taller, so the list is the server's own banded form.
    int bandStart = 0;
    int32_t bandHeight = 0;
    const auto closeBand = [&] {
        if (bandHeight > 1)
            for (int i = bandStart; i < made; ++i) list[i].height = static_cast<unsigned short>(bandHeight);
    };
    for (int32_t y = 0; runs > 0 && y < height; ++y) {
        const uint64_t* rowWords = words + int64_t(y) * wordCount;
        if (y > 0 && std::memcmp(rowWords, rowWords - wordCount, size_t(wordCount) * sizeof(uint64_t)) == 0) {
            ++bandHeight;
            continue;
        }
        closeBand();
        bandStart = made;
        bandHeight = 1;
        const int32_t n = RowEdges(rowWords, wordCount, edges);
        for (int32_t i = 0; i < n; i += 2) {
            const uint64_t shape = PackRect(edges[i], y, edges[i + 1] - edges[i], 1);
            std::memcpy(&list[made++], &shape, sizeof shape);
        }
    }
    closeBand();
    FreeHostMem(scratch);
    FreeHostMem(words);
    *rects = list;
    *count = made;
    return 0;
}

// Most of the work is counting bits: where the processor has an
// instruction for it (and for finding the lowest set bit), the compiler
// uses them for CountBits and countr_zero; mask bytes are reversed
// sixteen at a time by byte shuffles.
#ifdef VC_SHAPE_BIT_BUILD
[[gnu::target("popcnt,bmi,ssse3")]] vcErrorCode BuildRectsBitInstructions(const uint8_t* pixels, int64_t rowBytes,
                                                                          int isMask, int32_t width, int32_t height,
                                                                          XRectangle** rects, int* count) {
    return BuildRects<true>(pixels, rowBytes, isMask, width, height, rects, count);
}

bool HasBitInstructions() {
    static const bool has =
        __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("ssse3");
    return has;
}
#endif

std::atomic<int> portableOnly{0};

}  // namespace

void SetShapeRectsPortable(int on) { portableOnly.store(on ? 1 : 0); }

vcErrorCode BuildShapeRects(const uint8_t* pixels, int64_t rowBytes, int isMask, int32_t width, int32_t height,
                            XRectangle** rects, int* count) {
    *rects = nullptr;
    *count = 0;
    if (width <= 0 || height <= 0) return 0;
#ifdef VC_SHAPE_BIT_BUILD
    if (HasBitInstructions() && !portableOnly.load(std::memory_order_relaxed))
        return BuildRectsBitInstructions(pixels, rowBytes, isMask, width, height, rects, count);
#endif
    return BuildRects<false>(pixels, rowBytes, isMask, width, height, rects, count);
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
