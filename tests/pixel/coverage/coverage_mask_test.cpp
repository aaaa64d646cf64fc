// Coverage masks through the real OpenCV: sizes and strides, refused
// widths, anti-aliased and 8-connected rasterising, clipping at the mask's
// edges, and a library that never prints or throws.
#include "pixel/coverage/coverage_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/runtime/memory.h"
#include "support/noted_termination.h"

namespace {

struct MaskFree {
    void operator()(vcCoverageMask* m) const { FreeCoverageMask(m); }
};
using MaskPtr = std::unique_ptr<vcCoverageMask, MaskFree>;

// Optional outputs are passed as null. The pointer starts out null, so a refused size yields an
// empty MaskPtr, whose deleter is not run.
MaskPtr NewMask(int32_t w, int32_t h) {
    vcCoverageMask* m = nullptr;
    CreateCoverageMask(w, h, &m, nullptr, nullptr);
    return MaskPtr(m);
}

// The width x height pixels, row after row (padding left out).
std::vector<uint8_t> Pixels(const vcCoverageMask* m) {
    // Rows start a stride apart, which can exceed the width. The offset is computed in 64 bits so
    // that it can't overflow for large masks.
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < m->height; ++y)
        out.insert(out.end(), m->pixels + int64_t(y) * m->stride, m->pixels + int64_t(y) * m->stride + m->width);
    return out;
}

std::set<uint8_t> Values(const vcCoverageMask* m) {
    const std::vector<uint8_t> p = Pixels(m);
    return {p.begin(), p.end()};
}

// True when each pixel is 0. A mask without pixels has an empty value set and so does not count as
// blank.
bool Blank(const vcCoverageMask* m) { return Values(m) == std::set<uint8_t>{0}; }

}  // namespace

TEST(CoverageMask, NewMasksAreClearWithRowsOfFourBytes) {
    struct Case {
        int32_t w, h, stride;
    };
    // Strides are widths rounded up to a multiple of four: 5 becomes 8 and 13 becomes 16, while 8
    // stays.
    for (const Case& c : {Case{5, 3, 8}, Case{8, 2, 8}, Case{1, 1, 4}, Case{13, 2, 16}}) {
        vcCoverageMask* made = nullptr;
        uint8_t* pixels = nullptr;
        int32_t stride = -1;
        CreateCoverageMask(c.w, c.h, &made, &pixels, &stride);
        MaskPtr m(made);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(stride, c.stride) << c.w;
        EXPECT_EQ(pixels, m->pixels);
        EXPECT_EQ(Pixels(m.get()), std::vector<uint8_t>(size_t(c.w * c.h), 0));
    }
}

TEST(CoverageMask, RefusedMasksLeaveNothingBehind) {
    struct Case {
        int32_t w, h;
        int64_t failingAllocation;  // 0: none
    };
    // Negative sides, a block above 1 GiB, no memory for the record or the
    // pixels. Each refusal leaves the outputs alone; the next call works.
    const Case cases[] = {{-1, 4, 0}, {4, -1, 0}, {1 << 16, (1 << 14) + 1, 0}, {8, 8, 1}, {8, 8, 2}};
    // The oversized case has 65536 x 16385 bytes, one row of 65536 above 1 GiB. The last two cases
    // have a harmless size and fail on their first and second allocation.
    for (const Case& c : cases) {
        // The three outputs start with marker values that are compared but not followed. A refusal
        // must replace this one with null, while the pixel pointer and the stride keep their
        // markers.
        vcCoverageMask* made = reinterpret_cast<vcCoverageMask*>(1);
        uint8_t* pixels = reinterpret_cast<uint8_t*>(2);
        int32_t stride = 77;
        FailHostAllocationAt(c.failingAllocation);
        CreateCoverageMask(c.w, c.h, &made, &pixels, &stride);
        FailHostAllocationAt(0);
        EXPECT_EQ(made, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(pixels, reinterpret_cast<uint8_t*>(2));
        EXPECT_EQ(stride, 77);
        // A mask made and drawn into right afterwards shows that the refusal left the library
        // usable.
        MaskPtr next = NewMask(6, 6);
        ASSERT_NE(next, nullptr);
        DrawCoverageLine(next.get(), 0, 0, 5, 5, 1, 2);
        EXPECT_FALSE(Blank(next.get()));
    }
}

TEST(CoverageMask, EmptyMasksAreNeverDrawnInto) {
    // A zero side is not refused, unlike a negative one: the record exists but has no pixel block,
    // and both drawing calls must cope with that.
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
        MaskPtr m = NewMask(w, h);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->pixels, nullptr);
        const int32_t triangle[] = {0, 0, 4, 0, 0, 4};
        DrawCoverageLine(m.get(), 0, 0, 4, 4, 1, 3);
        FillCoverageShape(m.get(), triangle, 3, 1, 0);
    }
    FreeCoverageMask(nullptr);
}

