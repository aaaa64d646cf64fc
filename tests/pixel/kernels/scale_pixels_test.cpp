// The scaling kernel: nearest-neighbour columns and the single-precision row
// sum, bilinear scaling in every layout against the rule written out here,
// the planes, and sizes that must not read or write outside the buffers.
#include "pixel/kernels/scale_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pixel/kernels/kernel_rules.h"
#include "pixel/kernels/pixel_bytes.h"

using namespace pixel_bytes;

namespace {

using kernel_rules::Lerp;

// A job over caller buffers with tables of its own.
struct Scale {
    std::vector<int64_t> tableX, tableY;
    vcScaleJob job{};

    Scale(const void* src, int32_t sw, int32_t sh, int32_t srcRow, void* dst, int32_t dw, int32_t dh, int32_t dstRow,
          vcPixelFormat format, int32_t bpp, int32_t smooth)
        : tableX(size_t(std::max(dw, 0)) + 1), tableY(size_t(std::max(dh, 0)) + 1) {
        job.srcPixels = src;
        job.dstPixels = dst;
        job.srcWidth = sw;
        job.srcHeight = sh;
        job.dstWidth = dw;
        job.dstHeight = dh;
        job.srcRowLength = srcRow;
        job.dstRowLength = dstRow;
        job.format = format;
        job.bytesPerPixel = bpp;
        job.smooth = smooth;
        job.tableX = tableX.data();
        job.tableY = tableY.data();
    }
    void Run() { ScalePixels(&job); }
};

// Source rows the nearest scaler reads: the truncated single-precision sum.
std::vector<int64_t> AccumulatedRows(int32_t srcHeight, int32_t dstHeight) {
    std::vector<int64_t> rows;
    const float step = float(srcHeight) / float(dstHeight);
    float acc = 0.0f;
    for (int32_t r = 0; r < dstHeight; ++r, acc = acc + step) rows.push_back(int64_t(acc));
    return rows;
}

// The bilinear position table: steps of (src - 1) * 65536 / (dst - 1) in
// double precision, clamped to (src << 16) - 1.
std::vector<int64_t> Positions(int32_t dst, int32_t src) {
    std::vector<int64_t> t;
    const int64_t step = dst > 1 ? int64_t(double(src - 1) * 65536.0 / double(dst - 1)) : 0;
    const int64_t limit = (int64_t(src) << 16) - 1;
    for (int64_t i = 0, v = 0; i <= dst; ++i, v += step) {
        v = std::min(v, limit);
        t.push_back(v);
    }
    return t;
}

// One channel of the bilinear rule from the four neighbours' values.
int Bilinear(int tl, int tr, int bl, int br, int fx, int fy) {
    return Lerp(Lerp(tl, tr, fx) & 0xFF, Lerp(bl, br, fx) & 0xFF, fy);
}

std::vector<uint32_t> RandomWords(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> w(n);
    for (auto& v : w) v = rng();
    return w;
}

}  // namespace

TEST(ScalePixels, NearestColumns) {
    struct Case {
        int32_t from, to;
        std::vector<uint32_t> columns;
    };
    const Case cases[] = {{3, 6, {0, 0, 1, 1, 2, 2}}, {6, 3, {0, 2, 4}}, {5, 5, {0, 1, 2, 3, 4}}, {4, 1, {0}}};
    for (const Case& c : cases) {
        std::vector<uint32_t> src32(size_t(c.from)), dst32(size_t(c.to));
        std::vector<uint16_t> src16(size_t(c.from)), dst16(size_t(c.to));
        for (int32_t i = 0; i < c.from; ++i) src32[size_t(i)] = src16[size_t(i)] = uint16_t(i);
        Scale(src32.data(), c.from, 1, c.from, dst32.data(), c.to, 1, c.to, PIXFMT_NATIVE32, 4, 0).Run();
        Scale(src16.data(), c.from, 1, c.from, dst16.data(), c.to, 1, c.to, PIXFMT_NATIVE16, 2, 0).Run();
        EXPECT_EQ(dst32, c.columns) << c.from << " to " << c.to;
        EXPECT_EQ(std::vector<uint32_t>(dst16.begin(), dst16.end()), c.columns) << c.from << " to " << c.to;
    }
}

