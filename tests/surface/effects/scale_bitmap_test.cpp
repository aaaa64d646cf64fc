// The scaling drivers on software bitmaps, on bitmaps the test display
// adapter owns (failing locks) and on its video bitmaps (the adapter's own
// scaling, refusals, read-back): areas, planes, outputs, the shared tables,
// raw pixel arrays, and what every error leaves allocated.
#include "surface/effects/scale_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/memory.h"
#include "support/fake_display_adapter.h"
#include "surface/adapter_bitmap.h"
#include "surface/adapter_drawing.h"
#include "surface/bitmap.h"
#include "surface/bitmap_fixtures.h"
#include "surface/display_adapter.h"
#include "surface/effects/effect_outputs.h"

namespace {

using namespace bitmap_test;

using effect_test::kUntouched;
using Scaled = effect_test::Outputs;

// Runs one scaling call with all three outputs supplied and packs the error and the results into
// one value, which owns the bitmaps made. A test can then return early without leaking them.
Scaled ScaleInto(const vcBitMap* b, const vcBitMap* m, const vcBitMap* a, int32_t x, int32_t y, vcBitMap* dst, int32_t sw,
           int32_t sh, int32_t dw, int32_t dh, int32_t smooth = 0, vcDisplay* display = nullptr) {
    // The outputs start at a marker and not at null, because null is a valid result: a plane that
    // was not asked for is written as null, while a call that makes nothing leaves the marker in
    // place.
    vcBitMap *ob = kUntouched, *om = kUntouched, *oa = kUntouched;
    const int32_t error = ScaleBitMap(b, m, a, x, y, dst, sw, sh, dw, dh, smooth, display, &ob, &om, &oa);
    const bool untouched = ob == kUntouched && om == kUntouched && oa == kUntouched;
    // Once one output has been written, the other two must have been written as well, even if only
    // with null.
    if (!untouched) {
        EXPECT_TRUE(ob != kUntouched && om != kUntouched && oa != kUntouched) << "all outputs or none";
    }
    return effect_test::Collect(error, ob, om, oa);
}

// Every third mask bit set.
struct ScaleSource : effect_test::PatternedImage {
    ScaleSource(int32_t w, int32_t h) : PatternedImage(w, h, 3) {}
};

class ScaleBitMapTest : public testing::Test {
protected:
    // Fresh shared tables for every test: growth and its failures show.
    void SetUp() override { FreeScaleTables(); }
    // The injected failure is switched off here too, so a test that stops at an ASSERT while one
    // is pending cannot pass it on to the next test.
    void TearDown() override {
        FailHostAllocationAt(0);
        FreeScaleTables();
    }
};

TEST_F(ScaleBitMapTest, AreaWithMaskAndAlphaByNearestNeighbour) {
    ScaleSource s(6, 4);
    // Area (2, 1) 3 x 2 doubled: pixel (i, j) comes from (2 + i / 2, 1 + j / 2).
    Scaled r = ScaleInto(s.bitmap.get(), s.mask.get(), s.alpha.get(), 2, 1, nullptr, 3, 2, 6, 4);
    ASSERT_EQ(r.error, 0);
    ASSERT_TRUE(r.bitmap && r.mask && r.alpha);
    EXPECT_EQ(r.bitmap->width, 6);
    EXPECT_EQ(r.mask->height, 4);
    const std::vector<uint32_t> words = Words(r.bitmap.get());
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 6; ++i) {
            // The source holds y << 8 | x as colour, a mask bit where (x + y) % 3 is 0, and 10 * y
            // + x as alpha. Target (5, 3) comes from (4, 2), so it must read 0x204, a set bit and
            // 24.
            const int32_t x = 2 + i / 2, y = 1 + j / 2;
            EXPECT_EQ(words[size_t(j * 6 + i)], uint32_t(y << 8 | x)) << i << "," << j;
            EXPECT_EQ(Bit(r.mask.get(), i, j), (x + y) % 3 == 0) << i << "," << j;
            EXPECT_EQ(PlaneBytes(r.alpha.get())[j * PlaneRow(r.alpha.get()) + i], 10 * y + x) << i << "," << j;
        }
}

