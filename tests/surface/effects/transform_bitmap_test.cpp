// Transforms of bitmaps: exact turns recognised by the reference matrices
// (and only those), the interpolating road with its mask or alpha channel,
// result sizes, areas inside larger bitmaps, mirroring in place, the
// adapter's transformed video bitmaps, and what errors leave behind.
#include "surface/effects/transform_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "support/fake_display_adapter.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_fixtures.h"
#include "surface/display_adapter.h"
#include "surface/effects/effect_outputs.h"
#include "surface/scale_rotate_matrix.h"

namespace {

using namespace bitmap_test;

// On an error the bitmaps are null and the sizes keep the -1 that Transform puts in.
struct Result {
    int32_t error;
    BitMapPtr bitmap, mask, alpha;
    int32_t width, height;
};

// Takes over the three new bitmaps at once, so a failed assertion in a test still frees them. The
// areas and matrices go through unchecked, which lets the tests pass bad ones.
Result Transform(const vcBitMap* b, const vcBitMap* m, const vcBitMap* a, int32_t x, int32_t y, int32_t w, int32_t h,
                 const double matrix[4], int32_t smooth = 0) {
    vcBitMap *ob = nullptr, *om = nullptr, *oa = nullptr;
    // No transform gives a size of -1, so a caller can tell outputs left alone from outputs
    // written.
    int32_t ow = -1, oh = -1;
    const int32_t error = TransformBitMap(b, m, a, x, y, w, h, matrix, smooth, nullptr, &ob, &om, &oa, &ow, &oh);
    return {error, BitMapPtr(ob), BitMapPtr(om), BitMapPtr(oa), ow, oh};
}

// With no target size the factors of 1.0 apply, so w and h leave no trace in the matrix and the
// same angle gives the same bits for whatever size.
std::vector<double> Turn(double angle, int32_t w = 7, int32_t h = 5) {
    std::vector<double> m(4);
    InitScaleRotateMatrix(m.data(), 0, 0, w, h, 1.0, 1.0, angle);
    return m;
}

// w x h words numbered from 1, row by row.
BitMapPtr NumberedBitMap(int32_t w, int32_t h) {
    BitMapPtr b = NewColour(w, h);
    std::vector<uint32_t> words(size_t(w) * h);
    // The word at (x, y) is y * w + x + 1, so each word names the pixel it came from, and 0 stays
    // free for pixels that were never written.
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint32_t(i + 1);
    SetWords(b.get(), words);
    return b;
}

class TransformBitMapTest : public testing::Test {
protected:
    // Exact turns are found by comparing with the reference matrices, so these must exist before
    // the first transform.
    void SetUp() override { InitRotationMatrices(); }
    // Switches off an allocation failure that a test left armed, either at its end or by stopping
    // at a failed ASSERT, so that the next test starts without it.
    void TearDown() override { FailHostAllocationAt(0); }
};

TEST_F(TransformBitMapTest, ExactTurnsOfThreeByTwo) {
    BitMapPtr b = NumberedBitMap(3, 2);
    struct Case {
        double angle;
        int32_t width, height;
        std::vector<uint32_t> words;
    };
    // The source rows are 1 2 3 and 4 5 6. At 90 degrees the right column 3 6 becomes the top row,
    // a turn against the clock; at 270 the left column, read upwards as 4 1, does. A negative
    // angle gives the same as its positive partner, and 360 is a plain copy.
    const Case cases[] = {
        {90, 2, 3, {3, 6, 2, 5, 1, 4}},   {-270, 2, 3, {3, 6, 2, 5, 1, 4}}, {270, 2, 3, {4, 1, 5, 2, 6, 3}},
        {-90, 2, 3, {4, 1, 5, 2, 6, 3}},  {180, 3, 2, {6, 5, 4, 3, 2, 1}},  {-180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {360, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        // The matrix is built for another size: only the angle decides.
        Result r = Transform(b.get(), nullptr, nullptr, 0, 0, 3, 2, Turn(c.angle, 40, 30).data());
        ASSERT_EQ(r.error, 0) << c.angle;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(Words(r.bitmap.get()), c.words) << c.angle;
        EXPECT_EQ(r.mask, nullptr) << "an exact turn of an image without a mask makes none: " << c.angle;
        EXPECT_EQ(r.alpha, nullptr);
    }
    EXPECT_EQ(Words(b.get()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6})) << "the source never changes";
}

TEST_F(TransformBitMapTest, OnlyTheReferenceBitsAreExact) {
    BitMapPtr b = NumberedBitMap(40, 30);
    // Nearly 90 degrees, or 90 degrees worked out another way: interpolated,
    // with a mask.
    const std::vector<double> other = {0, -1, 1, 0};
    for (const std::vector<double>& m : {Turn(90.0000001), other}) {
        // The 32 bytes are the four doubles. This makes sure that the matrix really differs from
        // the reference, since otherwise the exact road would be taken and the mask expected below
        // would not appear.
        ASSERT_NE(std::memcmp(m.data(), Turn(90).data(), 32), 0);
        Result r = Transform(b.get(), nullptr, nullptr, 0, 0, 40, 30, m.data(), 1);
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.width, 30);
        EXPECT_EQ(r.height, 40);
        // The sizes are the same on both roads for 40 x 30, so the mask is what tells the
        // interpolating road from the exact one.
        EXPECT_NE(r.mask, nullptr);
    }
    Result exact = Transform(b.get(), nullptr, nullptr, 0, 0, 40, 30, Turn(90).data(), 1);
    EXPECT_EQ(exact.width, 30);
    EXPECT_EQ(exact.height, 40);
    EXPECT_EQ(exact.mask, nullptr);
}

TEST_F(TransformBitMapTest, AreasInsideLargerBitMaps) {
    // The 3 x 2 area at (3, 1) of an 8 x 4 image whose mask is set where
    // x + y is even; its alpha is 10 y + x.
    BitMapPtr b = NumberedBitMap(8, 4), mask = NewMask(8, 4), alpha = NewAlpha(8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            SetBit(mask.get(), x, y, (x + y) % 2 == 0);
            // Rows are PlaneRow bytes apart, which need not be the width. The largest value, 37 at
            // (7, 3), fits a byte.
            PlaneBytes(alpha.get())[y * PlaneRow(alpha.get()) + x] = uint8_t(10 * y + x);
        }
    // Repeats the numbering of NumberedBitMap for a width of 8: (5, 1) holds 14.
    auto word = [](int32_t x, int32_t y) { return uint32_t(y * 8 + x + 1); };
    for (double angle : {90.0, 270.0, 180.0, 360.0, 30.0}) {
        Result r = Transform(b.get(), mask.get(), nullptr, 3, 1, 3, 2, Turn(angle).data());
        ASSERT_EQ(r.error, 0);
        ASSERT_NE(r.mask, nullptr) << angle;
        // Interpolated pixels have no single source pixel to compare with, so the free turn is
        // only checked for its mask.
        if (angle == 30.0) continue;
        const std::vector<uint32_t> words = Words(r.bitmap.get());
        for (int32_t dy = 0; dy < r.height; ++dy)
            for (int32_t dx = 0; dx < r.width; ++dx) {
                // The source pixel of (dx, dy) within the area.
                int32_t sx = dx, sy = dy;
                // The first pixel of the result comes from the top right of the area: (0, 0) gives
                // sx = 2, sy = 0, which is (5, 1) in the whole image and so word 14.
                if (angle == 90) sx = 2 - dy, sy = dx;
                // Here (0, 0) comes from the bottom left of the area: sx = 0, sy = 1, which is (3,
                // 2) in the image and so word 20.
                if (angle == 270) sx = dy, sy = 1 - dx;
                // Both axes run backwards: (0, 0) comes from (2, 1) of the area, which is (5, 2)
                // in the image and so word 22. At 360 degrees sx and sy stay as they were set.
                if (angle == 180) sx = 2 - dx, sy = 1 - dy;
                EXPECT_EQ(words[size_t(dy * r.width + dx)], word(3 + sx, 1 + sy)) << angle;
                // The parity is taken from the position in the whole image, not in the area. A
                // mask read from (0, 0) instead of (3, 1) would still pass, as both sums are even,
                // but the words above would not.
                EXPECT_EQ(Bit(r.mask.get(), dx, dy), (3 + sx + 1 + sy) % 2 == 0) << angle << " " << dx << "," << dy;
            }
    }
    // With an alpha channel: turned with it, and a free turn gets a new one.
    for (double angle : {90.0, 30.0}) {
        Result r = Transform(b.get(), nullptr, alpha.get(), 3, 1, 3, 2, Turn(angle).data());
        ASSERT_EQ(r.error, 0);
        // An image with an alpha channel carries its transparency there, so even the free turn
        // makes no mask.
        EXPECT_EQ(r.mask, nullptr);
        ASSERT_NE(r.alpha, nullptr);
        if (angle == 90.0) {
            // The first pixel comes from (5, 1) of the image, as in the turn by 90 above, so its
            // alpha is 15.
            EXPECT_EQ(PlaneBytes(r.alpha.get())[0], 10 * 1 + 5);
        }
    }
}

TEST_F(TransformBitMapTest, SizesOfTheResult) {
    struct Case {
        std::vector<double> matrix;
        int32_t w, h, outW, outH;
    };
    // At 45 degrees a side of 10 becomes 10 * (0.707 + 0.707) = 14.14, which gives 14. The last
    // three rows hold the limits: zero may come out of the extent, a NaN counts as 0, and a size
    // beyond int32_t stops at INT32_MAX instead of overflowing.
    const Case cases[] = {
        {Turn(90), 40, 30, 30, 40},       {Turn(45), 10, 10, 14, 14},
        {{0, 0, 0, 0}, 1, 1, 0, 0},       {{2, 0, 0, 0.5}, 10, 10, 20, 5},
        {{NAN, 0, 0, 1}, 10, 10, 0, 10},  {{1e300, 0, 0, 1}, 10, 10, INT32_MAX, 10},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        GetTransformedExtent(c.matrix.data(), c.w, c.h, &w, &h, nullptr, nullptr);
        EXPECT_EQ(w, c.outW) << c.matrix[0];
        EXPECT_EQ(h, c.outH) << c.matrix[0];
    }
    // A 1 x 1 image squeezed to nothing is still 1 x 1, and transparent.
    BitMapPtr one = NumberedBitMap(1, 1);
    const double zero[4] = {0, 0, 0, 0};
    Result r = Transform(one.get(), nullptr, nullptr, 0, 0, 1, 1, zero, 1);
    ASSERT_EQ(r.error, 0);
    // GetTransformedExtent gives 0 x 0 for this matrix, as the table shows, so it is the transform
    // that raises each side to 1.
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 1);
    ASSERT_NE(r.mask, nullptr);
    EXPECT_FALSE(Bit(r.mask.get(), 0, 0));
}

