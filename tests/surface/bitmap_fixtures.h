// Helpers of the bitmap tests: bitmaps in a chosen pixel format (the
// program-wide display format decides the format of new software bitmaps)
// and owners that free them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/x11/x11_connection.h"
#include "surface/bitmap.h"

namespace bitmap_test {

// New software bitmaps get `format` while it lives.
class ScopedPixelFormat {
public:
    explicit ScopedPixelFormat(int32_t format) { GetX11ConnectionState()->displayPixelFormat = format; }
    ~ScopedPixelFormat() { GetX11ConnectionState()->displayPixelFormat = -1; }
};

struct BitMapFree {
    void operator()(vcBitMap* b) const {
        if (!b) return;
        if (b->kind == BITMAPKIND_COLOR) FreeColorBitMap(b);
        else if (b->kind == BITMAPKIND_ALPHA) FreeAlphaChannel(b);
        else FreeMask(b);
    }
};
using BitMapPtr = std::unique_ptr<vcBitMap, BitMapFree>;

inline BitMapPtr NewColour(int32_t w, int32_t h) { return BitMapPtr(AllocColorBitMap(w, h, 0, nullptr)); }
inline BitMapPtr NewAlpha(int32_t w, int32_t h) { return BitMapPtr(AllocAlphaChannel(w, h, 1, nullptr, 0)); }
inline BitMapPtr NewMask(int32_t w, int32_t h) { return BitMapPtr(AllocMask(nullptr, w, h, 1, nullptr, 0)); }

// Address of pixel (x, y) of a locked bitmap.
inline uint8_t* PixelAt(const vcBitMapLock& lock, int32_t x, int32_t y) {
    return static_cast<uint8_t*>(lock.pixels) + (int64_t(y) * lock.rowLength + x) * lock.bytesPerPixel;
}

// The bytes of pixel (x, y) read back through a lock.
inline std::vector<uint8_t> PixelBytes(const vcBitMap* b, int32_t x, int32_t y) {
    vcBitMapLock lock;
    if (!LockBitMapPixels(b, LOCKBITMAP_READ, &lock)) return {};
    const uint8_t* p = PixelAt(lock, x, y);
    std::vector<uint8_t> bytes(p, p + lock.bytesPerPixel);
    UnlockBitMapPixels(&lock);
    return bytes;
}

// Native 32-bit words of a whole bitmap (format 11), rows of `width` words.
inline std::vector<uint32_t> Words(const vcBitMap* b) {
    vcBitMapLock lock;
    std::vector<uint32_t> out;
    if (!LockBitMapPixels(b, LOCKBITMAP_READ, &lock)) return out;
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t x = 0; x < b->width; ++x) {
            uint32_t w;
            std::memcpy(&w, PixelAt(lock, x, y), 4);
            out.push_back(w);
        }
    UnlockBitMapPixels(&lock);
    return out;
}

// Fills a native 32-bit bitmap with the words (rows of `width`).
inline void SetWords(vcBitMap* b, const std::vector<uint32_t>& words) {
    vcBitMapLock lock;
    if (!LockBitMapPixels(b, 0, &lock)) return;
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t x = 0; x < b->width; ++x) std::memcpy(PixelAt(lock, x, y), &words[size_t(y) * b->width + x], 4);
    UnlockBitMapPixels(&lock);
}

inline uint8_t* PlaneBytes(const vcBitMap* plane) {
    return reinterpret_cast<uint8_t*>(
        QueryBitMapAttr(plane, plane->kind == BITMAPKIND_ALPHA ? BITMAPATTR_ALPHAPIXELS : BITMAPATTR_MASKPIXELS));
}
inline int64_t PlaneRow(const vcBitMap* plane) {
    return QueryBitMapAttr(plane, plane->kind == BITMAPKIND_ALPHA ? BITMAPATTR_ALPHAROWBYTES : BITMAPATTR_MASKROWBYTES);
}
inline bool Bit(const vcBitMap* mask, int32_t x, int32_t y) {
    return (PlaneBytes(mask)[y * PlaneRow(mask) + (x >> 3)] >> (7 - (x & 7))) & 1;
}
inline void SetBit(vcBitMap* mask, int32_t x, int32_t y, bool on) {
    uint8_t& byte = PlaneBytes(mask)[y * PlaneRow(mask) + (x >> 3)];
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    byte = on ? byte | bit : byte & uint8_t(~bit);
}

}  // namespace bitmap_test
