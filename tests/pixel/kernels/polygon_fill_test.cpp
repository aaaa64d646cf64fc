/*
 * Fills polygons into bit masks and compares the result, turned into text, with drawn pictures,
 * with a larger fill and with runs computed from their ends. The tests share the Fill helper,
 * which allocates the mask and scratch space and also checks the padding bits of each row. Points
 * are flat x, y pairs, and the last point joins back to the first.
 */
#include "pixel/kernels/polygon_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The mask as text, one string of '#' and '.' per row.
std::vector<std::string> Fill(int w, int h, const std::vector<int32_t>& points) {
    // Rows are padded to whole 16-bit units: a width of 6 takes 2 bytes and 27 takes 4.
    const int rowSize = (w + 15) / 16 * 2;
    std::vector<uint8_t> mask(size_t(rowSize) * h, 0);
    // The scratch array has one entry more than the polygon has points.
    std::vector<int32_t> scratch(points.size() / 2 + 1);
    FillPolygonScanline(mask.data(), rowSize, w, h, scratch.data(), points.data(), int32_t(points.size() / 2));
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) row += (mask[size_t(y * rowSize + x / 8)] >> (7 - x % 8)) & 1 ? '#' : '.';
        // Bits past the width stay clear.
        for (int x = w; x < rowSize * 8; ++x) EXPECT_EQ((mask[size_t(y * rowSize + x / 8)] >> (7 - x % 8)) & 1, 0);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(PolygonFill, ScanlineRules) {
    // Spans include both end pixels, so an edge from x = 0 to 4 sets five. In the last case the
    // sides are 2^32 - 1 long, more than a signed 32-bit difference can hold.
    struct Case {
        const char* name;
        std::vector<int32_t> points;
        std::vector<std::string> want;
    } cases[] = {
        {"triangle", {0, 0, 4, 0, 0, 4}, {"#####.", "####..", "###...", "##....", "#.....", "......"}},
        {"rectangle, both ends and the last row included", {1, 1, 3, 1, 3, 3, 1, 3},
         {"......", ".###..", ".###..", ".###..", "......", "......"}},
        {"a single point sets nothing", {2, 2}, {"......", "......", "......", "......", "......", "......"}},
        {"a horizontal segment sets nothing", {0, 2, 5, 2}, {"......", "......", "......", "......", "......", "......"}},
        {"parts outside the mask are dropped", {-5, -5, 2, -5, 2, 2, -5, 2},
         {"###...", "###...", "###...", "......", "......", "......"}},
        {"a polygon below the mask", {0, 10, 4, 10, 0, 14}, {"......", "......", "......", "......", "......", "......"}},
        {"huge coordinates", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX},
         {"######", "######", "######", "######", "######", "######"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Fill(6, 6, c.points), c.want) << c.name;
}

TEST(PolygonFill, ASmallMaskIsTheCornerOfALargeOne) {
    // A star reaching past every side: the 9 x 7 mask equals the top-left
    // corner of a 60 x 60 one.
    const std::vector<int32_t> star = {4, -20, 12, 3, 40, 5, 14, 10, -3, 30, 2, 8, -30, 1, 1, 2};
    // The star stays below 60 on the right and bottom, so only the small mask cuts it there; both
    // cut it at the left and top.
    auto small = Fill(9, 7, star), large = Fill(60, 60, star);
    for (int y = 0; y < 7; ++y) EXPECT_EQ(small[size_t(y)], large[size_t(y)].substr(0, 9)) << y;
}

TEST(PolygonFill, RunsOfEveryStartAndEndAcrossBytes) {
    constexpr int kWidth = 27;  // three bytes and a part
    for (int a = 0; a < kWidth; ++a) {
        for (int b = a; b < kWidth; ++b) {
            // A rectangle over rows 0 and 1. With a = 6 and b = 17 the run starts in byte 0,
            // covers byte 1 whole and ends in byte 2; with a = b it is a single pixel.
            const std::vector<std::string> rows = Fill(kWidth, 3, {a, 0, b, 0, b, 1, a, 1});
            std::string want(size_t(kWidth), '.');
            want.replace(size_t(a), size_t(b - a + 1), size_t(b - a + 1), '#');
            EXPECT_EQ(rows[0], want) << a << ".." << b;
            EXPECT_EQ(rows[2], std::string(size_t(kWidth), '.')) << a << ".." << b;
        }
    }
}