TEST_F(TransformBitMapTest, FortyFiveDegreesKeepsTheCornersTransparent) {
    BitMapPtr b = NewColour(10, 10);
    SetWords(b.get(), std::vector<uint32_t>(100, 0x00336699));
    Result r = Transform(b.get(), nullptr, nullptr, 0, 0, 10, 10, Turn(45).data(), 1);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.width, 14);
    EXPECT_EQ(r.height, 14);
    // The turned square reaches about 7.07 from the centre along each axis, and its edges run at a
    // slant between these points. (1, 1) lies 5.5 from the centre on both axes, a sum of 11, so it
    // is outside as well.
    for (auto [x, y] : {std::pair{0, 0}, {13, 0}, {0, 13}, {13, 13}, {1, 1}}) EXPECT_FALSE(Bit(r.mask.get(), x, y));
    EXPECT_TRUE(Bit(r.mask.get(), 7, 7));
    // Inside a single colour, interpolation must give that colour again. The top byte is left out
    // of the comparison.
    EXPECT_EQ(Words(r.bitmap.get())[7 * 14 + 7] & 0xFFFFFF, 0x336699u);
}

TEST_F(TransformBitMapTest, ErrorsLeaveNothing) {
    BitMapPtr b = NumberedBitMap(6, 4), mask = NewMask(6, 4), alpha = NewAlpha(6, 4);
    struct Case {
        double angle;
        bool withAlpha;
        int64_t failing;
        int32_t error;
    };
    // The second number picks the host allocation that fails. The new bitmap comes first (1522),
    // then its mask (1565) or alpha channel (1564). A turn by 360 degrees is in the table because
    // it too makes a new bitmap.
    const Case cases[] = {
        {30, false, 1, 1522}, {30, false, 2, 1565}, {30, true, 2, 1564}, {90, false, 1, 1522},
        {360, false, 1, 1522}, {180, false, 2, 1565},
        {-90, false, 3, 1000},  // the scratch row is not reached by quarter turns: no failure
        {180, false, 3, 1000},  // the scratch row of the mirrored mask
    };
    for (const Case& c : cases) {
        FailHostAllocationAt(c.failing);
        Result r = Transform(b.get(), c.withAlpha ? nullptr : mask.get(), c.withAlpha ? alpha.get() : nullptr, 0, 0,
                             6, 4, Turn(c.angle).data());
        // Disarmed before the checks, so that a failure not yet used up cannot hit anything after
        // the transform.
        FailHostAllocationAt(0);
        // A third allocation is never asked for here, so the transform succeeds and the 1000 in
        // the table is not compared.
        if (c.angle == -90) {
            EXPECT_EQ(r.error, 0);
            continue;
        }
        EXPECT_EQ(r.error, c.error) << c.angle << " " << c.failing;
        // A failure at the mask or the scratch row comes after the bitmap was made, yet none of
        // the outputs may be set, and the width must still be the -1 from Transform.
        EXPECT_TRUE(!r.bitmap && !r.mask && !r.alpha && r.width == -1) << c.angle;
    }
    // Columns 4 to 6 are asked for, but the last column of the bitmap is 5. An area that sticks
    // out is refused, not cut to fit.
    EXPECT_EQ(Transform(b.get(), nullptr, nullptr, 4, 0, 3, 4, Turn(30).data()).error, 1055);
    EXPECT_EQ(Transform(b.get(), nullptr, nullptr, 0, 0, 0, 4, Turn(30).data()).error, 1055);
}

