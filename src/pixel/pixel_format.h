// Pixel formats: how the bytes of one pixel lie in memory. The codes are
// shared with plugins and adapters and never change.
#pragma once

#include <cstdint>

using vcPixelFormat = uint32_t;

// 16-bit formats: the 15- or 16-bit value stored most significant byte first,
// or least significant byte first for the *_SWAPPED codes.
constexpr vcPixelFormat PIXFMT_RGB15 = 0;          // 0RRRRRGGGGGBBBBB
constexpr vcPixelFormat PIXFMT_BGR15 = 1;          // 0BBBBBGGGGGRRRRR
constexpr vcPixelFormat PIXFMT_RGB15_SWAPPED = 2;
constexpr vcPixelFormat PIXFMT_BGR15_SWAPPED = 3;
constexpr vcPixelFormat PIXFMT_RGB16 = 4;          // RRRRRGGGGGGBBBBB
constexpr vcPixelFormat PIXFMT_BGR16 = 5;          // BBBBBGGGGGGRRRRR
constexpr vcPixelFormat PIXFMT_RGB16_SWAPPED = 6;
constexpr vcPixelFormat PIXFMT_BGR16_SWAPPED = 7;
// 24- and 32-bit formats, named by their bytes in memory order.
constexpr vcPixelFormat PIXFMT_RGB24 = 8;
constexpr vcPixelFormat PIXFMT_BGR24 = 9;
constexpr vcPixelFormat PIXFMT_ARGB32 = 10;
constexpr vcPixelFormat PIXFMT_BGRA32 = 11;
constexpr vcPixelFormat PIXFMT_RGBA32 = 12;
constexpr vcPixelFormat PIXFMT_ABGR32 = 13;
// Only in locks of alpha channels (one byte a pixel) and masks (one bit).
constexpr vcPixelFormat PIXFMT_ALPHA8 = 14;
constexpr vcPixelFormat PIXFMT_MASK1 = 15;

// Code handles a pixel as its bytes loaded into one native integer (a pixel
// word). On this little-endian host the bytes B, G, R, A load as the word
// 0xAARRGGBB and a 16-bit value stored least significant byte first loads as
// itself: these two are the working layouts of the pixel kernels, and BGRA32
// is the software default.
constexpr vcPixelFormat PIXFMT_NATIVE32 = PIXFMT_BGRA32;
constexpr vcPixelFormat PIXFMT_NATIVE16 = PIXFMT_RGB16_SWAPPED;

// The format whose pixel value, read most significant byte first, equals the
// pixel word of `format` on this host: the code with the other byte order
// (0<->2, 1<->3, 4<->6, 5<->7, 10<->11, 12<->13). Other codes map to themselves.
constexpr vcPixelFormat SwapPixelFormatBytes(vcPixelFormat format) {
    switch (format) {
    case PIXFMT_RGB15: return PIXFMT_RGB15_SWAPPED;
    case PIXFMT_BGR15: return PIXFMT_BGR15_SWAPPED;
    case PIXFMT_RGB15_SWAPPED: return PIXFMT_RGB15;
    case PIXFMT_BGR15_SWAPPED: return PIXFMT_BGR15;
    case PIXFMT_RGB16: return PIXFMT_RGB16_SWAPPED;
    case PIXFMT_BGR16: return PIXFMT_BGR16_SWAPPED;
    case PIXFMT_RGB16_SWAPPED: return PIXFMT_RGB16;
    case PIXFMT_BGR16_SWAPPED: return PIXFMT_BGR16;
    case PIXFMT_ARGB32: return PIXFMT_BGRA32;
    case PIXFMT_BGRA32: return PIXFMT_ARGB32;
    case PIXFMT_RGBA32: return PIXFMT_ABGR32;
    case PIXFMT_ABGR32: return PIXFMT_RGBA32;
    default: return format;
    }
}

// Colours (0xAARRGGBB) and pixel values. A pixel value is the format's bits
// as if read most significant byte first (format 11: 0xBBGGRRAA); a pixel
// word is the pixel's bytes loaded as one native integer, what the kernels
// take. None of these allocates or fails.

// 2 for 0-7, 3 for 8-9, 4 for 10-13, else 0.
int32_t GetPixelFormatBytes(vcPixelFormat format);
// 15, 16, 24 or 32; 0 for other codes.
int32_t GetPixelFormatDepth(vcPixelFormat format);

// The pixel value of the colour; alpha enters the 32-bit formats only with
// withAlpha. Fields keep the channels' top bits. Formats above 13 give 0.
uint32_t ColorToPixel(uint32_t color, vcPixelFormat format, int withAlpha);
// The colour of a pixel value: fields shifted to the top of their byte (31
// becomes 248); alpha only from 32-bit formats with withAlpha. The 24-bit
// formats are decoded too; formats above 13 give 0.
uint32_t PixelToColor(uint32_t pixel, vcPixelFormat format, int withAlpha);
// A pixel value of `format` as its pixel word (the bytes of 2- and 4-byte
// values exchanged on this host; 3-byte values stay).
uint32_t PixelValueToWord(uint32_t value, vcPixelFormat format);
// ColorToPixel turned into the pixel word the kernels take.
inline uint32_t ColorToPixelWord(uint32_t color, vcPixelFormat format, int withAlpha) {
    return PixelValueToWord(ColorToPixel(color, format, withAlpha), format);
}