TEST(CoverageMask, LineWidths) {
    struct Case {
        int32_t width;
        bool draws;
    };
    // Widths 0 to 255 draw. 256 and -1 are the first refused values on either side, and a refused
    // width leaves the mask blank.
    const Case cases[] = {{256, false}, {-1, false}, {1000, false}, {255, true}, {0, true}, {1, true}, {7, true}};
    for (const Case& c : cases)
        for (int32_t antialias : {0, 1}) {
            MaskPtr m = NewMask(20, 12);
            DrawCoverageLine(m.get(), 2, 3, 17, 9, antialias, c.width);
            EXPECT_EQ(!Blank(m.get()), c.draws) << c.width << " aa " << antialias;
        }
    // Widths 0 and 1 draw the same one-pixel line; from 2 up it widens.
    MaskPtr zero = NewMask(20, 12), one = NewMask(20, 12), three = NewMask(20, 12);
    DrawCoverageLine(zero.get(), 2, 3, 17, 9, 1, 0);
    DrawCoverageLine(one.get(), 2, 3, 17, 9, 1, 1);
    DrawCoverageLine(three.get(), 2, 3, 17, 9, 1, 3);
    EXPECT_EQ(Pixels(zero.get()), Pixels(one.get()));
    int covered1 = 0, covered3 = 0;
    // Summing the values weighs partly covered pixels by their coverage, which suits anti-aliased
    // lines better than counting touched pixels.
    for (uint8_t v : Pixels(one.get())) covered1 += v;
    for (uint8_t v : Pixels(three.get())) covered3 += v;
    EXPECT_GT(covered3, 2 * covered1);
}

TEST(CoverageMask, AntiAliasingDecidesTheValues) {
    MaskPtr hard = NewMask(30, 20), soft = NewMask(30, 20);
    DrawCoverageLine(hard.get(), 1, 2, 27, 17, 0, 3);
    DrawCoverageLine(soft.get(), 1, 2, 27, 17, 1, 3);
    // Without anti-aliasing a pixel is either covered or not, so 0 and 255 are the only values.
    EXPECT_EQ(Values(hard.get()), (std::set<uint8_t>{0, 255}));
    const std::set<uint8_t> v = Values(soft.get());
    EXPECT_TRUE(std::any_of(v.begin(), v.end(), [](uint8_t x) { return x > 0 && x < 255; }));
}

