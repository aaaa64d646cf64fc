// Every build of the filter row loops (the baseline one and, where the
// processor has them, AVX2 and AVX-512) against the one-pixel rules, bit
// for bit, over widths that leave every kind of tail.
#include "pixel/filters/filter_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "pixel/filters/color_adjust.h"

namespace {

// One set of row loops to test. The name appears in failure messages, since every build runs
// through the same checks and the values alone would not tell which one differed.
struct FilterBuild {
    const char* name;
    filter_rows::Kernels kernels;
};

// The baseline table is in the list on every platform. The two vector tables are compiled in on
// x86-64 alone and added when the processor supports them, so on an older machine the tests pass
// without having run those builds.
std::vector<FilterBuild> FilterBuilds() {
    std::vector<FilterBuild> builds = {{"baseline", filter_rows::baseline::kRows}};
#if defined(__x86_64__)
    // Asked at run time, because calling a loop built for instructions the processor lacks would
    // end the test program with an illegal instruction instead of a failed check.
    if (__builtin_cpu_supports("avx2")) builds.push_back({"avx2", filter_rows::avx2::kRows});
    if (__builtin_cpu_supports("avx512f")) builds.push_back({"avx512", filter_rows::avx512::kRows});
#endif
    return builds;
}

// Widths on, just below and just above multiples of 4, 8, 16 and 32. So 3 is a tail with no block
// of four, 17 is a full sixteen and one over, and 100 leaves four after blocks of 8 or 16.
const int32_t kWidths[] = {1, 3, 4, 5, 7, 8, 15, 16, 17, 31, 33, 100};

// Clamps before the cast, so the conversion stays in range, and then drops the fraction instead of
// rounding: 254.9 gives 254, 300.0 gives 255 and -0.4 gives 0.
int32_t Quantise(double v) { return v < 0.0 ? 0 : v > 255.0 ? 255 : int32_t(v); }

// Turns a computed position into a valid index of a side of this size. The negated comparison
// sends NaN to 0 along with the negatives, and both tests come before the cast so that a huge
// value is never converted. With size 17, 16.9 gives 16, 17.0 gives 16 and -0.5 gives 0.
int32_t ClampIndex(double v, int32_t size) {
    if (!(v >= 0)) return 0;
    return v >= size ? size - 1 : int32_t(v);
}

}  // namespace