TEST_F(ScaleBitMapTest, SmoothAreaOfALargerBitMap) {
    BitMapPtr b = NewColour(5, 2);
    // Only the third and fourth pixels of the first row lie in the area. The 7s around them would
    // show up in the result if the smoothing read past the area's edges.
    SetWords(b.get(), {7, 7, 0x00000000, 0x00FFFFFF, 7, 7, 7, 7, 7, 7});
    Scaled r = ScaleInto(b.get(), nullptr, nullptr, 2, 0, nullptr, 2, 1, 3, 1, 1);
    ASSERT_EQ(r.error, 0);
    // The outer pixels equal the two source pixels and the middle one lies halfway: 255 / 2 =
    // 127.5 is cut to 0x7F, not rounded up.
    EXPECT_EQ(Words(r.bitmap.get()), (std::vector<uint32_t>{0x000000, 0x7F7F7F, 0xFFFFFF}));
    EXPECT_EQ(r.mask, nullptr);
    EXPECT_EQ(r.alpha, nullptr);
}

TEST_F(ScaleBitMapTest, PlanesWithoutAColourBitMap) {
    ScaleSource s(4, 4);
    // With no colour source the planes alone drive the call. Target (3, 3) comes from (2, 2): the
    // sum 4 leaves the mask bit clear, and alpha is 22.
    Scaled r = ScaleInto(nullptr, s.mask.get(), s.alpha.get(), 1, 1, nullptr, 2, 2, 4, 4);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.bitmap, nullptr);
    ASSERT_TRUE(r.mask && r.alpha);
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = 1 + i / 2, y = 1 + j / 2;
            EXPECT_EQ(Bit(r.mask.get(), i, j), (x + y) % 3 == 0);
            EXPECT_EQ(PlaneBytes(r.alpha.get())[j * PlaneRow(r.alpha.get()) + i], 10 * y + x);
        }
}

TEST_F(ScaleBitMapTest, OnlyWhatAnOutputReceivesIsMade) {
    ScaleSource s(4, 4);
    vcBitMap* made = nullptr;
    // No place for the mask or the alpha channel: none is made (none leaks).
    EXPECT_EQ(ScaleBitMap(s.bitmap.get(), s.mask.get(), s.alpha.get(), 0, 0, nullptr, 4, 4, 2, 2, 0, nullptr, &made,
                          nullptr, nullptr),
              0);
    // Ownership is taken before the ASSERT, so the bitmap is released however the test ends.
    BitMapPtr owned(made);
    ASSERT_NE(made, nullptr);
    // Now the colour source is given without an output for it. The call must still succeed and put
    // the mask, not the colour bitmap, into the mask's output.
    vcBitMap* mask = nullptr;
    EXPECT_EQ(ScaleBitMap(s.bitmap.get(), s.mask.get(), s.alpha.get(), 0, 0, nullptr, 4, 4, 2, 2, 0, nullptr, nullptr,
                          &mask, nullptr),
              0);
    BitMapPtr ownedMask(mask);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->kind, BITMAPKIND_MASK);
}

TEST_F(ScaleBitMapTest, IntoAGivenDestination) {
    ScaleSource s(4, 2);
    BitMapPtr dst = NewColour(10, 10);
    // A filler that the source pattern never produces, so each pixel written outside the 4 x 4
    // target is noticed.
    SetWords(dst.get(), std::vector<uint32_t>(100, 0xEEEEEEEE));
    // The mask and alpha channel are ignored; the outputs stay as they were.
    Scaled r = ScaleInto(s.bitmap.get(), s.mask.get(), s.alpha.get(), 1, 0, dst.get(), 2, 2, 4, 4);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.untouched);
    const std::vector<uint32_t> words = Words(dst.get());
    // The result goes to the top left corner of the destination. Target (3, 3) comes from source
    // (2, 1) and must read 0x102; from column or row 4 on the filler stays.
    for (int32_t j = 0; j < 10; ++j)
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(words[size_t(j * 10 + i)], i < 4 && j < 4 ? uint32_t((j / 2) << 8 | (1 + i / 2)) : 0xEEEEEEEEu)
                << i << "," << j;
}

