// The row kernels of the distortion pass: every build gives the same bits,
// and the bilinear kernel gives what the formula gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "pixel/distort/distort_kernels.h"

// A namespace of its own keeps the using-directive inside this file.
namespace distort_kernels_test {

using namespace distort_kernels;

// The processor builds this machine can run, beside the baseline.
std::vector<Kernels> FastBuilds() {
    std::vector<Kernels> builds;
    // Each build is added only if the processor has its instructions; calling it elsewhere would
    // fault. The order fixes the build number in the failure messages: with both present, 0 is
    // AVX2 and 1 is AVX-512.
    if (__builtin_cpu_supports("avx2"))
        builds.push_back({avx2::MapPerspective, avx2::BilinearNative32, avx2::Nearest32});
    if (__builtin_cpu_supports("avx512f"))
        builds.push_back({avx512::MapPerspective, avx512::BilinearNative32, avx512::Nearest32});
    return builds;
}

// Rows of random perspective maps around a 40 x 30 source, some crossing
// the horizon.
struct RowCase {
    // Source x is (c0 x + c1 y + c2) / (c6 x + c7 y + 1) and source y uses c3 to c5 over the same
    // denominator; c8 is a sign, 1 or -1, that takes part in the validity test.
    double c[9];
    double y, x0;
};

// A fixed seed gives the same rows on each call, so a test that calls this once per build feeds
// every build the same maps.
std::vector<RowCase> RandomRows(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<RowCase> rows;
    for (int n = 0; n < 200; ++n) {
        RowCase r{};
        const double scale = 0.3 + (unit(rng) + 1);
        // The comma operator runs these assignments left to right, so the order of the random
        // draws is fixed. The diagonal terms stay between 0.1 and 2.5, which keeps shrinking and
        // enlarging maps in the mix.
        r.c[0] = scale + 0.2 * unit(rng), r.c[1] = 0.3 * unit(rng), r.c[2] = 20 * unit(rng);
        r.c[3] = 0.3 * unit(rng), r.c[4] = scale + 0.2 * unit(rng), r.c[5] = 20 * unit(rng);
        // Every third row gets the strong slopes that can bring the denominator to zero close by:
        // with c6 = -0.05 and c7 = 0 that happens at x = 20. The weak slopes keep most rows nearly
        // affine.
        r.c[6] = (n % 3 ? 0.002 : 0.05) * unit(rng), r.c[7] = (n % 3 ? 0.002 : 0.05) * unit(rng);
        r.c[8] = n % 5 ? 1 : -1;
        // Whole numbers from -40 to 39 plus a half, so rows start at pixel centres.
        r.y = std::floor(40 * unit(rng)) + 0.5;
        r.x0 = std::floor(40 * unit(rng)) + 0.5;
        rows.push_back(r);
    }
    return rows;
}

PerspectiveRow Row(const RowCase& r, int smooth) {
    // The larger absolute slope bounds how far the denominator moves in one pixel step along x or
    // y. The limits 39 and 29 are the last column and row of the 40 x 30 source, and must agree
    // with the inside test in EllipseAndBatchMarksFollowTheExactRule.
    return {r.c, r.y, r.x0, kBlock, std::max(std::fabs(r.c[6]), std::fabs(r.c[7])), smooth, 39, 29};
}

TEST(DistortKernels, EveryBuildAgreesBitForBit) {
    const std::vector<Kernels> builds = FastBuilds();
    if (builds.empty()) GTEST_SKIP() << "no AVX2 here";
    std::vector<uint32_t> src(40 * 30);
    std::mt19937 rng(9);
    for (auto& p : src) p = rng();
    for (size_t n = 0; n < builds.size(); ++n)
        for (const RowCase& r : RandomRows(1)) {
            for (int smooth = 0; smooth <= 1; ++smooth) {
                // Both start zeroed, so an element that one build writes and the other leaves
                // alone shows up as a difference.
                Points a{}, b{};
                baseline::MapPerspective(Row(r, smooth), &a);
                builds[n].mapPerspective(Row(r, smooth), &b);
                // Bytes are compared because == would reject equal NaNs, which a division at the
                // horizon can give, and would let 0.0 pass for -0.0.
                ASSERT_EQ(std::memcmp(a.sx, b.sx, sizeof a.sx), 0) << "build " << n;
                ASSERT_EQ(std::memcmp(a.sy, b.sy, sizeof a.sy), 0) << "build " << n;
                ASSERT_EQ(std::memcmp(a.state, b.state, sizeof a.state), 0) << "build " << n;
                // The ellipse values and batch marks are compared only for smooth rows, and the
                // bilinear kernel takes its pixels from those marks.
                if (!smooth) continue;
                ASSERT_EQ(std::memcmp(a.f, b.f, sizeof a.f), 0) << "build " << n;
                ASSERT_EQ(std::memcmp(a.batch, b.batch, sizeof a.batch), 0) << "build " << n;
                for (bool withAlpha : {false, true}) {
                    std::vector<uint8_t> alpha(40 * 30);
                    for (auto& v : alpha) v = uint8_t(rng());
                    // Equal fill values make a stray write, or a skipped pixel in one build only,
                    // break the comparison below.
                    std::vector<uint32_t> outA(kBlock, 7), outB(kBlock, 7);
                    std::vector<uint8_t> alphaA(kBlock, 7), alphaB(kBlock, 7), maskA(kBlock / 8), maskB(kBlock / 8);
                    baseline::BilinearNative32({src.data(), 40, withAlpha ? alpha.data() : nullptr, 40, &a, kBlock, 0,
                                                outA.data(), alphaA.data(), maskA.data()});
                    builds[n].bilinearNative32({src.data(), 40, withAlpha ? alpha.data() : nullptr, 40, &b, kBlock,
                                                0, outB.data(), alphaB.data(), maskB.data()});
                    ASSERT_EQ(outA, outB) << "build " << n;
                    ASSERT_EQ(alphaA, alphaB) << "build " << n;
                    ASSERT_EQ(maskA, maskB) << "build " << n;
                }
            }
        }
}

TEST(DistortKernels, BilinearFollowsTheFormula) {
    // Pixels marked for the kernel by hand, at points with and without
    // fractions; the reference is the formula channel by channel.
    const int32_t w = 8, h = 6;
    std::vector<uint32_t> src(size_t(w) * h);
    std::mt19937 rng(4);
    for (auto& p : src) p = rng();
    std::vector<uint8_t> alpha(size_t(w) * h);
    for (auto& v : alpha) v = uint8_t(rng());
    Points pts{};
    // The upper bound is exclusive, so the right and lower neighbours at floor + 1 still lie in
    // the source.
    std::uniform_real_distribution<double> px(0, w - 1), py(0, h - 1);
    for (int k = 0; k < kBlock; ++k) {
        // Whole columns at k = 0, 7, 14 and whole rows at k = 0, 5, 10 give zero fractions,
        // together at 0 and 35.
        pts.sx[k] = k % 7 == 0 ? std::floor(px(rng)) : px(rng);
        pts.sy[k] = k % 5 == 0 ? std::floor(py(rng)) : py(rng);
        pts.batch[k] = k % 9 == 4 ? 0 : 1;
    }
    for (bool withAlpha : {false, true}) {
        // The batch starts at column 3, so the outputs need three more elements than the block.
        std::vector<uint32_t> out(kBlock + 3, 0x12345678);
        std::vector<uint8_t> outAlpha(kBlock + 3, 0x55), mask(10, 0);
        GetDistortKernels().bilinearNative32({src.data(), w, withAlpha ? alpha.data() : nullptr, w, &pts, kBlock, 3,
                                              out.data(), outAlpha.data(), mask.data()});
        for (int k = 0; k < kBlock; ++k) {
            const int32_t column = k + 3;
            if (!pts.batch[k]) {
                EXPECT_EQ(out[size_t(column)], 0x12345678u);
                EXPECT_EQ(outAlpha[size_t(column)], 0x55);
                continue;
            }
            const double x0 = std::floor(pts.sx[k]), y0 = std::floor(pts.sy[k]);
            const double fx = pts.sx[k] - x0, fy = pts.sy[k] - y0;
            // Alpha comes from its own plane, or counts as 255 without one; the top byte of a
            // source pixel is never read here.
            auto at = [&](int dx, int dy, int channel) -> double {
                const size_t i = size_t(y0 + dy) * w + size_t(x0 + dx);
                if (channel == 3) return withAlpha ? alpha[i] : 255;
                return (src[i] >> (8 * channel)) & 0xFF;
            };
            uint32_t expect = 0;
            int a = 0;
            for (int channel = 0; channel < 4; ++channel) {
                // The sum is truncated, not rounded: corners 10, 20, 30 and 41 at fractions of one
                // half give 25.25, hence 25. A sum that lands just below a whole number drops by
                // one, so changing the order of these operations can change the expected bits.
                const double v = (1 - fy) * ((1 - fx) * at(0, 0, channel) + fx * at(1, 0, channel)) +
                                 fy * ((1 - fx) * at(0, 1, channel) + fx * at(1, 1, channel));
                if (channel < 3)
                    expect |= uint32_t(int(v)) << (8 * channel);
                else
                    a = int(v);
            }
            EXPECT_EQ(out[size_t(column)], expect) << k;
            EXPECT_EQ(outAlpha[size_t(column)], a) << k;
            // Mask bits run from the highest down: column 3 is bit 4 of byte 0, and column 8 is
            // bit 7 of byte 1.
            EXPECT_EQ((mask[size_t(column >> 3)] >> (7 - (column & 7))) & 1, a != 0) << k;
        }
    }
}

TEST(DistortKernels, EllipseAndBatchMarksFollowTheExactRule) {
    // F clear (0) only where the exact derivatives give F at most 4, and
    // kept clear well below it; the batch mark exactly where the point is
    // valid (state 1, never 0 or 2), clear and inside. Rows cross F = 4
    // and the horizon.
    int states[3] = {};
    int clearSeen = 0, openSeen = 0;
    for (const RowCase& r : RandomRows(2)) {
        Points pts{};
        GetDistortKernels().mapPerspective(Row(r, 1), &pts);
        const double* c = r.c;
        for (int i = 0; i < kBlock; ++i) {
            const double x = r.x0 + i, y = r.y;
            const double rr = c[6] * x + c[7] * y + 1;
            const double p = c[0] * x + c[1] * y + c[2], q = c[3] * x + c[4] * y + c[5];
            const double r2 = rr * rr;
            // The quotient rule on p / rr and q / rr gives the change of the source point per
            // destination pixel.
            const double dux = (c[0] * rr - p * c[6]) / r2, duy = (c[1] * rr - p * c[7]) / r2;
            const double dvx = (c[3] * rr - q * c[6]) / r2, dvy = (c[4] * rr - q * c[7]) / r2;
            const double qb = -2 * (dux * dvx + duy * dvy);
            // As qb is -2 times the dot product of the two gradients, the last term subtracts that
            // product squared. The identity map gives 2 * 2 - 0 = 4, just on the limit; a scale of
            // one half gives 1.25 * 1.25 = 1.5625.
            const double exact = (dvx * dvx + dvy * dvy + 1) * (dux * dux + duy * duy + 1) - 0.25 * qb * qb;
            ASSERT_TRUE(pts.f[i] == 0 || std::isinf(pts.f[i])) << i;
            if (pts.f[i] == 0) {
                ASSERT_LE(exact, 4) << "x " << x << " y " << y;
                ++clearSeen;
            } else {
                // The converse is looser: between 3.9 and 4, or where the denominator is tiny or
                // huge, the kernel may leave a point open. A NaN in exact also passes, as its
                // comparison is false.
                ASSERT_FALSE(exact < 3.9 && std::fabs(rr) > 1e-3 && std::fabs(rr) < 1e3) << "x " << x << " y " << y;
                ++openSeen;
            }
            const int state = int(pts.state[i]);
            ++states[state];
            // NaN coordinates fail these comparisons and count as outside.
            const bool inside = pts.sx[i] >= 0 && pts.sx[i] < 39 && pts.sy[i] >= 0 && pts.sy[i] < 29;
            ASSERT_EQ(pts.batch[i], state == 1 && pts.f[i] == 0 && inside ? 1.0 : 0.0) << "x " << x << " y " << y;
        }
    }
    // Without these counts the loop could pass while never meeting one of the outcomes.
    EXPECT_GT(clearSeen, 0);
    EXPECT_GT(openSeen, 0);
    for (int n : states) EXPECT_GT(n, 0);
}

TEST(DistortKernels, FastBilinearMatchesThePlainOneAtEdgesAndTails) {
    // Points on the first and last columns and rows the kernel may take,
    // whole and fractional, in a source whose rows are longer than its
    // width; marks broken at every offset, every count and start column,
    // with and without alpha in and out.
    const std::vector<Kernels> builds = FastBuilds();
    if (builds.empty()) GTEST_SKIP() << "no AVX2 here";
    const int32_t w = 9, h = 7, rowLength = 12;
    std::vector<uint32_t> src(size_t(rowLength) * h);
    std::mt19937 rng(33);
    for (auto& p : src) p = rng();
    std::vector<uint8_t> srcAlpha(src.size());
    for (auto& v : srcAlpha) v = uint8_t(rng());
    // The last value is the largest double below 8: its floor is 7, so the right neighbour is the
    // last column, 8. The final entry of ys does the same for the rows.
    const double xs[] = {0.0, 0.25, 0.5, 1.0, 3.75, w - 2.0, w - 1.5, std::nextafter(w - 1.0, 0.0)};
    const double ys[] = {0.0, 0.125, 1.0, 2.5, h - 2.0, h - 1.25, std::nextafter(h - 1.0, 0.0)};
    Points pts{};
    for (int k = 0; k < kBlock; ++k) {
        pts.sx[k] = xs[size_t(rng() % std::size(xs))];
        pts.sy[k] = ys[size_t(rng() % std::size(ys))];
        // About one point in five is unmarked, which breaks the runs at irregular places.
        pts.batch[k] = rng() % 5 == 0 ? 0 : 1;
    }
    for (int32_t count = 1; count <= kBlock; ++count)
        for (bool withAlpha : {false, true})
            for (bool outputs : {false, true}) {
                // The start column cycles through 0 to 3, so first + count never exceeds the
                // kBlock + 4 elements allotted.
                const int32_t first = count % 4;
                const size_t size = size_t(kBlock + 4);
                std::vector<uint32_t> plain(size, 0xDEADBEEF);
                std::vector<uint8_t> plainAlpha(size, 0x5A), plainMask((size + 7) / 8);
                auto run = [&](void (*kernel)(const BilinearBatch&), uint32_t* out, uint8_t* alpha, uint8_t* mask) {
                    // Without outputs, both alpha and mask pointers are null and only the colours
                    // are really tested.
                    kernel({src.data(), rowLength, withAlpha ? srcAlpha.data() : nullptr, rowLength, &pts, count, first,
                            out, outputs ? alpha : nullptr, outputs ? mask : nullptr});
                };
                run(baseline::BilinearNative32, plain.data(), plainAlpha.data(), plainMask.data());
                for (const Kernels& build : builds) {
                    std::vector<uint32_t> fast(size, 0xDEADBEEF);
                    std::vector<uint8_t> fastAlpha(size, 0x5A), fastMask((size + 7) / 8);
                    run(build.bilinearNative32, fast.data(), fastAlpha.data(), fastMask.data());
                    ASSERT_EQ(plain, fast) << "count " << count << " alpha " << withAlpha << " outputs " << outputs;
                    ASSERT_EQ(plainAlpha, fastAlpha) << "count " << count << " alpha " << withAlpha;
                    ASSERT_EQ(plainMask, fastMask) << "count " << count << " alpha " << withAlpha;
                    // Checked against the fill itself, since matching the plain kernel would not
                    // reveal an overrun that both share.
                    for (size_t i = size_t(first + count); i < size; ++i) ASSERT_EQ(fast[i], 0xDEADBEEFu) << count;
                }
            }
}

TEST(DistortKernels, NearestFollowsThePixelRule) {
    // Points on and just off every edge of a 9 x 5 source, truncated
    // towards zero (-0.5 is column 0), in all three states; near the
    // horizon both sides of the validity. Counts leave every tail.
    const int32_t w = 9, h = 5, row = 11;
    std::vector<uint32_t> src(size_t(row) * h);
    std::mt19937 rng(21);
    // The low bit keeps every source pixel nonzero, so a 0 in the output can only mean an invalid
    // or outside point.
    for (auto& p : src) p = rng() | 1;
    const double xs[] = {-1.0, -0.99, -0.5, -0.0, 0.0, 0.3, 4.5, 8.0, 8.999, 9.0, 9.5, 1e300, -1e300};
    const double ys[] = {-1.0, -0.5, 0.0, 2.7, 4.999, 5.0, 7.0};
    // In state 2 with c8 = 1, r = 0.25 gives 0.5 - 0.25 / 0.5 = 0, which is not above zero and so
    // invalid; r = -0.25 gives 1 and is valid. With c8 = -1 the two swap.
    const double rs[] = {0.25, -0.25, 0.0, 1e-3};
    Points pts{};
    for (int k = 0; k < kBlock; ++k) {
        pts.sx[k] = xs[size_t(rng() % std::size(xs))];
        pts.sy[k] = ys[size_t(rng() % std::size(ys))];
        pts.state[k] = double(rng() % 3);
        pts.r[k] = rs[size_t(rng() % std::size(rs))];
    }
    // The baseline is checked against the rule as well, as build 0, so this test runs even where
    // no fast build does.
    std::vector<Kernels> builds = {{baseline::MapPerspective, baseline::BilinearNative32, baseline::Nearest32}};
    for (const Kernels& fast : FastBuilds()) builds.push_back(fast);
    for (double c8 : {1.0, -1.0})
        for (int32_t count : {kBlock, 1, 3, 6, 61})
            for (size_t b = 0; b < builds.size(); ++b) {
                std::vector<uint32_t> out(kBlock + 1, 0xDEADBEEF);
                builds[b].nearest32({src.data(), row, w, h, &pts, count, c8, 0.5, out.data()});
                for (int k = 0; k < count; ++k) {
                    bool valid = pts.state[k] != 0;
                    if (pts.state[k] == 2) valid = 0.5 - pts.r[k] * c8 / 0.5 > 0;
                    const double fx = std::trunc(pts.sx[k]), fy = std::trunc(pts.sy[k]);
                    // The bounds are tested as doubles, before any conversion, because 1e300 fits
                    // no integer type. A truncated -0.5 is -0.0, which passes fx >= 0.
                    const bool inside = fx >= 0 && fx < w && fy >= 0 && fy < h;
                    // Unlike the bilinear kernel, which leaves unmarked pixels alone, this one
                    // writes 0 for a point it cannot sample.
                    const uint32_t want = valid && inside ? src[size_t(fy) * row + size_t(fx)] : 0;
                    ASSERT_EQ(out[size_t(k)], want) << "build " << b << " count " << count << " at " << k << " ("
                                                    << pts.sx[k] << ", " << pts.sy[k] << ") state " << pts.state[k];
                }
                EXPECT_EQ(out[size_t(count)], 0xDEADBEEFu) << "build " << b << " count " << count;
            }
}

}  // namespace distort_kernels_test
