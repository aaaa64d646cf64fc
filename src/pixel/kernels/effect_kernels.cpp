/*
 * Runs effects that work on one pixel at a time. Invert, grey and colour replacement go through
 * one row walker, ForEachPixel, which hands each pixel word to a callable and stores what comes
 * back in the same place. The grey path converts a word to the working layout, reduces it to one
 * level and converts the packed result back. The palette expander has its own loop, because it
 * reads one buffer, writes another and carries the previous colour along the row.
 */
#include "pixel/kernels/effect_kernels.h"

#include <cmath>

#include "pixel/kernels/pixel_work.h"

namespace {

using pixel_work::At;

// The result is cast to T, so a 16-bit buffer keeps the low 16 bits of whatever fn returns. Pixels
// between width and rowLength are not touched, and a width or height below 1 runs no iteration.
template <typename T, typename Fn>
void ForEachPixel(void* pixels, int32_t width, int32_t height, int32_t rowLength, Fn fn) {
    for (int32_t y = 0; y < height; ++y) {
        T* row = At<T>(pixels, rowLength, 0, y);
        for (int32_t x = 0; x < width; ++x) row[x] = static_cast<T>(fn(row[x]));
    }
}

// The weighted sum in the order the results are defined by: the fused
// multiply-adds round once each.
int Gray(int r, int g, int b) {
    // Pure red 255 gives 0.299 * 255 = 76.245, which the final cast cuts to 76.
    double sum = 0.587 * g;
    sum = std::fma(0.299, double(r), sum);
    sum = std::fma(0.114, double(b), sum);
    return int(sum);
}

template <typename W>
void GrayPixels(void* pixels, int32_t width, int32_t height, vcPixelFormat format, int32_t rowLength,
                int32_t blackAndWhite, uint32_t (*pack)(int gray, bool bw)) {
    const bool native = format == W::kNative;
    ForEachPixel<typename W::Pixel>(pixels, width, height, rowLength, [&](uint32_t p) {
        // pack expects and returns the working layout, so both conversions are skipped together
        // when the buffer already has it.
        const uint32_t work = native ? p : W::ToWork(format, p);
        const uint32_t out = pack(Gray(W::Red(work), W::Green(work), W::Blue(work)), blackAndWhite != 0);
        return native ? out : W::FromWork(format, out);
    });
}

uint32_t PackGray32(int gray, bool bw) {
    if (bw) return gray < 129 ? 0u : 0xFFFFFFu;
    // The multiplication copies the level into three bytes: 0x80 becomes 0x808080.
    return uint32_t(gray) * 0x010101u;
}

uint32_t PackGray16(int gray, bool bw) {
    if (bw) return gray < 129 ? 0u : 0xFFFFu;
    const uint32_t g = uint32_t(gray);
    // Green keeps six bits of the level, red and blue five. Level 0xC8 gives 0x0640 for green,
    // 0xC800 for red and 0x19 for blue, together 0xCE59.
    return ((g << 3) & 0x07E0) | ((g & 0xF8) << 8) | ((g & 0xF8) >> 3);
}

template <typename T>
void ReplaceColors(int32_t width, int32_t height, const uint32_t* pairs, void* pixels, int32_t rowLength,
                   uint32_t channelMask, uint32_t valueMask) {
    if (!pairs || pairs[0] == 0xFFFFFFFF) return;
    ForEachPixel<T>(pixels, width, height, rowLength, [&](uint32_t p) {
        // The end marker is tested on the full 32-bit entry, before valueMask cuts it, so a 16-bit
        // list may hold 0x0000FFFF as a colour without ending there.
        for (const uint32_t* pair = pairs; pair[0] != 0xFFFFFFFF; pair += 2)
            if ((p & channelMask) == (pair[0] & valueMask)) p = pair[1] & valueMask;
        return p;
    });
}

// A channel of the held colour (shift 0 blue, 8 green, 16 red) replaced.
uint32_t Modify(uint32_t held, int shift, uint32_t channel) {
    return (held & ~(0xFFu << shift)) | (channel & 0xFF) << shift;
}

uint32_t HoldAndModify(uint32_t held, uint8_t value, const uint32_t* palette, int depth) {
    const int dataBits = depth - 2;
    // The low bits are data and the two above them the control code: at depth 6, value 0x2A splits
    // into control 2 and data 0xA.
    const uint32_t data = value & ((1u << dataBits) - 1);
    const uint32_t control = (value >> dataBits) & 3;
    if (control == 0) return palette[data];
    const int shift = control == 1 ? 0 : control == 2 ? 16 : 8;
    const uint32_t old = (held >> shift) & 0xFF;
    // Depth 6 repeats the nibble, so 0xA becomes 0xAA. Depth 8 has six data bits and keeps the
    // channel's old lowest two: data 0x2A over an old 0x13 gives 0xA8 | 3 = 0xAB.
    const uint32_t channel = depth == 6 ? data << 4 | data : data << 2 | (old & 3);
    return Modify(held, shift, channel);
}

}  // namespace

void InvertPixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength) {
    ForEachPixel<uint32_t>(pixels, width, height, rowLength, [](uint32_t p) { return ~p; });
}

void InvertPixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength) {
    ForEachPixel<uint16_t>(pixels, width, height, rowLength, [](uint32_t p) { return ~p; });
}

void GrayPixels32(void* pixels, int32_t width, int32_t height, vcPixelFormat format, int32_t rowLength,
                  int32_t blackAndWhite) {
    GrayPixels<pixel_work::Work32>(pixels, width, height, format, rowLength, blackAndWhite, PackGray32);
}

void GrayPixels16(void* pixels, int32_t width, int32_t height, vcPixelFormat format, int32_t rowLength,
                  int32_t blackAndWhite) {
    GrayPixels<pixel_work::Work16>(pixels, width, height, format, rowLength, blackAndWhite, PackGray16);
}

void ReplaceColors32(int32_t width, int32_t height, const uint32_t* pairs, void* pixels, int32_t rowLength,
                     uint32_t channelMask) {
    ReplaceColors<uint32_t>(width, height, pairs, pixels, rowLength, channelMask, 0xFFFFFFFF);
}

void ReplaceColors16(int32_t width, int32_t height, const uint32_t* pairs, void* pixels, int32_t rowLength) {
    ReplaceColors<uint16_t>(width, height, pairs, pixels, rowLength, 0xFFFF, 0xFFFF);
}

void ExpandIndexedPixels(const uint8_t* source, uint32_t* destination, const uint32_t* palette, int32_t width,
                         int32_t height, int32_t sourceRowSize, int32_t depth) {
    const bool ham = depth == 6 || depth == 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = pixel_work::ByteAt(source, sourceRowSize, 0, y);
        uint32_t* dst = At<uint32_t>(destination, width, 0, y);
        uint32_t held = palette[0];
        for (int32_t x = 0; x < width; ++x) {
            // Outside the hold-and-modify depths the whole source byte is the index, so the
            // palette must reach as far as the largest index in the data.
            held = ham ? HoldAndModify(held, src[x], palette, depth) : palette[src[x]];
            dst[x] = held;
        }
    }
}
