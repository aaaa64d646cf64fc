// Both builds of the row kernels (the baseline one and, where the processor
// has it, AVX2) against the rules written out here: the bilinear pass over
// strips, splits and row lengths, and every luma and chroma value of the
// colour formula.
#include "pixel/kernels/row_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pixel/kernels/kernel_rules.h"

namespace {

using kernel_rules::Lerp;

struct RowBuild {
    const char* name;
    void (*smooth)(const row_kernels::SmoothJob&);
    void (*yuv)(const row_kernels::YUVRowJob&);
};

std::vector<RowBuild> RowBuilds() {
    std::vector<RowBuild> builds = {{"baseline", row_kernels::baseline::Smooth32, row_kernels::baseline::YUVRow}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        builds.push_back({"avx2", row_kernels::avx2::Smooth32, row_kernels::avx2::YUVRow});
#endif
    return builds;
}

// The colour formula as the kernel's 0x00RRGGBB word.
uint32_t RowColour(int y, int u, int v) {
    const pixel_bytes::Rgb c = kernel_rules::YUVColour(y, u, v);
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

}  // namespace

TEST(RowKernels, BilinearPassFollowsTheRule) {
    // Pictures scaled up and down, wider than a column strip, with a row
    // length larger than the width; position tables from the rule and one
    // with uneven steps. Halving and shrinking to two thirds put a group of
    // four columns' pixels within eight of the source, up to the last of a
    // row that ends its buffer; shrinking to a third does not.
    struct Case {
        int32_t sw, sh, dw, dh;
        int64_t stepX;  // 0: the rule's step
        int32_t rowSpare = 3;
    };
    const Case cases[] = {{23, 7, 41, 13, 0}, {700, 3, 1100, 5, 0}, {9, 9, 4, 3, 0},        {40, 4, 37, 6, 52429},
                          {1, 1, 5, 2, 0},    {1030, 4, 515, 2, 0, 0}, {61, 3, 41, 2, 0, 0}, {62, 3, 20, 2, 0, 0},
                          {16, 2, 8, 1, 0, 0}};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        const int64_t srcRow = c.sw + c.rowSpare, dstRow = c.dw + 2;
        std::vector<uint32_t> src(size_t(srcRow * c.sh));
        for (auto& p : src) p = rng();
        auto table = [](int32_t dst, int32_t srcSize, int64_t step) {
            if (!step) step = dst > 1 ? int64_t(double(srcSize - 1) * 65536.0 / double(dst - 1)) : 0;
            std::vector<int64_t> t;
            for (int64_t i = 0, v = 0; i <= dst; ++i, v += step) t.push_back(v = std::min(v, (int64_t(srcSize) << 16) - 1));
            return t;
        };
        const std::vector<int64_t> tx = table(c.dw, c.sw, c.stepX), ty = table(c.dh, c.sh, 0);
        int32_t split = 0;
        while (split < c.dw && (tx[size_t(split)] >> 16) < c.sw - 1) ++split;
        for (const RowBuild& build : RowBuilds()) {
            std::vector<uint32_t> dst(size_t(dstRow * c.dh), 0x5A5A5A5A);
            build.smooth({src.data(), srcRow, c.sw, c.sh, tx.data(), ty.data(), split, c.dw, c.dh, dst.data(), dstRow});
            for (int32_t r = 0; r < c.dh; ++r) {
                const int64_t sy = ty[size_t(r)] >> 16, by = sy < c.sh - 1 ? sy + 1 : sy;
                const int fy = int(ty[size_t(r)] & 0xFFFF);
                for (int32_t i = 0; i < c.dw; ++i) {
                    const int64_t sx = tx[size_t(i)] >> 16, rx = i < split ? sx + 1 : sx;
                    const int fx = int(tx[size_t(i)] & 0xFFFF);
                    uint32_t want = 0;
                    for (int s = 0; s < 32; s += 8) {
                        auto ch = [&](int64_t x, int64_t y) { return int(src[size_t(y * srcRow + x)] >> s & 0xFF); };
                        const int upper = Lerp(ch(sx, sy), ch(rx, sy), fx), lower = Lerp(ch(sx, by), ch(rx, by), fx);
                        want |= uint32_t(Lerp(upper, lower, fy)) << s;
                    }
                    ASSERT_EQ(dst[size_t(r * dstRow + i)], want) << build.name << " " << c.sw << "x" << c.sh << " at " << i << "," << r;
                }
                EXPECT_EQ(dst[size_t(r * dstRow + c.dw)], 0x5A5A5A5Au) << build.name;
            }
        }
    }
}

// Every luma value against every chroma pair, with a chroma sample per
// pixel and with one for two.
TEST(RowKernels, EveryLumaAndChromaValue) {
    std::vector<uint8_t> y(256), u(256), v(256);
    for (int i = 0; i < 256; ++i) y[size_t(i)] = uint8_t(i);
    std::vector<uint32_t> want(256), got(256);
    for (const RowBuild& build : RowBuilds())
        for (int cu = 0; cu < 256; ++cu)
            for (int cv = 0; cv < 256; ++cv) {
                std::fill(u.begin(), u.end(), uint8_t(cu));
                std::fill(v.begin(), v.end(), uint8_t(cv));
                for (int i = 0; i < 256; ++i) want[size_t(i)] = RowColour(i, cu, cv);
                for (int half : {0, 1}) {
                    build.yuv({y.data(), u.data(), v.data(), 256, half, got.data()});
                    ASSERT_EQ(got, want) << build.name << " u " << cu << " v " << cv << " half " << half;
                }
            }
}

// Rows whose lengths leave every tail after blocks of sixteen and eight
// pixels, each chroma sample different.
TEST(RowKernels, HalfChromaServesTwoPixels) {
    std::mt19937 rng(3);
    for (int32_t count : {1, 7, 8, 15, 16, 17, 24, 37, 45, 64}) {
        const size_t n = static_cast<size_t>(count), chroma = (n + 1) / 2;
        std::vector<uint8_t> y(n), u(chroma), v(chroma);
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = uint8_t(rng());
        for (const RowBuild& build : RowBuilds()) {
            std::vector<uint32_t> got(n);
            build.yuv({y.data(), u.data(), v.data(), count, 1, got.data()});
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(got[size_t(i)], RowColour(y[size_t(i)], u[size_t(i / 2)], v[size_t(i / 2)]))
                    << build.name << " " << count << " pixels, pixel " << i;
        }
    }
}
