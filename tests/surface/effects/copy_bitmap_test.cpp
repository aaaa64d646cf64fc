// Image copies on software bitmaps and through the test display adapter
// (video copies made or refused, read-back of video bitmaps), the ARGB
// read-out of every 32-bit layout and of smaller pixels, and colour-key
// masks; every error leaves nothing allocated.
#include "surface/effects/copy_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/memory.h"
#include "pixel/kernels/pixel_bytes.h"
#include "support/fake_display_adapter.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_fixtures.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/effect_outputs.h"

namespace {

using namespace bitmap_test;

using effect_test::kUntouched;
using Copy = effect_test::Outputs;

Copy CopyArea(const vcBitMap* b, const vcBitMap* m, const vcBitMap* a, int32_t x, int32_t y, int32_t w, int32_t h,
              int32_t video = 0, int32_t option = 0, vcDisplay* from = nullptr, vcDisplay* to = nullptr) {
    // The outputs start at a marker instead of null. Collect can then tell an output the call left
    // alone, as after an error, from one it set to null because there was nothing to make.
    vcBitMap *ob = kUntouched, *om = kUntouched, *oa = kUntouched;
    const int32_t error = CopyBitMapArea(b, m, a, x, y, w, h, video, option, from, to, &ob, &om, &oa);
    return effect_test::Collect(error, ob, om, oa);
}

// Mask bits where x + y is even.
struct CopySource : effect_test::PatternedImage {
    CopySource(int32_t w, int32_t h) : PatternedImage(w, h, 2) {}
};

class CopyBitMapTest : public testing::Test {
protected:
    // A failed ASSERT leaves a test early, perhaps with a failure still armed. Clearing it here
    // keeps it from hitting an allocation of the next test.
    void TearDown() override { FailHostAllocationAt(0); }
};

// The source pattern encodes the position: the word is y * 256 + x and the alpha 10 * y + x.
// Output pixel (0, 0) comes from (2, 1), so it must hold 0x0102 and alpha 12, and its mask bit is
// clear because 2 + 1 is odd. An area taken from the wrong place or with a wrong row length shows
// up at once.
TEST_F(CopyBitMapTest, AreaWithMaskAndAlpha) {
    CopySource s(5, 4);
    const std::vector<uint32_t> before = Words(s.bitmap.get());
    Copy c = CopyArea(s.bitmap.get(), s.mask.get(), s.alpha.get(), 2, 1, 3, 2);
    ASSERT_EQ(c.error, 0);
    ASSERT_TRUE(c.bitmap && c.mask && c.alpha);
    const std::vector<uint32_t> words = Words(c.bitmap.get());
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t x = 2 + i, y = 1 + j;
            EXPECT_EQ(words[size_t(j * 3 + i)], uint32_t(y << 8 | x));
            EXPECT_EQ(Bit(c.mask.get(), i, j), (x + y) % 2 == 0) << i << "," << j;
            EXPECT_EQ(PlaneBytes(c.alpha.get())[j * PlaneRow(c.alpha.get()) + i], 10 * y + x);
        }
    EXPECT_EQ(Words(s.bitmap.get()), before) << "the source never changes";
}

TEST_F(CopyBitMapTest, WhatIsNotGivenIsNotMade) {
    CopySource s(8, 2);
    // A mask alone: a null bitmap and the mask's area.
    Copy c = CopyArea(nullptr, s.mask.get(), nullptr, 3, 0, 4, 2);
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(c.bitmap, nullptr);
    EXPECT_EQ(c.alpha, nullptr);
    ASSERT_NE(c.mask, nullptr);
    // Looks at row 1, so the expected bit depends on 3 + i + 1: set for i = 0 (sum 4), clear for i
    // = 1.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Bit(c.mask.get(), i, 1), (3 + i + 1) % 2 == 0);
    // The video flag without a bitmap: nothing at all.
    Copy none = CopyArea(nullptr, nullptr, nullptr, 0, 0, 4, 2, 1);
    EXPECT_EQ(none.error, 0);
    // Success with nothing to make still writes the outputs, as null, unlike an error, which
    // leaves them as they were.
    EXPECT_FALSE(none.untouched);
    EXPECT_TRUE(!none.bitmap && !none.mask && !none.alpha);
    // An output left out: what it would get is not kept (nothing leaks).
    vcBitMap* only = nullptr;
    EXPECT_EQ(CopyBitMapArea(s.bitmap.get(), s.mask.get(), s.alpha.get(), 0, 0, 2, 2, 0, 0, nullptr, nullptr, &only,
                             nullptr, nullptr),
              0);
    // Takes ownership before the check, so the copy is freed whatever the check finds.
    BitMapPtr owned(only);
    EXPECT_NE(only, nullptr);
}

