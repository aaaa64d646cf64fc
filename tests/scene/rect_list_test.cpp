// Pending-rectangle lists, their merging, the rectangle helpers and the
// pixel-exact collision test, as tables of cases.
#include "scene/rect_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "layers/layer_collision.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"

namespace {

using Rect4 = std::vector<int32_t>;  // x1, y1, x2, y2 inclusive

// Merging leaves swallowed entries in their slots with RECT_DEAD as x1, so count alone does not
// say how many rectangles remain. This keeps the rest in list order.
std::vector<Rect4> Live(const vcRectList& list) {
    std::vector<Rect4> live;
    for (int32_t i = 0; i < list.count; ++i)
        if (list.rects[i][0] != RECT_DEAD) live.push_back({list.rects[i][0], list.rects[i][1], list.rects[i][2], list.rects[i][3]});
    return live;
}

TEST(RectList, RectanglesThatTouchOrOverlapMergeInOnePass) {
    struct Case {
        const char* what;
        std::vector<vcRect> added;  // x, y, w, h
        std::vector<Rect4> merged;
    };
    // Rectangles merge when the gap between their inclusive corners is at most 1. A 10 wide one at
    // 0 ends at 9, so one starting at 10 joins it and one starting at 11 does not. In the chain,
    // entry 0 takes in the third and grows to 0 to 19, then entry 1, from 20 to 24, takes in entry
    // 0.
    const Case cases[] = {
        {"touching at a corner", {{0, 0, 10, 10}, {10, 10, 5, 5}}, {{0, 0, 14, 14}}},
        {"two pixels apart", {{0, 0, 10, 10}, {11, 0, 5, 5}}, {{0, 0, 9, 9}, {11, 0, 15, 4}}},
        {"sharing an edge", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 19, 9}}},
        {"one inside the other", {{0, 0, 20, 20}, {5, 5, 2, 2}}, {{0, 0, 19, 19}}},
        {"far apart", {{0, 0, 4, 4}, {40, 40, 4, 4}}, {{0, 0, 3, 3}, {40, 40, 43, 43}}},
        {"a chain joins up", {{0, 0, 5, 5}, {20, 0, 5, 5}, {5, 0, 15, 5}}, {{0, 0, 24, 4}}},
        {"negative positions", {{-10, -10, 5, 5}, {-5, -5, 5, 5}}, {{-10, -10, -1, -1}}},
    };
    for (const Case& c : cases) {
        vcRectList list{};
        // Rectangles go in as position and size and are stored as inclusive corners: x2 is x + w -
        // 1. The last argument lets the empty list grow.
        for (const vcRect& r : c.added) AddRectToList(&list, r.x, r.y, r.w, r.h, 1);
        MergeDirtyRects(&list);
        EXPECT_EQ(Live(list), c.merged) << c.what;
        FreeRectList(&list);
    }
}

