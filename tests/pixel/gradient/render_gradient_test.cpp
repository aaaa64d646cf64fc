// Gradients: the linear geometry against a projection model, pad and
// reflect lookups, radial and conical landmarks, the layouts of 16- and
// 32-bit buffers, and sizes that must write nothing.
#include "pixel/gradient/render_gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pixel/kernels/pixel_bytes.h"

using namespace pixel_bytes;

namespace {

vcGradient Gradient(uint32_t style, uint32_t start = 0x000000, uint32_t end = 0xFFFFFF, int32_t angle = 0) {
    vcGradient g;
    InitGradientOptions(&g, 0);
    g.style = style;
    g.startColor = start;
    g.endColor = end;
    g.angle = angle;
    return g;
}

std::vector<uint32_t> Render(const vcGradient& g, int32_t w, int32_t h, vcPixelFormat f = PIXFMT_NATIVE32) {
    std::vector<uint32_t> px(size_t(w) * h, 0xEEEEEEEE);
    const vcGradientJob job{px.data(), 4, f, 0, 0, w, h, w, &g};
    RenderGradient(&job);
    return px;
}

int Grey(uint32_t p) { return int(p & 0xFF); }

// Black to white at 16.16 position t inside the gradient: d = t >> 8 steps
// of 1/256, each channel d * 255 >> 8.
int GreyAt(int64_t t) { return int(((t >> 8) * 255) >> 8); }

}  // namespace

TEST(RenderGradient, LinearAnglesAreTakenModulo360) {
    const std::vector<uint32_t> base = Render(Gradient(GRADIENT_LINEAR, 0x000000, 0xFFFFFF, 270), 9, 4);
    for (int32_t angle : {-90, 630, 270 + 360 * 5, -450})
        EXPECT_EQ(Render(Gradient(GRADIENT_LINEAR, 0x000000, 0xFFFFFF, angle), 9, 4), base) << angle;
    // 270 runs from right to left.
    EXPECT_GT(Grey(base[0]), 200);
    EXPECT_LT(Grey(base[8]), 50);
}

TEST(RenderGradient, OneColumnAtZeroDegreesSamplesRowCentres) {
    for (int32_t h : {1, 8, 32}) {
        const std::vector<uint32_t> px = Render(Gradient(GRADIENT_LINEAR), 1, h);
        for (int32_t j = 0; j < h; ++j)
            EXPECT_EQ(px[size_t(j)], uint32_t(GreyAt((65536 * int64_t(j) + 32768) / h)) * 0x010101u) << h << " row " << j;
    }
}

TEST(RenderGradient, LinearGeometryProjectsPixelCentres) {
    // Each pixel's position is its centre projected on (sin a, cos a),
    // from the corner that comes first in that direction to the last one.
    const int32_t w = 23, h = 11;
    for (int32_t angle : {0, 30, 90, 120, 180, 200, 270, 300, 359}) {
        const std::vector<uint32_t> px = Render(Gradient(GRADIENT_LINEAR, 0, 0xFFFFFF, angle), w, h);
        const double a = angle * M_PI / 180, sx = std::sin(a), sy = std::cos(a);
        double lo = 1e300, hi = -1e300;
        for (double cx : {0.0, double(w)})
            for (double cy : {0.0, double(h)}) {
                lo = std::min(lo, cx * sx + cy * sy);
                hi = std::max(hi, cx * sx + cy * sy);
            }
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                const double t = ((i + 0.5) * sx + (j + 0.5) * sy - lo) / (hi - lo);
                EXPECT_NEAR(Grey(px[size_t(j * w + i)]), t * 255, 2.0) << angle << " at " << i << "," << j;
            }
    }
}