// The failing number picks which of the three output allocations is refused, and the code names
// it: 1522 for the first, 1565 for the second, 1564 for the third. When a later one fails, the
// outputs already made must not be handed out. With 0 the switch is off and the area itself is
// wrong: x = 1 plus width 4 is 5, past a bitmap 4 wide.
TEST_F(CopyBitMapTest, ErrorsLeaveNothing) {
    CopySource s(4, 4);
    struct Case {
        int32_t x, y, w, h;
        int64_t failing;
        int32_t error;
    };
    const Case cases[] = {
        {0, 0, 4, 4, 1, 1522}, {0, 0, 4, 4, 2, 1565}, {0, 0, 4, 4, 3, 1564},
        {1, 0, 4, 4, 0, 1055},  // beyond the right edge
        {0, -1, 2, 2, 0, 1055},
    };
    for (const Case& c : cases) {
        FailHostAllocationAt(c.failing);
        Copy r = CopyArea(s.bitmap.get(), s.mask.get(), s.alpha.get(), c.x, c.y, c.w, c.h);
        // Switched off before the checks, so that an unused count cannot carry over into the next
        // case.
        FailHostAllocationAt(0);
        EXPECT_EQ(r.error, c.error) << c.failing;
        EXPECT_TRUE(r.untouched) << c.failing;
    }
}

TEST_F(CopyBitMapTest, ARGBOfEveryLayout) {
    using pixel_bytes::Bytes32;
    // Red 0x11, green 0x22, blue 0x33, alpha 0x44 in each 32-bit layout:
    // always 0x44112233. Smaller pixels give alpha 0.
    for (vcPixelFormat f : {PIXFMT_ARGB32, PIXFMT_BGRA32, PIXFMT_RGBA32, PIXFMT_ABGR32}) {
        ScopedPixelFormat scoped{int32_t(f)};
        BitMapPtr b = NewColour(2, 2);
        vcBitMapLock lock;
        ASSERT_TRUE(LockBitMapPixels(b.get(), 0, &lock));
        // Puts the four channels in the byte order of the format, so one expected value serves the
        // whole loop.
        const auto bytes = Bytes32(f, {0x11, 0x22, 0x33, 0x44});
        std::copy(bytes.begin(), bytes.end(), PixelAt(lock, 1, 1));
        UnlockBitMapPixels(&lock);
        uint32_t* argb = nullptr;
        // Starts at 9 to show that the call writes it. A software bitmap reports 0 even though its
        // alpha bytes are passed on in the pixels.
        uint32_t hasAlpha = 9;
        ASSERT_EQ(CopyBitMapToARGB(b.get(), 1, 1, 1, 1, &hasAlpha, &argb), 0);
        EXPECT_EQ(argb[0], 0x44112233u) << "format " << f;
        EXPECT_EQ(hasAlpha, 0u);
        // The pixel block belongs to the caller and is released with FreeHostMem.
        FreeHostMem(argb);
    }
    struct Small {
        vcPixelFormat format;
        std::vector<uint8_t> bytes;
        uint32_t argb;
    };
    // The two bytes of the last case are high byte first, 0xF81F: red 31, green 0, blue 31. Five
    // bits come back as 31 * 8 = 0xF8, not 0xFF.
    const Small smalls[] = {
        {PIXFMT_RGB24, {0x11, 0x22, 0x33}, 0x00112233},
        {PIXFMT_BGR24, {0x33, 0x22, 0x11}, 0x00112233},
        {PIXFMT_RGB16, {0xF8, 0x1F}, 0x00F800F8},  // red and blue full, green 0
    };
    for (const Small& s : smalls) {
        ScopedPixelFormat scoped{int32_t(s.format)};
        BitMapPtr b = NewColour(1, 1);
        vcBitMapLock lock;
        ASSERT_TRUE(LockBitMapPixels(b.get(), 0, &lock));
        std::copy(s.bytes.begin(), s.bytes.end(), PixelAt(lock, 0, 0));
        UnlockBitMapPixels(&lock);
        uint32_t* argb = nullptr;
        // The alpha flag may be left out by passing null.
        ASSERT_EQ(CopyBitMapToARGB(b.get(), 0, 0, 1, 1, nullptr, &argb), 0);
        EXPECT_EQ(argb[0], s.argb) << "format " << s.format;
        FreeHostMem(argb);
    }
}

