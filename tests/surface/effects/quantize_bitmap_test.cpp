// Colour reduction of bitmaps in place.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/runtime/memory.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"
#include "surface/bitmap_fixtures.h"
#include "surface/effects/quantize_bitmap.h"

namespace {

using namespace bitmap_test;

// Every pixel's bytes, row by row.
std::vector<std::vector<uint8_t>> AllPixels(const vcBitMap* b) {
    // Each element holds the bytes of one pixel, so pixel (x, y) sits at index y * width + x
    // whatever the pixel size. The tests index and compare by this.
    std::vector<std::vector<uint8_t>> out;
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t x = 0; x < b->width; ++x) out.push_back(PixelBytes(b, x, y));
    return out;
}

// A colour ramp written through native 32-bit words, or a few colours.
void Paint(vcBitMap* b, bool ramp) {
    vcBitMapLock lock;
    // A failed lock returns from Paint alone; the calling test carries on with an unpainted
    // bitmap.
    ASSERT_TRUE(LockBitMapPixels(b, 0, &lock));
    const uint8_t few[3][3] = {{255, 0, 0}, {0, 128, 64}, {8, 8, 8}};
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t x = 0; x < b->width; ++x) {
            uint8_t* p = PixelAt(lock, x, y);
            // For the 32 x 32 ramp x * 8 reaches 248 and never wraps, while x * y does: 31 * 31 =
            // 961 is stored as 0xC1.
            const uint8_t r = ramp ? uint8_t(x * 8) : few[(x + y) % 3][0];
            const uint8_t g = ramp ? uint8_t(y * 8) : few[(x + y) % 3][1];
            const uint8_t bl = ramp ? uint8_t((x * y) & 0xFF) : few[(x + y) % 3][2];
            if (lock.bytesPerPixel == 4) {
                p[0] = bl, p[1] = g, p[2] = r, p[3] = 0;  // format 11
            } else if (lock.bytesPerPixel == 3) {
                p[0] = r, p[1] = g, p[2] = bl;  // format 8
            } else {
                // Red 255 packs to 0xF800 and (0, 128, 64) to 0x0408; the low byte is stored
                // first.
                const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (bl >> 3));  // format 6
                p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
            }
        }
    UnlockBitMapPixels(&lock);
}

TEST(QuantizeBitMap, ReducesInPlaceInEveryPixelSize) {
    for (vcPixelFormat format : {PIXFMT_NATIVE32, PIXFMT_RGB24, PIXFMT_NATIVE16}) {
        // Set before NewColour, which takes no format of its own; Paint then picks its branch by
        // the locked bitmap's bytes per pixel.
        ScopedPixelFormat scoped{int32_t(format)};
        // Few colours come back exactly as they were.
        BitMapPtr few = NewColour(9, 5);
        Paint(few.get(), false);
        const auto before = AllPixels(few.get());
        ASSERT_EQ(QuantizeBitMap(few.get(), 9, 5, 256, 1), 0);
        EXPECT_EQ(AllPixels(few.get()), before) << format;
        // A ramp in 5 colours: at most 5 distinct pixels remain.
        BitMapPtr ramp = NewColour(32, 32);
        Paint(ramp.get(), true);
        ASSERT_EQ(QuantizeBitMap(ramp.get(), 32, 32, 5, 0), 0);
        const auto after = AllPixels(ramp.get());
        // The check is for exactly 5: a result with fewer distinct pixels would fail too.
        EXPECT_EQ(std::set<std::vector<uint8_t>>(after.begin(), after.end()).size(), 5u) << format;
    }
}

TEST(QuantizeBitMap, OnlyTheAreaChanges) {
    BitMapPtr b = NewColour(16, 8);
    Paint(b.get(), true);
    const auto before = AllPixels(b.get());
    // The area starts at the top left corner, 10 x 4 of 16 x 8. Only the pixels outside it are
    // compared below.
    ASSERT_EQ(QuantizeBitMap(b.get(), 10, 4, 2, 1), 0);
    const auto after = AllPixels(b.get());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            if (x >= 10 || y >= 4) {
                EXPECT_EQ(after[size_t(y * 16 + x)], before[size_t(y * 16 + x)]);
            }
}

TEST(QuantizeBitMap, FailuresLeaveThePixels) {
    BitMapPtr b = NewColour(32, 32);
    Paint(b.get(), true);
    const auto before = AllPixels(b.get());
    // The index map, then every allocation of the quantiser.
    for (int64_t n = 1; n <= 37; ++n) {
        // Each n must hit a real allocation, since a call that makes fewer than n would return 0
        // and fail the test. The upper bound 37 therefore depends on this bitmap size and on 16
        // colours.
        FailHostAllocationAt(n);
        EXPECT_EQ(QuantizeBitMap(b.get(), 32, 32, 16, 1), 1000) << n;
        FailHostAllocationAt(0);
        ASSERT_EQ(AllPixels(b.get()), before) << n;
    }
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_NATIVE32);
    BitMapPtr owned = NewColour(4, 4);
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = true;
    EXPECT_EQ(QuantizeBitMap(owned.get(), 4, 4, 16, 0), 1152);
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = false;
    // The same bitmap succeeds once locking works again, so the failed call left it usable.
    EXPECT_EQ(QuantizeBitMap(owned.get(), 4, 4, 16, 0), 0);
}

}  // namespace