TEST_F(ScaleBitMapTest, NothingToMakeLeavesTheOutputsAlone) {
    ScaleSource s(8, 6);
    BitMapPtr small = NewColour(3, 3);
    struct Case {
        int32_t x, y, sw, sh, dw, dh;
        bool destination;
    };
    // An empty size or an area that does not fit is not an error: the call returns 0, and only the
    // untouched outputs tell the caller that nothing was made. Both edges are checked as sums, for
    // example 5 + 4 = 9 against a width of 8 and 3 + 4 = 7 against a height of 6.
    const Case cases[] = {
        {0, 0, 8, 6, 0, 10, false},  {0, 0, 8, 6, 10, 0, false}, {0, 0, 8, 6, -4, 5, false},
        {5, 0, 4, 6, 10, 10, false},  // area beyond the right edge
        {0, -1, 8, 6, 10, 10, false}, {0, 0, 0, 6, 10, 10, false}, {0, 3, 8, 4, 10, 10, false},
        {0, 0, 8, 6, 4, 4, true},     // destination smaller than the size asked for
    };
    for (const Case& c : cases) {
        Scaled r = ScaleInto(s.bitmap.get(), s.mask.get(), s.alpha.get(), c.x, c.y, c.destination ? small.get() : nullptr,
                       c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(r.error, 0);
        EXPECT_TRUE(r.untouched) << c.x << "," << c.y << " " << c.dw << "x" << c.dh;
    }
    // SetUp freed the tables, so a null here means that each case was turned away before any table
    // was allocated.
    EXPECT_EQ(GetScaleState()->tableX, nullptr) << "not even the tables";
}

TEST_F(ScaleBitMapTest, SharedTablesGrowAndAreKept) {
    BitMapPtr b = NewColour(10, 10);
    ASSERT_EQ(ScaleInto(b.get(), nullptr, nullptr, 0, 0, nullptr, 10, 10, 100, 100).error, 0);
    // The pointer is fetched once and read again after later calls, so the state has to stay at
    // the same address.
    const vcScaleState* state = GetScaleState();
    EXPECT_EQ(state->capacityX, 100);
    EXPECT_EQ(state->capacityY, 100);
    const int64_t* x = state->tableX;
    ASSERT_EQ(ScaleInto(b.get(), nullptr, nullptr, 0, 0, nullptr, 10, 10, 50, 50).error, 0);
    // A smaller request neither shrinks nor reallocates: capacity and table pointer both stay.
    EXPECT_EQ(state->capacityX, 100);
    EXPECT_EQ(state->tableX, x);
    // Each axis grows by itself. 30 fits into the 100 entries for x, while 150 exceeds the 100 for
    // y, so only the y table is replaced.
    ASSERT_EQ(ScaleInto(b.get(), nullptr, nullptr, 0, 0, nullptr, 10, 10, 30, 150).error, 0);
    EXPECT_EQ(state->capacityX, 100);
    EXPECT_EQ(state->capacityY, 150);
    FreeScaleTables();
    EXPECT_EQ(state->tableX, nullptr);
    // The capacity has to fall to 0 together with the pointer; otherwise the next call would take
    // the missing table for one that is large enough.
    EXPECT_EQ(state->capacityY, 0);
}

TEST_F(ScaleBitMapTest, AFailedTableHoldsNothing) {
    // Local tables instead of the shared ones, so the test sees capacities and pointers directly
    // and has to free them itself at the end.
    int32_t cx = 0, cy = 0;
    int64_t *tx = nullptr, *ty = nullptr;
    ASSERT_EQ(GrowScaleTables(100, 100, &cx, &cy, &tx, &ty), 0);
    // The x table has to grow from 100 to 200, and that first allocation fails. The 10 entries for
    // y fit into the table already there, so it is not reallocated. The failure strikes once: the
    // next request succeeds without switching it off.
    FailHostAllocationAt(1);
    EXPECT_EQ(GrowScaleTables(200, 10, &cx, &cy, &tx, &ty), 1000);
    EXPECT_EQ(tx, nullptr);
    // If the old capacity of 100 were kept beside the null pointer, the request for 50 below would
    // count as already served and the caller would write through null.
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 100) << "the other table is kept";
    // A smaller request afterwards gets a table, not the null one.
    EXPECT_EQ(GrowScaleTables(50, 10, &cx, &cy, &tx, &ty), 0);
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(cx, 50);
    // Both axes must grow this time, 50 to 60 and 100 to 300. The x table is allocated first and
    // is kept, although the second allocation fails and the call reports an error.
    FailHostAllocationAt(2);
    EXPECT_EQ(GrowScaleTables(60, 300, &cx, &cy, &tx, &ty), 1000);
    EXPECT_EQ(cx, 60);
    EXPECT_EQ(ty, nullptr);
    EXPECT_EQ(cy, 0);
    FreeHostMem(tx);
    FreeHostMem(ty);
}

