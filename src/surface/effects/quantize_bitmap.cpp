/*
 * Reduces a picture in place to a limited set of colours. The quantizer gives a palette and one
 * index byte per pixel; each palette entry is then turned into the bitmap's own pixel format, and
 * the indices are replaced by those words.
 */
#include "surface/effects/quantize_bitmap.h"

#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/quantize/quantize.h"
#include "surface/color_convert.h"
#include "surface/effects/effect_frame.h"

namespace {

// Owns the index bytes so that every return path frees them; bytes is null when the allocation
// failed.
struct IndexMap {
    explicit IndexMap(size_t size) : bytes(static_cast<uint8_t*>(AllocHostMem(size, 0))) {}
    ~IndexMap() { FreeHostMem(bytes); }
    IndexMap(const IndexMap&) = delete;
    IndexMap& operator=(const IndexMap&) = delete;
    uint8_t* bytes;
};

}  // namespace

int32_t QuantizeBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t colours, int32_t dither) {
    if (width < 1 || height < 1) return 0;
    IndexMap map(size_t(width) * size_t(height));
    if (!map.bytes) return ERR_MEM;
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    uint32_t palette[256];
    // Goes in as the number of colours wanted and is read afterwards as the number of palette
    // entries to convert.
    int32_t size = colours;
    const vcBitMapLock& l = *lock.Get();
    if (!QuantizePixels(l.pixels, l.format, l.bytesPerPixel, width, height, l.rowLength, map.bytes, palette, &size,
                        -1, 0, dither, nullptr))
        return ERR_MEM;
    uint32_t words[256];
    // Converting once per entry leaves the pixel loop a mere lookup.
    for (int32_t i = 0; i < size; ++i) words[i] = ColorToPixelWord(palette[i], l.format, 0);
    const int32_t bytes = l.bytesPerPixel;
    const uint8_t* index = map.bytes;
    for (int64_t y = 0; y < height; ++y) {
        // Rows start rowLength pixels apart, while the indices run on without gaps.
        uint8_t* p = static_cast<uint8_t*>(l.pixels) + y * l.rowLength * bytes;
        for (int32_t x = 0; x < width; ++x, p += bytes) {
            const uint32_t w = words[*index++];
            if (bytes == 3) {
                // The value's bits 16..23 first.
                p[0] = uint8_t(w >> 16), p[1] = uint8_t(w >> 8), p[2] = uint8_t(w);
            } else if (bytes == 2) {
                const uint16_t h = uint16_t(w);
                std::memcpy(p, &h, 2);
            } else {
                std::memcpy(p, &w, 4);
            }
        }
    }
    return 0;
}