TEST_F(CopyBitMapTest, ARGBErrors) {
    BitMapPtr b = NewColour(4, 4);
    uint32_t* argb = reinterpret_cast<uint32_t*>(0x1);
    // The first call uses up this failure and returns 1000. The second then fails on its area
    // alone, since 2 + 4 is more than the width of 4, and neither may touch the output pointer.
    FailHostAllocationAt(1);
    EXPECT_EQ(CopyBitMapToARGB(b.get(), 0, 0, 4, 4, nullptr, &argb), 1000);
    EXPECT_EQ(CopyBitMapToARGB(b.get(), 2, 0, 4, 4, nullptr, &argb), 1055);
    EXPECT_EQ(argb, reinterpret_cast<uint32_t*>(0x1));
    vctest::FakeDisplayAdapter adapter;
    effect_test::InstallOwningAdapter(adapter);
    BitMapPtr owned = NewColour(4, 4);
    // Makes the adapter refuse the lock, which the read-out reports as 1152. The entry is enabled
    // again before the bitmap is released.
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = true;
    EXPECT_EQ(CopyBitMapToARGB(owned.get(), 0, 0, 4, 4, nullptr, &argb), 1152);
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = false;
    // The bitmap was made while the adapter was installed, so it is released before the adapter is
    // removed.
    owned.reset();
    adapter.Remove();
}

// The mask is the inverse of the key: a bit is 0 where the pixel has the key colour and 1
// elsewhere. The comparison is made in the bitmap's own format. For 0x102030 in 5-6-5 the fields
// are 2, 8 and 6, giving 2 * 2048 + 8 * 32 + 6 = 0x1106.
TEST_F(CopyBitMapTest, ColourKeyMasks) {
    struct Case {
        vcPixelFormat format;
        std::vector<uint8_t> key, other;  // pixel bytes
    };
    using pixel_bytes::Bytes32;
    const auto keyBytes = Bytes32(PIXFMT_NATIVE32, {0x10, 0x20, 0x30, 0x99});  // alpha differs from the colour's
    // Blue differs by one step only, so a comparison that dropped low bits in the 32-bit format
    // would be caught.
    const auto otherBytes = Bytes32(PIXFMT_NATIVE32, {0x10, 0x20, 0x31, 0});
    const Case cases[] = {
        {PIXFMT_NATIVE32, {keyBytes.begin(), keyBytes.end()}, {otherBytes.begin(), otherBytes.end()}},
        {PIXFMT_RGB24, {0x10, 0x20, 0x30}, {0x10, 0x20, 0x38}},
        {PIXFMT_RGB16_SWAPPED, {0x06, 0x11}, {0x07, 0x11}},  // 0x1106: the colour's 5-6-5 value
    };
    for (const Case& c : cases) {
        ScopedPixelFormat scoped{int32_t(c.format)};
        BitMapPtr b = NewColour(3, 2);
        vcBitMapLock lock;
        ASSERT_TRUE(LockBitMapPixels(b.get(), 0, &lock));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                // Two key pixels in different columns and rows, so exchanged axes or a wrong row
                // step would put a clear bit in the wrong place.
                const auto& bytes = (x == 1 && y == 0) || (x == 2 && y == 1) ? c.key : c.other;
                std::copy(bytes.begin(), bytes.end(), PixelAt(lock, x, y));
            }
        UnlockBitMapPixels(&lock);
        BitMapPtr mask(SetColorKeyMask(b.get(), 3, 2, 0x00102030));
        ASSERT_NE(mask, nullptr) << c.format;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(Bit(mask.get(), x, y), !((x == 1 && y == 0) || (x == 2 && y == 1)))
                    << "format " << c.format << " " << x << "," << y;
        // Without the key colour every bit of the area is set.
        BitMapPtr all(SetColorKeyMask(b.get(), 3, 2, 0x00ABCDEF));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) EXPECT_TRUE(Bit(all.get(), x, y));
    }
    BitMapPtr b = NewColour(2, 2);
    // An area larger than the bitmap gives null, the same answer as the refused allocation below;
    // the caller gets no error code to tell them apart.
    EXPECT_EQ(SetColorKeyMask(b.get(), 3, 2, 0), nullptr) << "wider than the bitmap";
    FailHostAllocationAt(1);
    EXPECT_EQ(SetColorKeyMask(b.get(), 2, 2, 0), nullptr);
}