// Runs three loops over the same numbers: taps read from doubles, taps read from bytes, and three
// planes packed into words. The results must match exactly. Floating-point addition depends on its
// order, so a loop that added the taps in another order could land on the other side of a whole
// number and be off by one after truncation.
TEST(FilterRows, SquareRowsSumTheTapsInOrder) {
    // Tap sets: none, one, the three of an emboss, nine of a sharpen, and
    // weights whose sums leave 0..255 both ways.
    const std::vector<std::vector<double>> weightSets = {
        {}, {1.0}, {-1.3905, 3.7810, -1.3905}, {-0.07, -0.11, -0.07, -0.11, 1.72, -0.11, -0.07, -0.11, -0.07},
        {2.5, -3.25, 1.0 / 3.0, 0.1, 7.0}};
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (const auto& weights : weightSets)
        for (int32_t width : kWidths) {
            const int32_t count = int32_t(weights.size());
            // Each row is two values longer than the width because the tap pointers below start up
            // to two values in and still need a full width of readable data.
            std::vector<std::vector<double>> rows(size_t(std::max(count, 1)), std::vector<double>(size_t(width) + 2));
            for (auto& row : rows)
                for (double& v : row) v = double(rng() % 256);
            std::vector<const double*> from;
            // The starts cycle through offsets 0, 1 and 2, as the columns of a 3 x 3 kernel would,
            // so the loops must cope with rows that do not begin on a vector boundary.
            for (int32_t t = 0; t < count; ++t) from.push_back(rows[size_t(t)].data() + t % 3);
            // The same rows as bytes, for the byte kernel.
            std::vector<std::vector<uint8_t>> byteRows;
            // The doubles are whole numbers from 0 to 255, so narrowing them to bytes loses
            // nothing and one expected sum serves both loops.
            for (const auto& row : rows) byteRows.emplace_back(row.begin(), row.end());
            std::vector<const uint8_t*> fromBytes;
            for (int32_t t = 0; t < count; ++t) fromBytes.push_back(byteRows[size_t(t)].data() + t % 3);
            // Three planes at once: the first set of rows, then shifted by
            // one and by two taps.
            std::vector<const double*> fromGreen = from, fromBlue = from;
            // The modulo keeps the shift within the list: a single tap gives 1 % 1 = 0 and stays
            // in place. The guard keeps the empty set from dividing by zero. With three taps green
            // reads rows 1, 2, 0 against the same weights, so mixed-up planes show in the result.
            if (count > 0) std::rotate(fromGreen.begin(), fromGreen.begin() + 1 % count, fromGreen.end());
            if (count > 0) std::rotate(fromBlue.begin(), fromBlue.begin() + 2 % count, fromBlue.end());
            // The reference adds one tap after another from 0.0, so the empty weight set expects 0
            // at every pixel.
            auto sum = [&](const std::vector<const double*>& rowsOf, int32_t x) {
                double total = 0.0;
                for (int32_t t = 0; t < count; ++t) total += weights[size_t(t)] * rowsOf[size_t(t)][x];
                return Quantise(total);
            };
            for (const FilterBuild& build : FilterBuilds()) {
                // One element more than the width is allocated in each output and filled with a
                // value no result can equal: sums are never negative, and packed words have a zero
                // top byte. A write past the row is then caught after the loop.
                std::vector<int32_t> out(size_t(width) + 1, -7), fromByteRows(out);
                std::vector<uint32_t> words(size_t(width) + 1, 0xDEADBEEF);
                build.kernels.squareRow({from.data(), weights.data(), count, width, out.data()});
                build.kernels.byteTapsRow({fromBytes.data(), weights.data(), count, width, fromByteRows.data()});
                build.kernels.squareWords(
                    {{from.data(), fromGreen.data(), fromBlue.data()}, weights.data(), count, width, words.data()});
                for (int32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(out[size_t(x)], sum(from, x)) << build.name << " taps " << count << " width " << width << " at " << x;
                    ASSERT_EQ(fromByteRows[size_t(x)], sum(from, x)) << build.name << " bytes, taps " << count << " width " << width << " at " << x;
                    // Each sum is already within 0..255, so the three fields cannot overlap: 255,
                    // 16 and 1 make 0xFF1001.
                    const uint32_t want = uint32_t(sum(from, x)) << 16 | uint32_t(sum(fromGreen, x)) << 8 | uint32_t(sum(fromBlue, x));
                    ASSERT_EQ(words[size_t(x)], want) << build.name << " taps " << count << " width " << width << " at " << x;
                }
                EXPECT_EQ(out[size_t(width)], -7) << build.name;
                EXPECT_EQ(fromByteRows[size_t(width)], -7) << build.name;
                EXPECT_EQ(words[size_t(width)], 0xDEADBEEFu) << build.name;
            }
        }
}

// Checks the conversions around the sums: bytes to doubles, words to three planes of doubles, and
// three integer planes back to words. Whole numbers up to 255 are exact in a double, so equality
// is the right comparison here.
TEST(FilterRows, WidenSplitAndPack) {
    std::mt19937 rng(5);
    for (int32_t width : kWidths) {
        const size_t n = size_t(width);
        std::vector<uint8_t> bytes(n);
        std::vector<uint32_t> words(n);
        std::vector<int32_t> r(n), g(n), b(n);
        for (int32_t i = 0; i < width; ++i) {
            // The words have random top bytes, which the split must ignore.
            bytes[size_t(i)] = uint8_t(rng()), words[size_t(i)] = uint32_t(rng());
            // Red runs from -300 to 723 and blue over the whole 32-bit range, to pin down that
            // packing keeps the low byte and does not clamp. A red of -300 must come out as 212,
            // where a saturating pack would give 0.
            r[size_t(i)] = int32_t(rng() % 1024) - 300, g[size_t(i)] = int32_t(rng() % 256), b[size_t(i)] = int32_t(rng());
        }
        for (const FilterBuild& build : FilterBuilds()) {
            std::vector<double> wide(n), red(n), green(n), blue(n);
            std::vector<uint32_t> packed(n);
            build.kernels.widenRow(bytes.data(), width, wide.data());
            build.kernels.splitWords(words.data(), width, red.data(), green.data(), blue.data());
            build.kernels.packWords(r.data(), g.data(), b.data(), width, packed.data());
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(wide[i], double(bytes[i])) << build.name;
                ASSERT_EQ(red[i], double(words[i] >> 16 & 0xFF)) << build.name;
                ASSERT_EQ(green[i], double(words[i] >> 8 & 0xFF)) << build.name;
                ASSERT_EQ(blue[i], double(words[i] & 0xFF)) << build.name;
                ASSERT_EQ(packed[i], uint32_t(r[i] & 0xFF) << 16 | uint32_t(g[i] & 0xFF) << 8 | uint32_t(b[i] & 0xFF))
                    << build.name;
            }
        }
    }
}

