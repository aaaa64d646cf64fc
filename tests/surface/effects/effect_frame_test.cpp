// The common frame of the effect drivers: locks handed in or taken, planes
// without locks, new bitmaps that are freed as a whole.
#include <gtest/gtest.h>

#include "core/runtime/memory.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"
#include "surface/bitmap_fixtures.h"
#include "surface/effects/effect_frame.h"

namespace {

using namespace bitmap_test;

// Declaration order matters here: the bitmap belongs to the adapter and is declared after it, so
// it is destroyed first, while the adapter still exists.
TEST(EffectFrame, LocksTakenAndHandedIn) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_NATIVE16);
    BitMapPtr b = NewColour(4, 4);
    const int unlocks = adapter.Calls(DISPLAYENTRY_UNLOCKBITMAP);
    {
        // The inner scope ends the wrapper's life before the unlock count is read, so its
        // destructor has to account for the one extra unlock.
        vcEffectLock lock(b.get(), 0);
        ASSERT_TRUE(lock.Locked());
        int ran = 0;
        RunKernelForPixelSize(*lock.Get(), [&] { ran = 16; }, [&] { ran = 32; });
        EXPECT_EQ(ran, 16);
    }
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_UNLOCKBITMAP), unlocks + 1);
    // A lock the caller holds is used as it is and never unlocked.
    vcBitMapLock held;
    ASSERT_TRUE(LockBitMapPixels(b.get(), 0, &held));
    {
        vcEffectLock lock(b.get(), 0, &held);
        EXPECT_EQ(lock.Get(), &held);
        // Both this explicit call and the destructor that follows must leave the caller's lock
        // alone; the count below covers the two together.
        lock.Unlock();
    }
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_UNLOCKBITMAP), unlocks + 1);
    UnlockBitMapPixels(&held);
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = true;
    vcEffectLock failed(b.get(), 0);
    EXPECT_FALSE(failed.Locked());
    adapter.fail[DISPLAYENTRY_LOCKBITMAP] = false;
}

// The zeroed lock has no pixels, so the choice can rest on bytesPerPixel alone. With 3 bytes
// neither callable runs and ran stays 0.
TEST(EffectFrame, PixelSizes) {
    for (int32_t bytes : {2, 3, 4}) {
        vcBitMapLock lock{};
        lock.bytesPerPixel = bytes;
        int ran = 0;
        RunKernelForPixelSize(lock, [&] { ran = 16; }, [&] { ran = 32; });
        EXPECT_EQ(ran, bytes == 2 ? 16 : bytes == 4 ? 32 : 0);  // 24-bit pixels pass unchanged
    }
}

TEST(EffectFrame, PlanesAndNewBitMaps) {
    vcEffectBitMaps made;
    ASSERT_EQ(AllocEffectBitMaps(10, 3, 0, true, true, &made), 0);
    const vcEffectPlane mask = MaskPlane(made.mask), alpha = AlphaPlane(made.alpha);
    // A width of 10 is padded to 12, so a mask row holds bits for 12 pixels and an alpha row takes
    // 12 bytes.
    EXPECT_EQ(mask.rowBytes, MaskRowBytes(12));  // rows of the colour bitmap's padded width
    EXPECT_EQ(alpha.rowBytes, 12);
    for (int32_t i = 0; i < mask.rowBytes * 3; ++i) EXPECT_EQ(mask.pixels[i], 0);
    for (int32_t i = 0; i < alpha.rowBytes * 3; ++i) EXPECT_EQ(alpha.pixels[i], 0);
    EXPECT_EQ(MaskPlane(nullptr).pixels, nullptr);
    EXPECT_EQ(AlphaPlane(nullptr).rowBytes, 0);
    FreeEffectBitMaps(&made);
    EXPECT_EQ(made.bitmap, nullptr);

    struct Case {
        int64_t failing;
        int32_t error;
    };
    // The numbers give the allocation order: colour bitmap, mask, alpha channel. Failing the third
    // happens after two bitmaps exist, yet all three pointers must come back null.
    const Case cases[] = {{1, 1522}, {2, 1565}, {3, 1564}};
    for (const Case& c : cases) {
        FailHostAllocationAt(c.failing);
        EXPECT_EQ(AllocEffectBitMaps(10, 3, 0, true, true, &made), c.error);
        FailHostAllocationAt(0);
        EXPECT_EQ(made.bitmap, nullptr);
        EXPECT_EQ(made.mask, nullptr);
        EXPECT_EQ(made.alpha, nullptr);
    }
}

}  // namespace