// Lists whose entries meet none other are left alone without the pass
// over every pair: each list merges as that pass, written out here, does.
TEST(RectList, MergingMatchesThePassOverEveryPair) {
    // The reference takes its list by value, so the caller's copy stays as it was. Entry i
    // swallows every live neighbour, also ones before it, and is compared in its grown size with
    // those that follow. Entries it passed earlier in the same round are not tried again, so the
    // order of the list can affect the result.
    auto pass = [](std::vector<Rect4> r) {
        for (size_t i = 0; i < r.size(); ++i) {
            if (r[i][0] == RECT_DEAD) continue;
            for (size_t j = 0; j < r.size(); ++j) {
                if (j == i || r[j][0] == RECT_DEAD) continue;
                Rect4 &a = r[i], &b = r[j];
                // The differences need 64 bits, since some lists hold corners near both ends of
                // the int32_t range, and subtracting those would overflow.
                if (int64_t(b[0]) - a[2] > 1 || int64_t(a[0]) - b[2] > 1 || int64_t(b[1]) - a[3] > 1 ||
                    int64_t(a[1]) - b[3] > 1)
                    continue;
                a = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
                // Only x1 is overwritten. The dead entry keeps its slot and its other three
                // corners, and the comparison below covers those too.
                b[0] = RECT_DEAD;
            }
        }
        return r;
    };
    // The fixed seed gives the same scattered lists on every run, so a failing list number can be
    // reproduced.
    uint32_t seed = 12345;
    auto next = [&](int32_t range) {
        // The unsigned arithmetic wraps without harm. The shift drops the low bits, which repeat
        // quickly in a generator of this kind, and the result lies in 0 to range - 1.
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % uint32_t(range));
    };
    std::vector<std::vector<vcRect>> lists = {
        {},
        {{5, 5, 3, 3}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},              // empty ones, corners inverted
        {{10, 0, -5, 4}, {3, 0, 2, 4}},            // a negative width
        {{INT32_MAX - 4, 0, 10, 10}, {INT32_MIN, -5, 3, 3}, {INT32_MAX - 20, 0, 5, 5}},
        {{0, 0, 5, 5}, {0, 7, 5, 5}, {0, 6, 5, 1}},  // apart until the last one joins them
    };
    // With gap 1 the cells are 10 apart and 10 wide, so neighbours merge. With gap 2 a cell ends
    // at 9 and the next starts at 11, just too far, and the grid stays as it is. These are the two
    // sides of the limit.
    for (int32_t gap : {1, 2, 3}) {  // grids whose cells are gap - 1 pixels apart
        std::vector<vcRect> grid;
        for (int32_t k = 0; k < 40; ++k) grid.push_back({(k % 8) * (10 + gap - 1), (k / 8) * (6 + gap - 1), 10, 6});
        lists.push_back(grid);
    }
    for (int n : {2, 5, 30, 120}) {  // scattered, some meeting
        for (int repeat = 0; repeat < 20; ++repeat) {
            std::vector<vcRect> scattered;
            // Sizes run from 0 to 11, so empty rectangles occur too, and positions start at -50.
            // Braces evaluate their items from left to right, which keeps the sequence of random
            // numbers fixed.
            for (int k = 0; k < n; ++k) scattered.push_back({next(400) - 50, next(300) - 50, next(12), next(12)});
            lists.push_back(scattered);
        }
    }
    for (size_t l = 0; l < lists.size(); ++l) {
        for (int deadFirst = 0; deadFirst < 2; ++deadFirst) {
            vcRectList list{};
            for (const vcRect& r : lists[l]) AddRectToList(&list, r.x, r.y, r.w, r.h, 1);
            // The second run kills the middle entry before merging, to check that a dead entry
            // neither swallows others nor is swallowed. An empty list has no entry to kill.
            if (deadFirst && list.count) list.rects[list.count / 2][0] = RECT_DEAD;
            // The snapshot has to be taken before the merge, which works in place. It holds dead
            // entries as well, because the results must agree slot by slot and not just in the
            // live rectangles.
            std::vector<Rect4> all;
            for (int32_t i = 0; i < list.count; ++i)
                all.push_back({list.rects[i][0], list.rects[i][1], list.rects[i][2], list.rects[i][3]});
            MergeDirtyRects(&list);
            std::vector<Rect4> merged;
            for (int32_t i = 0; i < list.count; ++i)
                merged.push_back({list.rects[i][0], list.rects[i][1], list.rects[i][2], list.rects[i][3]});
            EXPECT_EQ(merged, pass(all)) << "list " << l << (deadFirst ? " with a dead entry" : "");
            FreeRectList(&list);
        }
    }
}