TEST_F(ScaleBitMapTest, AllocationFailuresLeaveNothing) {
    ScaleSource s(4, 4);
    struct Case {
        int64_t failing;  // allocation that fails
        int32_t error;
    };
    // The two tables, then the colour bitmap, the mask, the alpha channel.
    const Case cases[] = {{1, 1000}, {2, 1000}, {3, 1522}, {4, 1565}, {5, 1564}};
    for (const Case& c : cases) {
        // Without this the tables from the previous round would be reused, and the allocation
        // numbers in the cases would no longer point at the same steps.
        FreeScaleTables();
        FailHostAllocationAt(c.failing);
        Scaled r = ScaleInto(s.bitmap.get(), s.mask.get(), s.alpha.get(), 0, 0, nullptr, 4, 4, 8, 8);
        FailHostAllocationAt(0);
        // The code tells which step failed: 1000 for either table, 1522 for the colour bitmap,
        // 1565 for the mask and 1564 for the alpha channel.
        EXPECT_EQ(r.error, c.error) << c.failing;
        EXPECT_TRUE(r.untouched) << c.failing;
    }
}

TEST_F(ScaleBitMapTest, LockFailuresFreeTheNewBitMaps) {
    vctest::FakeDisplayAdapter adapter;
    effect_test::InstallOwningAdapter(adapter);
    BitMapPtr b = NewColour(8, 6);
    const size_t before = adapter.bitmaps.size();
    for (int call = 1; call <= 2; ++call) {  // the source's lock, then the new bitmap's
        adapter.failAt[DISPLAYENTRY_LOCKBITMAP] = call;
        Scaled r = ScaleInto(b.get(), nullptr, nullptr, 0, 0, nullptr, 8, 6, 4, 3);
        EXPECT_EQ(r.error, 1152) << call;
        EXPECT_TRUE(r.untouched);
        // When the second lock fails the new bitmap already exists, so an unchanged count shows
        // that it was freed again.
        EXPECT_EQ(adapter.bitmaps.size(), before);
        // The source is already locked when the second lock fails; its lock has to be given back
        // on that path too.
        for (const auto& made : adapter.bitmaps) EXPECT_EQ(made->locks, 0);
    }
    adapter.failAt[DISPLAYENTRY_LOCKBITMAP] = 0;
    Scaled r = ScaleInto(b.get(), nullptr, nullptr, 0, 0, nullptr, 8, 6, 4, 3);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(adapter.bitmaps.size(), before + 1);
    // Both bitmaps belong to the adapter, so they are released while it is still installed.
    r = {};
    b.reset();
    adapter.Remove();
}

