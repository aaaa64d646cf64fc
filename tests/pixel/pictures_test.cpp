// What a person sees: gradients, a small picture enlarged plainly and
// smoothly, and anti-aliased coverage, each checked for the look it must
// have and saved as a picture when VC_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/applet/gradient.h"
#include "pixel/coverage/coverage_mask.h"
#include "pixel/gradient/render_gradient.h"
#include "support/x_screenshot.h"
#include "surface/bitmap_fixtures.h"
#include "surface/effects/scale_bitmap.h"
#include "surface/effects/transform_bitmap.h"
#include "surface/scale_rotate_matrix.h"

namespace {

constexpr int kPane = 192, kPaneHeight = 128;

std::vector<uint32_t> Opaque(std::vector<uint32_t> px) {
    for (uint32_t& p : px) p |= 0xFF000000u;
    return px;
}

size_t Colours(const std::vector<uint32_t>& px) { return std::set<uint32_t>(px.begin(), px.end()).size(); }

}  // namespace

TEST(Pictures, GradientsSideBySide) {
    // Three panes of one buffer: linear at 30 degrees, radial and conical,
    // all red, green, blue, white.
    std::vector<uint32_t> px(size_t(3 * kPane) * kPaneHeight, 0);
    const uint32_t styles[] = {GRADIENT_LINEAR, GRADIENT_RADIAL, GRADIENT_CONICAL};
    for (int k = 0; k < 3; ++k) {
        vcGradient g;
        InitGradientOptions(&g, 0);
        g.style = styles[k];
        g.angle = 30;
        g.stopCount = 4;
        g.stops[0] = {0xFF0000, 0.0};
        g.stops[1] = {0x00FF00, 0.3};
        g.stops[2] = {0x0000FF, 0.7};
        g.stops[3] = {0xFFFFFF, 1.0};
        const vcGradientJob job{px.data(), 4, PIXFMT_NATIVE32, k * kPane, 0, kPane, kPaneHeight, 3 * kPane, &g};
        RenderGradient(&job);
    }
    const std::vector<uint32_t> shown = Opaque(px);
    vctest::SavePicture(shown.data(), 3 * kPane, kPaneHeight, "pixel_gradients");
    auto at = [&](int pane, int x, int y) { return shown[size_t(y) * 3 * kPane + pane * kPane + x] & 0xFFFFFF; };
    for (int pane = 0; pane < 3; ++pane) {
        std::vector<uint32_t> part;
        for (int y = 0; y < kPaneHeight; ++y)
            for (int x = 0; x < kPane; ++x) part.push_back(at(pane, x, y));
        EXPECT_GT(Colours(part), 200u) << "pane " << pane << " blends smoothly";
    }
    // The radial gradient starts red in the middle and ends near white in
    // the corners.
    const uint32_t middle = at(1, kPane / 2, kPaneHeight / 2);
    EXPECT_GT(middle >> 16, 0xE0u);
    EXPECT_LT(middle & 0xFFFF, 0x2020u);
    EXPECT_GT(at(1, 0, 0) & 0xFF, 0xC0u);
}