TEST(CoverageMask, FilledAndOutlinedShapes) {
    // The corners are (2, 2), (27, 2) and (2, 17). The slanted edge is at x = 22 in row 5 and near
    // x = 5 in row 15, so (5, 5) lies inside and (25, 15) outside.
    const int32_t triangle[] = {2, 2, 27, 2, 2, 17};
    MaskPtr filled = NewMask(30, 20);
    FillCoverageShape(filled.get(), triangle, 3, 1, 0);
    const std::vector<uint8_t> f = Pixels(filled.get());
    EXPECT_EQ(f[size_t(5 * 30 + 5)], 255) << "inside";
    EXPECT_EQ(f[size_t(15 * 30 + 25)], 0) << "outside";
    EXPECT_EQ(f[size_t(8 * 30 + 0)], 0) << "left of the edge";

    struct Case {
        int32_t count, outline;
        bool draws;
    };
    // An outline of 0 fills the shape and 1 to 255 draws its border. 300 and -2 are refused, and a
    // count of zero or less draws nothing.
    const Case cases[] = {{3, 300, false}, {3, -2, false}, {0, 0, false}, {-3, 0, false}, {3, 255, true}, {3, 4, true}};
    for (const Case& c : cases) {
        MaskPtr m = NewMask(30, 20);
        FillCoverageShape(m.get(), triangle, c.count, 1, c.outline);
        EXPECT_EQ(!Blank(m.get()), c.draws) << c.count << " outline " << c.outline;
    }
    // Outline -1 is the one-pixel closed outline of width 1.
    MaskPtr minus = NewMask(30, 20), one = NewMask(30, 20);
    // Drawn without anti-aliasing, so the border pixels below are exactly 255.
    FillCoverageShape(minus.get(), triangle, 3, 0, -1);
    FillCoverageShape(one.get(), triangle, 3, 0, 1);
    EXPECT_EQ(Pixels(minus.get()), Pixels(one.get()));
    const std::vector<uint8_t> o = Pixels(one.get());
    EXPECT_EQ(o[size_t(2 * 30 + 15)], 255) << "top edge";
    EXPECT_EQ(o[size_t(9 * 30 + 2)], 255) << "left edge";
    EXPECT_EQ(o[size_t(5 * 30 + 5)], 0) << "inside stays empty";
    EXPECT_EQ(Values(one.get()), (std::set<uint8_t>{0, 255}));
}

TEST(CoverageMask, ShapesFarBeyondTheEdgesAreClipped) {
    // Width 98: each row has two padding bytes that must stay as they are.
    MaskPtr m = NewMask(98, 40);
    // The stride is 100, so bytes 98 and 99 of each row are padding. The marker 0x5A differs from
    // both 0 and 255 and would reveal a clip to the stride instead of the width.
    for (int32_t y = 0; y < 40; ++y) m->pixels[y * m->stride + 98] = m->pixels[y * m->stride + 99] = 0x5A;
    DrawCoverageLine(m.get(), -500, 20, 900, 20, 1, 9);
    DrawCoverageLine(m.get(), -500, -300, 900, 700, 0, 255);
    // The band spans rows -5 to 3 and reaches far past both sides, so it overlaps the top edge of
    // the mask.
    const int32_t huge[] = {-100000, -5, 100000, -5, 100000, 3, -100000, 3};
    FillCoverageShape(m.get(), huge, 4, 1, 0);
    const std::vector<uint8_t> p = Pixels(m.get());
    EXPECT_EQ(p[size_t(20 * 98 + 0)], 255);
    EXPECT_EQ(p[size_t(20 * 98 + 97)], 255);
    EXPECT_EQ(p[size_t(0 * 98 + 50)], 255);
    for (int32_t y = 0; y < 40; ++y) {
        EXPECT_EQ(m->pixels[y * m->stride + 98], 0x5A) << y;
        EXPECT_EQ(m->pixels[y * m->stride + 99], 0x5A) << y;
    }
}