TEST(RenderGradient, PadAndReflectLookups) {
    // Red at 0, green at 0.5, blue at 1.
    const vcFixedColorStop stops[] = {{0, 0xFFFF, 0, 0}, {32768, 0, 0xFFFF, 0}, {65536, 0, 0, 0xFFFF}};
    vcGradientSpan pad{0, 0, 0, 0, 0, 65536, 0, stops, 3, GRADIENTSPREAD_PAD, 1};
    vcGradientSpan reflect{0, 0, 0, 0, 0, 65536, 0, stops, 3, GRADIENTSPREAD_REFLECT, 1};
    struct Case {
        int32_t t;
        uint32_t padded;
    };
    const Case cases[] = {{-100000, 0xFF0000}, {-1, 0xFF0000}, {0, 0xFF0000}, {32768, 0x00FF00},
                          {65536, 0x0000FF}, {70000, 0x0000FF}, {INT32_MAX, 0x0000FF}, {INT32_MIN, 0xFF0000}};
    for (const Case& c : cases) EXPECT_EQ(InterpolateGradient32(&pad, c.t), c.padded) << c.t;
    // Reflected: 1.25 reads 0.75, -0.25 reads 0.25, 2.5 reads 0.5.
    const struct {
        int32_t t, mirror;
    } mirrors[] = {{81920, 49152}, {-16384, 16384}, {163840, 32768}, {131072 + 100, 100}};
    for (const auto& m : mirrors)
        EXPECT_EQ(InterpolateGradient32(&reflect, m.t), InterpolateGradient32(&reflect, m.mirror)) << m.t;
    EXPECT_EQ(InterpolateGradient32(&reflect, 16384), 0x7F7F00u);  // halfway, 128 of 256 steps
}

TEST(RenderGradient, EqualPositionsMakeAHardEdge) {
    const vcFixedColorStop stops[] = {{0, 0, 0, 0}, {32768, 0xFFFF, 0xFFFF, 0xFFFF}, {32768, 0xFFFF, 0, 0},
                                      {65536, 0xFFFF, 0, 0}};
    vcGradientSpan span{0, 0, 0, 0, 0, 65536, 0, stops, 4, GRADIENTSPREAD_PAD, 1};
    EXPECT_GE(InterpolateGradient32(&span, 32767) & 0xFF, 0xFDu) << "white approached";
    EXPECT_EQ(InterpolateGradient32(&span, 32768), 0xFF0000u);
    EXPECT_EQ(InterpolateGradient32(&span, 50000), 0xFF0000u);
}

TEST(RenderGradient, RadialReachesTheEndColourAtTheDiagonal) {
    vcGradient g = Gradient(GRADIENT_RADIAL);
    g.centerX = g.centerY = 0;
    const int32_t w = 40, h = 30;
    const std::vector<uint32_t> px = Render(g, w, h);
    // Position 65536 * distance / diagonal: the far corner's centre lies
    // just short of the diagonal.
    EXPECT_EQ(Grey(px[0]), GreyAt(int64_t(65536 * std::hypot(0.5, 0.5) / 50)));
    const int far = Grey(px[size_t(w * h - 1)]);
    EXPECT_LT(far, 255);
    EXPECT_GE(far, 250);
    // A border of 1.0 behaves as 0.99.
    g.border = 1.0;
    const std::vector<uint32_t> one = Render(g, w, h);
    g.border = 0.99;
    EXPECT_EQ(Render(g, w, h), one);
}

TEST(RenderGradient, RadialRadiusOfWideRectangles) {
    // 50000^2 does not fit 32 bits: the centre is the start colour and the
    // ends nearly the end colour.
    vcGradient g = Gradient(GRADIENT_RADIAL);
    const std::vector<uint32_t> px = Render(g, 50000, 1);
    EXPECT_LE(Grey(px[25000]), 1);
    EXPECT_GE(Grey(px[0]), 253);
    EXPECT_GE(Grey(px[49999]), 253);
}

