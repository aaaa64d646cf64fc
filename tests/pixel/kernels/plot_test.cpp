/*
 * Checks the plotting routines from single pixels up to thin lines and coverage masks. Most tests
 * draw into a Target and read back a map from position to level, where a level of 0 still counts
 * as plotted because the colour buffer marks the pixel. Thin lines are compared with hand-written
 * maps and with a 64-bit model that drops pixels outside the target. Tests of colour blending
 * remove the alpha plane first, since with one the colour is stored unblended.
 */
#include "pixel/kernels/plot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "pixel/kernels/pixel_bytes.h"
#include "pixel/kernels/plot_target.h"

using namespace pixel_bytes;
using plot_target::Target;
using Plots = std::map<std::pair<int, int>, int>;

namespace {

// The thin line as its steps describe it, on 64-bit positions, keeping the
// pixels that fall inside a w x h target.
Plots ReferenceThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int global, int w, int h) {
    // A later plot at the same position replaces the earlier level, as it would in the alpha
    // plane.
    Plots out;
    auto plot = [&](int64_t x, int64_t y, int64_t level) {
        if (x >= 0 && y >= 0 && x < w && y < h) out[{int(x), int(y)}] = int(global == 255 ? level : level * global / 255);
    };
    // Without this exit a single point would reach the y-major branch and divide by a dy of 0. It
    // also plots one pixel, without the level 0 neighbour that a line step adds.
    if (x0 == x1 && y0 == y1) {
        plot(x0, y0, 255);
        return out;
    }
    int64_t dx = x1 - x0, dy = y1 - y0;
    // The strict comparison sends exact diagonals to the y-major branch, so their level 0
    // neighbours lie to the right rather than below.
    if (std::llabs(dx) > std::llabs(dy)) {
        // Swapping the ends makes the major axis run upwards, so a line and its reverse give the
        // same pixels. Both differences are negated to keep the slope's sign.
        if (dx < 0) std::swap(x0, x1), std::swap(y0, y1), dx = -dx, dy = -dy;
        // Positions are 16.16 fixed point. From (0, 0) to (4, 2) the step is 2 * 65536 / 4 =
        // 32768, so at x = 1 the fraction byte is 128: row 0 gets 255 - 128 = 127 and row 1 gets
        // 128.
        int64_t step = dy * 65536 / dx, pos = y0 * 65536;
        for (int64_t x = x0; x <= x1; ++x, pos += step) {
            plot(x, pos >> 16, 255 - ((pos >> 8) & 255));
            plot(x, (pos >> 16) + 1, (pos >> 8) & 255);
        }
    } else {
        if (dy < 0) std::swap(x0, x1), std::swap(y0, y1), dx = -dx, dy = -dy;
        // The 64-bit product matters: a difference of 60000 times 65536 does not fit in 32 bits.
        int64_t step = dx * 65536 / dy, pos = x0 * 65536;
        for (int64_t y = y0; y <= y1; ++y, pos += step) {
            plot(pos >> 16, y, 255 - ((pos >> 8) & 255));
            plot((pos >> 16) + 1, y, (pos >> 8) & 255);
        }
    }
    return out;
}

}  // namespace

TEST(Plot, ThinLinesPlotTwoPixelsPerStep) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        Plots want;
    } cases[] = {
        {"horizontal", 0, 5, 3, 5,
         {{{0, 5}, 255}, {{1, 5}, 255}, {{2, 5}, 255}, {{3, 5}, 255}, {{0, 6}, 0}, {{1, 6}, 0}, {{2, 6}, 0}, {{3, 6}, 0}}},
        {"diagonal is y-major", 0, 0, 3, 3,
         {{{0, 0}, 255}, {{1, 1}, 255}, {{2, 2}, 255}, {{3, 3}, 255}, {{1, 0}, 0}, {{2, 1}, 0}, {{3, 2}, 0}, {{4, 3}, 0}}},
        {"half slope", 0, 0, 4, 2,
         {{{0, 0}, 255}, {{0, 1}, 0}, {{1, 0}, 127}, {{1, 1}, 128}, {{2, 1}, 255}, {{2, 2}, 0}, {{3, 1}, 127},
          {{3, 2}, 128}, {{4, 2}, 255}, {{4, 3}, 0}}},
        {"one point", 3, 3, 3, 3, {{{3, 3}, 255}}},
    };
    // Each line is drawn in both directions and must give one and the same map.
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ARGB32}) {
        for (const auto& c : cases) {
            for (bool reverse : {false, true}) {
                Target t(8, 8, format);
                if (reverse)
                    DrawThinLine(&t.ctx, c.x1, c.y1, c.x0, c.y0);
                else
                    DrawThinLine(&t.ctx, c.x0, c.y0, c.x1, c.y1);
                EXPECT_EQ(t.Plotted(), c.want) << c.name << (reverse ? " reversed" : "");
                // With an alpha plane every plotted pixel takes the colour unchanged.
                for (const auto& [p, level] : c.want)
                    EXPECT_EQ(t.px[size_t(p.second * 8 + p.first)], 0x00FF8000u) << c.name;
            }
        }
    }
}

