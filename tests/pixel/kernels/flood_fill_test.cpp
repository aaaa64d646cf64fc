/*
 * Runs the flood fills over small pictures and checks which pixels change. A scene is written as
 * text, turned into 32-bit words of the chosen format, filled in place by FloodFill32 and turned
 * back into text, so a failed comparison prints as a picture. Checks on stored alpha bits, 16-bit
 * values and very large mazes set up vcFloodFillJob by hand and look at the raw words.
 */
#include "pixel/kernels/flood_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixel/kernels/pixel_bytes.h"
#include "pixel/kernels/pixel_convert.h"

using namespace pixel_bytes;

namespace {

// Scenes as text: '#' border colour, 'x' fill colour, '.' and 'o' two other
// colours.
const Rgb kBorder{0, 0, 0}, kFill{255, 0, 0}, kDot{200, 200, 200}, kOther{0, 90, 0};

struct Scene {
    vcPixelFormat format;
    int width = 0, height = 0;
    std::vector<uint32_t> px;

    // The first row sets the width, so there must be at least one row and all rows must be equally
    // long; a short row would shift the pixels after it. A character other than '#', 'x' and 'o'
    // becomes kDot.
    Scene(vcPixelFormat f, const std::vector<std::string>& rows) : format(f) {
        height = int(rows.size());
        width = int(rows[0].size());
        for (const auto& row : rows)
            for (char ch : row)
                px.push_back(Word32(f, ch == '#' ? kBorder : ch == 'x' ? kFill : ch == 'o' ? kOther : kDot));
    }
    std::vector<std::string> Text() const {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                Rgb c = Channels32(format, px[size_t(y * width + x)]);
                // Rgb equality compares alpha too, and the named colours have alpha 0. Without
                // this a pixel filled with alpha 0x80 would print as '?'.
                c.a = 0;
                row += c == kBorder ? '#' : c == kFill ? 'x' : c == kOther ? 'o' : c == kDot ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
    // The start is in buffer coordinates, not relative to left and top. A negative w or h means
    // the full size, while 0 is passed on as an empty area. The row length stays the scene's width
    // even when the area is narrower.
    int Fill(int x, int y, int left = 0, int top = 0, int w = -1, int h = -1) {
        vcFloodFillJob job{px.data(), w < 0 ? width : w, h < 0 ? height : h, width,
                           Word32(format, kBorder), Word32(format, kFill), left, top};
        return FloodFill32(&job, x, y, ColorChannelMask32(format));
    }
};

}  // namespace

// In the case without vertical runs, (3, 1) is filled and the 'x' at (3, 2) lies right below it,
// yet (4, 2) and (5, 2) stay '.', because a pixel already in the fill colour is no way into the
// next row.
TEST(FloodFill, RegionsByTheRules) {
    struct Case {
        const char* name;
        int x, y;
        std::vector<std::string> before, after;
        int left = 0, top = 0, w = -1, h = -1;
    } cases[] = {
        {"a start on the border changes nothing", 0, 0, {"###", "#.#", "###"}, {"###", "#.#", "###"}},
        {"an enclosed region fills exactly", 1, 1,
         {"#####", "#..##", "#.#.#", "#####"},
         {"#####", "#xx##", "#x#.#", "#####"}},
        {"regions touching at a corner stay separate", 1, 1,
         {"#####", "#..##", "#..##", "###.#", "#####"},
         {"#####", "#xx##", "#xx##", "###.#", "#####"}},
        {"fill-coloured islands are crossed horizontally", 1, 1,
         {"######", "#.xo.#", "######"},
         {"######", "#xxxx#", "######"}},
        {"but start no vertical runs", 1, 1,
         {"#######", "#...###", "###x..#", "#######"},
         {"#######", "#xxx###", "###x..#", "#######"}},
        {"a start on the fill colour fills around it", 2, 1,
         {"######", "#.x..#", "#....#", "######"},
         {"######", "#xxxx#", "#xxxx#", "######"}},
        {"winding corridors", 1, 1,
         {"#######", "#.....#", "#####.#", "#.....#", "#.#####", "#.....#", "#######"},
         {"#######", "#xxxxx#", "#####x#", "#xxxxx#", "#x#####", "#xxxxx#", "#######"}},
        {"the area bounds the fill", 2, 1,
         {"......", "......", "......"},
         {"......", ".xxx..", ".xxx.."}, 1, 1, 3, 2},
        {"a start left of the area", 0, 1, {"...", "..."}, {"...", "..."}, 1, 0, 2, 2},
        {"a start right of the area", 2, 0, {"...", "..."}, {"...", "..."}, 0, 0, 2, 2},
        {"a start above the area", 1, 0, {"...", "..."}, {"...", "..."}, 0, 1, 3, 1},
        {"a start below the area", 1, 1, {"...", "..."}, {"...", "..."}, 0, 0, 3, 1},
        {"an empty area", 0, 0, {"..."}, {"..."}, 0, 0, 0, 1},
    };
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ARGB32}) {
        for (const auto& c : cases) {
            Scene s(format, c.before);
            // A start outside the area and an empty area also return 0, so the result does not
            // tell whether a pixel was filled.
            EXPECT_EQ(s.Fill(c.x, c.y, c.left, c.top, c.w, c.h), 0) << c.name;
            EXPECT_EQ(s.Text(), c.after) << c.name << " in " << format;
        }
    }
}

