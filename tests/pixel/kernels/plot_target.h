// A drawing target for the plot and line tests: a 32-bit colour buffer of
// exactly its size (so AddressSanitizer sees any write outside), an alpha
// plane that records the level of every plotted pixel (with an alpha plane
// the colour is written unchanged, which marks the pixel), and a mask.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "pixel/kernels/plot.h"

namespace plot_target {

constexpr uint32_t kBackground = 0x01020304;

struct Target {
    int width, height;
    std::vector<uint32_t> px;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> mask;
    vcPlotContext ctx{};

    Target(int w, int h, vcPixelFormat format = PIXFMT_BGRA32)
        : width(w), height(h), px(size_t(w) * h, kBackground), alpha(size_t(w) * h, 0),
          mask(size_t((w + 15) / 16 * 2) * h, 0) {
        ctx.pixels = px.data();
        ctx.rowLength = w;
        ctx.bytesPerPixel = 4;
        ctx.alpha = alpha.data();
        ctx.alphaRowSize = w;
        ctx.mask = mask.data();
        ctx.maskRowSize = (w + 15) / 16 * 2;
        ctx.maskMode = 6;
        ctx.lineWidth = 1;
        ctx.format = format;
        ctx.color = 0x00FF8000;
        ctx.level = 255;
        ctx.globalLevel = 255;
        ctx.red = 0xFF;
        ctx.green = 0x80;
        ctx.width = w;
        ctx.height = h;
    }

    // (x, y) -> level of every plotted pixel, read from the alpha plane.
    std::map<std::pair<int, int>, int> Plotted() const {
        std::map<std::pair<int, int>, int> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (px[size_t(y * width + x)] != kBackground) out[{x, y}] = alpha[size_t(y * width + x)];
        return out;
    }
};

}  // namespace plot_target