TEST(Plot, ThinLineLevelsScaleByTheGlobalLevel) {
    Target t(8, 8);
    t.ctx.globalLevel = 100;
    DrawThinLine(&t.ctx, 0, 0, 4, 2);
    EXPECT_EQ(t.Plotted(), ReferenceThinLine(0, 0, 4, 2, 100, 8, 8));
    // 128 * 100 / 255 is 50. Checking this pixel by its own number keeps the scaling test from
    // resting on the reference function alone.
    EXPECT_EQ(t.Plotted().at({1, 1}), 128 * 100 / 255);
    Target p(4, 4);
    p.ctx.globalLevel = 100;
    DrawThinLine(&p.ctx, 2, 2, 2, 2);
    // A single point takes the global level too: 255 * 100 / 255 = 100.
    EXPECT_EQ(p.Plotted(), (Plots{{{2, 2}, 100}}));
}

TEST(Plot, ThinLinesStayInsideTheTarget) {
    // Lines along the last row and column and lines reaching far outside:
    // the buffers have exactly the target's size, so ASan sees any stray
    // write; the pixels inside are those of the plain steps.
    std::mt19937 rng(3);
    const int w = 23, h = 17;
    // Besides the two edge lines, these ends stay within the signed 16-bit range, so their 16.16
    // positions fit in 32 bits.
    std::vector<std::array<int, 4>> lines = {{0, h - 1, w - 1, h - 1}, {w - 1, 0, w - 1, h - 1}, {-40, -3, 60, 30},
                                             {5, -1000, 9, 1000}, {-32768, 5, 32767, 6}, {30000, -30000, -30000, 30000}};
    // Coordinates run from -90 to 109 around a 23 x 17 target, which mixes lines that cross it,
    // end in it or miss it.
    for (int i = 0; i < 300; ++i)
        lines.push_back({int(rng() % 200) - 90, int(rng() % 200) - 90, int(rng() % 200) - 90, int(rng() % 200) - 90});
    for (const auto& l : lines) {
        Target t(w, h);
        DrawThinLine(&t.ctx, l[0], l[1], l[2], l[3]);
        EXPECT_EQ(t.Plotted(), ReferenceThinLine(l[0], l[1], l[2], l[3], 255, w, h))
            << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }
    // Beyond the 16.16 range of 32-bit positions: ends at once, draws inside.
    Target t(w, h);
    // The reference is not used here, because it would walk about four billion steps for each of
    // these lines.
    DrawThinLine(&t.ctx, INT32_MIN, -7, INT32_MAX, 20);
    DrawThinLine(&t.ctx, 3, INT32_MAX, 4, INT32_MIN);
    // Both lines share one target, so this holds once either of them has plotted a pixel.
    EXPECT_FALSE(t.Plotted().empty());
}