TEST(ScalePixels, NearestRowsFollowTheSinglePrecisionSum) {
    struct Case {
        int32_t from, to;
        bool sumPassesTheEnd;  // the float sum alone would read row `from`
        uint32_t last;         // row of the last destination row
    };
    const Case cases[] = {{10, 30, false, 9}, {3864, 16235, true, 3863}, {7, 3, false, 4}};
    for (const Case& c : cases) {
        // Exactly `from` rows: a read past the last one is caught.
        std::vector<uint32_t> src(size_t(c.from)), dst(size_t(c.to));
        for (int32_t r = 0; r < c.from; ++r) src[size_t(r)] = uint32_t(r);
        Scale(src.data(), 1, c.from, 1, dst.data(), 1, c.to, 1, PIXFMT_NATIVE32, 4, 0).Run();
        const std::vector<int64_t> rows = AccumulatedRows(c.from, c.to);
        EXPECT_EQ(rows.back() >= c.from, c.sumPassesTheEnd) << c.from;
        for (size_t r = 0; r < rows.size(); ++r)
            ASSERT_EQ(dst[r], uint32_t(std::min<int64_t>(rows[r], c.from - 1))) << c.from << " row " << r;
        EXPECT_EQ(dst.back(), c.last);
    }
}

TEST(ScalePixels, NearestTwoDimensionsWithRowLengths) {
    // 3 x 2 from a buffer of rows of 5, into rows of 7: every pixel doubled.
    std::vector<uint32_t> src(5 * 2, 0xEEEEEEEE), dst(7 * 4, 0x11111111);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) src[y * 5 + x] = y << 8 | x;
    Scale(src.data(), 3, 2, 5, dst.data(), 6, 4, 7, PIXFMT_NATIVE32, 4, 0).Run();
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(dst[y * 7 + x], (y / 2) << 8 | (x / 2)) << x << "," << y;
        EXPECT_EQ(dst[y * 7 + 6], 0x11111111u) << "beyond the width";
    }
}

TEST(ScalePixels, SmoothBlackToWhite) {
    // Fraction 0x8000 between 0 and 255 gives 127; the last column samples
    // column 1 exactly. Every byte is a channel, alpha too.
    for (vcPixelFormat f : {PIXFMT_ARGB32, PIXFMT_BGRA32, PIXFMT_RGBA32, PIXFMT_ABGR32}) {
        const std::vector<uint32_t> src = {Word32(f, {0, 0, 0, 0}), Word32(f, {255, 255, 255, 255})};
        std::vector<uint32_t> dst(3);
        Scale(src.data(), 2, 1, 2, dst.data(), 3, 1, 3, f, 4, 1).Run();
        EXPECT_EQ(Channels32(f, dst[0]), (Rgb{0, 0, 0, 0})) << f;
        EXPECT_EQ(Channels32(f, dst[1]), (Rgb{127, 127, 127, 127})) << f;
        EXPECT_EQ(Channels32(f, dst[2]), (Rgb{255, 255, 255, 255})) << f;
    }
}

TEST(ScalePixels, SmoothToASideOfOneSamplesTheFirstColumnAndRow) {
    // A destination side of 1 divides by zero in the step rule: it samples
    // column (row) 0, the same as scaling that column (row) alone.
    const std::vector<uint32_t> src = RandomWords(4 * 3, 5);
    std::vector<uint32_t> column(5), columnAlone(5), row(6), rowAlone(6);
    Scale(src.data(), 4, 3, 4, column.data(), 1, 5, 1, PIXFMT_NATIVE32, 4, 1).Run();
    Scale(src.data(), 1, 3, 4, columnAlone.data(), 1, 5, 1, PIXFMT_NATIVE32, 4, 1).Run();
    EXPECT_EQ(column, columnAlone);
    Scale(src.data(), 4, 3, 4, row.data(), 6, 1, 6, PIXFMT_NATIVE32, 4, 1).Run();
    Scale(src.data(), 4, 1, 4, rowAlone.data(), 6, 1, 6, PIXFMT_NATIVE32, 4, 1).Run();
    EXPECT_EQ(row, rowAlone);
    EXPECT_EQ(column[0], src[0]);
}

TEST(ScalePixels, SmoothOnePixelIsCopiedEverywhere) {
    const std::vector<uint32_t> src = {0x80FF4010};
    std::vector<uint32_t> dst(5 * 4);
    Scale(src.data(), 1, 1, 1, dst.data(), 5, 4, 5, PIXFMT_NATIVE32, 4, 1).Run();
    EXPECT_EQ(dst, std::vector<uint32_t>(20, 0x80FF4010));
}