TEST(Pictures, EnlargedPlainlyAndSmoothly) {
    // A 24 x 16 picture: four coloured quarters and a diagonal line, eight
    // times larger by nearest neighbour and bilinear, side by side.
    constexpr int w = 24, h = 16;
    std::vector<uint32_t> src(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t quarter[] = {0xD02020, 0x20A020, 0x2040D0, 0xE0C020};
            src[size_t(y * w + x)] = x == y + 4 ? 0xFFFFFF : quarter[(y >= h / 2) * 2 + (x >= w / 2)];
        }
    std::vector<uint32_t> both(size_t(2 * kPane) * kPaneHeight, 0);
    for (int32_t smooth : {0, 1})
        ASSERT_NE(ScalePixelArray(src.data(), 0, 0, w, h, both.data(), smooth * kPane, 0, kPane, kPaneHeight, w,
                                  2 * kPane, PIXFMT_NATIVE32, smooth),
                  nullptr);
    vctest::SavePicture(Opaque(both).data(), 2 * kPane, kPaneHeight, "pixel_scaled_nearest_smooth");
    std::vector<uint32_t> plain, smooth;
    for (int y = 0; y < kPaneHeight; ++y)
        for (int x = 0; x < kPane; ++x) {
            plain.push_back(both[size_t(y * 2 * kPane + x)]);
            smooth.push_back(both[size_t(y * 2 * kPane + kPane + x)]);
        }
    // Plain enlarging shows the source's colours only, as 8 x 8 blocks;
    // smooth enlarging blends edges into colours of its own.
    EXPECT_EQ(Colours(plain), Colours(src));
    EXPECT_EQ(plain[size_t(5 * kPane + 5)], src[0]);
    EXPECT_GT(Colours(smooth), Colours(src) * 4);
    EXPECT_EQ(smooth.front(), src.front());
    EXPECT_EQ(smooth.back(), src.back());
}

TEST(Pictures, AntiAliasedCoverage) {
    // Lines of several widths, a filled triangle and an outlined one; drawn
    // anti-aliased on the left, without on the right.
    std::vector<uint32_t> shown;
    std::vector<std::set<uint8_t>> values(2);
    std::vector<std::vector<uint8_t>> rows(kPaneHeight);
    for (int32_t antialias : {1, 0}) {
        vcCoverageMask* mask = nullptr;
        CreateCoverageMask(kPane, kPaneHeight, &mask, nullptr, nullptr);
        ASSERT_NE(mask, nullptr);
        DrawCoverageLine(mask, 8, 10, 180, 40, antialias, 1);
        DrawCoverageLine(mask, 8, 30, 180, 70, antialias, 4);
        DrawCoverageLine(mask, -50, 120, 250, 60, antialias, 9);
        const int32_t triangle[] = {20, 120, 70, 60, 110, 118};
        FillCoverageShape(mask, triangle, 3, antialias, 0);
        const int32_t outline[] = {120, 120, 150, 80, 185, 125};
        FillCoverageShape(mask, outline, 3, antialias, 2);
        for (int y = 0; y < kPaneHeight; ++y)
            for (int x = 0; x < kPane; ++x) {
                const uint8_t v = mask->pixels[y * mask->stride + x];
                values[size_t(antialias)].insert(v);
                rows[size_t(y)].push_back(v);
            }
        FreeCoverageMask(mask);
    }
    for (const auto& row : rows)
        for (uint8_t v : row) shown.push_back(0xFF000000u | v * 0x010101u);
    vctest::SavePicture(shown.data(), 2 * kPane, kPaneHeight, "pixel_coverage_masks");
    EXPECT_EQ(values[0], (std::set<uint8_t>{0, 255}));
    EXPECT_GT(values[1].size(), 50u) << "anti-aliased edges take many levels";
}

namespace {

// A 48 x 32 picture whose orientation shows: four coloured quarters, a
// white bar along the top and a black "L" in the top-left quarter.
std::vector<uint32_t> Oriented() {
    constexpr int w = 48, h = 32;
    std::vector<uint32_t> px(size_t(w) * h);
    const uint32_t quarter[] = {0xD02020, 0x20A020, 0x2040D0, 0xE0C020};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = quarter[(y >= h / 2) * 2 + (x >= w / 2)];
            if (y < 3) c = 0xFFFFFF;
            if ((x >= 6 && x < 9 && y >= 6 && y < 14) || (y >= 11 && y < 14 && x >= 6 && x < 16)) c = 0x000000;
            px[size_t(y * w + x)] = c;
        }
    return px;
}