// The row loop takes a prepared hue shift and two factors, while the one-pixel function takes the
// percentages themselves. The test prepares the shift here and expects both routes to agree on
// every colour.
TEST(FilterRows, ModulateRowFollowsThePixelRule) {
    // Greys, primaries, ties for the largest channel and random colours;
    // hue turns from none to past whole turns both ways (500 and -300 the
    // largest left unfolded), saturation and brightness that clamp.
    std::vector<uint32_t> colours = {0x000000, 0xFFFFFF, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                     0x00FFFF, 0xFF00FF, 0x7F7F80, 0x80807F, 0x01FE01, 0xC86432};
    std::mt19937 rng(11);
    // 2996 in blocks, the last four of them a half block where eight lanes
    // make one, and one over for the caller.
    while (colours.size() < 2997) colours.push_back(rng() | (rng() % 2 ? 0xFF000000u : 0));
    // Three percentages per entry, hue first. 100 is neutral: it gives a hue shift of 0 and, for
    // the other two, a factor of 1.0.
    const int32_t settings[][3] = {{100, 100, 100}, {110, 120, 130}, {0, 100, 100},  {200, 50, 80},   {350, 100, 250},
                                   {-50, 300, 90},  {1000, 0, 100},  {-1000, 100, 0}, {590, 180, 140}, {500, 100, 100},
                                   {-300, 100, 100}};
    for (const auto& s : settings) {
        const double shift0 = 0.5 * (s[0] * 0.01 - 1);
        // Shifts beyond 2 either way are reduced to their fraction, keeping the sign. Hue 1000
        // gives 4.5 and then 0.5, -1000 gives -5.5 and then -0.5, while 500 gives exactly 2 and is
        // passed on as it is.
        const double shift = std::fabs(shift0) > 2 ? std::fmod(shift0, 1.0) : shift0;
        for (const FilterBuild& build : FilterBuilds()) {
            std::vector<uint32_t> out(colours.size(), 0xDEADBEEF);
            const int32_t done = build.kernels.modulateRow(
                {colours.data(), out.data(), int32_t(colours.size()), shift, s[1] * 0.01, s[2] * 0.01});
            // Every build must report the same count whatever its vector width: 2997 colours give
            // 2996.
            ASSERT_EQ(done, int32_t(colours.size()) / 4 * 4) << build.name;
            for (int32_t i = 0; i < done; ++i) {
                int32_t r = colours[size_t(i)] >> 16 & 0xFF, g = colours[size_t(i)] >> 8 & 0xFF, b = colours[size_t(i)] & 0xFF;
                // Changes the three channels in place, so they are unpacked afresh for each
                // colour. The expected word is built from them alone, which means a top byte of
                // 0xFF in the input must not reach the output.
                ModulatePixel(s[0], s[1], s[2], &r, &g, &b);
                ASSERT_EQ(out[size_t(i)], uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b))
                    << build.name << " " << std::hex << colours[size_t(i)] << std::dec << " hue " << s[0];
            }
            EXPECT_EQ(out.back(), 0xDEADBEEFu) << build.name;  // the one left over is the caller's
        }
    }
}