TEST(ScalePixels, SmoothMatchesTheRuleInEveryLayout) {
    // Random pictures scaled up, down and both; 32-bit layouts take the
    // row kernels, 16-bit ones the channel records with the shift-only
    // expansion. The model reads channels through the formats' byte tables.
    struct Size {
        int32_t sw, sh, dw, dh;
    };
    const Size sizes[] = {{7, 5, 13, 9}, {9, 6, 4, 3}, {5, 1, 17, 3}, {33, 2, 70, 5}, {2, 2, 2, 2}};
    const vcPixelFormat formats[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13};
    uint32_t seed = 1;
    for (const Size& s : sizes)
        for (vcPixelFormat f : formats) {
            const bool wide = f >= PIXFMT_ARGB32;
            const int32_t srcRow = s.sw + 3, dstRow = s.dw + 1;
            const std::vector<uint32_t> words = RandomWords(size_t(srcRow * s.sh), seed++);
            std::vector<uint16_t> src16(words.begin(), words.end()), dst16(size_t(dstRow * s.dh), 0xABCD);
            std::vector<uint32_t> dst32(size_t(dstRow * s.dh), 0xABCDABCD);
            Scale scale(wide ? static_cast<const void*>(words.data()) : src16.data(), s.sw, s.sh, srcRow,
                        wide ? static_cast<void*>(dst32.data()) : dst16.data(), s.dw, s.dh, dstRow, f, wide ? 4 : 2, 1);
            scale.Run();
            auto read = [&](int64_t x, int64_t y) {
                const size_t i = size_t(y * srcRow + x);
                return wide ? Channels32(f, words[i]) : Channels16(f, src16[i]);
            };
            const std::vector<int64_t> tx = Positions(s.dw, s.sw), ty = Positions(s.dh, s.sh);
            for (int32_t r = 0; r < s.dh; ++r)
                for (int32_t i = 0; i < s.dw; ++i) {
                    const int64_t sx = tx[size_t(i)] >> 16, sy = ty[size_t(r)] >> 16;
                    const int fx = int(tx[size_t(i)] & 0xFFFF), fy = int(ty[size_t(r)] & 0xFFFF);
                    const int64_t rx = sx < s.sw - 1 ? sx + 1 : sx, by = sy < s.sh - 1 ? sy + 1 : sy;
                    const Rgb tl = read(sx, sy), tr = read(rx, sy), bl = read(sx, by), br = read(rx, by);
                    const Rgb want{Bilinear(tl.r, tr.r, bl.r, br.r, fx, fy), Bilinear(tl.g, tr.g, bl.g, br.g, fx, fy),
                                   Bilinear(tl.b, tr.b, bl.b, br.b, fx, fy), Bilinear(tl.a, tr.a, bl.a, br.a, fx, fy)};
                    const size_t at = size_t(r * dstRow + i);
                    if (wide)
                        ASSERT_EQ(dst32[at], Word32(f, want)) << f << " " << s.sw << "x" << s.sh << " at " << i << "," << r;
                    else
                        ASSERT_EQ(dst16[at], Word16(f, want)) << f << " " << s.sw << "x" << s.sh << " at " << i << "," << r;
                }
            // Nothing beyond the width.
            for (int32_t r = 0; r < s.dh; ++r) {
                const size_t at = size_t(r * dstRow + s.dw);
                EXPECT_TRUE(wide ? dst32[at] == 0xABCDABCD : dst16[at] == 0xABCD) << f;
            }
        }
}

TEST(ScalePixels, SmoothSixteenBitWhiteStaysWhite) {
    for (vcPixelFormat f : {PIXFMT_RGB16, PIXFMT_NATIVE16}) {
        const std::vector<uint16_t> src(3 * 2, 0xFFFF);
        std::vector<uint16_t> dst(7 * 5);
        Scale(src.data(), 3, 2, 3, dst.data(), 7, 5, 7, f, 2, 1).Run();
        EXPECT_EQ(dst, std::vector<uint16_t>(35, 0xFFFF)) << f;
    }
}