// Pastes an image (its mask deciding where, when given) at (x, y) of a
// canvas whose rows are `stride` words.
void Paste(std::vector<uint32_t>& canvas, int stride, int x, int y, const vcBitMap* b, const vcBitMap* mask) {
    const std::vector<uint32_t> words = bitmap_test::Words(b);
    for (int j = 0; j < b->height; ++j)
        for (int i = 0; i < b->width; ++i)
            if (!mask || bitmap_test::Bit(mask, i, j))
                canvas[size_t((y + j) * stride + x + i)] = words[size_t(j * b->width + i)] | 0xFF000000u;
}

}  // namespace

TEST(Pictures, FlippedTurnedAndRotated) {
    // Seven panes of 64 x 64 on grey: the picture, mirrored left for right,
    // upside down, turned a quarter counter-clockwise and clockwise, and
    // turned by 30 degrees plainly and smoothly.
    InitRotationMatrices();
    constexpr int w = 48, h = 32, pane = 64, panes = 7;
    std::vector<uint32_t> canvas(size_t(panes * pane) * pane, 0xFF808080u);
    bitmap_test::BitMapPtr src = bitmap_test::NewColour(w, h);
    bitmap_test::SetWords(src.get(), Oriented());
    auto turned = [&](double angle, int32_t smooth) {
        double m[4];
        InitScaleRotateMatrix(m, 0, 0, w, h, 1.0, 1.0, angle);
        vcBitMap *b = nullptr, *mask = nullptr;
        EXPECT_EQ(TransformBitMap(src.get(), nullptr, nullptr, 0, 0, w, h, m, smooth, nullptr, &b, &mask, nullptr,
                                  nullptr, nullptr),
                  0);
        return std::pair{bitmap_test::BitMapPtr(b), bitmap_test::BitMapPtr(mask)};
    };
    Paste(canvas, panes * pane, 8, 16, src.get(), nullptr);
    for (int direction : {1, 0}) {
        bitmap_test::BitMapPtr copy = bitmap_test::NewColour(w, h);
        bitmap_test::SetWords(copy.get(), Oriented());
        ASSERT_EQ(FlipBitMap(copy.get(), nullptr, nullptr, w, h, direction), 0);
        Paste(canvas, panes * pane, (direction ? 1 : 2) * pane + 8, 16, copy.get(), nullptr);
    }
    const double angles[] = {90, 270, 30, 30};
    for (int k = 0; k < 4; ++k) {
        auto [b, mask] = turned(angles[k], k == 3);
        ASSERT_NE(b, nullptr);
        Paste(canvas, panes * pane, (3 + k) * pane + (pane - b->width) / 2, (pane - b->height) / 2, b.get(),
              mask.get());
    }
    vctest::SavePicture(canvas.data(), panes * pane, pane, "pixel_flipped_turned_rotated");
    auto at = [&](int p, int x, int y) { return canvas[size_t(y * panes * pane + p * pane + x)] & 0xFFFFFF; };
    // The white bar: along the top, the top again after mirroring, the
    // bottom upside down, the left edge after the counter-clockwise turn
    // and the right edge after the clockwise one.
    EXPECT_EQ(at(0, 30, 17), 0xFFFFFFu);
    EXPECT_EQ(at(1, 30, 17), 0xFFFFFFu);
    EXPECT_EQ(at(2, 30, 46), 0xFFFFFFu);
    EXPECT_EQ(at(3, 17, 30), 0xFFFFFFu);
    EXPECT_EQ(at(4, 46, 30), 0xFFFFFFu);
    // Red starts top left, and is top right once mirrored.
    EXPECT_EQ(at(0, 12, 24), 0xD02020u);
    EXPECT_EQ(at(1, 50, 24), 0xD02020u);
    // The turned panes keep grey corners and the picture's colours inside.
    for (int p : {5, 6}) {
        EXPECT_EQ(at(p, 1, 1), 0x808080u);
        EXPECT_NE(at(p, 32, 32), 0x808080u);
    }
}
