/*
 * Translates colours between the working words, records of 8-bit channels and the numbered pixel
 * layouts. Apart from the range check in CopyPixels32, format codes go through
 * SwapPixelFormatBytes first, and the resulting layout selects the shifts: 0 to 7 for 16-bit
 * pixels, 10 to 13 for 32-bit ones. Single pixels go through the read and write functions, and the
 * rectangle functions apply the same rules row by row. IntSqrt is a separate integer helper.
 */
#include "pixel/kernels/pixel_convert.h"

#include <cmath>
#include <cstring>

#include "pixel/kernels/pixel_work.h"

// A pixel word of format f reads like the pixel value of its byte-swapped
// partner, so each rule below is written for the value layout
// SwapPixelFormatBytes(format) and applied to the native word.

namespace {

// Bits above the low 16 are dropped: 0x1234 becomes 0x3412.
uint32_t Swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

// Loading and storing through memcpy allows a pixel address of any alignment and type, which a
// cast pointer would not.
uint32_t Load16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t Load32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store16(void* p, uint32_t v) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The 16-bit value of layout `layout` (0-7) from 8-bit channels; fields keep
// the channels' top bits. Above 7: -1.
int64_t Pack16(vcPixelFormat layout, uint32_t r, uint32_t g, uint32_t b) {
    switch (layout) {
    case 0: return (r << 7 & 0x7C00) | (g << 2 & 0x03E0) | (b >> 3);
    case 1: return (b << 7 & 0x7C00) | (g << 2 & 0x03E0) | (r >> 3);
    // For r 0x12, g 0x34, b 0x56 the fields are 0x1000, 0x01A0 and 0x000A, together 0x11AA.
    case 4: return (r << 8 & 0xF800) | (g << 3 & 0x07E0) | (b >> 3);
    case 5: return (b << 8 & 0xF800) | (g << 3 & 0x07E0) | (r >> 3);
    // Bit 1 of the layout marks exchanged bytes, so these are layouts 0, 1, 4 and 5 swapped. The
    // recursion is one level deep, since layout - 2 has that bit clear.
    case 2: case 3: case 6: case 7: return Swap16(static_cast<uint32_t>(Pack16(layout - 2, r, g, b)));
    default: return -1;
    }
}

// The 32-bit value of layout `layout` (10-13) from 8-bit channels. Above: -1.
int64_t Pack32(vcPixelFormat layout, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // The 64-bit return type keeps -1 apart from 0xFFFFFFFF, which is a valid pixel with all
    // channels full.
    switch (layout) {
    case 10: return a << 24 | r << 16 | g << 8 | b;
    case 11: return b << 24 | g << 16 | r << 8 | a;
    case 12: return r << 24 | g << 16 | b << 8 | a;
    case 13: return a << 24 | b << 16 | g << 8 | r;
    default: return -1;
    }
}

}  // namespace

uint32_t ArgbToFormat32(vcPixelFormat format, uint32_t pixel) {
    uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    switch (SwapPixelFormatBytes(format)) {
    case 11: return b << 24 | g << 16 | r << 8;
    // The shift pushes the old alpha out at the top and leaves 0 in the alpha byte: 0xFF123456
    // becomes 0x12345600.
    case 12: return pixel << 8;
    case 13: return b << 16 | g << 8 | r;
    default: return pixel;
    }
}

uint32_t FormatToArgb32(vcPixelFormat format, uint32_t pixel) {
    switch (SwapPixelFormatBytes(format)) {
    // Red and blue change ends while alpha in the low byte is dropped: 0x563412AA becomes
    // 0x00123456.
    case 11: return ((pixel >> 8) & 0xFF) << 16 | ((pixel >> 16) & 0xFF) << 8 | (pixel >> 24);
    case 12: return pixel >> 8;
    case 13: return (pixel & 0xFF) << 16 | ((pixel >> 8) & 0xFF) << 8 | ((pixel >> 16) & 0xFF);
    default: return pixel;
    }
}

uint32_t Rgb565ToFormat16(vcPixelFormat format, uint32_t pixel) {
    vcPixelFormat layout = SwapPixelFormatBytes(format);
    if (layout == 4 || layout > 7) return pixel;
    uint32_t r = (pixel >> 11) & 31, g = (pixel >> 5) & 63, b = pixel & 31;
    uint32_t v;
    switch (layout & ~2u) {  // 2, 3, 6, 7: as 0, 1, 4, 5, then the bytes exchanged
    // Green goes from six bits to five: full green 63 becomes 31.
    case 0: v = r << 10 | (g >> 1) << 5 | b; break;
    case 1: v = b << 10 | (g >> 1) << 5 | r; break;
    // Only layout 6 gets here, as layout 4 has already returned; the word keeps its fields and has
    // its bytes exchanged below.
    case 4: v = pixel & 0xFFFF; break;
    default: v = b << 11 | g << 5 | r; break;
    }
    return (layout & 2) ? Swap16(v) : v;
}

uint32_t Format16ToRgb565(vcPixelFormat format, uint32_t pixel) {
    vcPixelFormat layout = SwapPixelFormatBytes(format);
    if (layout == 4 || layout > 7) return pixel;
    // The bytes are put in order first, so that the cases below need only the four unswapped
    // layouts.
    uint32_t v = (layout & 2) ? Swap16(pixel) : (pixel & 0xFFFF);
    switch (layout & ~2u) {
    // Shifting green by 6 leaves the lowest of its six bits 0, so a full 31 comes back as 62, not
    // 63.
    case 0: return ((v >> 10) & 31) << 11 | ((v >> 5) & 31) << 6 | (v & 31);
    case 1: return (v & 31) << 11 | ((v >> 5) & 31) << 6 | ((v >> 10) & 31);
    case 4: return v;
    default: return (v & 31) << 11 | (v & 0x07E0) | ((v >> 11) & 31);
    }
}

