/*
 * Draws single pixels, thin lines and coverage masks into a colour buffer and its optional mask
 * and alpha planes. The line and coverage loops only choose positions and levels; Plot then tests
 * the bounds and the clip and writes colour, mask bit and alpha byte in turn. The context is also
 * working state: the level must be set before Plot runs, and lines and non-solid masks leave their
 * last level in it.
 */
#include "pixel/kernels/plot.h"

#include <algorithm>
#include <cstdlib>

#include "pixel/kernels/pixel_work.h"

using namespace pixel_work;

namespace {

// Subtracting the start avoids forming start + size; a zero or negative size contains nothing.
bool Inside(int64_t v, int64_t start, int64_t size) { return v >= start && v - start < size; }

template <typename W>
void PlotColor(vcPlotContext* c, int64_t x, int64_t y) {
    using P = typename W::Pixel;
    P* d = At<P>(c->pixels, c->rowLength, x, y);
    const uint32_t t = c->texture ? *At<P>(c->texture, c->textureRowLength, x, y) : static_cast<P>(c->color);
    // With an alpha plane the colour is stored unblended, since Plot records the level in that
    // plane instead.
    if (c->level == 255 || c->alpha) {
        *d = static_cast<P>(t);
        return;
    }
    const vcPixelFormat format = c->format;
    // Without a texture, the blend relies on red, green and blue already being set in the working
    // layout's channels.
    if (c->texture) {
        const uint32_t tw = format == W::kNative ? t : W::ToWork(format, t);
        c->red = W::Red(tw);
        c->green = W::Green(tw);
        c->blue = W::Blue(tw);
    }
    const uint32_t dw = format == W::kNative ? *d : W::ToWork(format, *d);
    const uint32_t r = W::Pack(BlendChannel(W::Red(dw), c->red, c->level), BlendChannel(W::Green(dw), c->green, c->level),
                               BlendChannel(W::Blue(dw), c->blue, c->level));
    *d = static_cast<P>(format == W::kNative ? r : W::FromWork(format, r));
}

int ScaledLevel(const vcPlotContext* c, int64_t level) {
    return c->globalLevel == 255 ? static_cast<int>(level) : static_cast<int>(level * c->globalLevel / 255);
}

}  // namespace

void plot_detail::Plot(vcPlotContext* c, int64_t x, int64_t y) {
    if (!Inside(x, 0, c->width) || !Inside(y, 0, c->height)) return;
    if (c->clipOn) {
        if (!Inside(x, c->clipX, c->clipWidth) || !Inside(y, c->clipY, c->clipHeight)) return;
        // The rectangle test above keeps both mask offsets from going negative.
        if (c->clipMask && !MaskBit(ByteAt(c->clipMask, c->clipMaskRowSize, 0, y - c->clipY), x - c->clipX)) return;
    }
    if (c->bytesPerPixel == 4)
        PlotColor<Work32>(c, x, y);
    else if (c->bytesPerPixel == 2)
        PlotColor<Work16>(c, x, y);
    if (c->mask && c->maskMode >= 0 && c->maskMode < 6 && c->maskMode != 4) {
        uint8_t* row = ByteAt(c->mask, c->maskRowSize, 0, y);
        SetMaskBit(row, x, c->maskMode == 1 ? false : c->maskMode == 3 ? !MaskBit(row, x) : true);
    }
    if (c->alpha) *ByteAt(c->alpha, c->alphaRowSize, x, y) = static_cast<uint8_t>(c->level);
}

void PlotPixel(vcPlotContext* context, int32_t x, int32_t y) { plot_detail::Plot(context, x, y); }

void DrawThinLine(vcPlotContext* c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 == x1 && y0 == y1) {
        // A single point has no major axis, and the step division below would divide by zero.
        c->level = c->globalLevel;
        plot_detail::Plot(c, x0, y0);
        return;
    }
    // 16.16 positions in 64 bits: coordinates beyond +-32767 stay exact.
    int64_t ax = x0, ay = y0, bx = x1, by = y1;
    const bool xMajor = std::llabs(bx - ax) > std::llabs(by - ay);
    if (!xMajor) {  // walk y; the loop below is written for x
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // The major axis has a nonzero length here, so bx > ax. From (0,0) to (4,2) the step is 32768,
    // half a pixel; at m = 1, f is 128 and n is 0, giving rows 0 and 1 levels 127 and 128 before
    // global scaling.
    const int64_t step = (by - ay) * 65536 / (bx - ax);
    // Only steps that can reach the target are walked; pos after k steps is
    // exactly the start plus k steps.
    const int64_t limit = xMajor ? c->width : c->height;
    const int64_t first = std::max<int64_t>(ax, 0), last = std::min<int64_t>(bx, limit - 1);
    int64_t pos = ay * 65536 + (first - ax) * step;
    for (int64_t m = first; m <= last; ++m, pos += step) {
        const int64_t f = (pos >> 8) & 255, n = pos >> 16;
        c->level = ScaledLevel(c, 255 - f);
        xMajor ? plot_detail::Plot(c, m, n) : plot_detail::Plot(c, n, m);
        c->level = ScaledLevel(c, f);
        xMajor ? plot_detail::Plot(c, m, n + 1) : plot_detail::Plot(c, n + 1, m);
    }
}

void CompositeCoverageMask(const uint8_t* coverage, int32_t x, int32_t y, vcPlotContext* c, int32_t width,
                           int32_t height, int32_t coverageRowSize, int32_t solid) {
    if (width < 1 || height < 1) return;
    // Rows and columns that fall outside the target plot nothing; skip them.
    const int64_t i0 = std::max<int64_t>(0, -int64_t(x)), i1 = std::min<int64_t>(width, int64_t(c->width) - x);
    // With y = -3, height 10 and a target 5 high, j runs from 3 to 7, landing on rows 0 to 4.
    const int64_t j0 = std::max<int64_t>(0, -int64_t(y)), j1 = std::min<int64_t>(height, int64_t(c->height) - y);
    for (int64_t j = j0; j < j1; ++j) {
        const uint8_t* row = ByteAt(coverage, coverageRowSize, 0, j);
        for (int64_t i = i0; i < i1; ++i) {
            if (row[i] == 0) continue;
            // A solid mask keeps the level the caller set.
            if (!solid) c->level = ScaledLevel(c, row[i]);
            plot_detail::Plot(c, x + i, y + j);
        }
    }
}