TEST(ScalePixels, SmoothAlphaPlaneAndMask) {
    // Alpha 0 and 255 side by side in a plane: the plane and the pixels'
    // alpha bytes take the interpolated values. Without a plane a pixel's
    // own alpha byte is interpolated.
    const std::vector<uint32_t> src = {0x00102030, 0xFF102030};
    const std::vector<uint8_t> alpha = {0, 255, 0, 0};
    const uint8_t mask[2] = {0x50, 0};  // bits 1 and 3: with srcX 1 the area's bits 0 and 2
    std::vector<uint32_t> dst(3);
    std::vector<uint8_t> dstAlpha(4, 9);
    uint8_t dstMask[2] = {0x1F, 0};
    Scale with(src.data(), 2, 1, 2, dst.data(), 3, 1, 3, PIXFMT_NATIVE32, 4, 1);
    with.job.srcAlpha = alpha.data();
    with.job.dstAlpha = dstAlpha.data();
    with.job.srcMaskRow = mask;
    with.job.dstMask = dstMask;
    with.job.srcX = 1;
    with.Run();
    EXPECT_EQ(dstAlpha, (std::vector<uint8_t>{0, 127, 255, 9}));
    EXPECT_EQ(dst, (std::vector<uint32_t>{0x00102030, 0x7F102030, 0xFF102030}));
    // Positions 0, 0.5, 1: integer parts 0, 0, 1 -> bits 1, 1, 2 of the row.
    EXPECT_EQ(dstMask[0], 0xC0 | 0x1F) << "bits past the width kept";

    const std::vector<uint32_t> src2 = {0x00102030, 0xFE102030};
    Scale without(src2.data(), 2, 1, 2, dst.data(), 3, 1, 3, PIXFMT_NATIVE32, 4, 1);
    without.Run();
    EXPECT_EQ(dst, (std::vector<uint32_t>{0x00102030, 0x7F102030, 0xFE102030}));
}

TEST(ScalePixels, PlanesAlone) {
    // No colour: mask and alpha by nearest neighbour, the mask from bit srcX.
    const uint8_t mask[2 * 2] = {0x28, 0, 0x10, 0};  // row 0: bits 2 and 4; row 1: bit 3
    const uint8_t alpha[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dstMask[2 * 4] = {};
    uint8_t dstAlpha[4 * 4] = {};
    Scale job(nullptr, 2, 2, 0, nullptr, 4, 4, 0, 0, 0, 0);
    job.job.srcMaskRow = mask;
    job.job.srcMaskRowBytes = 2;
    job.job.dstMask = dstMask;
    job.job.dstMaskRowBytes = 2;
    job.job.srcAlpha = alpha + 2;
    job.job.srcAlphaRowBytes = 4;
    job.job.dstAlpha = dstAlpha;
    job.job.dstAlphaRowBytes = 4;
    job.job.srcX = 2;
    job.Run();
    EXPECT_EQ(std::vector<uint8_t>(dstMask, dstMask + 8), (std::vector<uint8_t>{0xC0, 0, 0xC0, 0, 0x30, 0, 0x30, 0}));
    EXPECT_EQ(std::vector<uint8_t>(dstAlpha, dstAlpha + 16),
              (std::vector<uint8_t>{3, 3, 4, 4, 3, 3, 4, 4, 7, 7, 8, 8, 7, 7, 8, 8}));
}

TEST(ScalePixels, NearestThreeBytePixelsChangeNothing) {
    std::vector<uint8_t> src(3 * 4, 0x55), dst(3 * 8, 0xAA);
    const uint8_t mask[2] = {0xFF, 0xFF};
    const uint8_t alpha[4] = {9, 9, 9, 9};
    uint8_t dstMask[2] = {0, 0};
    uint8_t dstAlpha[8] = {};
    Scale job(src.data(), 4, 1, 4, dst.data(), 8, 1, 8, PIXFMT_RGB24, 3, 0);
    job.job.srcMaskRow = mask;
    job.job.dstMask = dstMask;
    job.job.srcAlpha = alpha;
    job.job.dstAlpha = dstAlpha;
    job.Run();
    EXPECT_EQ(dst, std::vector<uint8_t>(24, 0xAA));
    EXPECT_EQ(dstMask[0], 0);
    EXPECT_EQ(dstAlpha[0], 0);
}

TEST(ScalePixels, EmptySizesWriteNothing) {
    std::vector<uint32_t> src(4, 1), dst(4, 7);
    struct Case {
        int32_t sw, sh, dw, dh;
    };
    for (const Case& c : {Case{0, 2, 2, 2}, Case{2, -1, 2, 2}, Case{2, 2, 0, 2}, Case{2, 2, 2, -3}})
        for (int32_t smooth : {0, 1}) {
            Scale(src.data(), c.sw, c.sh, 2, dst.data(), c.dw, c.dh, 2, PIXFMT_NATIVE32, 4, smooth).Run();
            EXPECT_EQ(dst, std::vector<uint32_t>(4, 7));
        }
}