TEST(Plot, PlotPixelBlendsByTheLevelWithoutAnAlphaPlane) {
    const Rgb d{0, 100, 200, 0x44}, color{255, 128, 0};
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ARGB32}) {
        // Level 255 stores the colour word whole, alpha byte 0x99 included. Lower levels blend and
        // leave an alpha byte of 0, even level 0, which otherwise keeps the destination's
        // channels.
        for (int level : {0, 1, 128, 254, 255}) {
            Target t(2, 1, format);
            t.ctx.alpha = nullptr;
            t.px[1] = Word32(format, d);
            t.ctx.color = Word32(format, {255, 128, 0, 0x99});
            t.ctx.level = level;
            PlotPixel(&t.ctx, 1, 0);
            // The shift rounds down for negative differences as well: blue going from 200 to 0 at
            // level 1 is 200 + (-200 >> 8) = 199. At level 128 green is 100 + (28 * 128 >> 8) =
            // 114.
            Rgb want = level == 255 ? Rgb{255, 128, 0, 0x99}
                                    : Rgb{d.r + (((color.r - d.r) * level) >> 8), d.g + (((color.g - d.g) * level) >> 8),
                                          d.b + (((color.b - d.b) * level) >> 8), 0};
            EXPECT_EQ(Channels32(format, t.px[1]), want) << format << " level " << level;
            EXPECT_EQ(t.px[0], plot_target::kBackground);
        }
    }
    // 16-bit targets blend in the working channels.
    for (vcPixelFormat format : {PIXFMT_RGB16_SWAPPED, PIXFMT_BGR16}) {
        std::vector<uint16_t> px = {Word16(format, {0, 0, 0})};
        vcPlotContext ctx{};
        ctx.pixels = px.data();
        ctx.rowLength = ctx.width = ctx.height = 1;
        ctx.bytesPerPixel = 2;
        ctx.format = format;
        ctx.color = Word16(format, {248, 252, 248});
        ctx.red = 248, ctx.green = 252, ctx.blue = 248;
        ctx.level = 128;
        // This context has no mask buffer, so it needs a mode that leaves the mask alone.
        ctx.maskMode = 6;
        PlotPixel(&ctx, 0, 0);
        // Over black, half level gives 248 * 128 >> 8 = 124 and 252 * 128 >> 8 = 126. The expected
        // colour is packed to 16 bits and unpacked again, so both sides carry the same loss of
        // precision.
        EXPECT_EQ(Channels16(format, px[0]), Channels16(format, Word16(format, {124, 126, 124}))) << format;
    }
}

TEST(Plot, PlotPixelBlendsTheTexturePixelAndTakesItsChannels) {
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_RGBA32}) {
        // The target pixel at x = 1 reads texture entry 1; entry 0 would give black.
        std::vector<uint32_t> tex = {0, Word32(format, {200, 0, 100, 0x55})};
        for (int level : {128, 255}) {
            Target t(2, 1, format);
            t.ctx.alpha = nullptr;
            t.ctx.texture = tex.data();
            t.ctx.textureRowLength = 2;
            t.px[1] = Word32(format, {0, 0, 0});
            t.ctx.level = level;
            PlotPixel(&t.ctx, 1, 0);
            // Over black at level 128 the texture's 200 and 100 become 100 and 50 with alpha 0,
            // while level 255 copies the texture word with its alpha 0x55.
            const Rgb want = level == 255 ? Rgb{200, 0, 100, 0x55} : Rgb{100, 0, 50, 0};
            EXPECT_EQ(Channels32(format, t.px[1]), want) << format;
            // Blending goes through the context's channel fields and overwrites them with the
            // texture pixel's, so they no longer hold the values Target set.
            if (level != 255) {
                EXPECT_EQ(t.ctx.red, 200);
                EXPECT_EQ(t.ctx.green, 0);
                EXPECT_EQ(t.ctx.blue, 100);
            }
        }
    }
}