TEST_F(TransformBitMapTest, LockFailuresFreeTheNewBitMaps) {
    vctest::FakeDisplayAdapter adapter;
    effect_test::InstallOwningAdapter(adapter);
    {
        BitMapPtr b = NewColour(6, 4);
        const size_t before = adapter.bitmaps.size();
        // The last two locks of a transform are the source's and the new
        // bitmap's.
        const int calls = adapter.Calls(DISPLAYENTRY_LOCKBITMAP);
        // A run without failures counts the locks of one transform. Its result is freed at the end
        // of this statement, so the number of bitmaps is back at before.
        ASSERT_EQ(Transform(b.get(), nullptr, nullptr, 0, 0, 6, 4, Turn(30).data()).error, 0);
        const int locks = adapter.Calls(DISPLAYENTRY_LOCKBITMAP) - calls;
        // The count for failAt starts when it is set, so locks - 1 and locks are the last two
        // locks of the next run, wherever the total stands.
        for (int call = locks - 1; call <= locks; ++call) {
            adapter.failAt[DISPLAYENTRY_LOCKBITMAP] = call;
            Result r = Transform(b.get(), nullptr, nullptr, 0, 0, 6, 4, Turn(30).data());
            EXPECT_EQ(r.error, 1152) << call;
            EXPECT_EQ(adapter.bitmaps.size(), before);
            // When the second of these locks fails, the source is already locked, so its lock has
            // to be given back on the way out.
            for (const auto& made : adapter.bitmaps) EXPECT_EQ(made->locks, 0);
        }
        adapter.failAt[DISPLAYENTRY_LOCKBITMAP] = 1;
        EXPECT_EQ(FlipBitMap(b.get(), nullptr, nullptr, 6, 4, 1), 1152);
        adapter.failAt[DISPLAYENTRY_LOCKBITMAP] = 0;
    }
    adapter.Remove();
}