TEST(RectList, AFullListGrowsOnlyWhenAllowed) {
    vcRectList list{};
    AddRectToList(&list, 1, 2, 3, 4, 0);  // no room, no growth: dropped
    EXPECT_EQ(list.count, 0);
    AddRectToList(&list, 1, 2, 3, 4, 1);
    ASSERT_EQ(list.capacity, RECTLIST_GROWTH);
    // At (1, 2) with size 3 x 4 the inclusive corners are 1 + 3 - 1 = 3 and 2 + 4 - 1 = 5.
    EXPECT_EQ(Live(list), (std::vector<Rect4>{{1, 2, 3, 5}}));
    // One entry is already in, so the loop starts at 1 and fills the list exactly. Growth is not
    // allowed here and not needed, as there is still room; only the add after the loop is dropped.
    for (int i = 1; i < RECTLIST_GROWTH; ++i) AddRectToList(&list, i * 3, 0, 1, 1, 0);
    EXPECT_EQ(list.count, RECTLIST_GROWTH);
    AddRectToList(&list, 7, 7, 1, 1, 0);
    EXPECT_EQ(list.count, RECTLIST_GROWTH);
    AddRectToList(&list, 7, 7, 1, 1, 1);
    EXPECT_EQ(list.capacity, 2 * RECTLIST_GROWTH);
    EXPECT_EQ(list.count, RECTLIST_GROWTH + 1);
    EXPECT_EQ(list.rects[0][0], 1);  // the old entries came along
    FreeRectList(&list);
}

TEST(RectList, RectangleHelpers) {
    struct Case {
        vcRect a, b;
        vcRect intersection;
        int overlapWH;
        vcRect unionRect;
    };
    // These rectangles are position and size, and the intersection is not cut off at 0: for boxes
    // ending at 5 and starting at 20 the width is 5 - 20 = -15. Callers have to test the sign, as
    // the overlap column shows. In the last row a plain union would give {0, 0, 8, 10}; the empty
    // rectangle must not pull the result to its corner.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, 1, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}, 0, {0, 0, 15, 10}},  // touching edges
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}, 1, {0, 0, 10, 10}},
        {{-5, -5, 10, 10}, {20, 20, 1, 1}, {20, 20, -15, -15}, 0, {-5, -5, 26, 26}},
        {{0, 0, 0, 0}, {3, 4, 5, 6}, {3, 4, -3, -4}, 0, {3, 4, 5, 6}},  // an empty one takes the other
    };
    for (const Case& c : cases) {
        const vcRect i = IntersectRects(c.a, c.b);
        EXPECT_EQ((std::vector<int32_t>{i.x, i.y, i.w, i.h}),
                  (std::vector<int32_t>{c.intersection.x, c.intersection.y, c.intersection.w, c.intersection.h}));
        EXPECT_EQ(RectsOverlapWH(c.a, c.b), c.overlapWH);
        // UnionRect writes its result into the first argument, so it works on a copy.
        vcRect u = c.a;
        UnionRect(&u, c.b);
        EXPECT_EQ((std::vector<int32_t>{u.x, u.y, u.w, u.h}),
                  (std::vector<int32_t>{c.unionRect.x, c.unionRect.y, c.unionRect.w, c.unionRect.h}));
    }
    // RectsOverlap takes inclusive corners, unlike the helpers above: a shared corner pixel counts
    // as overlap, while a start at 10 after an end at 9 does not.
    const int32_t a[4] = {0, 0, 9, 9}, touching[4] = {9, 9, 12, 12}, beyond[4] = {10, 0, 12, 5};
    EXPECT_EQ(RectsOverlap(a, touching), 1);  // inclusive corners share pixel (9, 9)
    EXPECT_EQ(RectsOverlap(a, beyond), 0);
    vcRect clipped{-4, 60, 10, 10};
    // The box spans x -4 to 6 and y 60 to 70. Cut to 0 to 64 it keeps 6 columns and 4 rows. A
    // return of 0 means nothing was left.
    EXPECT_EQ(ClipRect(&clipped, vcRect{0, 0, 64, 64}), 1);
    EXPECT_EQ((std::vector<int32_t>{clipped.x, clipped.y, clipped.w, clipped.h}), (std::vector<int32_t>{0, 60, 6, 4}));
    vcRect outside{70, 0, 5, 5};
    EXPECT_EQ(ClipRect(&outside, vcRect{0, 0, 64, 64}), 0);
}