// An adapter with video bitmaps that can scale them (capability bit 0x01).
class ScaleVideoBitMaps : public ScaleBitMapTest {
protected:
    vctest::FakeDisplayAdapter adapter;
    std::vector<uint32_t> argb = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,
                                  0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    BitMapPtr video;

    // The base class clears the tables first, so a test here can take a null table as proof that
    // no software scaling ran.
    void SetUp() override {
        ScaleBitMapTest::SetUp();
        video = effect_test::InstallVideoAdapter(adapter, 0x01, argb, 4, 2);
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(IsAdapterVideoBitMap(video.get()));
    }
    void TearDown() override {
        // The video bitmap goes before the adapter that owns it, and the base class cleans up
        // last, the reverse of SetUp.
        video.reset();
        adapter.Remove();
        ScaleBitMapTest::TearDown();
    }
    static uintptr_t Tag(const vctest::FakeDisplayAdapter::Bitmap* b, uint32_t tag) { return effect_test::TagOf(b, tag); }
};

TEST_F(ScaleVideoBitMaps, TheAdapterScalesItsOwn) {
    Scaled r = ScaleInto(video.get(), nullptr, nullptr, 0, 0, nullptr, 4, 2, 12, 6, 1);
    ASSERT_EQ(r.error, 0);
    ASSERT_NE(r.bitmap, nullptr);
    EXPECT_EQ(r.mask, nullptr);
    EXPECT_EQ(r.alpha, nullptr);
    // The new bitmap is looked up in the adapter's own records by its handle, which shows that the
    // adapter made it and gives access to the tags it was asked with.
    const auto* made = adapter.Find(r.bitmap->handle);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, 12);
    EXPECT_EQ(made->height, 6);
    EXPECT_EQ(Tag(made, VIDEOBMTAG_SOURCE), reinterpret_cast<uintptr_t>(video->handle));
    // These tags carry the size of the source, 4 x 2; the target size 12 x 6 appears as the size
    // of the new bitmap.
    EXPECT_EQ(Tag(made, VIDEOBMTAG_WIDTH), 4u);
    EXPECT_EQ(Tag(made, VIDEOBMTAG_HEIGHT), 2u);
    EXPECT_EQ(Tag(made, VIDEOBMTAG_SMOOTH), 1u);
    EXPECT_EQ(GetScaleState()->tableX, nullptr) << "no software scaling";
}

TEST_F(ScaleVideoBitMaps, ARefusalEndsOrFallsBackBySoftware) {
    // The refusal stays in force for the whole test. The first call has no fallback and ends with
    // the code for a colour bitmap that could not be made; the second meets the same refusal with
    // the fallback flag set.
    adapter.fail[DISPLAYENTRY_ALLOCVIDEOBITMAP] = true;
    const size_t before = adapter.bitmaps.size();
    EXPECT_EQ(ScaleInto(video.get(), nullptr, nullptr, 0, 0, nullptr, 4, 2, 8, 4).error, 1522);
    EXPECT_EQ(adapter.bitmaps.size(), before);
    // Flag 0x4 allows a software bitmap: the pixels are read back and scaled.
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_SOFTVIDEOFALLBACK);
    Scaled r = ScaleInto(video.get(), nullptr, nullptr, 1, 0, nullptr, 2, 2, 4, 4);
    ASSERT_EQ(r.error, 0);
    EXPECT_FALSE(IsAdapterVideoBitMap(r.bitmap.get()));
    // Target (3, 3) comes from word 1 * 4 + 1 + 1 = 6 of the source, 0xFF778899. The top byte is
    // left out of the comparison.
    const std::vector<uint32_t> words = Words(r.bitmap.get());
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(words[size_t(j * 4 + i)] & 0xFFFFFF, argb[size_t((j / 2) * 4 + 1 + i / 2)] & 0xFFFFFF)
                << i << "," << j;
    // The pixel block read back from the adapter must have been returned to it by the end of the
    // call.
    EXPECT_EQ(adapter.pixelBlocksOut, 0);
}