// An adapter with video bitmaps.
class CopyVideoBitMaps : public CopyBitMapTest {
protected:
    vctest::FakeDisplayAdapter adapter;
    // A bitmap of 4 x 2 pixels, row by row. Only the third pixel has an alpha other than 0xFF,
    // which lets the tests follow it through the copies.
    std::vector<uint32_t> argb = {0xFF102030, 0xFF405060, 0x80708090, 0xFFA0B0C0,
                                  0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    BitMapPtr video;

    void SetUp() override {
        video = effect_test::InstallVideoAdapter(adapter, 0, argb, 4, 2);
        ASSERT_NE(video, nullptr);
    }
    void TearDown() override {
        // The order matters: the video bitmap belongs to the adapter, so it is released while the
        // adapter is still installed. The base class then clears the allocation switch.
        video.reset();
        adapter.Remove();
        CopyBitMapTest::TearDown();
    }
};

TEST_F(CopyVideoBitMaps, TheAdapterMakesTheCopy) {
    CopySource s(4, 3);
    struct Case {
        int32_t x, option;
        uint32_t flags;  // of the adapter's new bitmap
    };
    // At the corner the bitmaps go as they are (transparency folded in by
    // the bitmap core); elsewhere the area goes as ARGB pixels.
    const Case cases[] = {{0, 0, uint32_t(BITMAPALLOC_VIDEO) | VIDEOBM_TRANSPARENT},
                          {1, 1, BITMAPALLOC_VIDEO | BITMAPALLOC_SMOOTH | BITMAPALLOC_TRANSPARENT}};
    for (const Case& c : cases) {
        Copy r = CopyArea(s.bitmap.get(), s.mask.get(), nullptr, c.x, 1, 2, 2, 1, c.option);
        ASSERT_EQ(r.error, 0);
        ASSERT_TRUE(IsAdapterVideoBitMap(r.bitmap.get()));
        // The mask has gone into the transparency of the new video bitmap, so no separate plane
        // comes back.
        EXPECT_TRUE(!r.mask && !r.alpha);
        const auto* made = adapter.Find(r.bitmap->handle);
        ASSERT_NE(made, nullptr);
        // Only the low five flag bits are compared. Option 1 in the second case is what adds the
        // smooth flag.
        EXPECT_EQ(made->flags & 0x1F, c.flags) << c.x;
        if (c.x == 1) {
            // Pixels (1, 1), (2, 1), (1, 2), (2, 2): visible where x + y is even.
            const std::vector<uint32_t> want = {0xFF000101, 0x00000102, 0x00000201, 0xFF000202};
            // Hidden pixels keep their colour and get alpha 0: at (2, 1) the sum is odd, so its
            // word 0x0102 becomes 0x00000102, while (1, 1) becomes 0xFF000101.
            EXPECT_EQ(made->argb, want);
        }
    }
}

// With two different displays the copy cannot stay inside the adapter's bitmap; the pixels are
// read out as ARGB and a new bitmap is made from them. The area at x = 2 in rows of 4 takes the
// pixels 2, 3, 6 and 7.
TEST_F(CopyVideoBitMaps, AnotherDisplayGetsARGBPixels) {
    vcDisplay from{}, to{};
    adapter.readHasAlpha = 1;
    Copy r = CopyArea(video.get(), nullptr, nullptr, 2, 0, 2, 2, 1, 0, &from, &to);
    ASSERT_EQ(r.error, 0);
    const auto* made = adapter.Find(r.bitmap->handle);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags & BITMAPALLOC_TRANSPARENT, 1u) << "the read-out has alpha";
    EXPECT_EQ(made->argb, (std::vector<uint32_t>{argb[2], argb[3], argb[6], argb[7]}));
    // The adapter lends out a block of pixels for each read. A count of 0 shows that what was
    // borrowed has been given back.
    EXPECT_EQ(adapter.pixelBlocksOut, 0);
    // Its read failing ends the call with 1524.
    adapter.fail[DISPLAYENTRY_READVIDEOPIXELS] = true;
    // Counted after the first copy, which is still alive, so an equal count afterwards means that
    // the failed call left no bitmap behind.
    const size_t before = adapter.bitmaps.size();
    EXPECT_EQ(CopyArea(video.get(), nullptr, nullptr, 0, 0, 2, 2, 1, 0, &from, &to).error, 1524);
    EXPECT_EQ(adapter.bitmaps.size(), before);
}

