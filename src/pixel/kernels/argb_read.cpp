/*
 * Turns rectangles of pixels into ARGB words and ARGB words into a plane of alpha bytes. The
 * reader settles the layout and pixel size once, then converts pixel by pixel through ToArgb.
 */
#include "pixel/kernels/argb_read.h"

#include <cstring>

namespace {

// One pixel word as ARGB, by the value layout its word reads as; false for
// layouts this loop does not serve.
bool ToArgb(vcPixelFormat layout, uint32_t p, uint32_t* argb) {
    switch (layout) {
    // Each field moves to the top of its byte without filling the low bits, so 0xFFFF becomes
    // 0xF8FCF8 with alpha 0.
    case PIXFMT_RGB16: *argb = (p << 8 & 0xF80000) | (p << 5 & 0xFC00) | (p << 3 & 0xF8); return true;
    case PIXFMT_ARGB32: *argb = p; return true;
    case PIXFMT_BGRA32: *argb = __builtin_bswap32(p); return true;
    case PIXFMT_RGBA32: *argb = p >> 8; return true;
    case PIXFMT_ABGR32: *argb = (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF); return true;
    default: return false;
    }
}

}  // namespace

void ReadPixelsARGB(const void* pixels, uint32_t* out, const int32_t rect[4], int32_t rowLength,
                    int32_t bytesPerPixel, vcPixelFormat format) {
    const int32_t x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    if (width < 1 || height < 1) return;
    const vcPixelFormat layout = SwapPixelFormatBytes(format);
    uint32_t probe;
    // Trying the layout once before the loops lets them ignore ToArgb's result and leaves out
    // untouched for an unserved format.
    if (!ToArgb(layout, 0, &probe)) return;
    const int size = layout == PIXFMT_RGB16 ? 2 : 4;
    if (bytesPerPixel != size) return;  // a lock that disagrees with its format
    const uint8_t* row = static_cast<const uint8_t*>(pixels) + (int64_t(y) * rowLength + x) * size;
    for (int32_t j = 0; j < height; ++j, row += int64_t(rowLength) * size) {
        for (int32_t i = 0; i < width; ++i) {
            // A 16-bit pixel fills only two bytes of p, so the others must start at 0; memcpy also
            // allows unaligned rows.
            uint32_t p = 0;
            std::memcpy(&p, row + int64_t(i) * size, size_t(size));
            ToArgb(layout, p, out++);
        }
    }
}

void ExtractAlphaPlane(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength, uint8_t* plane,
                       int32_t planeRowSize) {
    if (width < 1 || height < 1) return;
    for (int64_t j = 0; j < height; ++j) {
        const uint32_t* src = pixels + j * rowLength;
        uint8_t* dst = plane + j * planeRowSize;
        for (int32_t i = 0; i < width; ++i) dst[i] = static_cast<uint8_t>(src[i] >> 24);
    }
}