void ReadPixelRGBA(const void* pixel, vcPixelFormat format, vcPixelChannels* record) {
    vcPixelFormat layout = SwapPixelFormatBytes(format);
    if (layout <= 7) {
        uint32_t v = Load16(pixel);
        if (layout & 2) v = Swap16(v);
        // Five-bit fields land in the top of each byte with zeros below, so a full field reads as
        // 248, not 255. These shifts suit the 15-bit layouts.
        uint32_t hi = (v >> 7) & 0xF8, lo = (v << 3) & 0xF8, g = (v >> 2) & 0xF8;
        // In the 5-6-5 layouts the upper field and green sit one bit higher and green has six
        // bits; the lowest field is in the same place, so lo stands.
        if (layout & 4) hi = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC;
        bool bgr = layout & 1;
        record->red = static_cast<uint8_t>(bgr ? lo : hi);
        record->green = static_cast<uint8_t>(g);
        record->blue = static_cast<uint8_t>(bgr ? hi : lo);
        return;
    }
    // Leaves before the four-byte load, so a format without a 32-bit layout never has its pixel
    // memory read.
    if (layout < 10 || layout > 13) return;
    uint32_t v = Load32(pixel);
    uint8_t b3 = v >> 24, b2 = (v >> 16) & 0xFF, b1 = (v >> 8) & 0xFF, b0 = v & 0xFF;
    switch (layout) {
    // Value 0x80112233 gives red 0x11, green 0x22, blue 0x33 and alpha 0x80.
    case 10: *record = {b2, b1, b0, b3}; break;
    case 11: *record = {b1, b2, b3, b0}; break;
    case 12: *record = {b3, b2, b1, b0}; break;
    default: *record = {b0, b1, b2, b3}; break;
    }
}

void WritePixelRGBA(void* pixel, vcPixelFormat format, const vcPixelChannels* record) {
    vcPixelFormat layout = SwapPixelFormatBytes(format);
    uint32_t r = record->red, g = record->green, b = record->blue, a = record->alpha;
    // A 16-bit result is never negative, so -1 can only mean that the layout is not a 16-bit one
    // and Pack32 is tried next.
    int64_t v16 = Pack16(layout, r, g, b);
    if (v16 >= 0) return Store16(pixel, static_cast<uint32_t>(v16));
    int64_t v32 = Pack32(layout, r, g, b, a);
    if (v32 >= 0) Store32(pixel, static_cast<uint32_t>(v32));
}

void CopyPixels32(const vcPixelCopyJob* job) {
    vcPixelFormat format = job->dstFormat;
    if (job->width < 1 || job->height < 1) return;
    if (format < PIXFMT_ARGB32 || format > PIXFMT_ABGR32) return;
    // The 64-bit row counter makes srcY + j and dstY + j 64-bit sums, which cannot overflow.
    for (int64_t j = 0; j < job->height; ++j) {
        const uint32_t* src = pixel_work::At<uint32_t>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY + j);
        uint32_t* dst = pixel_work::At<uint32_t>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY + j);
        if (format == PIXFMT_NATIVE32) {
            // memmove allows the source and destination of one row to overlap.
            std::memmove(dst, src, size_t(job->width) * 4);
            continue;
        }
        for (int32_t i = 0; i < job->width; ++i) dst[i] = ArgbToFormat32(format, src[i]);
    }
}

void ConvertPixels32To16(const vcPixelCopyJob* job) {
    vcPixelFormat layout = SwapPixelFormatBytes(job->dstFormat);
    if (job->width < 1 || job->height < 1 || layout > 7) return;
    for (int64_t j = 0; j < job->height; ++j) {
        const uint32_t* src = pixel_work::At<uint32_t>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY + j);
        uint16_t* dst = pixel_work::At<uint16_t>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY + j);
        for (int32_t i = 0; i < job->width; ++i) {
            uint32_t p = src[i];
            // The layout was checked above, so Pack16 cannot return -1 here. Low channel bits are
            // cut, not rounded, and source alpha is ignored.
            dst[i] = static_cast<uint16_t>(Pack16(layout, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    }
}

uint32_t ColorChannelMask32(vcPixelFormat format) {
    switch (SwapPixelFormatBytes(format)) {
    case 10: case 13: return 0x00FFFFFF;  // alpha in the top byte of the value
    case 11: case 12: return 0xFFFFFF00;
    // For any other layout all bits take part in the comparison.
    default: return 0xFFFFFFFF;
    }
}

// The squares are taken in 64 bits: near the top of the range r + 1 is 46341, whose square no
// longer fits an int32. For 24 the root 4.89 is cut to 4, and since 25 exceeds 24 it stays 4.
int32_t IntSqrt(int32_t value) {
    if (value < 0) return -1;
    // A double holds every int32 exactly and its square root to within one
    // unit; the two corrections make the floor exact.
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(value)));
    while (r * r > value) --r;
    while ((r + 1) * (r + 1) <= value) ++r;
    return static_cast<int32_t>(r);
}