TEST_F(ScaleVideoBitMaps, ReadBackAlphaReplacesTheGivenOne) {
    // Without the scaling capability the call has to read the pixels back, which is where the
    // alpha values come from.
    adapter.info.adapterBitMapCaps = 0;  // no scaling by the adapter
    adapter.readHasAlpha = 1;
    // Changed after SetUp made its bitmap from the same words, so a second video bitmap is needed
    // to carry the translucent pixel.
    argb[0] = 0x40102030;
    vcVideoBitMapRequest request{};
    request.argb = argb.data();
    BitMapPtr translucent(AllocColorBitMap(4, 2, BITMAPALLOC_VIDEO, &request));
    Scaled r = ScaleInto(translucent.get(), nullptr, nullptr, 0, 0, nullptr, 4, 2, 8, 4);
    ASSERT_EQ(r.error, 0);
    // No alpha bitmap was passed in, yet one comes out. Doubling the width sends the first source
    // pixel, 0x40, to targets 0 and 1, and the opaque second one to target 2.
    ASSERT_NE(r.alpha, nullptr);
    EXPECT_EQ(PlaneBytes(r.alpha.get())[0], 0x40);
    EXPECT_EQ(PlaneBytes(r.alpha.get())[1], 0x40);
    EXPECT_EQ(PlaneBytes(r.alpha.get())[2], 0xFF);
    // A read-back failure ends the call with its code; nothing is left.
    adapter.fail[DISPLAYENTRY_READVIDEOPIXELS] = true;
    Scaled failed = ScaleInto(translucent.get(), nullptr, nullptr, 0, 0, nullptr, 4, 2, 8, 4);
    EXPECT_EQ(failed.error, ERR_READVIDEOPIXELS);
    EXPECT_TRUE(failed.untouched);
}

TEST_F(ScaleVideoBitMaps, AGivenDestinationSkipsTheAdapter) {
    // The adapter's new bitmap could not be drawn into the destination: the
    // software road is taken, and a video source cannot be locked there.
    BitMapPtr dst = NewColour(8, 4);
    const size_t before = adapter.bitmaps.size();
    // SetUp and the line above have already made bitmaps, so later checks compare with these
    // counts and not with zero.
    const int calls = adapter.Calls(DISPLAYENTRY_ALLOCVIDEOBITMAP);
    Scaled r = ScaleInto(video.get(), nullptr, nullptr, 0, 0, dst.get(), 4, 2, 8, 4);
    EXPECT_EQ(r.error, 1152);
    EXPECT_TRUE(r.untouched);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_ALLOCVIDEOBITMAP), calls);
    EXPECT_EQ(adapter.bitmaps.size(), before);
}

TEST(ScalePixelArray, NewArraysStartAtTheSourceArea) {
    // A 5 x 3 array with rows of 6; the area (1, 1) 2 x 2 doubled.
    std::vector<uint32_t> src(6 * 3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 6; ++x) src[y * 6 + x] = y << 8 | x;
    // The target position (7, 9) and the row length 99 apply only to a given array. A new one is
    // packed, 4 words to a row from index 0, and belongs to the caller, who frees it with
    // FreeHostMem.
    auto* out = static_cast<uint32_t*>(ScalePixelArray(src.data(), 1, 1, 2, 2, nullptr, 7, 9, 4, 4, 6, 99,
                                                       PIXFMT_NATIVE32, 0));
    ASSERT_NE(out, nullptr);
    // The source steps by its row length of 6, not by the 5 pixels in use. Target (3, 3) comes
    // from (2, 2) and must read 0x202.
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(out[j * 4 + i], (1 + j / 2) << 8 | (1 + i / 2)) << i << "," << j;
    FreeHostMem(out);

    // Only the first two words are in the area; the rest fill up the row of 4. The smoothed ends
    // must equal those two words exactly, while the blended middle pixel is not checked.
    const std::vector<uint16_t> src16 = {0xFFFF, 0x0000, 0x1234, 0x0000};
    auto* out16 = static_cast<uint16_t*>(ScalePixelArray(src16.data(), 0, 0, 2, 1, nullptr, 0, 0, 3, 1, 4,
                                                         0, PIXFMT_NATIVE16, 1));
    ASSERT_NE(out16, nullptr);
    EXPECT_EQ(out16[0], 0xFFFF);
    EXPECT_EQ(out16[2], 0x0000);
    FreeHostMem(out16);
}