// Both loops produce source positions, not pixels. The test builds the tables they read, then
// works out every position again from the plain formula, without the tables of column distances.
TEST(FilterRows, SwirlAndRipplePositions) {
    struct Case {
        int32_t width, height;
        double radians;
    };
    const Case cases[] = {{17, 9, 3.14}, {9, 17, 6.2}, {33, 33, 1.0}, {100, 7, 0.5},
                          {5, 40, 2.0},  {3, 3, 6.26}, {64, 36, 4.0}, {37, 21, 5.5}};
    for (const Case& c : cases) {
        // The radius is half the longer side, and the shorter side is stretched to match, so the
        // effect fills the area as an ellipse. For 17 x 9 the radius is 8.5 and sy is 17 / 9,
        // which takes the 4.5 rows from centre to edge to 8.5 as well.
        const double cx = c.width * 0.5, cy = c.height * 0.5, r = std::max(cx, cy);
        const double sx = c.width > c.height ? 1.0 : double(c.height) / c.width;
        const double sy = c.width > c.height ? double(c.width) / c.height : 1.0;
        // One entry for each whole distance below the radius. A radius of 8.5 gives nine, indexed
        // 0 to 8, and the loop is handed 8 as its last index.
        const int32_t roots = int32_t(r) + 1;
        const size_t n = size_t(roots), w = size_t(c.width);
        std::vector<double> sine(n), cosine(n), dx(w), dx2(w);
        for (int32_t i = 0; i < roots; ++i) {
            // The turn is full at the centre and fades with the square of the remaining distance.
            // At distance 4 of 8.5, f is about 0.53, so an angle of 3.14 shrinks to about 0.88.
            const double f = 1 - i / r;
            sine[size_t(i)] = std::sin(c.radians * f * f), cosine[size_t(i)] = std::cos(c.radians * f * f);
        }
        for (int32_t x = 0; x < c.width; ++x) dx[size_t(x)] = (x - cx) * sx, dx2[size_t(x)] = dx[size_t(x)] * dx[size_t(x)];
        // Ripple: distances from the centre and a factor per distance.
        std::vector<int32_t> distances(w);
        // Width plus height entries cover every distance in the area, since a straight line is no
        // longer than its two sides added together.
        std::vector<double> factors(size_t(c.width + c.height));
        for (size_t i = 0; i < factors.size(); ++i) factors[i] = std::sin(double(i)) * 3.5 / (double(i) + 1);
        for (const FilterBuild& build : FilterBuilds())
            for (int32_t y = 0; y < c.height; ++y) {
                // Rows 1 .. height / 2 also give the row they mirror; the
                // whole roots of the row's distances are worked out or given.
                const int32_t pairRow = y >= 1 && y < c.height - y ? c.height - y : -1;
                // The paired row lies equally far on the other side of the centre, so its dy has
                // the opposite sign and the same square, and one set of distances serves both.
                // With height 9, row 1 has -3.5 before scaling and row 8 has 3.5. Row 0 has no
                // partner, as its mirror would be row 9.
                const double dy = (y - cy) * sy;
                std::vector<uint16_t> rowRoots(w);
                for (int32_t x = 0; x < c.width; ++x) {
                    const double d2 = dx2[size_t(x)] + dy * dy;
                    // The entry is 0 for pixels outside the circle as well as at the centre, so a
                    // root of 0 does not say that a pixel is outside. Those pixels must still keep
                    // their own position.
                    rowRoots[size_t(x)] = d2 < r * r ? uint16_t(std::sqrt(double(int32_t(d2)))) : uint16_t(0);
                }
                for (const bool given : {false, true}) {
                    // No valid position is -1, so a column counted as done but not written fails
                    // the comparison.
                    std::vector<int32_t> xs(w, -1), ys(w, -1), pairXs(w, -1), pairYs(w, -1);
                    const int32_t done = build.kernels.swirlRow({dx.data(),
                                                                 dx2.data(),
                                                                 dy,
                                                                 dy * dy,
                                                                 r * r,
                                                                 sine.data(),
                                                                 cosine.data(),
                                                                 roots - 1,
                                                                 sx,
                                                                 sy,
                                                                 cx,
                                                                 cy,
                                                                 y,
                                                                 c.width,
                                                                 c.height,
                                                                 xs.data(),
                                                                 ys.data(),
                                                                 pairRow < 0 ? nullptr : pairXs.data(),
                                                                 pairRow < 0 ? nullptr : pairYs.data(),
                                                                 given ? rowRoots.data() : nullptr});
                    // Leading columns: at least the whole blocks of four.
                    ASSERT_GE(done, c.width / 4 * 4) << build.name;
                    // A build may also finish part or all of the tail, so the count is a range:
                    // for width 17, 16 or 17 will do.
                    ASSERT_LE(done, c.width) << build.name;
                    for (const int32_t row : {y, pairRow}) {
                        if (row < 0) continue;
                        const double rowDy = (row - cy) * sy;
                        const std::vector<int32_t>& gotX = row == y ? xs : pairXs;
                        const std::vector<int32_t>& gotY = row == y ? ys : pairYs;
                        for (int32_t x = 0; x < done; ++x) {
                            const double ddx = (x - cx) * sx, d2 = ddx * ddx + rowDy * rowDy;
                            // At or beyond the radius a pixel maps to itself.
                            int32_t wantX = x, wantY = row;
                            if (d2 < r * r) {
                                const int64_t root = int64_t(std::floor(std::sqrt(double(int64_t(d2)))));
                                const double s = sine[size_t(root)], co = cosine[size_t(root)];
                                // Turns the point in the stretched space, where the ellipse is a
                                // circle, then divides by the scale and adds the centre to get
                                // back to pixels. The truncating clamp comes last.
                                wantX = ClampIndex((co * ddx - s * rowDy) / sx + cx, c.width);
                                wantY = ClampIndex((s * ddx + co * rowDy) / sy + cy, c.height);
                            }
                            ASSERT_EQ(gotX[size_t(x)], wantX) << build.name << " swirl " << c.width << "x" << c.height
                                                              << " at " << x << "," << row << (given ? " given" : "");
                            ASSERT_EQ(gotY[size_t(x)], wantY) << build.name << " swirl " << c.width << "x" << c.height
                                                              << " at " << x << "," << row << (given ? " given" : "");
                        }
                    }
                }
                std::vector<int32_t> xs(w, -1), ys(w, -1);
                for (int32_t x = 0; x < c.width; ++x)
                    distances[size_t(x)] = int32_t(std::hypot(x - c.width / 3, y - c.height / 2));
                const int32_t factorCount = int32_t(factors.size());
                // Captures by reference, so calling it again after a distance is changed runs the
                // loop on the changed row.
                auto ripple = [&] {
                    return build.kernels.rippleRow({distances.data(), factors.data(), factorCount, double(c.width / 3),
                                                    double(c.height / 2), y, c.width, c.height, xs.data(), ys.data()});
                };
                const int32_t rippled = ripple();
                ASSERT_EQ(rippled, c.width / 4 * 4) << build.name;
                for (int32_t x = 0; x < rippled; ++x) {
                    const double f = factors[size_t(distances[size_t(x)])];
                    // Moves the pixel along its line from the centre by the factor for its
                    // distance. In the 17 x 9 case the centre is (5, 4): column 6 of row 4 is 1
                    // away, the factor is about 1.47, and 7.47 truncates to 7.
                    ASSERT_EQ(xs[size_t(x)], ClampIndex(x + (x - double(c.width / 3)) * f, c.width)) << build.name;
                    ASSERT_EQ(ys[size_t(x)], ClampIndex(y + (y - double(c.height / 2)) * f, c.height)) << build.name;
                }
                // A distance the factors do not cover (past them, or below
                // 0) ends the row's blocks before the block that holds it.
                for (int32_t stray : {factorCount, -1}) {
                    const size_t at = size_t(c.width / 2);
                    const int32_t kept = distances[at];
                    distances[at] = stray;
                    // For width 17 the stray distance sits in column 8, so the blocks of columns 0
                    // to 7 are finished and the count is 8. For width 37 it sits in column 18,
                    // inside the block from 16, and the count is 16.
                    ASSERT_EQ(ripple(), std::min(c.width / 2 / 4 * 4, c.width / 4 * 4)) << build.name << " " << stray;
                    distances[at] = kept;
                }
            }
    }
}