TEST(RenderGradient, ConicalWithoutStops) {
    // Balance 0.5: the end colour along the angle's direction, the start
    // colour opposite.
    for (int32_t angle : {0, 180}) {
        const std::vector<uint32_t> px = Render(Gradient(GRADIENT_CONICAL, 0x102030, 0xF0E0D0, angle), 21, 21);
        const uint32_t right = px[10 * 21 + 20], left = px[10 * 21];
        EXPECT_EQ(angle == 0 ? right : left, 0xF0E0D0u) << angle;
        EXPECT_EQ(angle == 0 ? left : right, 0x102030u) << angle;
    }
}

TEST(RenderGradient, BufferLayouts) {
    // 32-bit words keep a top byte of 0 in the native layout; ARGB32 gets
    // bytes 0, R, G, B; 16-bit RGB565 (format 4) keeps its value most
    // significant byte first; formats keep their bytes.
    const vcGradient g = Gradient(GRADIENT_LINEAR, 0x204060, 0x204060);
    for (vcPixelFormat f : {PIXFMT_ARGB32, PIXFMT_BGRA32, PIXFMT_RGBA32, PIXFMT_ABGR32}) {
        const std::vector<uint32_t> px = Render(g, 3, 2, f);
        for (uint32_t p : px) EXPECT_EQ(p, Word32(f, {0x20, 0x40, 0x60, 0})) << f;
    }
    for (vcPixelFormat f = 0; f <= 7; ++f) {
        std::vector<uint16_t> px(6, 0xEEEE);
        const vcGradientJob job{px.data(), 2, f, 0, 0, 3, 2, 3, &g};
        RenderGradient(&job);
        for (uint16_t p : px) EXPECT_EQ(p, Word16(f, {0x20, 0x40, 0x60})) << f;
    }
}

TEST(RenderGradient, RectangleInsideALargerBuffer) {
    std::vector<uint32_t> px(6 * 5, 0xEEEEEEEE);
    const vcGradient g = Gradient(GRADIENT_LINEAR, 0x112233, 0x112233);
    const vcGradientJob job{px.data(), 4, PIXFMT_NATIVE32, 2, 1, 3, 2, 6, &g};
    RenderGradient(&job);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(px[size_t(y * 6 + x)], (x >= 2 && x < 5 && y >= 1 && y < 3) ? 0x112233u : 0xEEEEEEEEu);
}

TEST(RenderGradient, NothingIsWritten) {
    struct Case {
        int32_t w, h, bpp;
        uint32_t style;
    };
    const Case cases[] = {{0, 4, 4, GRADIENT_LINEAR}, {4, -1, 4, GRADIENT_RADIAL}, {4, 4, 3, GRADIENT_LINEAR},
                          {4, 4, 1, GRADIENT_CONICAL}, {4, 4, 4, 5}, {4, 4, 4, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> px(64, 0xEE);
        const vcGradient g = Gradient(c.style);
        const vcGradientJob job{px.data(), c.bpp, PIXFMT_RGB24, 0, 0, c.w, c.h, 4, &g};
        RenderGradient(&job);
        EXPECT_EQ(px, std::vector<uint8_t>(64, 0xEE)) << c.w << "x" << c.h << " bpp " << c.bpp << " style " << c.style;
    }
}

TEST(RenderGradient, OutOfRangeNumbersStayDefined) {
    // Stop positions, centres and angles from an applet: huge, infinite or
    // NaN values give colours, never a trap.
    vcGradient g = Gradient(GRADIENT_RADIAL);
    g.stopCount = 3;
    g.stops[0] = {0xFF0000, -1e300};
    g.stops[1] = {0x00FF00, NAN};
    g.stops[2] = {0x0000FF, INFINITY};
    g.centerX = 1e30;
    g.centerY = NAN;
    for (uint32_t style : {GRADIENT_LINEAR, GRADIENT_RADIAL, GRADIENT_CONICAL}) {
        g.style = style;
        g.angle = INT32_MIN;
        const std::vector<uint32_t> px = Render(g, 5, 3);
        for (uint32_t p : px) EXPECT_EQ(p >> 24, 0u) << style;
    }
}
