// Video frames into pixels: the colour formula's corner cases, the packing
// of every format (stated as memory bytes), chroma shared by 2 x 2 luma
// pixels, and resizing by nearest neighbour.
#include "pixel/kernels/yuv_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/kernels/kernel_rules.h"
#include "pixel/kernels/pixel_bytes.h"

using namespace pixel_bytes;

namespace {

using kernel_rules::YUVColour;

// Planes of a w x h frame (chroma (w + 1) / 2 x (h + 1) / 2), no padding.
struct Frame {
    int32_t w, h;
    std::vector<uint8_t> y, u, v;
    // These point into the vectors above, so the vectors may be refilled in place but not resized
    // once the constructor has run.
    const uint8_t* planes[3];
    int32_t rows[3];

    // Chroma sides round up, so an odd last column or row still has a sample: 5 x 5 luma gets 3 x
    // 3 chroma. v takes its size from u, which relies on u being declared first.
    Frame(int32_t width, int32_t height)
        : w(width), h(height), y(size_t(width) * height), u(size_t((width + 1) / 2) * ((height + 1) / 2)), v(u.size()) {
        planes[0] = y.data(), planes[1] = u.data(), planes[2] = v.data();
        rows[0] = width, rows[1] = rows[2] = (width + 1) / 2;
    }
    void Fill(uint8_t cy, uint8_t cu, uint8_t cv) {
        std::fill(y.begin(), y.end(), cy);
        std::fill(u.begin(), u.end(), cu);
        std::fill(v.begin(), v.end(), cv);
    }
    void Random(uint32_t seed) {
        std::mt19937 rng(seed);
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = uint8_t(rng());
    }
    // The job borrows planes and rows from this Frame, which must outlive it. rowLength counts
    // pixels, not bytes.
    vcYUVConvertJob Job(void* dst, int32_t dw, int32_t dh, int32_t rowLength, vcPixelFormat f, int32_t bpp) const {
        return {planes, rows, dst, w, h, dw, dh, rowLength, f, bpp};
    }
};

// Memory bytes of one pixel of the given colour in `format`, from the
// formats' byte tables.
std::vector<uint8_t> PixelBytesOf(vcPixelFormat f, Rgb c) {
    // Formats 0 to 7 are the two-byte ones; BytesPerPixel draws the same border.
    if (f <= 7) {
        const auto b = Bytes16(f, c);
        return {b.begin(), b.end()};
    }
    if (f == PIXFMT_RGB24) return {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
    if (f == PIXFMT_BGR24) return {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)};
    const auto b = Bytes32(f, c);
    return {b.begin(), b.end()};
}

int32_t BytesPerPixel(vcPixelFormat f) { return f <= 7 ? 2 : f <= 9 ? 3 : 4; }

}  // namespace

TEST(YUVConvert, Colours) {
    struct Case {
        int y, u, v;
        Rgb want;
    };
    // The wanted colours are literals, not results of YUVColour, so they hold the converter to
    // numbers that do not depend on that function. With both chroma values at 128 the result is
    // grey, from black at luma 16 to white at 235.
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0}},       {235, 128, 128, {255, 255, 255}}, {128, 128, 128, {130, 130, 130}},
        {81, 90, 240, {254, 0, 0}},      {41, 240, 110, {0, 0, 255}},      {145, 54, 34, {0, 255, 1}},  // G 256 clamped
        {0, 0, 0, {0, 136, 0}},                                                                       // R -222, B -276
    };
    for (const Case& c : cases) {
        Frame frame(2, 2);
        frame.Fill(uint8_t(c.y), uint8_t(c.u), uint8_t(c.v));
        std::vector<uint32_t> dst(4, 0xFFFFFFFF);
        // The destination size is 0 x 0 and all four pixels are still expected: YUV420ToRGB32Alt
        // goes by the source size alone.
        const vcYUVConvertJob job = frame.Job(dst.data(), 0, 0, 2, PIXFMT_NATIVE32, 4);
        YUV420ToRGB32Alt(&job);
        for (uint32_t p : dst) EXPECT_EQ(p, Word32(PIXFMT_NATIVE32, c.want)) << c.y << "," << c.u << "," << c.v;
        // The buffer started as all ones, so a zero here shows that the top byte was written and
        // not skipped.
        EXPECT_EQ(dst[0] >> 24, 0u) << "alpha byte 0";
    }
}

TEST(YUVConvert, EveryFormatsPacking) {
    // Both converters, same size, every format; 32-bit alpha bytes are 0.
    const Rgb colour = YUVColour(100, 80, 200);
    for (vcPixelFormat f = 0; f <= PIXFMT_ABGR32; ++f) {
        const int32_t bpp = BytesPerPixel(f);
        const std::vector<uint8_t> want = PixelBytesOf(f, colour);
        for (int resize = 0; resize < 2; ++resize) {
            Frame frame(3, 2);
            frame.Fill(100, 80, 200);
            // Rows are 4 pixels long for a 3-pixel-wide picture. The fourth pixel of each row, i =
            // 3 and i = 7, must keep the 0xEE fill.
            std::vector<uint8_t> dst(size_t(4 * 2 * bpp), 0xEE);
            const vcYUVConvertJob job = frame.Job(dst.data(), 3, 2, 4, f, bpp);
            resize ? YUV420ToRGB32(&job) : YUV420ToRGB32Alt(&job);
            for (int32_t i = 0; i < 8; ++i) {
                const std::vector<uint8_t> got(dst.begin() + i * bpp, dst.begin() + (i + 1) * bpp);
                if (i % 4 == 3)
                    EXPECT_EQ(got, std::vector<uint8_t>(size_t(bpp), 0xEE)) << "row padding, format " << f;
                else
                    EXPECT_EQ(got, want) << "format " << f << (resize ? " resized" : "");
            }
        }
    }
}

