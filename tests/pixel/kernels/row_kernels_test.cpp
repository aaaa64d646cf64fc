// Both builds of the row kernels (the baseline one and, where the processor
// has it, AVX2) against the rules written out here: every column split and
// fraction of a bilinear row, and every luma and chroma value of the colour
// formula.
#include "pixel/kernels/row_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Build {
    const char* name;
    void (*smooth)(const row_kernels::SmoothRowJob&);
    void (*yuv)(const row_kernels::YUVRowJob&);
};

std::vector<Build> Builds() {
    std::vector<Build> builds = {{"baseline", row_kernels::baseline::SmoothRow32, row_kernels::baseline::YUVRow}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        builds.push_back({"avx2", row_kernels::avx2::SmoothRow32, row_kernels::avx2::YUVRow});
#endif
    return builds;
}

int Lerp(int a, int b, int f) { return a + (((b - a) * f) >> 16); }

uint32_t Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v); }

uint32_t Colour(int y, int u, int v) {
    return Clamp((1904000 * y + 2609823 * v - 363703744) / 1635200) << 16 |
           Clamp((3827562 * y - 1287801 * u - 2672387 * v + 447306710) / 3287200) << 8 |
           Clamp((952000 * y + 1649289 * u - 225932192) / 817600);
}

}  // namespace

TEST(RowKernels, SmoothRowsFollowTheRule) {
    std::mt19937 rng(7);
    const int32_t width = 23, count = 41;
    std::vector<uint32_t> top(width), bottom(width);
    for (auto& p : top) p = rng();
    for (auto& p : bottom) p = rng();
    // Positions that never fall and reach the last column, with fractions on
    // both sides of 0x8000.
    std::vector<int64_t> positions(count + 1);
    for (int32_t i = 0; i <= count; ++i) positions[size_t(i)] = std::min<int64_t>(int64_t(i) * 36011, (int64_t(width) << 16) - 1);
    int32_t split = 0;
    while (split < count && (positions[size_t(split)] >> 16) < width - 1) ++split;
    for (const Build& build : Builds())
        for (uint32_t fy : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu})
            for (int32_t columns : {count, split, 5, 1}) {
                std::vector<uint32_t> dst(size_t(count) + 1, 0x5A5A5A5A);
                build.smooth({top.data(), bottom.data(), positions.data(), std::min(split, columns), columns, fy,
                              dst.data()});
                for (int32_t i = 0; i < columns; ++i) {
                    const int64_t sx = positions[size_t(i)] >> 16;
                    const int fx = int(positions[size_t(i)] & 0xFFFF);
                    const int64_t rx = i < split ? sx + 1 : sx;
                    uint32_t want = 0;
                    for (int s = 0; s < 32; s += 8) {
                        auto ch = [&](const std::vector<uint32_t>& row, int64_t x) { return int(row[size_t(x)] >> s & 0xFF); };
                        const int upper = Lerp(ch(top, sx), ch(top, rx), fx);
                        const int lower = Lerp(ch(bottom, sx), ch(bottom, rx), fx);
                        want |= uint32_t(Lerp(upper, lower, int(fy))) << s;
                    }
                    ASSERT_EQ(dst[size_t(i)], want) << build.name << " fy " << fy << " column " << i;
                }
                EXPECT_EQ(dst[size_t(columns)], 0x5A5A5A5Au) << build.name;
            }
}

TEST(RowKernels, EveryLumaAndChromaValue) {
    std::vector<uint8_t> y(256), u(256), v(256);
    for (int i = 0; i < 256; ++i) y[size_t(i)] = uint8_t(i);
    std::vector<uint32_t> want(256), got(256);
    for (const Build& build : Builds())
        for (int cu = 0; cu < 256; ++cu)
            for (int cv = 0; cv < 256; ++cv) {
                std::fill(u.begin(), u.end(), uint8_t(cu));
                std::fill(v.begin(), v.end(), uint8_t(cv));
                for (int i = 0; i < 256; ++i) want[size_t(i)] = Colour(i, cu, cv);
                build.yuv({y.data(), u.data(), v.data(), 256, 0, got.data()});
                ASSERT_EQ(got, want) << build.name << " u " << cu << " v " << cv;
            }
}

TEST(RowKernels, HalfChromaServesTwoPixels) {
    std::mt19937 rng(3);
    const int32_t count = 37;
    std::vector<uint8_t> y(count), u((count + 1) / 2), v((count + 1) / 2);
    for (auto* plane : {&y, &u, &v})
        for (auto& b : *plane) b = uint8_t(rng());
    for (const Build& build : Builds()) {
        std::vector<uint32_t> got(count);
        build.yuv({y.data(), u.data(), v.data(), count, 1, got.data()});
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(got[size_t(i)], Colour(y[size_t(i)], u[size_t(i / 2)], v[size_t(i / 2)])) << build.name << " " << i;
    }
}