TEST(CoverageMask, FarGeometryShowsWhatNearGeometryShows) {
    // Coordinates beyond the library's range are clipped first; inside the
    // mask the result is the same as for the same shapes within range.
    struct Case {
        int32_t near[8], far[8];
        int32_t count, outline;
    };
    // Each far shape shares its visible edges with the near one. The bands keep rows 5 and 12 and
    // only stretch sideways a hundredfold, and the triangles keep the corner (20, 5) and edges
    // that move one column per row.
    const Case cases[] = {
        {{-30000, 5, 30000, 5, 30000, 12, -30000, 12}, {-3000000, 5, 3000000, 5, 3000000, 12, -3000000, 12}, 4, 0},
        {{-30000, 5, 30000, 5, 30000, 12, -30000, 12}, {-3000000, 5, 3000000, 5, 3000000, 12, -3000000, 12}, 4, 3},
        // Edges of slope 1 from (20, 5): the clipped corners stay whole pixels.
        {{20, 5, -9980, 10005, 10020, 10005}, {20, 5, -999980, 1000005, 1000020, 1000005}, 3, 0},
        {{20, 5, -9980, 10005, 10020, 10005}, {20, 5, -999980, 1000005, 1000020, 1000005}, 3, 2},
    };
    for (const Case& c : cases)
        for (int32_t antialias : {0, 1}) {
            MaskPtr near = NewMask(40, 30), far = NewMask(40, 30);
            FillCoverageShape(near.get(), c.near, c.count, antialias, c.outline);
            FillCoverageShape(far.get(), c.far, c.count, antialias, c.outline);
            EXPECT_EQ(Pixels(far.get()), Pixels(near.get())) << c.count << " outline " << c.outline;
            EXPECT_FALSE(Blank(far.get()));
        }
    MaskPtr near = NewMask(40, 30), far = NewMask(40, 30);
    // Both lines follow y = x / 2 through (0, 0), so they cross the mask along the same path
    // although their ends differ.
    DrawCoverageLine(near.get(), -512, -256, 30000, 15000, 1, 5);
    DrawCoverageLine(far.get(), -1000000, -500000, 3000000, 1500000, 1, 5);
    EXPECT_EQ(Pixels(far.get()), Pixels(near.get()));
    EXPECT_FALSE(Blank(far.get()));
}

TEST(CoverageMask, TheLibraryNeitherPrintsNorThrows) {
    // Capturing starts before the mask is made, so output from the first library call would be
    // noticed too.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    MaskPtr m = NewMask(16, 16);
    // The differences between these corners reach 2^32 - 1, too much for 32-bit arithmetic, so
    // clipping has to compute in a wider type.
    const int32_t wild[] = {INT32_MIN, INT32_MIN, INT32_MAX, 0, 0, INT32_MAX, INT32_MIN, INT32_MAX};
    auto draw = [&] {
        DrawCoverageLine(m.get(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, 255);
        DrawCoverageLine(m.get(), INT32_MAX, 0, INT32_MIN, 15, 0, 0);
        FillCoverageShape(m.get(), wild, 4, 1, 0);
        FillCoverageShape(m.get(), wild, 4, 1, -1);
        // One and two points enclose no area. They are degenerate but accepted counts, and here
        // they also carry extreme coordinates.
        FillCoverageShape(m.get(), wild, 1, 0, 0);
        FillCoverageShape(m.get(), wild, 2, 1, 0);
    };
    EXPECT_NO_THROW(draw());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Making a mask of many megabytes touches its memory, which takes long;
// a termination signal stops it, and no mask is made. Small masks are made
// as before.
TEST(CoverageMask, ASignalStopsMakingALargeMask) {
    struct Case {
        int32_t w, h;
        bool madeAfterSignal;
    };
    // The tall mask takes 64 x 196608 bytes (12 MiB) and the square one 16 MiB, so many short rows
    // and fewer long rows are both tried. The 64 x 64 mask is just 4 KiB and is made despite the
    // signal.
    for (const Case& c : {Case{64, 3 * 65536, false}, Case{4096, 4096, false}, Case{64, 64, true}})
        for (const bool noted : {false, true}) {
            vcCoverageMask* made = nullptr;
            if (noted) {
                // The object's scope covers just this one call, so the checks below run outside
                // it.
                vctest::NotedTermination signal;
                CreateCoverageMask(c.w, c.h, &made, nullptr, nullptr);
            } else {
                CreateCoverageMask(c.w, c.h, &made, nullptr, nullptr);
            }
            MaskPtr m(made);
            // A mask is expected unless a signal was noted and the size is one of the large ones.
            EXPECT_EQ(m != nullptr, !noted || c.madeAfterSignal) << c.w << " x " << c.h << (noted ? ", signal" : "");
            if (m) {
                // Reading the very last pixel checks that the block is cleared right to its end.
                EXPECT_EQ(m->pixels[int64_t(c.h - 1) * m->stride + c.w - 1], 0);
            }
        }
}