TEST(YUVConvert, BytesPerPixelMustFitTheFormat) {
    struct Case {
        vcPixelFormat format;
        int32_t bpp;
    };
    // Each pair disagrees on the pixel size, and the converter must then leave the buffer alone.
    // Sixteen bytes hold 2 x 2 pixels at the largest size used here.
    for (const Case& c : {Case{PIXFMT_RGB16, 4}, Case{PIXFMT_NATIVE32, 2}, Case{PIXFMT_RGB24, 4}, Case{14, 1}}) {
        Frame frame(2, 2);
        frame.Fill(100, 100, 100);
        std::vector<uint8_t> dst(16, 0xEE);
        const vcYUVConvertJob job = frame.Job(dst.data(), 2, 2, 2, c.format, c.bpp);
        YUV420ToRGB32Alt(&job);
        EXPECT_EQ(dst, std::vector<uint8_t>(16, 0xEE)) << c.format;
    }
}

TEST(YUVConvert, TwoByTwoLumaShareAChromaSample) {
    Frame frame(5, 5);
    frame.Random(9);
    std::vector<uint32_t> dst(5 * 5);
    const vcYUVConvertJob job = frame.Job(dst.data(), 0, 0, 5, PIXFMT_NATIVE32, 4);
    YUV420ToRGB32Alt(&job);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // Three chroma samples per row: pixel (3, 2) takes sample 1 * 3 + 1 = 4, and the
            // corner (4, 4) takes the last one, 2 * 3 + 2 = 8.
            const size_t c = size_t((y / 2) * 3 + x / 2);
            ASSERT_EQ(dst[size_t(y * 5 + x)],
                      Word32(PIXFMT_NATIVE32, YUVColour(frame.y[size_t(y * 5 + x)], frame.u[c], frame.v[c])))
                << x << "," << y;
        }
}

TEST(YUVConvert, ResizingPicksTheNearestPixel) {
    Frame frame(320, 240);
    frame.Random(4);
    std::vector<uint32_t> same(320 * 240), doubled(640 * 480), halved(160 * 120);
    // The same-size conversion serves as the reference, so this test checks only which source
    // pixel is picked, not the colour formula.
    const vcYUVConvertJob one = frame.Job(same.data(), 0, 0, 320, PIXFMT_NATIVE32, 4);
    YUV420ToRGB32Alt(&one);
    // bytesPerPixel is 0 here and full 32-bit pixels are still expected, unlike the mismatched
    // sizes that YUV420ToRGB32Alt turns down.
    const vcYUVConvertJob up = frame.Job(doubled.data(), 640, 480, 640, PIXFMT_NATIVE32, 0);
    YUV420ToRGB32(&up);
    const vcYUVConvertJob down = frame.Job(halved.data(), 160, 120, 160, PIXFMT_NATIVE32, 0);
    YUV420ToRGB32(&down);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            ASSERT_EQ(doubled[size_t(y * 640 + x)], same[size_t((y / 2) * 320 + x / 2)]) << x << "," << y;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            ASSERT_EQ(halved[size_t(y * 160 + x)], same[size_t((y * 2) * 320 + x * 2)]) << x << "," << y;
}

TEST(YUVConvert, ResizingNeverReadsPastTheLastRow) {
    // The single-precision row sum of 3864 rows to 16235 reaches row 3864;
    // the planes hold exactly 3864 luma rows.
    Frame frame(1, 3864);
    // Neighbouring rows differ by 7 modulo 256 and chroma is constant, so a pixel's colour tells
    // its row from the ones next to it. The last row, 3863, holds 27041 mod 256 = 161, the one
    // before it 154.
    for (int32_t r = 0; r < 3864; ++r) frame.y[size_t(r)] = uint8_t(r * 7);
    std::fill(frame.u.begin(), frame.u.end(), 128);
    std::fill(frame.v.begin(), frame.v.end(), 128);
    std::vector<uint32_t> dst(16235);
    const vcYUVConvertJob job = frame.Job(dst.data(), 1, 16235, 1, PIXFMT_NATIVE32, 0);
    YUV420ToRGB32(&job);
    // The last destination row must repeat source row 3863, so a row sum that reaches 3864 has to
    // be held at the last row.
    EXPECT_EQ(dst.back(), Word32(PIXFMT_NATIVE32, YUVColour(uint8_t(3863 * 7), 128, 128)));
}

TEST(YUVConvert, EmptySizesWriteNothing) {
    Frame frame(2, 2);
    frame.Fill(50, 50, 50);
    std::vector<uint32_t> dst(4, 7);
    struct Case {
        int32_t w, h, dw, dh;
    };
    // In turn: no destination rows, a negative destination width, no source columns, a negative
    // source height.
    for (const Case& c : {Case{2, 2, 2, 0}, Case{2, 2, -1, 2}, Case{0, 2, 2, 2}, Case{2, -2, 2, 2}}) {
        vcYUVConvertJob job = frame.Job(dst.data(), c.dw, c.dh, 2, PIXFMT_NATIVE32, 4);
        // The source size is changed in the job, not in the Frame, because a negative height
        // passed to the constructor would wrap to a huge vector size.
        job.srcWidth = c.w;
        job.srcHeight = c.h;
        YUV420ToRGB32(&job);
        // YUV420ToRGB32Alt does not look at the destination size, so it would rightly draw in the
        // first two cases; only an empty source must stop it.
        if (c.w < 1 || c.h < 1) YUV420ToRGB32Alt(&job);
        EXPECT_EQ(dst, std::vector<uint32_t>(4, 7));
    }
}