TEST(ScalePixelArray, IntoAGivenArray) {
    const std::vector<uint32_t> src = {1, 2, 3, 4};
    std::vector<uint32_t> dst(5 * 4, 0);
    // Writing starts at index 2 * 5 + 1 = 11. The width doubles and the height stays, so each
    // source row gives one target row, and column 0 and the first two rows keep their zeros.
    void* out = ScalePixelArray(src.data(), 0, 0, 2, 2, dst.data(), 1, 2, 4, 2, 2, 5, PIXFMT_NATIVE32, 0);
    // The given array itself is returned, so here the result is not a new allocation for the
    // caller to free.
    EXPECT_EQ(out, dst.data());
    EXPECT_EQ(dst, (std::vector<uint32_t>{0, 0, 0, 0, 0,  //
                                          0, 0, 0, 0, 0,  //
                                          0, 1, 1, 2, 2,  //
                                          0, 3, 3, 4, 4}));
}

TEST(ScalePixelArray, FailuresGiveNull) {
    const std::vector<uint32_t> src(16, 5);
    std::vector<uint32_t> dst(16);
    // The last two fields choose whether a target array is passed and which allocation fails, with
    // 0 for none. The source has rows of 4, so an area of 4 starting at 1 ends at 5 and is
    // refused; the same sum rules out the target position 1.
    struct Case {
        int32_t x, w, dw, srcRow, dstX, dstRow;
        vcPixelFormat format;
        bool destination;
        int64_t failing;
    };
    const Case cases[] = {
        {0, 4, 0, 4, 0, 4, PIXFMT_NATIVE32, false, 0},   // empty destination
        {-1, 4, 4, 4, 0, 4, PIXFMT_NATIVE32, false, 0},  // area left of the array
        {1, 4, 4, 4, 0, 4, PIXFMT_NATIVE32, false, 0},   // area wider than the rows
        {0, 4, 4, 4, 1, 4, PIXFMT_NATIVE32, true, 0},    // destination area wider than its rows
        {0, 4, 4, 4, 0, 4, PIXFMT_RGB24, false, 0},      // 3-byte pixels are never written
        {0, 4, 4, 4, 0, 4, 99, false, 0},                // no such format
        {0, 4, 4, 4, 0, 4, PIXFMT_NATIVE32, false, 1},   // the new array
        {0, 4, 4, 4, 0, 4, PIXFMT_NATIVE32, false, 2},   // a table (the new array is freed)
        {0, 4, 4, 4, 0, 4, PIXFMT_NATIVE32, true, 2},    // the other table
    };
    for (const Case& c : cases) {
        // What a number hits depends on the target: without one, allocation 1 is the new array and
        // 2 the first table; with one, no array is made and 2 is already the second table.
        FailHostAllocationAt(c.failing);
        void* out = ScalePixelArray(src.data(), c.x, 0, c.w, 2, c.destination ? dst.data() : nullptr, c.dstX, 0,
                                    c.dw, 2, c.srcRow, c.dstRow, c.format, 1);
        FailHostAllocationAt(0);
        EXPECT_EQ(out, nullptr) << c.x << " " << c.format << " " << c.failing;
        FreeHostMem(out);
    }
}

}  // namespace