// The flips build on each other: each expected value starts from what the flip before it left.
TEST_F(TransformBitMapTest, FlipInPlace) {
    BitMapPtr b = NumberedBitMap(3, 2), mask = NewMask(3, 2), alpha = NewAlpha(3, 2);
    SetBit(mask.get(), 0, 0, true);
    PlaneBytes(alpha.get())[0] = 7;
    // Direction 0 swaps the rows and 1 mirrors each row. All three planes must move together, or
    // the transparency would no longer fit the picture.
    ASSERT_EQ(FlipBitMap(b.get(), mask.get(), alpha.get(), 3, 2, 0), 0);
    EXPECT_EQ(Words(b.get()), (std::vector<uint32_t>{4, 5, 6, 1, 2, 3}));
    EXPECT_TRUE(Bit(mask.get(), 0, 1));
    // The index is the first byte of row 1, where the 7 from (0, 0) belongs after the rows were
    // swapped.
    EXPECT_EQ(PlaneBytes(alpha.get())[PlaneRow(alpha.get())], 7);
    ASSERT_EQ(FlipBitMap(b.get(), mask.get(), alpha.get(), 3, 2, 1), 0);
    // Both flips together are a turn by 180 degrees: 4 5 6 / 1 2 3 becomes 6 5 4 / 3 2 1, and the
    // mask bit goes from (0, 1) to (2, 1).
    EXPECT_EQ(Words(b.get()), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
    EXPECT_TRUE(Bit(mask.get(), 2, 1));
    // The planes alone; a scratch row that cannot be had.
    ASSERT_EQ(FlipBitMap(nullptr, mask.get(), nullptr, 3, 2, 1), 0);
    EXPECT_TRUE(Bit(mask.get(), 0, 1));
    FailHostAllocationAt(1);
    EXPECT_EQ(FlipBitMap(b.get(), mask.get(), nullptr, 3, 2, 1), 1000);
    // The scratch row failed before any colour word moved, so the caller keeps a whole picture and
    // not a half mirrored one.
    EXPECT_EQ(Words(b.get()), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
    // The size has to match the bitmap, which is 3 wide and not 4.
    EXPECT_EQ(FlipBitMap(b.get(), nullptr, nullptr, 4, 2, 1), 1055);
}

// An adapter with video bitmaps that transforms them (capability 0x02).
class TransformVideoBitMaps : public TransformBitMapTest {
protected:
    vctest::FakeDisplayAdapter adapter;
    // The low bytes are numbered 1 to 6 as in NumberedBitMap, with a full alpha byte on top that
    // the comparisons mask away.
    std::vector<uint32_t> argb = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
    BitMapPtr video;

    void SetUp() override {
        TransformBitMapTest::SetUp();
        video = effect_test::InstallVideoAdapter(adapter, 0x02, argb, 3, 2);
        ASSERT_NE(video, nullptr);
    }
    // The video bitmap belongs to the adapter, so it is let go while the adapter is still
    // installed, and only then is the adapter removed.
    void TearDown() override {
        video.reset();
        adapter.Remove();
        TransformBitMapTest::TearDown();
    }
};

TEST_F(TransformVideoBitMaps, TheAdapterTransformsItsOwn) {
    const std::vector<double> m = Turn(30);
    Result r = Transform(video.get(), nullptr, nullptr, 0, 0, 3, 2, m.data(), 1);
    ASSERT_EQ(r.error, 0);
    // A free turn in software would come with a mask. The adapter's bitmap comes back alone.
    EXPECT_TRUE(!r.mask && !r.alpha);
    const auto* made = adapter.Find(r.bitmap->handle);
    ASSERT_NE(made, nullptr);
    int32_t w = 0, h = 0;
    // The adapter's bitmap must have the size that the software road would give, so that callers
    // see no difference between the two.
    GetTransformedExtent(m.data(), 3, 2, &w, &h, nullptr, nullptr);
    EXPECT_EQ(made->width, w);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(made->height, h);
    // The tags describe the source, 3 wide, while the bitmap made has the transformed width w.
    EXPECT_EQ(effect_test::TagOf(made, VIDEOBMTAG_WIDTH), 3u);
    EXPECT_EQ(effect_test::TagOf(made, VIDEOBMTAG_SMOOTH), 1u);
    // The tag holds the matrix as an address. Only its presence is checked and the doubles are not
    // read.
    const auto* matrix = reinterpret_cast<const double*>(effect_test::TagOf(made, VIDEOBMTAG_MATRIX));
    ASSERT_NE(matrix, nullptr);
}

TEST_F(TransformVideoBitMaps, ARefusalEndsOrIsReadBack) {
    adapter.fail[DISPLAYENTRY_ALLOCVIDEOBITMAP] = true;
    const size_t before = adapter.bitmaps.size();
    // Without the fallback flag the refusal ends the transform, even for an exact turn that
    // software could do.
    EXPECT_EQ(Transform(video.get(), nullptr, nullptr, 0, 0, 3, 2, Turn(90).data()).error, 1522);
    EXPECT_EQ(adapter.bitmaps.size(), before);
    // Allowed in software: read back whole; the area (1, 0) 2 x 2 turned.
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_SOFTVIDEOFALLBACK);
    // The adapter still refuses, so this goes through the software road. The area holds 2 3 / 5 6,
    // and turned by 90 degrees its right column 3 6 comes first.
    Result r = Transform(video.get(), nullptr, nullptr, 1, 0, 2, 2, Turn(90).data());
    ASSERT_EQ(r.error, 0);
    const std::vector<uint32_t> words = Words(r.bitmap.get());
    const uint32_t want[] = {3, 6, 2, 5};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(words[i] & 0xFFFFFF, want[i]) << i;
    // Each block of pixels fetched from the adapter was given back.
    EXPECT_EQ(adapter.pixelBlocksOut, 0);
    // With the read failing as well there is no road left, and the error names the read, not the
    // refusal that led to it.
    adapter.fail[DISPLAYENTRY_READVIDEOPIXELS] = true;
    EXPECT_EQ(Transform(video.get(), nullptr, nullptr, 0, 0, 3, 2, Turn(30).data()).error, ERR_READVIDEOPIXELS);
}

}  // namespace