// Planes for the collision cases: a 4 x 4 mask with only its top-left
// 2 x 2 set, an alpha channel with only pixel (3, 3) above 0, and an all
// clear alpha channel.
class Collision : public ::testing::Test {
protected:
    void SetUp() override {
        corner = AllocMask(nullptr, 4, 4, 1, nullptr, 0);
        // The masks start out clear, and a fill with 0 sets the bits of the rectangle.
        FillMaskRect(corner, 0, 0, 2, 2, 0);
        dot = AllocAlphaChannel(4, 4, 1, nullptr, 0);
        FillAlphaRect(dot, 3, 3, 1, 1, 80);
        clear = AllocAlphaChannel(4, 4, 1, nullptr, 0);
        shape = AllocMask(nullptr, 8, 8, 1, nullptr, 0);
        FillMaskRect(shape, 0, 0, 1, 8, 0);  // only the region's left column
        // The shape is placed at x 10, so its one set column is column 10 of the collision
        // coordinates, although the region spans 10 to 17.
        region.x = 10;
        region.y = 0;
        region.width = region.height = 8;
        region.shape = shape;
    }
    // The region only borrows the shape, so the mask is freed once, through its own pointer.
    void TearDown() override {
        FreeMask(corner);
        FreeAlphaChannel(dot);
        FreeAlphaChannel(clear);
        FreeMask(shape);
    }
    vcBitMap *corner = nullptr, *dot = nullptr, *clear = nullptr, *shape = nullptr;
    vcClipRegion region{};
};

TEST_F(Collision, RectanglesFirstThenEveryPlanePixelByPixel) {
    struct Obj {
        int32_t x, y, w, h;
        vcBitMap* mask = nullptr;
        vcBitMap* alpha = nullptr;
        // The offset says which pixel of the planes lies under the object's top-left corner. With
        // 3, 3 a 1 x 1 object tests plane pixel (3, 3).
        int32_t sx = 0, sy = 0;
    };
    struct Case {
        const char* what;
        Obj a, b;
        const vcClipRegion *clipA, *clipB;
        int hit;
    };
    // The boxes have to overlap first, then one shared pixel must be set in every plane given. The
    // mask corner covers 0 to 1, so a box at (1, 1) hits it and one at (2, 2) does not, although
    // the boxes overlap. With the clip region, boxes at 8 and 9 share columns 9 to 11 and so
    // include the set column 10, while boxes at 11 miss it.
    const Case cases[] = {
        {"plain boxes overlapping", {0, 0, 4, 4}, {3, 3, 4, 4}, nullptr, nullptr, 1},
        {"plain boxes touching at an edge", {0, 0, 4, 4}, {4, 0, 4, 4}, nullptr, nullptr, 0},
        {"mask corner under a box", {0, 0, 4, 4, corner}, {1, 1, 4, 4}, nullptr, nullptr, 1},
        {"mask corner beside a box", {0, 0, 4, 4, corner}, {2, 2, 4, 4}, nullptr, nullptr, 0},
        {"alpha dot under a box", {0, 0, 4, 4, nullptr, dot}, {3, 3, 1, 1}, nullptr, nullptr, 1},
        {"clear alpha never hits", {0, 0, 4, 4, nullptr, clear}, {0, 0, 4, 4}, nullptr, nullptr, 0},
        {"corner and dot apart", {0, 0, 4, 4, corner}, {0, 0, 4, 4, nullptr, dot}, nullptr, nullptr, 0},
        {"the source offset brings the dot to (0, 0)", {0, 0, 1, 1, nullptr, dot, 3, 3}, {0, 0, 1, 1}, nullptr,
         nullptr, 1},
        {"clip shape column over a box", {8, 0, 4, 4}, {9, 0, 4, 4}, &region, nullptr, 1},
        {"clip shape hides the overlap", {11, 0, 4, 4}, {11, 0, 4, 4}, &region, nullptr, 0},
        {"outside the region nothing is set", {0, 0, 10, 4}, {0, 0, 10, 4}, nullptr, &region, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestImageCollision(c.a.x, c.a.y, c.a.w, c.a.h, c.a.mask, c.a.alpha, c.a.sx, c.a.sy, c.b.x, c.b.y,
                                     c.b.w, c.b.h, c.b.mask, c.b.alpha, c.b.sx, c.b.sy, c.clipA, c.clipB),
                  c.hit)
            << c.what;
}

}  // namespace