TEST(Plot, ClipRectangleAndClipMask) {
    struct Case {
        const char* name;
        int x, y;
        bool plotted;
    } cases[] = {{"inside", 2, 1, true}, {"left of the clip", 0, 1, false}, {"right edge", 4, 1, false},
                 {"below", 2, 3, false}, {"clip mask bit clear", 3, 2, false}, {"clip mask bit set", 3, 1, true}};
    for (const auto& c : cases) {
        Target t(6, 4);
        t.ctx.maskMode = 0;
        t.ctx.clipOn = 1;
        // The rectangle spans x 1 to 3 and y 1 to 2; its far sides, x = 4 and y = 3, are already
        // outside.
        t.ctx.clipX = 1, t.ctx.clipY = 1, t.ctx.clipWidth = 3, t.ctx.clipHeight = 2;
        // The clip mask is addressed from the rectangle's corner, so (3, 2) becomes column 3 - 1 =
        // 2 of row 2 - 1 = 1.
        const uint8_t clipMask[4] = {0xFF, 0xFF, 0xDF, 0xFF};  // bit 2 of row 1 clear: the point (3, 2)
        t.ctx.clipMask = clipMask;
        t.ctx.clipMaskRowSize = 2;
        PlotPixel(&t.ctx, c.x, c.y);
        EXPECT_EQ(!t.Plotted().empty(), c.plotted) << c.name;
        // Mode 0 sets the mask bit of a plotted pixel, so a mask byte still at 0 shows that
        // clipping stops the mask write along with the colour.
        EXPECT_EQ(t.mask[size_t(c.y * 2 + c.x / 8)] != 0, c.plotted) << c.name;
    }
}

TEST(Plot, MaskModesAndOtherPixelSizes) {
    // Modes 0, 2 and 5 set the bit, 1 clears it, 3 toggles it, and 4, 6 and -1 leave it as it was.
    struct Case {
        int mode;
        bool before, after;
    } cases[] = {{0, false, true}, {2, false, true}, {5, false, true}, {1, true, false}, {3, true, false},
                 {3, false, true}, {4, true, true},  {6, false, false}, {-1, true, true}};
    for (const auto& c : cases) {
        Target t(9, 1);
        t.ctx.maskMode = c.mode;
        // Pixel 8 is the first of the second mask byte, hence index 1 and bit 0x80.
        t.mask[1] = c.before ? 0x80 : 0;
        t.ctx.bytesPerPixel = 3;  // no colour is written, mask and alpha still are
        t.ctx.level = 77;
        PlotPixel(&t.ctx, 8, 0);
        EXPECT_EQ(t.mask[1] == 0x80, c.after) << c.mode;
        EXPECT_EQ(t.px[8], plot_target::kBackground);
        // Plotted() finds pixels by a changed colour and would be empty here, so the alpha plane
        // is read directly.
        EXPECT_EQ(t.alpha[8], 77);
    }
}

TEST(Plot, CompositeCoverageMask) {
    const uint8_t coverage[2 * 3] = {0, 200, 255, 64, 0, 9};  // 3 wide, row size 3
    // Zero bytes plot nothing, which leaves four of the six positions. At global level 128 the
    // byte 200 becomes 25600 / 255 = 100, whereas solid mode uses the level 33 unscaled. At (-2,
    // 3) only column 2 of row 0 falls inside, landing on (0, 3).
    struct Case {
        const char* name;
        int solid, global, x, y;
        Plots want;
    } cases[] = {
        {"levels from the bytes", 0, 255, 1, 1, {{{2, 1}, 200}, {{3, 1}, 255}, {{1, 2}, 64}, {{3, 2}, 9}}},
        {"scaled by the global level", 0, 128, 1, 1,
         {{{2, 1}, 200 * 128 / 255}, {{3, 1}, 128}, {{1, 2}, 64 * 128 / 255}, {{3, 2}, 9 * 128 / 255}}},
        {"solid keeps the context's level", 1, 128, 1, 1, {{{2, 1}, 33}, {{3, 1}, 33}, {{1, 2}, 33}, {{3, 2}, 33}}},
        {"cut at the target's edges", 0, 255, -2, 3, {{{0, 3}, 255}}},
    };
    for (const auto& c : cases) {
        Target t(4, 4);
        t.ctx.globalLevel = c.global;
        t.ctx.level = 33;
        CompositeCoverageMask(coverage, c.x, c.y, &t.ctx, 3, 2, 3, c.solid);
        EXPECT_EQ(t.Plotted(), c.want) << c.name;
    }
    Target far(4, 4);
    // Adding a column to INT32_MAX leaves the 32-bit range; the position must not wrap round into
    // the target.
    CompositeCoverageMask(coverage, INT32_MAX, INT32_MIN, &far.ctx, 3, 2, 3, 0);
    EXPECT_TRUE(far.Plotted().empty());
}
