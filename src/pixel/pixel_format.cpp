/*
 * Translates colours into pixel values and back, and pixel values into the words the kernels load.
 * The functions are pure and share no state. Byte-swapped 16-bit codes are reduced to their plain
 * counterparts by one recursive call, so the switches list only the unswapped layouts, and the
 * range tests depend on the numeric order of the format codes.
 */
#include "pixel/pixel_format.h"

#include <bit>
#include <utility>

namespace {

uint32_t Swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

// Bit 2 is set in exactly the codes 2, 3, 6 and 7 of the 16-bit range; the range test keeps codes
// such as 10 and 11 out.
bool IsSwapped16(vcPixelFormat format) { return format <= PIXFMT_BGR16_SWAPPED && (format & 2); }

}  // namespace

int32_t GetPixelFormatBytes(vcPixelFormat format) {
    if (format <= PIXFMT_BGR16_SWAPPED) return 2;
    if (format <= PIXFMT_BGR24) return 3;
    if (format <= PIXFMT_ABGR32) return 4;
    return 0;
}

int32_t GetPixelFormatDepth(vcPixelFormat format) {
    if (format <= PIXFMT_BGR15_SWAPPED) return 15;
    if (format <= PIXFMT_BGR16_SWAPPED) return 16;
    if (format <= PIXFMT_BGR24) return 24;
    if (format <= PIXFMT_ABGR32) return 32;
    return 0;
}

uint32_t ColorToPixel(uint32_t color, vcPixelFormat format, int withAlpha) {
    const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    const uint32_t a = withAlpha ? color >> 24 : 0;
    // Two less is the same layout unswapped, so the recursion ends after one step. Red 0xFF0000 in
    // format 6 becomes 0xF800 by way of format 4, then 0x00F8.
    if (IsSwapped16(format)) return Swap16(ColorToPixel(color, format - 2, 0));
    switch (format) {
    case PIXFMT_RGB15: return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case PIXFMT_BGR15: return (b >> 3) << 10 | (g >> 3) << 5 | (r >> 3);
    // Green has six bits here and so loses only two, where red and blue lose three.
    case PIXFMT_RGB16: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case PIXFMT_BGR16: return (b >> 3) << 11 | (g >> 2) << 5 | (r >> 3);
    case PIXFMT_RGB24: return r << 16 | g << 8 | b;
    case PIXFMT_BGR24: return b << 16 | g << 8 | r;
    case PIXFMT_ARGB32: return a << 24 | r << 16 | g << 8 | b;
    case PIXFMT_BGRA32: return b << 24 | g << 16 | r << 8 | a;
    case PIXFMT_RGBA32: return r << 24 | g << 16 | b << 8 | a;
    case PIXFMT_ABGR32: return a << 24 | b << 16 | g << 8 | r;
    default: return 0;
    }
}

uint32_t PixelToColor(uint32_t pixel, vcPixelFormat format, int withAlpha) {
    // The bytes must be exchanged before the fields are cut out, since green straddles both.
    if (IsSwapped16(format)) return PixelToColor(Swap16(pixel), format - 2, 0);
    uint32_t r, g, b, a = 0;
    const uint32_t b0 = pixel & 0xFF, b1 = (pixel >> 8) & 0xFF, b2 = (pixel >> 16) & 0xFF, b3 = pixel >> 24;
    switch (format) {
    case PIXFMT_RGB15:
    case PIXFMT_BGR15:
        r = ((pixel >> 10) & 31) << 3, g = ((pixel >> 5) & 31) << 3, b = (pixel & 31) << 3;
        // The fields were read in RGB order; for the BGR code the top one is blue.
        if (format == PIXFMT_BGR15) std::swap(r, b);
        return r << 16 | g << 8 | b;
    case PIXFMT_RGB16:
    case PIXFMT_BGR16:
        r = ((pixel >> 11) & 31) << 3, g = ((pixel >> 5) & 63) << 2, b = (pixel & 31) << 3;
        if (format == PIXFMT_BGR16) std::swap(r, b);
        return r << 16 | g << 8 | b;
    case PIXFMT_RGB24: r = b2, g = b1, b = b0; break;
    case PIXFMT_BGR24: r = b0, g = b1, b = b2; break;
    case PIXFMT_ARGB32: a = b3, r = b2, g = b1, b = b0; break;
    case PIXFMT_BGRA32: b = b3, g = b2, r = b1, a = b0; break;
    case PIXFMT_RGBA32: r = b3, g = b2, b = b1, a = b0; break;
    case PIXFMT_ABGR32: a = b3, b = b2, g = b1, r = b0; break;
    default: return 0;
    }
    // a is still 0 for the 24-bit formats, so withAlpha has no effect on them.
    return (withAlpha ? a << 24 : 0) | r << 16 | g << 8 | b;
}

uint32_t PixelValueToWord(uint32_t value, vcPixelFormat format) {
    // On a big-endian host, loading the bytes already reads the most significant one first, so
    // value and word are the same.
    if constexpr (std::endian::native == std::endian::big) return value;
    switch (GetPixelFormatBytes(format)) {
    case 2: return Swap16(value);
    case 4: return __builtin_bswap32(value);
    default: return value;
    }
}