TEST_F(CopyVideoBitMaps, RefusalsAndSoftwareReadBack) {
    adapter.fail[DISPLAYENTRY_ALLOCVIDEOBITMAP] = true;
    const size_t before = adapter.bitmaps.size();
    // Without the fallback flag a refused video allocation ends the call with 1522, the code of a
    // failed bitmap allocation.
    EXPECT_EQ(CopyArea(video.get(), nullptr, nullptr, 0, 0, 2, 2, 1).error, 1522);
    EXPECT_EQ(adapter.bitmaps.size(), before);
    // Flag 0x4 allows a software copy: read back whole, the area taken at
    // (1, 0), the alpha the adapter reports with it.
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_SOFTVIDEOFALLBACK);
    adapter.readHasAlpha = 1;
    Copy r = CopyArea(video.get(), nullptr, nullptr, 1, 0, 2, 2, 1);
    ASSERT_EQ(r.error, 0);
    EXPECT_FALSE(IsAdapterVideoBitMap(r.bitmap.get()));
    const std::vector<uint32_t> words = Words(r.bitmap.get());
    const uint32_t want[] = {argb[1], argb[2], argb[5], argb[6]};
    // Only the colour is compared, because alpha comes back in a plane of its own. At (1, 0) in
    // rows of 4 the area covers the pixels 1, 2, 5 and 6.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(words[i] & 0xFFFFFF, want[i] & 0xFFFFFF) << i;
    ASSERT_NE(r.alpha, nullptr);
    EXPECT_EQ(PlaneBytes(r.alpha.get())[0], 0xFF);
    // The second pixel of the area is pixel 2 of the source, the one with alpha 0x80.
    EXPECT_EQ(PlaneBytes(r.alpha.get())[1], 0x80);
    EXPECT_EQ(adapter.pixelBlocksOut, 0);
    // A read-back failure: its code, nothing left.
    adapter.fail[DISPLAYENTRY_READVIDEOPIXELS] = true;
    // Tried at the left edge and one pixel in, so the result must not depend on whether the area
    // starts at the corner.
    for (int32_t x : {0, 1}) {
        Copy failed = CopyArea(video.get(), nullptr, nullptr, x, 0, 2, 2, 1);
        EXPECT_EQ(failed.error, ERR_READVIDEOPIXELS);
        EXPECT_TRUE(failed.untouched);
    }
}

}  // namespace