TEST(FloodFill, AlphaNeverDecides) {
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ARGB32}) {
        // A pixel that differs from the border only in alpha is border.
        Scene s(format, {"....."});
        s.px[3] = Word32(format, {0, 0, 0, 0xFF});
        // The run from x 0 stops at index 3, so the dot at index 4 is out of reach and stays.
        s.Fill(0, 0);
        EXPECT_EQ(s.Text(), (std::vector<std::string>{"xxx#."})) << format;
        // A fill value with alpha bits still recognises the pixels it filled
        // (it would never end otherwise) and is stored whole.
        Scene t(format, {"#...#", "#...#", "#...#"});
        vcFloodFillJob job{t.px.data(), 5, 3, 5, Word32(format, kBorder), Word32(format, {255, 0, 0, 0x80}), 0, 0};
        EXPECT_EQ(FloodFill32(&job, 2, 1, ColorChannelMask32(format)), 0);
        EXPECT_EQ(t.Text(), (std::vector<std::string>{"#xxx#", "#xxx#", "#xxx#"})) << format;
        // Text() drops alpha, so the raw word has to show that 0x80 was stored.
        EXPECT_EQ(t.px[1], Word32(format, {255, 0, 0, 0x80}));
    }
}

TEST(FloodFill, SixteenBitComparesWholeValues) {
    // Only the low 16 bits of border and fill count; 0x0101 is not border.
    std::vector<uint16_t> px = {0x0100, 0x0000, 0x0101, 0x0000, 0x0100, 0x0000};
    // Cut to 16 bits, the border is 0x0100 and the fill 0x0102. From index 1 the run covers 1 to 3
    // and stops at 4; index 5 lies behind the border.
    vcFloodFillJob job{px.data(), 6, 1, 6, 0x10100, 0x70102, 0, 0};
    EXPECT_EQ(FloodFill16(&job, 1, 0), 0);
    EXPECT_EQ(px, (std::vector<uint16_t>{0x0100, 0x0102, 0x0102, 0x0102, 0x0100, 0x0000}));
}

TEST(FloodFill, LargeSerpentinesNeedNoDeepStack) {
    // A one-pixel corridor winding through 2000 x 2000 pixels, along the
    // rows (2000 long runs) and along the columns (two million runs of one
    // pixel, each reached from the one before).
    const int n = 2000;
    for (bool columns : {false, true}) {
        std::vector<uint32_t> px(size_t(n) * n, 0xFF000000);
        // Opens the pixel at position along of corridor across; columns swaps the two axes, so one
        // loop builds both mazes.
        auto open = [&](int along, int across) {
            px[columns ? size_t(along) * n + across : size_t(across) * n + along] = 0;
        };
        for (int a = 0; a < n; a += 2) {
            for (int b = 0; b < n; ++b) open(b, a);
            // Odd lines hold a single opening, at alternating ends: a 0 opens the far end, a 2 the
            // near end. That makes one path through the whole maze.
            if (a + 1 < n) open((a / 2) % 2 ? 0 : n - 1, a + 1);
        }
        // Wall and open pixels differ in the top byte alone, so the mask must cover all 32 bits;
        // under 0x00FFFFFF open pixels would count as border.
        vcFloodFillJob job{px.data(), n, n, n, 0xFF000000, 0x00ABCDEF, 0, 0};
        EXPECT_EQ(FloodFill32(&job, 0, 0, 0xFFFFFFFF), 0);
        size_t filled = 0, left = 0;
        for (uint32_t v : px) {
            filled += v == 0x00ABCDEF;
            left += v == 0;
        }
        EXPECT_EQ(left, 0u) << columns;
        // 1000 corridors of 2000 pixels and 1000 openings make 2001000. A higher count would mean
        // that walls were overwritten.
        EXPECT_EQ(filled, size_t(n / 2) * n + n / 2) << columns;
    }
}