// Moved pixels gathered from two pictures (cross-faded), from one, or from
// one with its alpha plane (alpha mode), at positions anywhere in them; two
// pictures cross-faded side by side.
TEST(FilterRows, MovedRowsFollowThePixelRules) {
    constexpr int32_t kW = 41, kH = 13;
    std::mt19937 random(7);
    std::vector<uint32_t> source(size_t(kW) * kH), second(source.size());
    std::vector<uint8_t> alpha(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = random(), second[i] = random();
        // At least every third pixel is fully transparent, so vector blocks mix pixels to move
        // with pixels to leave alone.
        alpha[i] = uint8_t(i % 3 == 0 ? 0 : random());
    }
    // Rows long enough for the look-ahead of a gather that asks for every
    // pixel's line too.
    std::vector<int32_t> widths(std::begin(kWidths), std::end(kWidths));
    widths.insert(widths.end(), {136, 143, 200});
    for (const FilterBuild& build : FilterBuilds())
        for (int32_t width : widths)
            for (const auto& [level, everyLine] :
                 {std::pair{0u, false}, std::pair{1u, true}, std::pair{128u, false}, std::pair{128u, true},
                  std::pair{254u, false}, std::pair{255u, true}}) {
                std::vector<int32_t> xs(static_cast<size_t>(width)), ys(static_cast<size_t>(width));
                for (int32_t x = 0; x < width; ++x)
                    xs[size_t(x)] = int32_t(random() % kW), ys[size_t(x)] = int32_t(random() % kH);
                std::vector<uint32_t> out(size_t(width), 0x12345678u);
                const int32_t faded = build.kernels.crossFadeRow(
                    {source.data(), kW, second.data(), kW, xs.data(), ys.data(), level, width, out.data(), everyLine});
                // These loops may leave any number of trailing pixels to the caller, so the count
                // is only held to the width and just the pixels reported as done are compared.
                ASSERT_LE(faded, width) << build.name;
                for (int32_t x = 0; x < faded; ++x) {
                    const size_t at = size_t(ys[size_t(x)]) * kW + size_t(xs[size_t(x)]);
                    const uint32_t p = source[at], q = second[at], a = level, b = 256 - level;
                    // Red and blue share one multiplication. The weights add up to 256, so a
                    // channel reaches at most 255 * 256 = 65280 and cannot carry into the next. At
                    // level 255, 200 over 100 gives (200 * 255 + 100) >> 8 = 199: the second
                    // picture keeps 1/256. The top byte comes out 0.
                    const uint32_t want = ((((q & 0xFF00FF) * b + (p & 0xFF00FF) * a) >> 8) & 0xFF00FF) |
                                          ((((q & 0xFF00) * b + (p & 0xFF00) * a) >> 8) & 0xFF00);
                    ASSERT_EQ(out[size_t(x)], want) << build.name << " width " << width << " level " << level;
                }
                // The same fade side by side, and one picture's pixels gathered.
                std::vector<uint32_t> line(size_t(width), 0x12345678u);
                // Takes no positions: pixel x of one picture is faded with pixel x of the other.
                const int32_t lined =
                    build.kernels.crossFadeLine({source.data(), second.data(), level, width, line.data()});
                ASSERT_LE(lined, width) << build.name;
                for (int32_t x = 0; x < lined; ++x) {
                    const uint32_t p = source[size_t(x)], q = second[size_t(x)], a = level, b = 256 - level;
                    const uint32_t want = ((((q & 0xFF00FF) * b + (p & 0xFF00FF) * a) >> 8) & 0xFF00FF) |
                                          ((((q & 0xFF00) * b + (p & 0xFF00) * a) >> 8) & 0xFF00);
                    ASSERT_EQ(line[size_t(x)], want) << build.name << " width " << width << " level " << level;
                }
                std::vector<uint32_t> gathered(size_t(width), 0x12345678u);
                const int32_t got = build.kernels.gatherRow(
                    {source.data(), kW, xs.data(), ys.data(), width, gathered.data(), everyLine});
                ASSERT_LE(got, width) << build.name;
                for (int32_t x = 0; x < got; ++x)
                    ASSERT_EQ(gathered[size_t(x)], source[size_t(ys[size_t(x)]) * kW + size_t(xs[size_t(x)])])
                        << build.name << " width " << width;
                for (bool withAlpha : {false, true}) {
                    // The fills stand for what the destination held before, which lets the checks
                    // below tell a skipped pixel from a written one.
                    std::vector<uint32_t> moved(size_t(width), 0xCAFEu);
                    std::vector<uint8_t> outAlpha(size_t(width), 7);
                    const int32_t done = build.kernels.moveAlphaRow({source.data(), kW, alpha.data(), kW, xs.data(),
                                                                     ys.data(), level, width, moved.data(),
                                                                     withAlpha ? outAlpha.data() : nullptr, everyLine});
                    ASSERT_LE(done, width) << build.name;
                    for (int32_t x = 0; x < done; ++x) {
                        const size_t at = size_t(ys[size_t(x)]) * kW + size_t(xs[size_t(x)]);
                        const uint32_t a = alpha[at];
                        // Alpha 0 leaves the destination colour untouched; any other value copies
                        // the source word unblended.
                        ASSERT_EQ(moved[size_t(x)], a ? source[at] : 0xCAFEu) << build.name << " width " << width;
                        // The alpha is scaled by the level with integer division: 200 at level 128
                        // gives 25600 / 255 = 100, and level 255 returns it unchanged. A
                        // transparent pixel still gets its 0 written, although its colour is
                        // skipped.
                        ASSERT_EQ(outAlpha[size_t(x)], withAlpha ? uint8_t(a * level / 255) : 7)
                            << build.name << " width " << width << " level " << level;
                    }
                }
            }
}
