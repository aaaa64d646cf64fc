// The built-in engine with real FreeType and the Vera faces: current
// points, stroke settings, matrices, numbers FreeType must never see, and
// the font's own size left alone.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "pixel/kernels/pixel_work.h"
#include "scene/bgpic.h"
#include "text/fonts/truetype_engine.h"
#include "text/vector/builtin_engine.h"
#include "text/vector/path_items.h"
#include "text/vector/vector_fixture.h"

namespace vectortest {
namespace {

class BuiltinEngineTest : public VectorTest {
public:
    std::pair<double, double> CurrentPoint(const Arg& id) {
        Ok("getcurrentpoint", {id});
        return {Num(1), Num(2)};
    }
    // The extents job on path 1 with a matrix.
    Box Transformed(const double matrix[4], int noStroke, int32_t lineWidth) {
        vcVectorStyle style = MakeVectorStyle(&GetVectorState()->settings, 0);
        vcPathExtentsJob job{};
        job.items = Path(1)->items;
        job.style = &style;
        job.noStroke = noStroke;
        job.lineWidth = lineWidth;
        job.matrix = matrix;
        EXPECT_EQ(BuiltinGetPathExtents(&job), 1);
        return {job.x1, job.y1, job.x2, job.y2};
    }
};

TEST_F(BuiltinEngineTest, CurrentPointAfterEachItem) {
    struct Case {
        const char* name;
        std::function<void()> build;
        double x, y;
    } cases[] = {
        {"move", [&] { Ok("moveto", {1, 3, 4}); }, 3, 4},
        {"relative move", [&] { Ok("moveto", {1, 3, 4}); Ok("relmoveto", {1, 1, 1}); }, 4, 5},
        {"curve", [&] { Ok("curveto", {1, 1, 1, 2, 2, 9, 8}); }, 9, 8},
        {"relative line", [&] { Ok("moveto", {1, 3, 4}); Ok("rellineto", {1, 10, 0}); }, 13, 4},
        {"close", [&] { Ok("moveto", {1, 3, 4}); Ok("lineto", {1, 10, 0}); Ok("closepath", {1}); }, 3, 4},
        {"arc end", [&] { Ok("addarctopath", {1, 100, 100, 10, 20, 0, 90}); }, 100, 120},
        {"counter-clockwise arc", [&] { Ok("addarctopath", {1, 100, 100, 10, 20, 0, 90, 0}); }, 100, 120},
        {"rounded box start", [&] { Ok("addboxtopath", {1, 10, 10, 40, 20, Options({{"roundlevel", 100}})}); }, 20, 10},
        {"close after a box", [&] { Ok("addboxtopath", {1, 10, 10, 40, 20}); Ok("closepath", {1}); }, 10, 10},
    };
    for (const Case& c : cases) {
        Ok("startpath", {1});
        c.build();
        EXPECT_EQ(CurrentPoint(1), std::make_pair(c.x, c.y)) << c.name;
    }
}

TEST_F(BuiltinEngineTest, TextMovesThePenAndStartsNoSubpath) {
    Ok("setfont", {":::default_sans", 30});
    Ok("startpath", {1});
    Ok("moveto", {1, 10, 40});
    Ok("addtexttopath", {1, "AV"});
    auto [x, y] = CurrentPoint(1);
    EXPECT_GT(x, 10 + 30);  // two glyphs of a 30-pixel face
    EXPECT_EQ(y, 40);
    // The move before the text leaves no lone point: the box is the ink's.
    GetDrawStyle()->fillStyle = FILLCOLOR;
    Ok("getpathextents", {1});
    Box box{Num(1), Num(2), Num(3), Num(4)};
    EXPECT_GT(box[0], 10);
    EXPECT_LT(box[2], x);
}

TEST_F(BuiltinEngineTest, TextLeavesTheFontsSizeAndTransform) {
    Ok("setfont", {":::default_sans", 12});
    FT_Face face = GetTrueTypeFace(GetCurrentFont());
    ASSERT_NE(face, nullptr);
    FT_Size size = face->size;
    FT_UShort ppem = face->size->metrics.x_ppem;
    FT_Matrix matrix;
    FT_Vector delta;
    FT_Get_Transform(face, &matrix, &delta);
    Ok("startpath", {1});
    Ok("addtexttopath", {1, "Hello"});
    Path(1)->items[PATH_TEXT_SIZE_OFFSET] = 200;  // draw it much larger than the font
    GetDrawStyle()->fillStyle = FILLCOLOR;
    Ok("getpathextents", {1});
    EXPECT_GT(Num(3) - Num(1), 200);
    EXPECT_EQ(face->size, size);
    EXPECT_EQ(face->size->metrics.x_ppem, ppem);
    FT_Matrix after;
    FT_Vector afterDelta;
    FT_Get_Transform(face, &after, &afterDelta);
    EXPECT_EQ(std::memcmp(&after, &matrix, sizeof matrix), 0);
    EXPECT_EQ(std::memcmp(&afterDelta, &delta, sizeof delta), 0);
}

TEST_F(BuiltinEngineTest, JoinsAndCapsOutsideTheirRangeAreMiterAndButt) {
    Ok("startpath", {1});
    Ok("moveto", {1, 0, 0});
    Ok("lineto", {1, 40, 10});
    Ok("lineto", {1, 0, 20});
    GetDrawStyle()->lineWidth = 6;
    Ok("getpathextents", {1});
    Box miter{Num(1), Num(2), Num(3), Num(4)};
    Ok("setlinejoin", {7});
    Ok("getpathextents", {1});
    EXPECT_EQ((Box{Num(1), Num(2), Num(3), Num(4)}), miter);
    Ok("setlinejoin", {2});
    Ok("getpathextents", {1});
    EXPECT_LT(Num(3), miter[2]);  // a bevel ends before the miter's point
}

TEST_F(BuiltinEngineTest, RoundedCornersUseHalfTheShorterSide) {
    // Corners of 100 on a 40 x 20 box: radius 10, so the box begins 10 in.
    Ok("startpath", {1});
    Ok("addboxtopath", {1, 0, 0, 40, 20, Options({{"cornera", 100}})});
    EXPECT_EQ(CurrentPoint(1), std::make_pair(10.0, 0.0));
    Ok("startpath", {1});
    Ok("addboxtopath", {1, 0, 0, 40, 20, Options({{"cornera", 250}})});
    EXPECT_EQ(CurrentPoint(1), std::make_pair(10.0, 0.0));
}

TEST_F(BuiltinEngineTest, BlendedPathsMixTheColourByCoverage) {
    // An anti-aliased circle (edge spans of a pixel or two) and a box whose
    // top and bottom rows are partly covered along their whole width (long
    // runs of one level), clipped on every side.
    Ok("startpath", {1});
    Ok("addcircletopath", {1, 30.3, 25.6, 20.2});
    Ok("addboxtopath", {1, 60.5, 3.25, 30, 40.5});
    Ok("closepath", {1});
    vcVectorStyle style = MakeVectorStyle(&GetVectorState()->settings, 0);
    constexpr int32_t w = 100, h = 60;
    vcPathDrawJob job{};
    job.items = Path(1)->items;
    job.style = &style;
    job.noStroke = 1;
    job.width = w, job.height = h;
    const int32_t clip[4] = {2, 1, w - 5, h - 3};
    // Green 255 under colour 0 becomes 255 - a for every level a.
    std::vector<uint32_t> levels(size_t(w) * h, 0x00FF00);
    ASSERT_EQ(BuiltinBlendPath(&job, levels.data(), w, 0, 0, clip, 0, 0, 0, 0), 1);
    std::vector<uint32_t> px(levels.size());
    std::mt19937 rng(17);
    for (uint32_t& p : px) p = rng();
    const std::vector<uint32_t> before = px;
    const uint32_t colour = 0xC43A97E1;  // the alpha byte is not drawn
    ASSERT_EQ(BuiltinBlendPath(&job, px.data(), w, 0, 0, clip, colour, 0, 0, 0), 1);
    int partial = 0, full = 0, longRuns = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        // A partial level repeated over the next eight pixels of a row.
        const auto same = [&](size_t k) { return levels[i + k] == levels[i]; };
        longRuns += i % w + 8 < w && levels[i] != 0x00FF00 && levels[i] != 0 && same(1) && same(4) && same(8);
        const uint32_t a = 255 - ((levels[i] >> 8) & 0xFF);
        const uint32_t want = a == 0     ? before[i]
                              : a == 255 ? colour & 0xFFFFFF
                                         : pixel_work::Blend<pixel_work::Work32>(before[i], colour & 0xFFFFFF, a);
        ASSERT_EQ(px[i], want) << "at " << i % w << "," << i / w << " level " << a;
        partial += a != 0 && a != 255;
        full += a == 255;
    }
    EXPECT_GT(partial, 100);
    EXPECT_GT(full, 1000);
    EXPECT_GT(longRuns, 20);
}

// Outlines with many edges in one band, which FreeType's 1-bit
// rasteriser gives up on (a line of stroked text, a stroked zigzag), are
// drawn without anti-aliasing all the same: full or empty pixels, every
// pixel the anti-aliased drawing covers whole lit, none it leaves empty.
TEST_F(BuiltinEngineTest, OutlinesTheMonochromeRasteriserRefusesAreDrawn) {
    struct Case {
        const char* name;
        std::function<void()> build;
    } cases[] = {
        {"a line of text", [&] {
             Ok("setfont", {":::default_sans", 24});
             Ok("moveto", {1, 0, 24});
             Ok("addtexttopath", {1, "The quick brown fox jumps over the lazy dog"});
         }},
        {"a 120-vertex polygon", [&] {
             for (int i = 0; i < 120; ++i)
                 Ok(i ? "lineto" : "moveto", {1, 4.0 * i, i % 2 ? 4.0 : 300.0});
             Ok("closepath", {1});
         }},
    };
    for (const Case& c : cases) {
        Ok("startpath", {1});
        c.build();
        const Box box = Extents(1);  // outlined, a pixel wide
        const int32_t w = int32_t(std::ceil(box[2]) - std::floor(box[0]));
        const int32_t h = int32_t(std::ceil(box[3]) - std::floor(box[1]));
        ASSERT_GT(w, 0) << c.name;
        auto draw = [&](int32_t antiAlias, std::vector<uint8_t>* coverage) {
            vcVectorStyle style = MakeVectorStyle(&GetVectorState()->settings, antiAlias);
            coverage->assign(size_t(w) * h, 0);
            vcPathDrawJob job{};
            job.items = Path(1)->items;
            job.style = &style;
            job.lineWidth = 1;
            job.alphaPixels = coverage->data();
            job.alphaBytesPerRow = w;
            job.width = w, job.height = h;
            return BuiltinDrawPath(&job);
        };
        std::vector<uint8_t> smooth, hard;
        EXPECT_EQ(draw(1, &smooth), 1) << c.name;
        EXPECT_EQ(draw(0, &hard), 1) << c.name;
        int lit = 0, wrong = 0;
        for (size_t i = 0; i < hard.size(); ++i) {
            lit += hard[i] == 255;
            wrong += (hard[i] != 0 && hard[i] != 255) || (smooth[i] == 255 && !hard[i]) || (!smooth[i] && hard[i]);
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_GT(lit, 1000) << c.name;
    }
}

TEST_F(BuiltinEngineTest, MatrixOfTheJobScalesTheBox) {
    Ok("startpath", {1});
    Ok("addcircletopath", {1, 30, 30, 10});
    const double scale[4] = {2, 0, 0, 3};
    EXPECT_EQ(Transformed(scale, 1, 1), (Box{40, 60, 80, 120}));
    const double swap[4] = {0, 1, 1, 0};
    EXPECT_EQ(Transformed(swap, 1, 1), (Box{20, 20, 40, 40}));
}

TEST_F(BuiltinEngineTest, NumbersFreeTypeCannotTakeMeasureNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void()> build;
    } cases[] = {
        {"NaN point", [&] { Ok("lineto", {1, nan, 0}); }},
        {"infinite radius", [&] { Ok("addcircletopath", {1, 0, 0, inf}); }},
        {"beyond 26.6", [&] { Ok("lineto", {1, 1e12, 0}); }},
        {"infinite angle", [&] { Ok("addarctopath", {1, 0, 0, 5, 5, 0, inf}); }},
        {"huge box", [&] { Ok("addboxtopath", {1, 0, 0, 1e300, 1e300}); }},
    };
    for (const Case& c : cases) {
        Ok("startpath", {1});
        Ok("moveto", {1, 1, 1});
        c.build();
        Ok("getpathextents", {1});
        EXPECT_EQ((Box{Num(1), Num(2), Num(3), Num(4)}), (Box{0, 0, 0, 0})) << c.name;
        EXPECT_EQ(CurrentPoint(1), std::make_pair(0.0, 0.0)) << c.name;
    }
    Ok("startpath", {1});
    Ok("lineto", {1, 5, 5});
    Ok("setmiterlimit", {nan});
    Ok("getpathextents", {1});
    EXPECT_EQ(Num(3), 0);
}

// A miter limit of 32767 or more never bevels: it strokes as 32767, the
// largest FreeType takes, also when the number itself would not fit.
TEST_F(BuiltinEngineTest, MiterLimitsBeyondFixedPointStrokeAsTheLargest) {
    Ok("startpath", {1});
    Ok("moveto", {1, 0, 0});
    Ok("lineto", {1, 200, 10});  // a spike twenty line widths long
    Ok("lineto", {1, 0, 20});
    GetDrawStyle()->lineWidth = 6;
    const Box bevelled = Extents(1);
    Ok("setmiterlimit", {32767});
    const Box largest = Extents(1);
    EXPECT_GT(largest[2], bevelled[2] + 50);
    for (double limit : {32767.5, 40000.0, 1e300, std::numeric_limits<double>::infinity()}) {
        Ok("setmiterlimit", {limit});
        EXPECT_EQ(Extents(1), largest) << limit;
    }
}

// Text with more points than one FreeType outline holds measures its real
// box, outlined or filled.
TEST_F(BuiltinEngineTest, TextBeyondOneOutlineMeasuresItsBox) {
    Ok("setfont", {":::default_sans", 10});
    const std::string text = LongText();
    Ok("startpath", {1});
    Ok("moveto", {1, 0, 10});
    Ok("addtexttopath", {1, text});
    ASSERT_GT(Path(1)->writeOffset, 2400u);
    double x, y;
    ASSERT_EQ(BuiltinGetCurrentPoint(Path(1)->items, nullptr, &x, &y), 1);
    ASSERT_GT(x, 10000);  // the pen went the whole way
    vcOutlineBuilder b;
    ASSERT_TRUE(WalkPathItems(Path(1)->items, 0, 0, &b, &x, &y));
    ASSERT_GT(b.points.size(), 32767u);
    for (int32_t fill : {FILLNONE, FILLCOLOR}) {
        GetDrawStyle()->fillStyle = fill;
        const Box box = Extents(1);
        EXPECT_GT(box[0], -2) << fill;
        EXPECT_LT(box[0], 3) << fill;
        EXPECT_GT(box[2], x - 10) << fill;
        EXPECT_LE(box[2], x + 1) << fill;
        EXPECT_LT(box[1], 3) << fill;
        EXPECT_GT(box[3], 10) << fill;
    }
}

TEST_F(BuiltinEngineTest, ClosedSubpathsJoinAndOpenOnesCap) {
    // A closed triangle has no caps: with square caps its box equals the
    // box with butt caps.
    Ok("startpath", {1});
    Ok("moveto", {1, 10, 10});
    Ok("lineto", {1, 50, 10});
    Ok("lineto", {1, 50, 50});
    Ok("closepath", {1});
    Ok("setlinejoin", {JOINROUND});
    GetDrawStyle()->lineWidth = 4;
    Ok("getpathextents", {1});
    Box butt{Num(1), Num(2), Num(3), Num(4)};
    const Box round{8, 8, 52, 52};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(butt[i], round[i], 0.05) << i;
    Ok("setlinecap", {CAPSQUARE});
    Ok("getpathextents", {1});
    EXPECT_EQ((Box{Num(1), Num(2), Num(3), Num(4)}), butt);
}

// Items of moves, lines (absolute or relative) and closes, as a path keeps
// them; the walk gives the outline's points in 26.6.
struct PathItem {
    uint32_t type;
    bool relative;
    double x, y;
};
std::vector<uint8_t> PathItems(const std::vector<PathItem>& list) {
    std::vector<uint8_t> items;
    for (const PathItem& i : list) {
        const size_t at = items.size();
        const bool point = i.type == PATHITEM_MOVETO || i.type == PATHITEM_LINETO;
        items.resize(at + (point ? PATH_POINT_ITEM_SIZE : PATH_MARK_ITEM_SIZE));
        WritePathU32(&items[at], i.type);
        if (!point) continue;
        WritePathU32(&items[at + 4], i.relative);
        WritePathF64(&items[at + 8], i.x);
        WritePathF64(&items[at + 16], i.y);
    }
    items.resize(items.size() + 4);
    WritePathU32(&items[items.size() - 4], PATHITEM_END);
    return items;
}

TEST(BuiltinPathWalk, RunsOfLinesGiveEveryEndOnceAndStopAtNumbersFreeTypeCannotTake) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr uint32_t M = PATHITEM_MOVETO, L = PATHITEM_LINETO, C = PATHITEM_CLOSEPATH;
    struct Case {
        const char* name;
        std::vector<PathItem> items;
        std::vector<std::pair<double, double>> points;  // empty: the walk fails
        double x, y;                                    // where the pen ends
    } cases[] = {
        {"a run", {{M, 0, 1, 1}, {L, 0, 2, 1}, {L, 0, 3, 1}, {L, 0, 3, 2}, {L, 0, 1.5, 2.25}},
         {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {1.5, 2.25}}, 1.5, 2.25},
        {"relative ends add up", {{M, 0, 1, 1}, {L, 1, 1, 0}, {L, 1, 1, 0}, {L, 0, 10, 10}, {L, 1, -2, 0.5}},
         {{1, 1}, {2, 1}, {3, 1}, {10, 10}, {8, 10.5}}, 8, 10.5},
        {"repeated ends are left out", {{M, 0, 1, 1}, {L, 0, 1, 1}, {L, 0, 1, 1}, {L, 0, 4, 1}, {L, 1, 0, 0}, {L, 0, 4, 2}},
         {{1, 1}, {4, 1}, {4, 2}}, 4, 2},
        {"two runs about a close", {{M, 0, 1, 1}, {L, 0, 2, 1}, {L, 0, 2, 2}, {C, 0, 0, 0}, {L, 0, 5, 5}, {L, 0, 6, 5}},
         {{1, 1}, {2, 1}, {2, 2}, {5, 5}, {6, 5}}, 6, 5},
        {"NaN inside a run", {{M, 0, 1, 1}, {L, 0, 2, 1}, {L, 0, 3, 1}, {L, 0, nan, 1}, {L, 0, 5, 1}}, {}, 0, 0},
        {"beyond 26.6 at a run's end", {{M, 0, 1, 1}, {L, 0, 2, 1}, {L, 0, 3, 1}, {L, 0, 1e12, 1}}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> items = PathItems(c.items);
        vcOutlineBuilder b;
        double x = 0, y = 0;
        const bool built = WalkPathItems(items.data(), 0, 0, &b, &x, &y);
        EXPECT_EQ(built, !c.points.empty()) << c.name;
        if (!built) continue;
        std::vector<std::pair<double, double>> seen;
        for (const FT_Vector& v : b.points) seen.push_back({v.x / 64.0, v.y / 64.0});
        EXPECT_EQ(seen, c.points) << c.name;
        EXPECT_EQ(b.tags, std::vector<char>(c.points.size(), FT_CURVE_TAG_ON)) << c.name;
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.name;
    }
}

}  // namespace
}  // namespace vectortest
